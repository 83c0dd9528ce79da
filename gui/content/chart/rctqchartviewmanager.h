#ifndef RCTQCHARTVIEWMANAGER_H
#define RCTQCHARTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of bar charts (RCTQChartView). No methods, constants or
// events of its own.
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

#endif // RCTQCHARTVIEWMANAGER_H
