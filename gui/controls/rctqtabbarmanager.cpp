#include "controls/rctqtabbarmanager.h"

RCTQTabBarManager::RCTQTabBarManager()
    : ViewManager("RCTQTabBarManager")
{
}

RCTQTabBarManager::~RCTQTabBarManager() = default;
