#include "content/media/rctqmediaengine.h"
#include "core/kit/voarealibrary.h"
#include "core/kit/voguikit.h"

namespace {
RCTQMediaEngine *s_engine = nullptr;
} // namespace

RCTQMediaEngine *RCTQMediaEngine::instance()
{
    static bool tried = false;
    if (!s_engine && !tried) {
        tried = true;
        void *entry = voAreaLibraryEntry(RCTQMEDIAENGINE_LIBRARY, RCTQMEDIAENGINE_ENTRY, VoTag::SoundMgr);
        s_engine = entry ? reinterpret_cast<RCTQMediaEngineEntry>(entry)() : nullptr;
    }
    return s_engine;
}

RCTQMediaEngine *RCTQMediaEngine::loaded() { return s_engine; }
