#ifndef RCTQCALENDARWIDGETMANAGER_H
#define RCTQCALENDARWIDGETMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of calendars.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQCalendarWidgetManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQCalendarWidgetManager();
    ~RCTQCalendarWidgetManager() override;
};

#endif // RCTQCALENDARWIDGETMANAGER_H
