#include "content/web/rctqwebviewmanager.h"

RCTQWebViewManager::RCTQWebViewManager()
    : ViewManager("RCTQWebViewManager")
{
}

RCTQWebViewManager::~RCTQWebViewManager() = default;
