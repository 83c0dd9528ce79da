#include "content/lottie/rctqlottieviewmanager.h"

RCTQLottieViewManager::RCTQLottieViewManager()
    : ViewManager("RCTQLottieViewManager")
{
}

RCTQLottieViewManager::~RCTQLottieViewManager() = default;
