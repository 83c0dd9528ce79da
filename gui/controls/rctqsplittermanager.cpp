#include "rctqsplittermanager.h"

RCTQSplitterManager::RCTQSplitterManager()
    : ViewManager("RCTQSplitterManager")
{
}

RCTQSplitterManager::~RCTQSplitterManager() = default;
