#include "controls/rctqsplititemmanager.h"

RCTQSplitItemManager::RCTQSplitItemManager()
    : ViewManager("RCTQSplitItemManager")
{
}

RCTQSplitItemManager::~RCTQSplitItemManager() = default;
