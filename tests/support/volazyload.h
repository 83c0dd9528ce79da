#ifndef VOLAZYLOAD_H
#define VOLAZYLOAD_H

// For the tests of the libraries a module library loads on first use:
// which shared objects the process has mapped.

#include <wexabridge.h>
#include <wexatestkit.h>

#include <QtCore/QFile>
#include <QtCore/QtDebug>

#include <initializer_list>

// Whether a mapped object's file name contains text (/proc/self/maps).
inline bool voMapped(const char *text)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(text);
}

// Whether every object named is mapped (or, with mapped false, none is);
// the first that is not as asked is warned of.
inline bool voAllMapped(std::initializer_list<const char *> names, bool mapped = true)
{
    for (const char *name : names) {
        if (voMapped(name) != mapped) {
            qWarning("%s is %s", name, mapped ? "not mapped" : "mapped");
            return false;
        }
    }
    return true;
}

// Loads a module library's modules into kit through its entry: true when
// module is among them and none of the objects named was mapped before or
// is after.
inline bool voLoadedWithout(WexaTestKit &kit, void (*entry)(QList<WEXAModule *> *), const char *module,
                            std::initializer_list<const char *> names)
{
    return voAllMapped(names, false) && kit.loadModules(entry)
        && kit.bridge()->findModule(QLatin1String(module)) && voAllMapped(names, false);
}

#endif // VOLAZYLOAD_H
