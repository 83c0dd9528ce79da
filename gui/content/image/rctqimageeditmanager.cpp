#include "content/image/rctqimageeditmanager.h"

RCTQImageEditManager::RCTQImageEditManager()
    : ViewManager("RCTQImageEditManager")
{
}

RCTQImageEditManager::~RCTQImageEditManager() = default;
