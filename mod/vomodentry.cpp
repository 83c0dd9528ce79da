// The entry of the service module library: the runtime calls
// wexa_load_module once, on the GUI thread, and owns the modules from then on.
// The only file that sees every area: each area hands over its own list.

#include "services/vomodentry.h"
#include "common/rnmodulecommon.h"
#include "messaging/vomodmessagingmodules.h"
#include "services/vomodservicesmodules.h"

#include <wexalog.h>
#include <wexamodule.h>
#include <wexautils.h>

extern "C" VOMOD_EXPORT void wexa_load_module(QList<WEXAModule *> *modules)
{
    if (!modules)
        return;
    // Creation order: the services, then messaging.
    const VoModModuleList areas[] = {vomodServicesModules(), vomodMessagingModules()};
    for (const VoModModuleList &area : areas) {
        for (int i = 0; i < area.count; ++i) {
            const VoModModule &module = area.modules[i];
            // The switch is read before each line: it may change in between.
            if (wexa_enable_debug)
                wexa_debug(RNTag::Module, "begin load: %s", module.name);
            modules->append(module.create());
            if (wexa_enable_debug)
                wexa_debug(RNTag::Module, "end load: %s", module.name);
        }
    }
}
