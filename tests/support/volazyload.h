#ifndef VOLAZYLOAD_H
#define VOLAZYLOAD_H

// For the tests of the libraries a module library loads on first use:
// which shared objects the process has mapped, and damaged copies of a
// library to load instead.

#include <wexabridge.h>
#include <wexatestkit.h>

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QtDebug>

#include <initializer_list>

#include <dlfcn.h>
#include <link.h>

// Whether a mapped object's file name contains text (/proc/self/maps).
inline bool voMapped(const char *text)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(text);
}

// The files of pid's mappings whose names contain text, each once
// (/proc/PID/maps).
inline QStringList voMappedFiles(qint64 pid, const char *text)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.contains(text))
            files << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    }
    files.removeDuplicates();
    return files;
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

// The file of the shared library name as the dynamic linker finds it,
// loaded into this process for the asking; empty when it cannot be loaded.
inline QString voLibraryFile(const char *name)
{
    void *handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    struct link_map *map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return QString();
    return QFile::decodeName(map->l_name);
}

// An interrupted copy: the first bytes of source written to target; a
// negative bytes counts from the end (-1: all but the last byte).
inline bool voWriteCutCopy(const QString &source, const QString &target, qint64 bytes)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray data = in.read(bytes < 0 ? qMax<qint64>(0, in.size() + bytes) : bytes);
    return out.write(data) == data.size();
}

#endif // VOLAZYLOAD_H
