/*
 * Fills each registered animation's frame cache ahead of playback. registerAnimator() snapshots
 * what the thread needs and wakes run(), which first turns waiting JSON into blueprints and then
 * copies and evaluates those trees frame by frame, announcing them with frameReady(). The GUI side
 * fetches a tree with getFrame() and returns it with frameRendered(), which frees a place and
 * wakes the thread for the next fill. Playback jumps go through gotoFrame(), which empties the
 * cache and restarts the fill at the new frame.
 */
#include "content/lottie/batchrenderer.h"
#include "content/lottie/bmbase.h"
#include "content/lottie/bmtree.h"
#include "content/lottie/lottieanimation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>

Q_LOGGING_CATEGORY(lcLottieQtBodymovinRenderThread, "qt.lottieqt.bodymovin.render.thread", QtWarningMsg)

BatchRenderer *BatchRenderer::m_rendererInstance = nullptr;

BatchRenderer::BatchRenderer()
{
    // Unset, "abc", "0" and "65" all leave the default in place, while "64" is accepted.
    bool ok = false;
    const int size = qEnvironmentVariable("QLOTTIE_RENDER_CACHE_SIZE").toInt(&ok, 10);
    // Bounded: every frame ahead is a whole copy of the animation's tree.
    if (ok && size > 0 && size <= MaxCacheSize) {
        qCDebug(lcLottieQtBodymovinRenderThread) << "Setting frame cache size to" << size;
        m_cacheSize = size;
    }
}

BatchRenderer *BatchRenderer::instance()
{
    if (!m_rendererInstance) {
        m_rendererInstance = new BatchRenderer;
        // A running QThread must not be destroyed: the thread ends when the
        // application quits, and the object goes with the application.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, m_rendererInstance, &BatchRenderer::stop);
        qAddPostRoutine(&BatchRenderer::deleteInstance);
    }
    return m_rendererInstance;
}

void BatchRenderer::deleteInstance()
{
    delete m_rendererInstance;
    m_rendererInstance = nullptr;
}

BatchRenderer::~BatchRenderer()
{
    // The thread must have ended before the mutex is taken here: it needs that mutex to return
    // from its wait, so stopping under the lock would hang.
    stop();
    QMutexLocker locker(&m_mutex);
    for (Entry *entry : qAsConst(m_animations))
        deleteEntry(entry);
    m_animations.clear();
}

void BatchRenderer::stop()
{
    if (!isRunning())
        return;
    {
        // Taking the mutex keeps the wake-up from being lost: the thread holds it from its
        // interruption check until it waits, so the request cannot fall between the two. It is
        // released before wait(), since run() needs it to finish.
        QMutexLocker locker(&m_mutex);
        requestInterruption();
        m_frameCondition.wakeAll();
    }
    wait();
}

void BatchRenderer::deleteEntry(Entry *entry)
{
    // The caller holds the mutex and has removed the entry from m_animations, or is about to
    // replace or clear it.
    pruneFrameCache(entry);
    delete entry->blueprint;
    delete entry;
}

void BatchRenderer::registerAnimator(LottieAnimation *animator)
{
    if (!animator)
        return;
    QMutexLocker locker(&m_mutex);
    qCDebug(lcLottieQtBodymovinRenderThread) << "Register Animator:" << static_cast<void *>(animator);
    // The reference creates a null slot for a new animator. Registering again replaces the old
    // entry, and with it every tree that getFrame() gave out for this animator.
    Entry *&slot = m_animations[animator];
    if (slot)
        deleteEntry(slot);
    auto *entry = new Entry;
    entry->animation = animator;
    entry->startFrame = animator->startFrame();
    entry->endFrame = animator->endFrame();
    entry->nextFrame = animator->startFrame();
    entry->direction = animator->direction();
    // The tree is built on the frame thread: parsing a large document or
    // reading its pictures must not hold up the caller (the GUI thread).
    entry->json = animator->jsonSource();
    entry->source = animator->source();
    // A fresh number for each registration lets a blueprint still being built for the previous
    // entry be recognised as outdated.
    entry->serial = ++m_serial;
    slot = entry;
    m_frameCondition.wakeAll();
}

void BatchRenderer::deregisterAnimator(LottieAnimation *animator)
{
    QMutexLocker locker(&m_mutex);
    qCDebug(lcLottieQtBodymovinRenderThread) << "Deregister Animator:" << static_cast<void *>(animator);
    if (Entry *entry = m_animations.take(animator))
        deleteEntry(entry);
}

bool BatchRenderer::gotoFrame(LottieAnimation *animator, int frame)
{
    QMutexLocker locker(&m_mutex);
    Entry *entry = m_animations.value(animator);
    if (!entry)
        return false;
    qCDebug(lcLottieQtBodymovinRenderThread)
        << "Animator:" << static_cast<void *>(animator) << "Goto frame:" << frame;
    entry->nextFrame = frame;
    entry->direction = animator->direction();
    // Old frames must go even if the target is among them: a full cache makes prerender() return
    // at once, so the fill would never reach the new position. Pointers obtained from getFrame()
    // earlier are invalid after this.
    pruneFrameCache(entry);
    m_frameCondition.wakeAll();
    return true;
}

BMBase *BatchRenderer::getFrame(LottieAnimation *animator, int frameNumber)
{
    QMutexLocker locker(&m_mutex);
    const Entry *entry = m_animations.value(animator);
    return entry ? entry->frameCache.value(frameNumber) : nullptr;
}

