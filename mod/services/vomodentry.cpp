// The entry of the service module library: the runtime calls
// wexa_load_module once, on the GUI thread, and owns the modules from then on.

#include "rnapputils.h"
#include "rnfilemanager.h"
#include "rnlocalservermanager.h"
#include "rnlocalsocketmanager.h"
#include "rnmodulecommon.h"
#include "rnprocessmanager.h"
#include "rnsettings.h"
#include "sqlite.h"
#include "zudmqtt.h"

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

extern "C" Q_DECL_EXPORT void wexa_load_module(QList<WEXAModule *> *modules)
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
