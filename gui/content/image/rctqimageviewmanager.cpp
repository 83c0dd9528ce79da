#include "content/image/rctqimageviewmanager.h"

RCTQImageViewManager::RCTQImageViewManager()
    : ViewManager("RCTQImageViewManager")
{
}

RCTQImageViewManager::~RCTQImageViewManager() = default;
