// The sound module's players (libvoguimedia): effects through Qt's
// QSoundEffect, players through the media library's AVPlayer.
#include "content/media/rctqmediaengine.h"
#include "content/media/rctqsoundplayers.h"
#include "core/kit/voguikit.h"

#include "rctqavplayer.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QtEndian>
#include <QtMultimedia/QSoundEffect>

#include <algorithm>
#include <cstring>

namespace {

class SoundPlayers final : public RCTQSoundPlayers
{
public:
    // The callback waiting for a key's player, and whether a prepare (which
    // answers [null, {duration}] or [error]) or a play ([true] or [false])
    // left it.
    struct Pending
    {
        QVariant callback;
        bool prepare = false;
    };

    explicit SoundPlayers(EventEmitter *owner)
        : q_ptr(owner)
    {
    }
    ~SoundPlayers() override;

    void invalidate() override;
    void playWav(const QVariant &source) override;
    void stopWav(const QVariant &source) override;
    void releaseWav(const QVariant &source) override;
    void prepare(const QVariant &fileName, const QVariant &key, const QVariant &callback) override;
    void play(const QVariant &key, const QVariant &callback) override;
    void pause(const QVariant &key, const QVariant &callback) override;
    void stop(const QVariant &key, const QVariant &callback) override;
    void release(const QVariant &key) override;
    void setVolume(const QVariant &key, const QVariant &value) override;
    void setSpeed(const QVariant &key, const QVariant &value) override;
    void setNumberOfLoops(const QVariant &key, const QVariant &value) override;
    void setCurrentTime(const QVariant &key, const QVariant &value) override;
    void getCurrentTime(const QVariant &key, const QVariant &callback) override;

    void answer(const QVariant &callback, const QVariantList &values);
    void playChange(int key, bool playing);
    RCTQAvPlayer *player(const QVariant &key) const { return players.value(key.toInt()); }
    RCTQAvPlayer *newPlayer(int key);
    // Disconnects, stops and releases the player; its key's pending
    // callback is answered as interrupted.
    void releaseKey(int key, const char *interruptWarning);
    void dropPlayer(RCTQAvPlayer *player);
    // The sending player, when it is still one of the module's.
    RCTQAvPlayer *sendingPlayer(const QPointer<RCTQAvPlayer> &sender) const;

    void onLoaded(RCTQAvPlayer *player);
    void onStarted(RCTQAvPlayer *player);
    void onStopped(RCTQAvPlayer *player);
    void onFailed(RCTQAvPlayer *player, const QString &text);

    // Effects go through Qt's sample cache, which waits for every load in
    // progress before it lets any effect go, and a load that never ends
    // (data that stops short) makes it wait for ever. Effects let go while
    // something loads wait in retired until nothing does.
    bool anyLoading() const;
    void letGo(QSoundEffect *effect);
    void sweep();

