#include "controls/rctqsysbuttonmanager.h"

RCTQSysButtonManager::RCTQSysButtonManager()
    : ViewManager("RCTQSysButtonManager")
{
}

RCTQSysButtonManager::~RCTQSysButtonManager() = default;
