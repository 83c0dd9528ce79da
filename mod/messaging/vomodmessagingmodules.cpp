/*
 * Builds the messaging module list from a static table holding only ZUDMqtt.
 */
#include "messaging/vomodmessagingmodules.h"

#include "messaging/zudmqtt.h"

VoModModuleList vomodMessagingModules()
{
    static const VoModModule modules[] = {
        VOMOD_MODULE(ZUDMqtt),
    };
    return voModModuleList(modules);
}
