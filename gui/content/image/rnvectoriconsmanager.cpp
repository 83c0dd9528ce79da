#include "rnvectoriconsmanager.h"

RNVectorIconsManager::RNVectorIconsManager()
    : WEXAModule("RNVectorIconsManager")
{
}

RNVectorIconsManager::~RNVectorIconsManager() = default;
