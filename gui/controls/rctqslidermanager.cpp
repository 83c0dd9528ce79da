#include "controls/rctqslidermanager.h"

RCTQSliderManager::RCTQSliderManager()
    : ViewManager("RCTQSliderManager")
{
}

RCTQSliderManager::~RCTQSliderManager() = default;
