#include "content/web/rctqwebengine.h"
#include "core/kit/voguikit.h"

#include <wexalog.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <dlfcn.h>

const char *ZUDWebViewBridgeSchema = "wvb";

namespace {

RCTQWebEngine *s_engine = nullptr;

RCTQWebEngine *loadEngine()
{
    // A program that holds the web library's code itself (linked in, and
    // exported) uses that one: two copies of the web classes in one process
    // would not know each other's views.
    void *entry = dlsym(RTLD_DEFAULT, RCTQWEBENGINE_ENTRY);
    if (!entry) {
        // Beside this library first (where it is installed and built), then
        // along the library search path. dlopen is called from here, so that
        // this library's run path applies.
        void *handle = nullptr;
        Dl_info info;
        if (dladdr(reinterpret_cast<void *>(&loadEngine), &info) && info.dli_fname) {
            const QString beside = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                + QStringLiteral("/" RCTQWEBENGINE_LIBRARY);
            if (QFileInfo::exists(beside))
                handle = dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_LOCAL);
        }
        if (!handle)
            handle = dlopen(RCTQWEBENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            wexa_warning(VoTag::WebViewMgr, "cannot load the web library: %s", dlerror());
            return nullptr;
        }
        // The library stays loaded for the rest of the process: the engine
        // and its views outlive any one caller.
        entry = dlsym(handle, RCTQWEBENGINE_ENTRY);
        if (!entry) {
            wexa_warning(VoTag::WebViewMgr, "the web library has no entry: %s", dlerror());
            return nullptr;
        }
    }
    return reinterpret_cast<RCTQWebEngineEntry>(entry)(&ZUDWebViewBridgeSchema);
}

} // namespace

RCTQWebEngine *RCTQWebEngine::instance()
{
    static bool tried = false;
    if (!s_engine && !tried) {
        tried = true;
        s_engine = loadEngine();
    }
    return s_engine;
}

RCTQWebEngine *RCTQWebEngine::loaded() { return s_engine; }
