#ifndef RCTQCALENDARWIDGETMANAGER_H
#define RCTQCALENDARWIDGETMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of calendars (RCTQCalendarWidget).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQCalendarWidgetManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQCalendarWidgetManager();
    ~RCTQCalendarWidgetManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;
};

#endif // RCTQCALENDARWIDGETMANAGER_H
