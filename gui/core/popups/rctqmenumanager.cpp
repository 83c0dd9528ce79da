#include "core/popups/rctqmenumanager.h"

RCTQMenuManager::RCTQMenuManager()
    : ViewManager("RCTQMenuManager")
{
}

RCTQMenuManager::~RCTQMenuManager() = default;
