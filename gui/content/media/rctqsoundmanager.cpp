#include "rctqsoundmanager.h"

RCTQSoundManager::RCTQSoundManager()
    : EventEmitter("RCTQSoundManager")
{
}

RCTQSoundManager::~RCTQSoundManager() = default;