void BatchRenderer::frameRendered(LottieAnimation *animator, int frameNumber)
{
    QMutexLocker locker(&m_mutex);
    Entry *entry = m_animations.value(animator);
    if (!entry)
        return;
    qCDebug(lcLottieQtBodymovinRenderThread)
        << "Animator:" << static_cast<void *>(animator) << "Remove frame from cache" << frameNumber;
    // The thread is woken only when a tree was really removed, because only then is there room for
    // another frame.
    if (BMBase *tree = entry->frameCache.take(frameNumber)) {
        delete tree;
        m_frameCondition.wakeAll();
    }
}

void BatchRenderer::run()
{
    qCDebug(lcLottieQtBodymovinRenderThread) << "rendering thread" << static_cast<void *>(QThread::currentThread());
    QMutexLocker locker(&m_mutex);
    while (!isInterruptionRequested()) {
        // The mutex was released during the build, so the animations may have changed; the scan
        // starts over, and the interruption is checked again. Frames are filled only once no entry
        // lacks a blueprint.
        if (buildNextBlueprint(&locker))
            continue;
        for (Entry *entry : qAsConst(m_animations)) {
            if (entry->blueprint)
                prerender(entry);
        }
        // Releases the mutex while sleeping. A wake-up without new work is harmless, as full
        // caches are left alone.
        m_frameCondition.wait(&m_mutex);
    }
}

bool BatchRenderer::buildNextBlueprint(QMutexLocker *locker)
{
    Entry *waiting = nullptr;
    for (Entry *entry : qAsConst(m_animations)) {
        if (!entry->blueprint) {
            waiting = entry;
            break;
        }
    }
    if (!waiting)
        return false;
    LottieAnimation *animator = waiting->animation;
    const quint64 serial = waiting->serial;
    QByteArray json;
    // Takes the text out of the entry, so that it is freed right after parsing instead of living
    // as long as the animation.
    json.swap(waiting->json);
    const QUrl source = waiting->source;

    // The GUI thread may register the widget anew or drop it meanwhile: the
    // tree is kept only for the entry it was built for.
    locker->unlock();
    auto *blueprint = new BMBase;
    // The result is not needed: a document that cannot be read leaves an empty root, which is
    // still stored. A null blueprint would have this entry picked again endlessly.
    parse(blueprint, json, source);
    json.clear();
    locker->relock();
    // The earlier entry pointer may be dangling by now, so the entry is looked up again by its
    // animator and compared by serial.
    Entry *entry = m_animations.value(animator);
    if (entry && entry->serial == serial && !entry->blueprint) {
        entry->blueprint = blueprint;
        qCDebug(lcLottieQtBodymovinRenderThread)
            << "Animator:" << static_cast<void *>(animator) << "Blueprint built";
    } else {
        // Deleting a large tree takes time, so the GUI thread is not kept waiting on the mutex for
        // it.
        locker->unlock();
        delete blueprint;
        locker->relock();
    }
    return true;
}

int BatchRenderer::parse(BMBase *root, const QByteArray &json, const QUrl &source) const
{
    QJsonObject document;
    QString error;
    if (!BMTree::readJson(json, &document, &error))
        return -1;
    return BMTree::build(root, document, source);
}

void BatchRenderer::prerender(Entry *entry)
{
    if (entry->frameCache.size() >= m_cacheSize)
        return;
    // An empty range has nothing to build; a direction other than +1 or -1
    // counts as forward. A pass visits each frame of the range at most once,
    // so that a range shorter than the cache ends the fill.
    if (entry->endFrame < entry->startFrame)
        return;
    const int direction = entry->direction < 0 ? -1 : 1;
    // Computed in 64 bits, as is the next frame below, so that extreme frame numbers do not
    // overflow. With range 0 to 9, a cache of 2 and nextFrame 9 going forward, the pass builds 9,
    // wraps to 0, and stops with nextFrame at 1.
    const qint64 rangeLength = qint64(entry->endFrame) - entry->startFrame + 1;
    for (qint64 visited = 0; visited < rangeLength; ++visited) {
        const int frame = entry->nextFrame;
        if (!entry->frameCache.contains(frame)) {
            // The blueprint itself is never evaluated; each frame gets its own copy, of which only
            // the elements active at that frame are updated.
            auto *tree = new BMBase(*entry->blueprint);
            for (BMBase *element : tree->children()) {
                if (element->active(frame))
                    element->updateProperties(frame);
            }
            entry->frameCache.insert(frame, tree);
        }
        qCDebug(lcLottieQtBodymovinRenderThread)
            << "Animator:" << static_cast<void *>(entry->animation) << "Frame drawn to cache. FN:" << frame;
        // Also sent for a frame that was cached already, so receivers must accept repeats. The
        // mutex is held here: a slot run directly on this thread must not call back into the
        // locking methods.
        emit frameReady(entry->animation, frame);
        qint64 next = qint64(frame) + direction;
        if (next > entry->endFrame)
            next = entry->startFrame;
        else if (next < entry->startFrame)
            next = entry->endFrame;
        entry->nextFrame = int(next);
        if (entry->frameCache.size() >= m_cacheSize)
            break;
    }
}

void BatchRenderer::pruneFrameCache(Entry *entry)
{
    for (auto it = entry->frameCache.begin(); it != entry->frameCache.end(); it = entry->frameCache.erase(it)) {
        qCDebug(lcLottieQtBodymovinRenderThread)
            << "Animator:" << static_cast<void *>(entry->animation) << "Remove frame from cache" << it.key();
        delete it.value();
    }
}
