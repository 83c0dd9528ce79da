#include "core/popups/rctqpopovermanager.h"

RCTQPopoverManager::RCTQPopoverManager()
    : ViewManager("RCTQPopoverManager")
{
}

RCTQPopoverManager::~RCTQPopoverManager() = default;
