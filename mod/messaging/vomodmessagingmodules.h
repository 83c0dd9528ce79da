#ifndef VOMODMESSAGINGMODULES_H
#define VOMODMESSAGINGMODULES_H

#include "common/vomodmodules.h"

// mod/messaging: the MQTT module.
VoModModuleList vomodMessagingModules();

#endif // VOMODMESSAGINGMODULES_H
