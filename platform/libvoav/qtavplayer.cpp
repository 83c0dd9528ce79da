/*
 * Drives a QMediaPlayer and turns its notices into the player's own signals. The AVPlayer
 * constructor routes the media's status, state, error and duration signals to handlers in
 * AVPlayerPrivate, which keep the load flags, the repeat count and the last state, then emit. A
 * load goes from setFile() through load() to announceLoaded(), reached either when a length is
 * known or when a half-second wait for one runs out. play() loads by itself if nobody has asked
 * for it since setFile(). Volume takes a path of its own, from AudioOutput's signal to the media.
 */
#include "qtavtypes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimediaWidgets/QVideoWidget>

namespace QtAV {

AudioOutput::AudioOutput(QObject *parent)
    : QObject(parent)
{
}

AudioOutput::~AudioOutput() = default;

void AudioOutput::setVolume(qreal volume)
{
    volume = qBound<qreal>(0.0, volume, 1.0);
    // qFuzzyCompare() is relative, so next to 0 only an exact 0 would match. Shifted by 1, a
    // volume of 1e-15 counts as equal to 0 and no signal goes out.
    if (qFuzzyCompare(volume + 1.0, m_volume + 1.0))
        return;
    m_volume = volume;
    emit volumeChanged(volume);
}

VideoOutput::VideoOutput(QObject *parent)
    : QObject(parent)
    , m_widget(new QVideoWidget)
{
}

VideoOutput::~VideoOutput()
{
    // The widget may already have gone with a parent its owner gave it.
    delete QPointer<QVideoWidget>(m_widget).data();
}

QWidget *VideoOutput::widget() const { return m_widget; }

namespace Widgets {
namespace {
int g_registrations = 0;
}
void registerRenderers() { ++g_registrations; }
int registerRenderersCount() { return g_registrations; }
} // namespace Widgets

class AVPlayerPrivate
{
public:
    explicit AVPlayerPrivate(AVPlayer *q);

    void onStatus(QMediaPlayer::MediaStatus status);
    void onState(QMediaPlayer::State state);
    void onError(QMediaPlayer::Error code);
    void onDuration(qint64 ms);
    // loaded() once per load, when the media is open and its length known
    // (or known to be unknown, for streams).
    void announceLoaded();
    static MediaStatus statusOf(QMediaPlayer::MediaStatus status);
    static AVPlayer::State stateOf(QMediaPlayer::State state);
    static QUrl urlOf(const QString &path);

    AVPlayer *q_ptr;
    // media and audio are children of the player: its QObject base deletes them, after this object
    // has gone.
    QMediaPlayer *media;
    AudioOutput *audio;
    QPointer<VideoOutput> renderer;
    QTimer lengthWait; // how long loaded() waits for the length
    QString file;
    AVError lastError;
    qint64 startPosition = 0;
    int repeat = 0;
    // Runs still to come after the current one. Refilled from repeat by play() and setRepeat(),
    // counted down at each end of the media.
    int repeatsLeft = 0;
    bool loadAnnounced = false;
    // Set by load() and cleared by setFile(): whether the media was given the current file. While
    // it is false, play() loads first.
    bool loadAsked = false;
    AVPlayer::State state = AVPlayer::StoppedState;

    Q_DECLARE_PUBLIC(AVPlayer)
};

AVPlayerPrivate::AVPlayerPrivate(AVPlayer *q)
    : q_ptr(q)
    , media(new QMediaPlayer(q))
    , audio(new AudioOutput(q))
{
    // Position notices four times a second while playing.
    media->setNotifyInterval(250);
    lengthWait.setSingleShot(true);
    lengthWait.setInterval(500);
}

MediaStatus AVPlayerPrivate::statusOf(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::UnknownMediaStatus: return UnknownMediaStatus;
    case QMediaPlayer::NoMedia: return NoMedia;
    case QMediaPlayer::LoadingMedia: return LoadingMedia;
    case QMediaPlayer::LoadedMedia: return LoadedMedia;
    case QMediaPlayer::StalledMedia: return StalledMedia;
    case QMediaPlayer::BufferingMedia: return BufferingMedia;
    case QMediaPlayer::BufferedMedia: return BufferedMedia;
    case QMediaPlayer::EndOfMedia: return EndOfMedia;
    case QMediaPlayer::InvalidMedia: return InvalidMedia;
    }
    return UnknownMediaStatus;
}

AVPlayer::State AVPlayerPrivate::stateOf(QMediaPlayer::State state)
{
    switch (state) {
    case QMediaPlayer::PlayingState: return AVPlayer::PlayingState;
    case QMediaPlayer::PausedState: return AVPlayer::PausedState;
    case QMediaPlayer::StoppedState: return AVPlayer::StoppedState;
    }
    return AVPlayer::StoppedState;
}

