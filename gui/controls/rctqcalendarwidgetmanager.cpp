#include "rctqcalendarwidgetmanager.h"

RCTQCalendarWidgetManager::RCTQCalendarWidgetManager()
    : ViewManager("RCTQCalendarWidgetManager")
{
}

RCTQCalendarWidgetManager::~RCTQCalendarWidgetManager() = default;
