// A module library for the loader tests: appends two modules.
#include "testmodules.h"

int ProbeLabel::destroyedCount = 0;

extern "C" Q_DECL_EXPORT void wexa_load_module(QList<WEXAModule *> *modules)
{
    if (wexa_enable_debug)
        wexa_debug("module", "begin load: %s", "ProbeModule");
    modules->append(new ProbeModule);
    modules->append(new ProbeLabelManager);
}
