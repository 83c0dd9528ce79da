#include "core/animation/rctqanimationmanager.h"

RCTQAnimationManager::RCTQAnimationManager()
    : EventEmitter("RCTQAnimationManager")
{
}

RCTQAnimationManager::~RCTQAnimationManager() = default;
