#include "controls/rctqcalendarwidgetmanager.h"

RCTQCalendarWidgetManager::RCTQCalendarWidgetManager()
    : ViewManager("RCTQCalendarWidgetManager")
{
}

RCTQCalendarWidgetManager::~RCTQCalendarWidgetManager() = default;
