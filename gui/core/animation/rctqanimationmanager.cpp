#include "rctqanimationmanager.h"

RCTQAnimationManager::RCTQAnimationManager()
    : EventEmitter("RCTQAnimationManager")
{
}

RCTQAnimationManager::~RCTQAnimationManager() = default;
