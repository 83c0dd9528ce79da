// The media library's entry (libvoguimedia): the engine libvogui asks for
// sound players and video views. Only this library links Qt Multimedia and
// the sound server's client.
#include "content/media/rctqmediaengine.h"
#include "content/media/rctqsoundplayers.h"
#include "content/media/rctqsystemvolume.h"
#include "content/media/rctqvideoview.h"

namespace {

class MediaEngine final : public RCTQMediaEngine
{
public:
    RCTQSoundPlayers *createSoundPlayers(EventEmitter *owner) override { return rctqNewSoundPlayers(owner); }

    double systemVolume() override { return voSystemVolume(); }

    WEXAView *createVideoView(WEXABridge *bridge) override
    {
        static bool registered = false;
        if (!std::exchange(registered, true))
            QtAV::Widgets::registerRenderers();
        return new RCTQVideoView(bridge);
    }

    RCTQVideoTransport *videoTransport(QWidget *widget) override { return qobject_cast<RCTQVideoView *>(widget); }
};

} // namespace

extern "C" Q_DECL_EXPORT RCTQMediaEngine *voguimedia_engine()
{
    static MediaEngine engine;
    return &engine;
}
