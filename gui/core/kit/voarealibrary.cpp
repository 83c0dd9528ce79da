/*
 * Looks for an entry among the symbols the process already has, and opens the library only when
 * that search fails.
 */
#include "core/kit/voarealibrary.h"

#include <voload.h>
#include <wexalog.h>

#include <dlfcn.h>

void *voAreaLibraryEntry(const char *library, const char *entry, const char *tag)
{
    void *function = dlsym(RTLD_DEFAULT, entry);
    if (function)
        return function;
    // Loaded from here, so that libvogui's run path applies.
    QByteArray error;
    // RTLD_LOCAL keeps the library's symbols out of the global scope that RTLD_DEFAULT searches.
    void *handle = voOpenLibraryBeside(reinterpret_cast<const void *>(&voAreaLibraryEntry), library,
                                       RTLD_NOW | RTLD_LOCAL, &error);
    if (!handle) {
        wexa_warning(tag, "cannot load %s: %s", library, error.constData());
        return nullptr;
    }
    function = dlsym(handle, entry);
    if (!function)
        wexa_warning(tag, "%s has no entry: %s", library, dlerror());
    return function;
}
