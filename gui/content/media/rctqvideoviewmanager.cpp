#include "rctqvideoviewmanager.h"

RCTQVideoViewManager::RCTQVideoViewManager()
    : ViewManager("RCTQVideoViewManager")
{
}

RCTQVideoViewManager::~RCTQVideoViewManager() = default;
