#include "controls/rctqstackedwidgetmanager.h"

RCTQStackedWidgetManager::RCTQStackedWidgetManager()
    : ViewManager("RCTQStackedWidgetManager")
{
}

RCTQStackedWidgetManager::~RCTQStackedWidgetManager() = default;
