#include "wexatestmodule.h"
#include "wexatestviews.h"

#include <QtCore/QThread>

extern "C" Q_DECL_EXPORT void wexa_load_module(QList<WEXAModule *> *modules)
{
    if (!modules)
        return;
    if (wexa_enable_debug)
        wexa_debug("wtest", "load: 3 modules");
    // A library slow to load: the host's start-up is held that long.
    const int loadMs = qEnvironmentVariableIntValue("WEXA_TEST_LOAD_MS");
    if (loadMs > 0) {
        wexa_info("wtest", "loading slowly");
        QThread::msleep(unsigned(loadMs));
    }
    modules->append(new WexaTestModule);
    modules->append(new WexaTestBoxManager);
    modules->append(new WexaTestEditManager);
}
