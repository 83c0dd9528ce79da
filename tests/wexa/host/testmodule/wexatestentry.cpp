#include "wexatestmodule.h"
#include "wexatestviews.h"

extern "C" Q_DECL_EXPORT void wexa_load_module(QList<WEXAModule *> *modules)
{
    if (!modules)
        return;
    if (wexa_enable_debug)
        wexa_debug("wtest", "load: 3 modules");
    modules->append(new WexaTestModule);
    modules->append(new WexaTestBoxManager);
    modules->append(new WexaTestEditManager);
}
