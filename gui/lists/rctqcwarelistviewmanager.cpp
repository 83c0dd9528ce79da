#include "lists/rctqcwarelistviewmanager.h"

RCTQCWareListViewManager::RCTQCWareListViewManager()
    : ViewManager("RCTQCWareListViewManager")
{
}

RCTQCWareListViewManager::~RCTQCWareListViewManager() = default;
