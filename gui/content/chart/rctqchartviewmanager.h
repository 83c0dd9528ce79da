#ifndef RCTQCHARTVIEWMANAGER_H
#define RCTQCHARTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of bar charts.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQChartViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQChartViewManager();
    ~RCTQChartViewManager() override;
};

#endif // RCTQCHARTVIEWMANAGER_H
