#include "rctquimanager.h"

RCTQUIManager::RCTQUIManager()
    : EventEmitter("RCTQUIManager")
{
}

RCTQUIManager::~RCTQUIManager() = default;