QUrl AVPlayerPrivate::urlOf(const QString &path)
{
    const QUrl url(path);
    if (url.scheme().size() > 1) // a URL; one letter is a drive
        return url;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

void AVPlayerPrivate::announceLoaded()
{
    Q_Q(AVPlayer);
    lengthWait.stop();
    if (loadAnnounced)
        return;
    // Set before the seek and the signal, so that a notice either one raises cannot announce the
    // same load twice.
    loadAnnounced = true;
    if (startPosition > 0)
        media->setPosition(startPosition);
    emit q->loaded();
}

void AVPlayerPrivate::onStatus(QMediaPlayer::MediaStatus status)
{
    Q_Q(AVPlayer);
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        // The media may be open before its length is known. Then the timer starts, and the first
        // of onDuration() with a positive length and the timeout announces the load; a stream
        // without a length gets there by the timeout. A wait already running is not started afresh
        // by a second status.
        if (media->duration() > 0)
            announceLoaded();
        else if (!loadAnnounced && !lengthWait.isActive())
            lengthWait.start();
        break;
    case QMediaPlayer::EndOfMedia:
        // With repeat 2, play() sets repeatsLeft to 2: the first end leaves 1 and the second 0,
        // both playing again, and the third lets the media end after three runs. With -1 the first
        // test holds at each end. A rerun begins at 0, not at startPosition.
        if (repeat < 0 || repeatsLeft > 0) {
            if (repeatsLeft > 0)
                --repeatsLeft;
            media->setPosition(0);
            media->play();
        }
        break;
    case QMediaPlayer::InvalidMedia:
        // Otherwise the timeout would announce media that failed to open as loaded.
        lengthWait.stop();
        break;
    default:
        break;
    }
    // Sent for EndOfMedia also when a rerun has just been started, so this status alone does not
    // tell a listener that playback is over.
    emit q->mediaStatusChanged(statusOf(status));
}

void AVPlayerPrivate::onState(QMediaPlayer::State mediaState)
{
    Q_Q(AVPlayer);
    const AVPlayer::State next = stateOf(mediaState);
    if (next == state)
        return;
    // The new state is stored before any signal, so that slots calling state() see it. Going from
    // paused to playing emits stateChanged() alone, without started().
    const AVPlayer::State previous = std::exchange(state, next);
    emit q->stateChanged(next);
    if (previous == AVPlayer::StoppedState && next == AVPlayer::PlayingState)
        emit q->started();
    else if (next == AVPlayer::StoppedState)
        emit q->stopped();
}

void AVPlayerPrivate::onError(QMediaPlayer::Error code)
{
    Q_Q(AVPlayer);
    AVError::ErrorCode mapped = AVError::UnknownError;
    switch (code) {
    case QMediaPlayer::NoError: return;
    case QMediaPlayer::ResourceError: mapped = AVError::OpenError; break;
    case QMediaPlayer::FormatError: mapped = AVError::FormatError; break;
    case QMediaPlayer::NetworkError: mapped = AVError::NetworkError; break;
    case QMediaPlayer::AccessDeniedError: mapped = AVError::AccessDenied; break;
    case QMediaPlayer::ServiceMissingError:
    case QMediaPlayer::MediaIsPlaylist: mapped = AVError::ResourceError; break;
    }
    // Kept before the signal, so that lastError() already answers with it in a slot. The decoder's
    // code is 0, as QMediaPlayer's error code and text are all there is to pass on.
    lastError = AVError(mapped, 0, media->errorString());
    emit q->error(lastError);
}

void AVPlayerPrivate::onDuration(qint64 ms)
{
    Q_Q(AVPlayer);
    emit q->durationChanged(ms);
    const QMediaPlayer::MediaStatus status = media->mediaStatus();
    // loadAsked keeps a late length of the previous media from announcing a file that setFile()
    // has named but load() has not opened.
    if (ms > 0 && loadAsked && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                                || status == QMediaPlayer::BufferingMedia))
        announceLoaded();
}

AVPlayer::AVPlayer(QObject *parent)
    : QObject(parent)
    , d_av(new AVPlayerPrivate(this))
{
    Q_D(AVPlayer);
    // The names are spelled as in the signals' signatures, which is how queued connections look
    // the types up.
    qRegisterMetaType<QtAV::MediaStatus>("QtAV::MediaStatus");
    qRegisterMetaType<QtAV::AVError>("QtAV::AVError");
    qRegisterMetaType<QtAV::AVPlayer::State>("QtAV::AVPlayer::State");
    QMediaPlayer *media = d->media;
    connect(media, &QMediaPlayer::mediaStatusChanged, this, [d](QMediaPlayer::MediaStatus s) { d->onStatus(s); });
    connect(media, &QMediaPlayer::stateChanged, this, [d](QMediaPlayer::State s) { d->onState(s); });
    connect(media, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [d](QMediaPlayer::Error e) { d->onError(e); });
    connect(media, &QMediaPlayer::durationChanged, this, [d](qint64 ms) { d->onDuration(ms); });
    connect(media, &QMediaPlayer::positionChanged, this, &AVPlayer::positionChanged);
    connect(&d->lengthWait, &QTimer::timeout, this, [d] { d->announceLoaded(); });
    // QMediaPlayer counts volume in whole percent: 0.256 becomes 26.
    connect(d->audio, &AudioOutput::volumeChanged, this,
            [media](qreal v) { media->setVolume(qRound(v * 100)); });
}