    EventEmitter *q_ptr; // the module, which owns this
    QMap<QString, QSoundEffect *> wavs;
    QList<QSoundEffect *> retired;
    QMap<int, RCTQAvPlayer *> players; // the module's reference held
    QMap<int, Pending> pending;

};

// Whether path holds a whole PCM WAV file as Qt's decoder reads it: the RIFF
// header, a format chunk, and a data chunk with all its bytes. Qt's decoder
// waits for ever for bytes a file does not have. Only a regular file (or a
// resource) is read: a FIFO would hold the GUI thread for good. *reason says
// why a file did not open.
bool isWholeWav(const QString &path, QString *reason)
{
    QFile file(path);
    if (path.startsWith(QLatin1Char(':')) ? !file.open(QIODevice::ReadOnly)
                                          : !wexa_open_regular_file(&file, path, QIODevice::ReadOnly, reason))
        return false;
    const qint64 size = file.size();
    char riff[12];
    if (file.read(riff, 12) != 12 || memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    bool format = false;
    // Chunks follow each other (padded to even sizes) up to the data.
    for (int chunks = 0; chunks < 64; ++chunks) {
        char head[8];
        if (file.read(head, 8) != 8)
            return false;
        const quint32 length = qFromLittleEndian<quint32>(head + 4);
        if (memcmp(head, "fmt ", 4) == 0) {
            char fmt[16];
            if (length < 16 || file.read(fmt, 16) != 16)
                return false;
            const quint16 kind = qFromLittleEndian<quint16>(fmt);
            const quint16 channels = qFromLittleEndian<quint16>(fmt + 2);
            const quint32 rate = qFromLittleEndian<quint32>(fmt + 4);
            const quint16 bits = qFromLittleEndian<quint16>(fmt + 14);
            format = (kind == 1 || kind == 0xFFFE) && channels > 0 && rate > 0 && bits > 0 && bits % 8 == 0;
            if (!format)
                return false;
            if (!file.seek(file.pos() + (length - 16) + (length & 1)))
                return false;
        } else if (memcmp(head, "data", 4) == 0) {
            return format && length > 0 && file.pos() + qint64(length) <= size;
        } else if (!file.seek(file.pos() + qint64(length) + (length & 1)) || file.pos() >= size) {
            return false;
        }
    }
    return false;
}

// The file behind a URL of this machine, or an empty text for others.
QString localPath(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    return QString();
}
} // namespace

void SoundPlayers::answer(const QVariant &callback, const QVariantList &values)
{
    EventEmitter *q = q_ptr;
    if (callback.isValid() && q->bridge())
        q->bridge()->enqueueCallback(callback, values);
}

void SoundPlayers::playChange(int key, bool playing)
{
    EventEmitter *q = q_ptr;
    q->sendEventWithName(QStringLiteral("onPlayChange"),
                         QVariantMap{{QStringLiteral("playerKey"), key}, {QStringLiteral("isPlaying"), playing}});
}

bool SoundPlayers::anyLoading() const
{
    auto loading = [](const QSoundEffect *e) { return e->status() == QSoundEffect::Loading; };
    return std::any_of(wavs.cbegin(), wavs.cend(), loading) || std::any_of(retired.cbegin(), retired.cend(), loading);
}

void SoundPlayers::letGo(QSoundEffect *effect)
{
    effect->stop();
    retired.append(effect);
    sweep();
}

void SoundPlayers::sweep()
{
    if (retired.isEmpty() || anyLoading())
        return;
    qDeleteAll(std::exchange(retired, {}));
}

RCTQAvPlayer *SoundPlayers::newPlayer(int key)
{
    EventEmitter *q = q_ptr;
    auto *p = new RCTQAvPlayer(key, nullptr);
    // The notices name their player; one that is no longer the module's (a
    // late queued notice) is ignored.
    const QPointer<RCTQAvPlayer> guard(p);
    QObject::connect(p, &QtAV::AVPlayer::loaded, q, [this, guard] { onLoaded(sendingPlayer(guard)); });
    QObject::connect(p, &QtAV::AVPlayer::started, q, [this, guard] { onStarted(sendingPlayer(guard)); });
    QObject::connect(p, &QtAV::AVPlayer::stopped, q, [this, guard] { onStopped(sendingPlayer(guard)); });
    QObject::connect(p, &QtAV::AVPlayer::mediaStatusChanged, q, [this, guard](QtAV::MediaStatus status) {
        if (status == QtAV::InvalidMedia)
            onFailed(sendingPlayer(guard), QStringLiteral("invalid media"));
    });
    QObject::connect(p, &QtAV::AVPlayer::error, q,
                     [this, guard](const QtAV::AVError &e) { onFailed(sendingPlayer(guard), e.string()); });
    players.insert(key, p);
    return p;
}

void SoundPlayers::dropPlayer(RCTQAvPlayer *p)
{
    EventEmitter *q = q_ptr;
    p->disconnect(q);
    p->stop();
    p->release();
}

void SoundPlayers::releaseKey(int key, const char *interruptWarning)
{
    if (RCTQAvPlayer *p = players.take(key))
        dropPlayer(p);
    if (pending.contains(key)) {
        wexa_warning(VoTag::SoundMgr, interruptWarning, key);
        const Pending waiting = pending.take(key);
        answer(waiting.callback, {false});
    }
}

RCTQAvPlayer *SoundPlayers::sendingPlayer(const QPointer<RCTQAvPlayer> &sender) const
{
    RCTQAvPlayer *p = sender.data();
    return p && players.value(p->key()) == p ? p : nullptr;
}

void SoundPlayers::onLoaded(RCTQAvPlayer *p)
{
    // Only a prepare waits for the load: a play made before the file had
    // loaded waits for its end, and answers as plays do.
    if (!p || !pending.value(p->key()).prepare)
        return;
    const Pending waiting = pending.take(p->key());
    answer(waiting.callback,
           {QVariant(), QVariantMap{{QStringLiteral("duration"), double(p->duration()) / 1000.0}}});
}

void SoundPlayers::onStarted(RCTQAvPlayer *p)
{
    if (p)
        playChange(p->key(), true);
}

void SoundPlayers::onStopped(RCTQAvPlayer *p)
{
    if (!p)
        return;
    playChange(p->key(), false);
    if (pending.contains(p->key()))
        answer(pending.take(p->key()).callback, {true});
}

void SoundPlayers::onFailed(RCTQAvPlayer *p, const QString &text)
{
    // A file that never loads, or a play that fails, must not leave its
    // script waiting.
    if (!p || !pending.contains(p->key()))
        return;
    wexa_warning(VoTag::SoundMgr, "player %d failed: %s", p->key(), qUtf8Printable(text));
    const Pending waiting = pending.take(p->key());
    if (waiting.prepare)
        answer(waiting.callback, {text.isEmpty() ? QStringLiteral("cannot play") : text});
    else
        answer(waiting.callback, {false});
}

SoundPlayers::~SoundPlayers()
{
    // Normally invalidate() has let everything go already.
    if (!wavs.isEmpty())
        wexa_warning(VoTag::SoundMgr, "%d pending wavs!!!", int(wavs.size()));
    if (!players.isEmpty())
        wexa_warning(VoTag::SoundMgr, "%d pending avplayers!!!", int(players.size()));
    invalidate();
}

void SoundPlayers::invalidate()
{
    for (QSoundEffect *effect : std::exchange(wavs, {}))
        letGo(effect);
    // What still waits on a load is left to the end of the process, where
    // the cache stops its loads without waiting for them.
    if (!retired.isEmpty()) {
        wexa_warning(VoTag::SoundMgr, "%d sounds left to the process's end: a load never ended", int(retired.size()));
        for (QSoundEffect *effect : std::exchange(retired, {}))
            effect->setParent(nullptr);
    }
    for (RCTQAvPlayer *p : std::exchange(players, {}))
        dropPlayer(p);
    pending.clear();
}

void SoundPlayers::playWav(const QVariant &source)
{
    const QUrl url = WEXAURLRequest::fromVariant(source).URL();
    const QString key = url.toString();
    QSoundEffect *effect = wavs.value(key);
    if (!effect) {
        const QString path = localPath(url);
        QString reason;
        if (!path.isEmpty() && !isWholeWav(path, &reason)) {
            if (!reason.isEmpty())
                reason.prepend(QLatin1String(": "));
            wexa_warning(VoTag::SoundMgr, "not a whole WAV file: %s%s", qUtf8Printable(key), qUtf8Printable(reason));
            return;
        }
        effect = new QSoundEffect(q_ptr);
        QObject::connect(effect, &QSoundEffect::statusChanged, q_ptr, [this] { sweep(); }, Qt::QueuedConnection);
        effect->setSource(url);
        wavs.insert(key, effect);
    }
    effect->play();
}

void SoundPlayers::stopWav(const QVariant &source)
{
    if (QSoundEffect *effect = wavs.value(WEXAURLRequest::fromVariant(source).URL().toString()))
        effect->stop();
}

void SoundPlayers::releaseWav(const QVariant &source)
{
    if (QSoundEffect *effect = wavs.take(WEXAURLRequest::fromVariant(source).URL().toString()))
        letGo(effect);
}

void SoundPlayers::prepare(const QVariant &fileName, const QVariant &key, const QVariant &callback)
{
    const int k = key.toInt();
    // A key prepared again lets its earlier player go first, so that its
    // notices cannot answer the new callback.
    releaseKey(k, "prepare interrupted: %d");
    RCTQAvPlayer *p = newPlayer(k);
    pending.insert(k, {callback, true});
    p->setFile(fileName.toString());
    p->load();
}

void SoundPlayers::play(const QVariant &key, const QVariant &callback)
{
    const int k = key.toInt();
    RCTQAvPlayer *p = player(key);
    if (!p) {
        playChange(k, false);
        answer(callback, {false});
        return;
    }
    if (p->isPlaying() && !p->isPaused()) {
        wexa_warning(VoTag::SoundMgr, "already playing: %d", k);
        answer(callback, {false});
        return;
    }
    if (pending.contains(k)) {
        wexa_warning(VoTag::SoundMgr, "play interrupted: %d", k);
        answer(pending.take(k).callback, {false});
    }
    pending.insert(k, {callback, false});
    if (p->isPaused())
        p->pause(false);
    else
        p->play();
    playChange(k, true);
}

void SoundPlayers::pause(const QVariant &key, const QVariant &callback)
{
    RCTQAvPlayer *p = player(key);
    if (p)
        p->pause(true);
    answer(callback, p ? QVariantList() : QVariantList{QStringLiteral("no player: %1").arg(key.toInt())});
}

void SoundPlayers::stop(const QVariant &key, const QVariant &callback)
{
    RCTQAvPlayer *p = player(key);
    if (p)
        p->stop();
    answer(callback, p ? QVariantList() : QVariantList{QStringLiteral("no player: %1").arg(key.toInt())});
}

void SoundPlayers::release(const QVariant &key)
{
    releaseKey(key.toInt(), "release interrupted: %d");
}

void SoundPlayers::setVolume(const QVariant &key, const QVariant &value)
{
    RCTQAvPlayer *p = player(key);
    if (p && p->audio())
        p->audio()->setVolume(value.toReal());
}

void SoundPlayers::setSpeed(const QVariant &key, const QVariant &value)
{
    if (RCTQAvPlayer *p = player(key))
        p->setSpeed(value.toReal());
}

void SoundPlayers::setNumberOfLoops(const QVariant &key, const QVariant &value)
{
    if (RCTQAvPlayer *p = player(key))
        p->setRepeat(value.toInt());
}

void SoundPlayers::setCurrentTime(const QVariant &key, const QVariant &value)
{
    RCTQAvPlayer *p = player(key);
    if (!p)
        return;
    // Seconds to whole milliseconds; out-of-range times are clamped rather
    // than converted past what a qint64 holds.
    const double ms = qBound(0.0, value.toReal() * 1000.0, 1e15);
    p->seek(qint64(ms));
}

void SoundPlayers::getCurrentTime(const QVariant &key, const QVariant &callback)
{
    RCTQAvPlayer *p = player(key);
    if (!p) {
        answer(callback, {-1, false});
        return;
    }
    answer(callback, {double(p->position()) / 1000.0, p->isPlaying()});
}

RCTQSoundPlayers *rctqNewSoundPlayers(EventEmitter *owner) { return new SoundPlayers(owner); }
