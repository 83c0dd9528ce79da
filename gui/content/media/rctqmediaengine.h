#ifndef RCTQMEDIAENGINE_H
#define RCTQMEDIAENGINE_H

#include "voguiglobal.h"

#include <QtCore/QVariant>

class EventEmitter;
class QWidget;
class WEXABridge;
class WEXAView;

// The players of the sound module: its script calls, made by the module
// (RCTQSoundManager, which keeps the module's name, methods and events) once
// a call needs them. The answers go through the module's bridge and its
// "onPlayChange" event. Lives on the GUI thread with its module.
class RCTQSoundPlayers
{
public:
    virtual ~RCTQSoundPlayers() = default;

    virtual void invalidate() = 0;
    virtual void playWav(const QVariant &source) = 0;
    virtual void stopWav(const QVariant &source) = 0;
    virtual void releaseWav(const QVariant &source) = 0;
    virtual void prepare(const QVariant &fileName, const QVariant &key, const QVariant &callback) = 0;
    virtual void play(const QVariant &key, const QVariant &callback) = 0;
    virtual void pause(const QVariant &key, const QVariant &callback) = 0;
    virtual void stop(const QVariant &key, const QVariant &callback) = 0;
    virtual void release(const QVariant &key) = 0;
    virtual void setVolume(const QVariant &key, const QVariant &value) = 0;
    virtual void setSpeed(const QVariant &key, const QVariant &value) = 0;
    virtual void setNumberOfLoops(const QVariant &key, const QVariant &value) = 0;
    virtual void setCurrentTime(const QVariant &key, const QVariant &value) = 0;
    virtual void getCurrentTime(const QVariant &key, const QVariant &callback) = 0;
};

// The transport operations of a video view, as its manager calls them.
class RCTQVideoTransport
{
public:
    virtual void syncState() = 0;
    virtual void load() = 0;
    virtual void play() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

protected:
    ~RCTQVideoTransport() = default;
};

// Sound and video as the rest of libvogui reaches them. They live in a
// library of their own (libvoguimedia), the only one that links Qt
// Multimedia and the sound server's client (libpulse and the codecs it
// brings): loading those costs every process milliseconds, so the library
// is loaded with the first sound call or video view, not with libvogui.
// GUI thread, except systemVolume().
class RCTQMediaEngine
{
public:
    // The players of a sound module, answering through owner.
    virtual RCTQSoundPlayers *createSoundPlayers(EventEmitter *owner) = 0;
    // The volume of the sound server's default output (voSystemVolume()).
    // Blocks: any thread but the GUI thread.
    virtual double systemVolume() = 0;
    // A new video view of the runtime behind bridge.
    virtual WEXAView *createVideoView(WEXABridge *bridge) = 0;
    // The transport of widget, or null when it is no video view.
    virtual RCTQVideoTransport *videoTransport(QWidget *widget) = 0;

    // The engine, loading its library on the first call; null when the
    // library cannot be loaded (the reason is logged).
    static RCTQMediaEngine *instance();
    // The engine when its library is loaded already, else null.
    static RCTQMediaEngine *loaded();

protected:
    ~RCTQMediaEngine() = default;
};

// The media library's one entry: its engine.
using RCTQMediaEngineEntry = RCTQMediaEngine *(*)();
#define RCTQMEDIAENGINE_ENTRY "voguimedia_engine"
#define RCTQMEDIAENGINE_LIBRARY "libvoguimedia.so"

#endif // RCTQMEDIAENGINE_H
