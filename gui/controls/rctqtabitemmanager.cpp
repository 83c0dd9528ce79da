#include "controls/rctqtabitemmanager.h"

RCTQTabItemManager::RCTQTabItemManager()
    : ViewManager("RCTQTabItemManager")
{
}

RCTQTabItemManager::~RCTQTabItemManager() = default;
