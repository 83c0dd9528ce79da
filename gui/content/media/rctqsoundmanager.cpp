#include "content/media/rctqsoundmanager.h"

RCTQSoundManager::RCTQSoundManager()
    : EventEmitter("RCTQSoundManager")
{
}

RCTQSoundManager::~RCTQSoundManager() = default;
