#include "controls/rctqcheckboxmanager.h"

RCTQCheckBoxManager::RCTQCheckBoxManager()
    : RCTQAbstractButtonManager("RCTQCheckBoxManager")
{
}

RCTQCheckBoxManager::~RCTQCheckBoxManager() = default;
