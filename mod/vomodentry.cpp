// The entry of the service module library: the runtime calls
// wexa_load_module once, on the GUI thread, and owns the modules from then on.

#include "services/vomodentry.h"
#include "services/rnapputils.h"
#include "services/rnfilemanager.h"
#include "services/rnlocalservermanager.h"
#include "services/rnlocalsocketmanager.h"
#include "services/rnmodulecommon.h"
#include "services/rnprocessmanager.h"
#include "services/rnsettings.h"
#include "services/sqlite.h"
#include "messaging/zudmqtt.h"

#include <wexalog.h>
#include <wexautils.h>

namespace {

template<class Module>
void loadModule(QList<WEXAModule *> *modules)
{
    const char *name = Module::staticMetaObject.className();
    // The switch is read before each line: it may change in between.
    if (wexa_enable_debug)
        wexa_debug(RNTag::Module, "begin load: %s", name);
    modules->append(new Module);
    if (wexa_enable_debug)
        wexa_debug(RNTag::Module, "end load: %s", name);
}

} // namespace

extern "C" VOMOD_EXPORT void wexa_load_module(QList<WEXAModule *> *modules)
{
    if (!modules)
        return;
    loadModule<RNAppUtils>(modules);
    loadModule<RNFileManager>(modules);
    loadModule<RNProcessManager>(modules);
    loadModule<RNLocalSocketManager>(modules);
    loadModule<RNLocalServerManager>(modules);
    loadModule<RNSettings>(modules);
    loadModule<SQLite>(modules);
    loadModule<ZUDMqtt>(modules);
}
