/*
 * Loads libcurl on the first call, looks up the functions of the table and runs curl's global
 * initialisation, then gives later callers the same table. The outcome is settled once: a failed
 * load is not tried again, and its reason is kept for them.
 */
#include "wexahttpcurl_p.h"

#include <voload.h>
#include <wexalog.h>

#include <dlfcn.h>

namespace {

// Debian's libcurl4 (OpenSSL) package: the TLS library Qt uses too.
const char *const CurlLibrary = "libcurl.so.4";

struct Loaded
{
    WEXACurl functions;
    bool ok = false;
    QByteArray error;
};

} // namespace

const WEXACurl *wexaCurl(QByteArray *error)
{
    // Threads that arrive during the initialiser wait for it, so none sees a half-filled table.
    static const Loaded *const loaded = [] {
        static Loaded l;
        // The library stays loaded for the rest of the process.
        QByteArray reason;
        // RTLD_NOW makes an unresolvable symbol fail here, not in a later call.
        void *handle = voOpenLibrary(CurlLibrary, RTLD_NOW | RTLD_LOCAL, &reason);
        if (!handle) {
            l.error = "cannot load " + QByteArray(CurlLibrary) + ": " + reason;
        } else {
            const char *missing = nullptr;
// Keeps the first name not found: with two missing, the error names the earlier one.
#define WEXA_CURL_RESOLVE(name)                                                                                 \
    l.functions.name = reinterpret_cast<decltype(&::curl_##name)>(dlsym(handle, "curl_" #name));                \
    if (!l.functions.name && !missing)                                                                          \
        missing = "curl_" #name;
            WEXA_CURL_FUNCTIONS(WEXA_CURL_RESOLVE)
#undef WEXA_CURL_RESOLVE
            if (missing)
                l.error = QByteArray(CurlLibrary) + " has no " + missing;
            // Once, before any handle exists; thread-safe in this version.
            else if (l.functions.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
                l.error = QByteArray(CurlLibrary) + ": initialisation failed";
            else
                l.ok = true;
        }
        if (!l.ok)
            wexa_warning("http", "%s", l.error.constData());
        return &l;
    }();
    // On success *error stays untouched.
    if (!loaded->ok && error)
        *error = loaded->error;
    return loaded->ok ? &loaded->functions : nullptr;
}
