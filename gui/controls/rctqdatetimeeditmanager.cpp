#include "controls/rctqdatetimeeditmanager.h"

RCTQDateTimeEditManager::RCTQDateTimeEditManager()
    : ViewManager("RCTQDateTimeEditManager")
{
}

RCTQDateTimeEditManager::~RCTQDateTimeEditManager() = default;
