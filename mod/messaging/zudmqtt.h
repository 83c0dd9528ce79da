#ifndef ZUDMQTT_H
#define ZUDMQTT_H

#include "vomodglobal.h"

#include <wexamodule.h>

// MQTT chat clients for the scripts.
// Created by wexa_load_module on the GUI thread; owned by the runtime.
class ZUDMqtt : public WEXAModule
{
    Q_OBJECT
public:
    ZUDMqtt();
    ~ZUDMqtt() override;
};

#endif // ZUDMQTT_H
