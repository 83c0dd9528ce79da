#include "content/media/rctqsoundmanager.h"
#include "content/media/rctqmediaengine.h"

#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <utility>

// The module's calls go to its players in the media library, made with the
// first call that needs them. GUI thread.
class RCTQSoundManagerPrivate
{
public:
    // The players, made on the first call; null when the media library
    // cannot be loaded (the reason is logged once). The module then answers
    // every call itself as for a key without a player, so that no script
    // waits for ever.
    RCTQSoundPlayers *use(RCTQSoundManager *owner)
    {
        if (!players && !tried) {
            tried = true;
            if (RCTQMediaEngine *engine = RCTQMediaEngine::instance())
                players.reset(engine->createSoundPlayers(owner));
        }
        return players.data();
    }

    static void answer(RCTQSoundManager *owner, const QVariant &callback, const QVariantList &values)
    {
        if (callback.isValid() && owner->bridge())
            owner->bridge()->enqueueCallback(callback, values);
    }

    // Declared before the players are, so that the players go first.
    QScopedPointer<RCTQSoundPlayers> players;
    bool tried = false;
    bool warnedNoVolume = false; // "no sound server" is logged once
};

RCTQSoundManager::RCTQSoundManager()
    : EventEmitter("RCTQSoundManager")
    , d_sound(new RCTQSoundManagerPrivate)
{
}

// The players let everything go before the module does.
RCTQSoundManager::~RCTQSoundManager() = default;

QVariant RCTQSoundManager::getConstants() { return QVariantMap(); }

void RCTQSoundManager::invalidate()
{
    Q_D(RCTQSoundManager);
    if (d->players)
        d->players->invalidate();
}

QStringList RCTQSoundManager::supportedEvents() { return {QStringLiteral("onPlayChange")}; }

void RCTQSoundManager::playWav(const QVariant &source)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->playWav(source);
}

void RCTQSoundManager::stopWav(const QVariant &source)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->stopWav(source);
}

void RCTQSoundManager::releaseWav(const QVariant &source)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->releaseWav(source);
}

void RCTQSoundManager::prepare(const QVariant &fileName, const QVariant &key, const QVariant &options,
                               const QVariant &callback)
{
    Q_UNUSED(options);
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->prepare(fileName, key, callback);
    else
        RCTQSoundManagerPrivate::answer(this, callback, {QStringLiteral("cannot play")});
}

void RCTQSoundManager::play(const QVariant &key, const QVariant &callback)
{
    if (RCTQSoundPlayers *players = d_func()->use(this)) {
        players->play(key, callback);
        return;
    }
    sendEventWithName(QStringLiteral("onPlayChange"),
                      QVariantMap{{QStringLiteral("playerKey"), key.toInt()}, {QStringLiteral("isPlaying"), false}});
    RCTQSoundManagerPrivate::answer(this, callback, {false});
}

void RCTQSoundManager::pause(const QVariant &key, const QVariant &callback)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->pause(key, callback);
    else
        RCTQSoundManagerPrivate::answer(this, callback, {});
}

void RCTQSoundManager::stop(const QVariant &key, const QVariant &callback)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->stop(key, callback);
    else
        RCTQSoundManagerPrivate::answer(this, callback, {});
}

void RCTQSoundManager::release(const QVariant &key)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->release(key);
}

void RCTQSoundManager::setVolume(const QVariant &key, const QVariant &value)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->setVolume(key, value);
}

void RCTQSoundManager::getSystemVolume(const QVariant &callback)
{
    // The sound server is asked on a pool thread (a server that does not
    // answer costs up to the reader's time-out); the answer comes back here,
    // to the GUI thread. Scripts get a volume from 0.0 to 1.0: without the
    // media library or a sound server that answers, 0.0, as for a machine
    // without an output.
    RCTQMediaEngine *engine = RCTQMediaEngine::instance();
    const QPointer<RCTQSoundManager> self(this);
    auto answer = [self, callback](double volume) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, callback, volume] {
                if (!self)
                    return;
                double level = volume;
                if (level < 0.0) {
                    level = 0.0;
                    if (!std::exchange(self->d_func()->warnedNoVolume, true))
                        wexa_warning(VoTag::SoundMgr, "no sound server: the system volume reads 0");
                }
                RCTQSoundManagerPrivate::answer(self, callback, {level});
            },
            Qt::QueuedConnection);
    };
    if (!engine) {
        answer(-1.0);
        return;
    }
    QThreadPool::globalInstance()->start([engine, answer] { answer(engine->systemVolume()); });
}

void RCTQSoundManager::setSpeed(const QVariant &key, const QVariant &value)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->setSpeed(key, value);
}

void RCTQSoundManager::setNumberOfLoops(const QVariant &key, const QVariant &value)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->setNumberOfLoops(key, value);
}

void RCTQSoundManager::setCurrentTime(const QVariant &key, const QVariant &value)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->setCurrentTime(key, value);
}

void RCTQSoundManager::getCurrentTime(const QVariant &key, const QVariant &callback)
{
    if (RCTQSoundPlayers *players = d_func()->use(this))
        players->getCurrentTime(key, callback);
    else
        RCTQSoundManagerPrivate::answer(this, callback, {-1, false});
}
