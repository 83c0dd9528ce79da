#include "core/services/rctquimanager.h"

RCTQUIManager::RCTQUIManager()
    : EventEmitter("RCTQUIManager")
{
}

RCTQUIManager::~RCTQUIManager() = default;
