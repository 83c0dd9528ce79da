#include "controls/rctqspinboxmanager.h"

RCTQSpinBoxManager::RCTQSpinBoxManager()
    : ViewManager("RCTQSpinBoxManager")
{
}

RCTQSpinBoxManager::~RCTQSpinBoxManager() = default;
