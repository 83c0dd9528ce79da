#include "controls/rctqprogressbarmanager.h"

RCTQProgressBarManager::RCTQProgressBarManager()
    : ViewManager("RCTQProgressBarManager")
{
}

RCTQProgressBarManager::~RCTQProgressBarManager() = default;
