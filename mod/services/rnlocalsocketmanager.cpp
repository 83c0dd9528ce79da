#include "rnlocalsocketmanager.h"

RNLocalSocketManager::RNLocalSocketManager()
    : WEXAModule("RNLocalSocketManager")
{
}

RNLocalSocketManager::~RNLocalSocketManager() = default;
