#include "whiteboard/bridge/rctqwhiteboardmanager.h"

RCTQWhiteBoardManager::RCTQWhiteBoardManager()
    : ViewManager("RCTQWhiteBoardManager")
{
}

RCTQWhiteBoardManager::~RCTQWhiteBoardManager() = default;
