#include "lists/rctqwbpagelistviewmanager.h"

RCTQWBPageListViewManager::RCTQWBPageListViewManager()
    : ViewManager("RCTQWBPageListViewManager")
{
}

RCTQWBPageListViewManager::~RCTQWBPageListViewManager() = default;
