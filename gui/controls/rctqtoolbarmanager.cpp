#include "controls/rctqtoolbarmanager.h"

RCTQToolBarManager::RCTQToolBarManager()
    : ViewManager("RCTQToolBarManager")
{
}

RCTQToolBarManager::~RCTQToolBarManager() = default;
