#include "messaging/zudmqtt.h"

ZUDMqtt::ZUDMqtt()
    : WEXAModule("ZUDMqtt")
{
}

ZUDMqtt::~ZUDMqtt() = default;
