#include "controls/rctqstackeditemmanager.h"

RCTQStackedItemManager::RCTQStackedItemManager()
    : ViewManager("RCTQStackedItemManager")
{
}

RCTQStackedItemManager::~RCTQStackedItemManager() = default;
