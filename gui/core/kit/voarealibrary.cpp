#include "core/kit/voarealibrary.h"

#include <wexalog.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <dlfcn.h>

void *voAreaLibraryEntry(const char *library, const char *entry, const char *tag)
{
    void *function = dlsym(RTLD_DEFAULT, entry);
    if (function)
        return function;
    // dlopen is called from here, so that libvogui's run path applies.
    void *handle = nullptr;
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&voAreaLibraryEntry), &info) && info.dli_fname) {
        const QString beside = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/')
            + QString::fromLatin1(library);
        if (QFileInfo::exists(beside))
            handle = dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
        handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        wexa_warning(tag, "cannot load %s: %s", library, dlerror());
        return nullptr;
    }
    function = dlsym(handle, entry);
    if (!function)
        wexa_warning(tag, "%s has no entry: %s", library, dlerror());
    return function;
}
