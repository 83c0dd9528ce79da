#include "rctqlineeditmanager.h"

RCTQLineEditManager::RCTQLineEditManager()
    : ViewManager("RCTQLineEditManager")
{
}

RCTQLineEditManager::~RCTQLineEditManager() = default;
