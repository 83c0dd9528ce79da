#include "controls/rctqradiobuttonmanager.h"

RCTQRadioButtonManager::RCTQRadioButtonManager()
    : RCTQAbstractButtonManager("RCTQRadioButtonManager")
{
}

RCTQRadioButtonManager::~RCTQRadioButtonManager() = default;