AVPlayer::~AVPlayer()
{
    // The private object is destroyed before the QObject base deletes media, and the lambdas hold
    // a bare pointer to it, so they must be disconnected first. That also silences the stop()
    // below.
    Q_D(AVPlayer);
    // No notices while the player goes.
    d->media->disconnect(this);
    d->media->stop();
    // The cast picks the overload: a bare nullptr would fit several.
    d->media->setVideoOutput(static_cast<QVideoWidget *>(nullptr));
}

void AVPlayer::setFile(const QString &path)
{
    Q_D(AVPlayer);
    // The media itself is untouched: what plays now goes on until load() or play() is called.
    d->file = path;
    d->loadAsked = false;
    d->loadAnnounced = false;
}

QString AVPlayer::file() const { return d_func()->file; }

bool AVPlayer::load()
{
    Q_D(AVPlayer);
    if (d->file.isEmpty())
        return false;
    // The flags are set before setMedia(), so that notices it raises meet the state of this load.
    // The old wait is stopped, or it could announce the new media too early.
    d->loadAsked = true;
    d->loadAnnounced = false;
    d->lengthWait.stop();
    d->media->setMedia(AVPlayerPrivate::urlOf(d->file));
    return true;
}

bool AVPlayer::isLoaded() const { return d_func()->loadAnnounced; }

MediaStatus AVPlayer::mediaStatus() const { return AVPlayerPrivate::statusOf(d_func()->media->mediaStatus()); }

AVPlayer::State AVPlayer::state() const { return d_func()->state; }

// Also true while paused; isPaused() tells the two apart.
bool AVPlayer::isPlaying() const { return d_func()->state != StoppedState; }

bool AVPlayer::isPaused() const { return d_func()->state == PausedState; }

void AVPlayer::play()
{
    Q_D(AVPlayer);
    if (!d->loadAsked && !load())
        return;
    // Every play() grants the full count again, whereas pause(false) resumes with what was left.
    d->repeatsLeft = d->repeat;
    d->media->play();
}

void AVPlayer::pause(bool p)
{
    Q_D(AVPlayer);
    if (p && d->state == PlayingState)
        d->media->pause();
    else if (!p && d->state == PausedState)
        d->media->play();
}

void AVPlayer::stop() { d_func()->media->stop(); }

void AVPlayer::seek(qint64 ms) { d_func()->media->setPosition(qMax<qint64>(0, ms)); }

// A rate outside the range is ignored, not clamped, and the previous one stays.
void AVPlayer::setSpeed(qreal speed)
{
    // Zero, negative and absurd rates are not speeds.
    if (speed > 0.01 && speed <= 16.0)
        d_func()->media->setPlaybackRate(speed);
}

qreal AVPlayer::speed() const { return d_func()->media->playbackRate(); }

void AVPlayer::setRepeat(int count)
{
    Q_D(AVPlayer);
    d->repeat = qMax(-1, count);
    d->repeatsLeft = d->repeat;
}

int AVPlayer::repeat() const { return d_func()->repeat; }

// Read only in announceLoaded(), so a change after loaded() counts from the next load.
void AVPlayer::setStartPosition(qint64 ms) { d_func()->startPosition = qMax<qint64>(0, ms); }

qint64 AVPlayer::startPosition() const { return d_func()->startPosition; }

qint64 AVPlayer::duration() const { return d_func()->media->duration(); }

qint64 AVPlayer::position() const { return d_func()->media->position(); }

AudioOutput *AVPlayer::audio() const { return d_func()->audio; }

void AVPlayer::setRenderer(VideoOutput *output)
{
    Q_D(AVPlayer);
    d->renderer = output;
    d->media->setVideoOutput(output ? output->videoWidget() : static_cast<QVideoWidget *>(nullptr));
}

void AVPlayer::clearRenderers() { setRenderer(nullptr); }

AVError AVPlayer::lastError() const { return d_func()->lastError; }

void AVPlayer::clearError() { d_func()->lastError = AVError(); }

// Repeats the stored state and the media's present status; started(), stopped() and loaded() are
// not sent again.
void AVPlayer::notifyState()
{
    Q_D(AVPlayer);
    emit stateChanged(d->state);
    emit mediaStatusChanged(mediaStatus());
}

} // namespace QtAV
