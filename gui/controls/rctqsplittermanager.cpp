#include "controls/rctqsplittermanager.h"

RCTQSplitterManager::RCTQSplitterManager()
    : ViewManager("RCTQSplitterManager")
{
}

RCTQSplitterManager::~RCTQSplitterManager() = default;
