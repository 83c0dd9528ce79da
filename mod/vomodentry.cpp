#include <wexamodule.h>

extern "C" Q_DECL_EXPORT void wexa_load_module(QList<WEXAModule *> *modules)
{
    Q_UNUSED(modules);
}
