#include "rctqwhiteboardmanager.h"

RCTQWhiteBoardManager::RCTQWhiteBoardManager()
    : ViewManager("RCTQWhiteBoardManager")
{
}

RCTQWhiteBoardManager::~RCTQWhiteBoardManager() = default;
