#include "lists/rctquserlistviewmanager.h"

RCTQUserListViewManager::RCTQUserListViewManager()
    : ViewManager("RCTQUserListViewManager")
{
}

RCTQUserListViewManager::~RCTQUserListViewManager() = default;
