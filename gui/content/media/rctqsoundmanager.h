#ifndef RCTQSOUNDMANAGER_H
#define RCTQSOUNDMANAGER_H

#include "voguiglobal.h"
#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class RCTQSoundManagerPrivate;

// The sound module: short effects played by URL (one effect per URL, kept
// for replay until released) and players by a key the script chooses
// (prepare, play, pause, stop, seek, volume, speed, loops, position,
// release). Each key has at most one callback waiting for its player; the
// module event "onPlayChange" says when a player starts or stops. Without
// the media library every key is one without a player.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread, with its effects and players.
class RCTQSoundManager : public EventEmitter
{
    Q_OBJECT
public:
    RCTQSoundManager();
    ~RCTQSoundManager() override;

    QVariant getConstants() override;
    void invalidate() override;
    QStringList supportedEvents() override;

    // A local file that is not a whole PCM WAV file is refused (a warning).
    Q_INVOKABLE WEXA_METHOD_UI void playWav(const QVariant &source);
    Q_INVOKABLE WEXA_METHOD_UI void stopWav(const QVariant &source);
    Q_INVOKABLE WEXA_METHOD_UI void releaseWav(const QVariant &source);
    // Answers [null, {duration}] (seconds) once loaded, or [error text] when
    // the file cannot be played ("cannot play" without the media library).
    Q_INVOKABLE WEXA_METHOD_UI void prepare(const QVariant &fileName, const QVariant &key, const QVariant &options,
                                            const QVariant &callback);
    // Answers [true] when the player stops, [false] when the play is refused,
    // interrupted or fails.
    Q_INVOKABLE WEXA_METHOD_UI void play(const QVariant &key, const QVariant &callback);
    // Both answer [] for a key with a player, [error text] for one without;
    // [] without the media library.
    Q_INVOKABLE WEXA_METHOD_UI void pause(const QVariant &key, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void stop(const QVariant &key, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void release(const QVariant &key);
    Q_INVOKABLE WEXA_METHOD_UI void setVolume(const QVariant &key, const QVariant &value);
    // Answers [volume] of the sound server's default output, 0.0 to 1.0:
    // 0.0 when it is muted, without an output, when no server answers or
    // without the media library (the last two are logged once).
    Q_INVOKABLE WEXA_METHOD_UI void getSystemVolume(const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void setSpeed(const QVariant &key, const QVariant &value);
    Q_INVOKABLE WEXA_METHOD_UI void setNumberOfLoops(const QVariant &key, const QVariant &value);
    Q_INVOKABLE WEXA_METHOD_UI void setCurrentTime(const QVariant &key, const QVariant &value);
    // Answers [seconds, isPlaying], or [-1, false] for a key without a player.
    Q_INVOKABLE WEXA_METHOD_UI void getCurrentTime(const QVariant &key, const QVariant &callback);

private:
    Q_DECLARE_PRIVATE_D(d_sound, RCTQSoundManager)
    QScopedPointer<RCTQSoundManagerPrivate> d_sound;
};

#endif // RCTQSOUNDMANAGER_H
