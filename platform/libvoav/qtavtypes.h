#ifndef QTAVTYPES_H
#define QTAVTYPES_H

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>

class QWidget;
class QVideoWidget;

// The media library's player types, over Qt Multimedia. Everything here
// lives on the thread that made it (the GUI thread for every user so far).
namespace QtAV {

// Where the player's media stands.
enum MediaStatus {
    UnknownMediaStatus,
    NoMedia,
    LoadingMedia,
    LoadedMedia,
    StalledMedia,
    BufferingMedia,
    BufferedMedia,
    EndOfMedia,
    InvalidMedia,
};

// A playback error: the library's code, the decoder's own code (0 when the
// decoder gave none) and a text.
class AVError
{
public:
    enum ErrorCode {
        NoError,
        OpenError,
        FormatError,
        NetworkError,
        AccessDenied,
        ResourceError,
        UnknownError,
    };

    AVError() = default;
    AVError(ErrorCode code, int ffmpegErrorCode, const QString &text)
        : m_code(code)
        , m_ffmpegErrorCode(ffmpegErrorCode)
        , m_text(text)
    {
    }

    ErrorCode error() const { return m_code; }
    int ffmpegErrorCode() const { return m_ffmpegErrorCode; }
    QString string() const { return m_text; }

private:
    ErrorCode m_code = NoError;
    int m_ffmpegErrorCode = 0;
    QString m_text;
};

// The sound output of a player: its stream volume from 0 to 1.
class AudioOutput : public QObject
{
    Q_OBJECT
public:
    explicit AudioOutput(QObject *parent = nullptr);
    ~AudioOutput() override;

    void setVolume(qreal volume);
    qreal volume() const { return m_volume; }

Q_SIGNALS:
    void volumeChanged(qreal volume);

private:
    qreal m_volume = 1.0;
};

// A video picture that a player renders into: a widget the owner places.
// Destroying it first detaches it from its player.
class VideoOutput : public QObject
{
    Q_OBJECT
public:
    explicit VideoOutput(QObject *parent = nullptr);
    ~VideoOutput() override;

    QWidget *widget() const;
    QVideoWidget *videoWidget() const { return m_widget; }

private:
    QVideoWidget *m_widget;
};

namespace Widgets {
// Makes the video renderers known; Qt Multimedia needs nothing, so this
// only counts the calls.
void registerRenderers();
int registerRenderersCount();
} // namespace Widgets

class AVPlayerPrivate;

// A media player: a file or URL, loaded, played, paused, stopped, sought,
// at a speed and a repeat count, with a start position, sound and video
// outputs. QtAV's operations and notices over QMediaPlayer (GStreamer).
class AVPlayer : public QObject
{
    Q_OBJECT
public:
    enum State { StoppedState, PlayingState, PausedState };
    Q_ENUM(State)

    explicit AVPlayer(QObject *parent = nullptr);
    ~AVPlayer() override;

    void setFile(const QString &path);
    QString file() const;
    // Opens the media; loaded() follows once its length is known, or
    // mediaStatusChanged(InvalidMedia) and error() when it cannot open.
    bool load();
    bool isLoaded() const;
    MediaStatus mediaStatus() const;
    State state() const;
    bool isPlaying() const;
    bool isPaused() const;

    void play();
    void pause(bool p);
    void stop();
    void seek(qint64 ms);
    void setSpeed(qreal speed);
    qreal speed() const;
    // How many more times the media plays after its first run (-1: for
    // ever).
    void setRepeat(int count);
    int repeat() const;
    void setStartPosition(qint64 ms);
    qint64 startPosition() const;
    qint64 duration() const;
    qint64 position() const;

    AudioOutput *audio() const;
    void setRenderer(VideoOutput *output);
    void clearRenderers();
    AVError lastError() const;

Q_SIGNALS:
    void loaded();
    void started();
    void stopped();
    void mediaStatusChanged(QtAV::MediaStatus status);
    void stateChanged(QtAV::AVPlayer::State state);
    void error(const QtAV::AVError &e);
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);

protected:
    void clearError();
    // The notices of the current state, sent again.
    void notifyState();

private:
    Q_DECLARE_PRIVATE_D(d_av, AVPlayer)
    QScopedPointer<AVPlayerPrivate> d_av;
};

} // namespace QtAV

Q_DECLARE_METATYPE(QtAV::MediaStatus)
Q_DECLARE_METATYPE(QtAV::AVError)

#endif // QTAVTYPES_H
