#include "controls/rctqtoolbuttonmanager.h"

RCTQToolButtonManager::RCTQToolButtonManager()
    : RCTQAbstractButtonManager("RCTQToolButtonManager")
{
}

RCTQToolButtonManager::~RCTQToolButtonManager() = default;
