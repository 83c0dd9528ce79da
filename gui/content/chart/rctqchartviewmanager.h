#ifndef RCTQCHARTVIEWMANAGER_H
#define RCTQCHARTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of bar charts (RCTQChartView). No methods, constants or
// events of its own. The charts live in a library of their own
// (libvoguichart), the only one that links Qt Charts, loaded with the first
// chart.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQChartViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQChartViewManager();
    ~RCTQChartViewManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

// The chart library's one entry: a new chart of the runtime behind bridge.
using RCTQChartViewEntry = WEXAView *(*)(WEXABridge *bridge);
#define RCTQCHARTVIEW_ENTRY "voguichart_view"
#define RCTQCHARTVIEW_LIBRARY "libvoguichart.so"

#endif // RCTQCHARTVIEWMANAGER_H
