#ifndef RCTQSTACKEDWIDGETMANAGER_H
#define RCTQSTACKEDWIDGETMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of stacked widgets.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQStackedWidgetManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQStackedWidgetManager();
    ~RCTQStackedWidgetManager() override;
};

#endif // RCTQSTACKEDWIDGETMANAGER_H
