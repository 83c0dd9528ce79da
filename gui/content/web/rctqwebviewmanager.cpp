#include "rctqwebviewmanager.h"

RCTQWebViewManager::RCTQWebViewManager()
    : ViewManager("RCTQWebViewManager")
{
}

RCTQWebViewManager::~RCTQWebViewManager() = default;
