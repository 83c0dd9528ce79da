#include "rnprocessmanager.h"

RNProcessManager::RNProcessManager()
    : EventEmitter("RNProcessManager")
{
}

RNProcessManager::~RNProcessManager() = default;
