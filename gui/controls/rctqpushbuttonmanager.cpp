#include "controls/rctqpushbuttonmanager.h"

RCTQPushButtonManager::RCTQPushButtonManager()
    : RCTQAbstractButtonManager("RCTQPushButtonManager")
{
}

RCTQPushButtonManager::~RCTQPushButtonManager() = default;
