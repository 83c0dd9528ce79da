#include "controls/rctqalignboxmanager.h"

RCTQAlignBoxManager::RCTQAlignBoxManager()
    : ViewManager("RCTQAlignBoxManager")
{
}

RCTQAlignBoxManager::~RCTQAlignBoxManager() = default;
