#ifndef BATCHRENDERER_H
#define BATCHRENDERER_H

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtCore/QWaitCondition>

class BMBase;
class LottieAnimation;

Q_DECLARE_LOGGING_CATEGORY(lcLottieQtBodymovinRenderThread)

// The one thread of the process that builds Lottie frames ahead of time for
// every animation widget: per widget the element tree read from its JSON
// (the blueprint) and a small cache of evaluated copies of it.
// The object lives on the GUI thread, which calls every slot; run() and the
// fills run on the thread itself. One mutex guards all the state below and is
// shared with the GUI thread; frame trees are built on the frame thread and
// deleted only by GUI-thread calls, so a tree that getFrame() gave stays valid
// until the GUI thread itself gives it back.
class BatchRenderer : public QThread
{
    Q_OBJECT
public:
    // The singleton, made on first use (GUI thread only).
    static BatchRenderer *instance();
    // Stops the thread and deletes the singleton.
    static void deleteInstance();
    ~BatchRenderer() override;

    // The built tree of frameNumber, or null; it stays the thread's.
    BMBase *getFrame(LottieAnimation *animator, int frameNumber);
    int cacheSize() const { return m_cacheSize; }

    // Frames ahead per animation: "QLOTTIE_RENDER_CACHE_SIZE" when it is a
    // decimal number from 1 to MaxCacheSize, else 2.
    static constexpr int MaxCacheSize = 64;

public Q_SLOTS:
    void registerAnimator(LottieAnimation *animator);
    void deregisterAnimator(LottieAnimation *animator);
    bool gotoFrame(LottieAnimation *animator, int frame);
    void frameRendered(LottieAnimation *animator, int frameNumber);

Q_SIGNALS:
    void frameReady(LottieAnimation *animator, int frameNumber);

protected:
    void run() override;

private:
    struct Entry
    {
        LottieAnimation *animation = nullptr;
        // Null until the thread has built it from json; serial tells a
        // rebuilt entry apart.
        BMBase *blueprint = nullptr;
        QByteArray json;
        QUrl source;
        quint64 serial = 0;
        int startFrame = 0;
        int endFrame = 0;
        int nextFrame = 0;
        int direction = 1;
        QHash<int, BMBase *> frameCache;
    };

    BatchRenderer();
    int parse(BMBase *root, const QByteArray &json, const QUrl &source) const;
    void prerender(Entry *entry);
    // Builds the blueprint of one registered entry without holding the
    // mutex (locked on entry and on return); false when none waits.
    bool buildNextBlueprint(QMutexLocker *locker);
    void pruneFrameCache(Entry *entry);
    void deleteEntry(Entry *entry);
    // Ends run(): asks for the interruption, wakes the thread and waits.
    void stop();

    QMutex m_mutex;
    QWaitCondition m_frameCondition;
    int m_cacheSize = 2;
    QHash<LottieAnimation *, Entry *> m_animations;
    quint64 m_serial = 0;

    static BatchRenderer *m_rendererInstance;
};

#endif // BATCHRENDERER_H
