/*
 * Loads the web library on demand and keeps the engine it returns. instance() may load it, while
 * loaded() only reports what is there.
 */
#include "content/web/rctqwebengine.h"
#include "core/kit/voarealibrary.h"
#include "core/kit/voguikit.h"

const char *ZUDWebViewBridgeSchema = "wvb";

namespace {

RCTQWebEngine *s_engine = nullptr;

RCTQWebEngine *loadEngine()
{
    void *entry = voAreaLibraryEntry(RCTQWEBENGINE_LIBRARY, RCTQWEBENGINE_ENTRY, VoTag::WebViewMgr);
    return entry ? reinterpret_cast<RCTQWebEngineEntry>(entry)(&ZUDWebViewBridgeSchema) : nullptr;
}

} // namespace

RCTQWebEngine *RCTQWebEngine::instance()
{
    // A failed load is not tried again: later calls return null at once.
    static bool tried = false;
    if (!s_engine && !tried) {
        tried = true;
        s_engine = loadEngine();
    }
    return s_engine;
}

RCTQWebEngine *RCTQWebEngine::loaded() { return s_engine; }
