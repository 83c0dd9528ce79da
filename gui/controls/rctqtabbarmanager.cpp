#include "rctqtabbarmanager.h"

RCTQTabBarManager::RCTQTabBarManager()
    : ViewManager("RCTQTabBarManager")
{
}

RCTQTabBarManager::~RCTQTabBarManager() = default;
