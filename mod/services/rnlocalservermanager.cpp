#include "rnlocalservermanager.h"

RNLocalServerManager::RNLocalServerManager()
    : WEXAModule("RNLocalServerManager")
{
}

RNLocalServerManager::~RNLocalServerManager() = default;
