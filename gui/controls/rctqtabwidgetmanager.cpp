#include "controls/rctqtabwidgetmanager.h"

RCTQTabWidgetManager::RCTQTabWidgetManager()
    : ViewManager("RCTQTabWidgetManager")
{
}

RCTQTabWidgetManager::~RCTQTabWidgetManager() = default;
