#include "rctqlabelmanager.h"

RCTQLabelManager::RCTQLabelManager()
    : ViewManager("RCTQLabelManager")
{
}

RCTQLabelManager::~RCTQLabelManager() = default;
