#include "content/media/rctqvideoviewmanager.h"

RCTQVideoViewManager::RCTQVideoViewManager()
    : ViewManager("RCTQVideoViewManager")
{
}

RCTQVideoViewManager::~RCTQVideoViewManager() = default;
