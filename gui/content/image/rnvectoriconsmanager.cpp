#include "content/image/rnvectoriconsmanager.h"

RNVectorIconsManager::RNVectorIconsManager()
    : WEXAModule("RNVectorIconsManager")
{
}

RNVectorIconsManager::~RNVectorIconsManager() = default;
