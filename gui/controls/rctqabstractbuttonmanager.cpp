#include "controls/rctqabstractbuttonmanager.h"

RCTQAbstractButtonManager::RCTQAbstractButtonManager(const char *moduleName)
    : ViewManager(moduleName)
{
}

RCTQAbstractButtonManager::~RCTQAbstractButtonManager() = default;
