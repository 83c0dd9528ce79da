/*
 * Keeps rendered pages of a document in memory under a byte budget. Callers set the scale, the
 * rotation and a page range; a change aborts a running render that is no longer wanted and queues
 * renderNext() on the cache's own thread. That draws one page with the mutex released, stores the
 * image, evicts what the budget cannot hold and queues itself again until nothing is missing that
 * fits. pixmap() then converts the stored image for painting. After stop(), rendering resumes with
 * the next setPageRange().
 */
#include "mlpagedrendercache.h"
#include "mldocument.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QWaitCondition>
#include <QtCore/QtMath>
#include <wexautils.h>

#include <algorithm>

namespace {

struct RenderedPage
{
    QImage image;   // as rendered, until pixmap() converts it
    QPixmap pixmap; // made on the GUI thread
    double scale = 0;
    int rotation = 0;
    // Size of the image when it was stored. It stays the same after pixmap() drops the image, so
    // eviction subtracts exactly what was added to the total.
    qint64 bytes = 0;
    // Tells two renders of the same index apart, for pixmap(), which lets go of the lock while it
    // converts.
    quint64 serial = 0;
};

} // namespace

// All fields are guarded by mutex except abort, which poppler polls while a
// page renders.
class MlPagedRenderCachePrivate
{
public:
    int count() const { return hasMapper ? mapper.size() : document->pageCount(); }
    int documentPage(int index) const { return hasMapper ? mapper.value(index, -1) : index; }
    bool isFresh(const RenderedPage &page) const
    {
        // Exact comparison of doubles works here because a page's scale is a copy of the requested
        // one, never recomputed.
        return page.scale == scale && page.rotation == rotation;
    }
    qint64 estimate(int index) const;
    QVector<int> wanted() const;
    void evict(const QVector<int> &wanted);
    void schedule(MlPagedRenderCache *q);
    void abortUnwanted();
    // The runtime's count of drawings in flight holds one for this cache
    // from its first scheduled page until it has nothing left to render
    // (or is stopped): its last renderFinished is posted by then.
    void setDrawing(bool on);

    MlDocument *document = nullptr;
    mutable QMutex mutex;
    QWaitCondition idle;
    bool hasMapper = false;
    QVector<int> mapper;
    int maxSize = 64 * 1024 * 1024;
    int maxPreload = 1;
    double scale = 1.0;
    int rotation = 0;
    int first = -1;
    int last = -1;
    int current = -1;
    bool stopped = false;
    bool scheduled = false;
    bool rendering = false;
    bool drawing = false;
    int renderingIndex = -1;
    double renderingScale = 0;
    int renderingRotation = 0;
    QAtomicInt abort;
    QHash<int, RenderedPage> pages;
    // Sum of the bytes of all entries in pages; whoever adds, replaces or removes an entry must
    // adjust it under the same lock.
    qint64 bytes = 0;
    quint64 serial = 0;
};

// Expected cost at the requested scale, at 4 bytes per pixel: 600x800 gives 1,920,000. A page the
// document does not have costs 0.
qint64 MlPagedRenderCachePrivate::estimate(int index) const
{
    const MlDocPage *page = document->page(documentPage(index));
    if (!page)
        return 0;
    const QSize size = page->size(scale, rotation);
    return qint64(size.width()) * size.height() * 4;
}

// Cache indexes in order of need: the current page, the rest of the range, then the read-ahead.
// With 10 pages, range 3 to 5, current 4 and a preload of 1, the result is 4, 3, 5, 6.
QVector<int> MlPagedRenderCachePrivate::wanted() const
{
    QVector<int> result;
    const int n = count();
    if (n <= 0)
        return result;
    if (current >= 0 && current < n)
        result.append(current);
    const int lo = qMax(0, first);
    const int hi = qMin(last, n - 1);
    for (int i = lo; i <= hi; ++i) {
        if (i != current)
            result.append(i);
    }
    // Read-ahead after the range, or after the current page without one.
    const int tail = qMax(hi, current >= n ? -1 : current);
    // With neither a range nor a current page tail is -1, and the loop below would read ahead from
    // page 0 although nothing was asked for.
    if (tail < 0 && result.isEmpty())
        return result;
    for (int i = tail + 1; i <= tail + maxPreload && i < n; ++i) {
        if (!result.contains(i))
            result.append(i);
    }
    return result;
}

void MlPagedRenderCachePrivate::evict(const QVector<int> &want)
{
    if (bytes <= maxSize)
        return;
    // Pages nobody asks for go first, the farthest from the current page
    // first; then stale renderings of wanted pages. Fresh wanted pages stay:
    // the render loop only starts one when it fits.
    const int centre = current >= 0 ? current : first;
    QVector<int> victims;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        const bool isWanted = want.contains(it.key());
        // A stale rendering of the current page is spared, so that pixmap() still has something to
        // show until the new one is ready.
        if (!isWanted || (!isFresh(it.value()) && it.key() != current))
            victims.append(it.key());
    }
    std::sort(victims.begin(), victims.end(), [&](int a, int b) {
        const bool wa = want.contains(a), wb = want.contains(b);
        if (wa != wb)
            return !wa;
        return qAbs(a - centre) > qAbs(b - centre);
    });
    for (int index : qAsConst(victims)) {
        if (bytes <= maxSize)
            break;
        bytes -= pages.take(index).bytes;
    }
}

// Call with the mutex held. Requests made while a call is pending share that call. The queued
// connection also matters on the cache's own thread: a direct call would lock the mutex a second
// time.
void MlPagedRenderCachePrivate::schedule(MlPagedRenderCache *q)
{
    if (stopped)
        return;
    setDrawing(true);
    if (scheduled)
        return;
    scheduled = true;
    QMetaObject::invokeMethod(q, [q] { q->renderNext(); }, Qt::QueuedConnection);
}

void MlPagedRenderCachePrivate::setDrawing(bool on)
{
    // Ignoring a repeated state keeps each begin paired with one end, however often callers set
    // the same value.
    if (drawing == on)
        return;
    drawing = on;
    if (on)
        wexa_drawing_begin();
    else
        wexa_drawing_end();
}

void MlPagedRenderCachePrivate::abortUnwanted()
{
    if (!rendering)
        return;
    // Raises the flag and returns without waiting; renderNext() discards the result and chooses
    // again from the new request.
    if (renderingScale != scale || renderingRotation != rotation || !wanted().contains(renderingIndex))
        abort.storeRelease(1);
}

MlPagedRenderCache::MlPagedRenderCache(MlDocument *document, QObject *parent)
    : QObject(parent)
    , MlObject("MlPagedRenderCache")
    , d(new MlPagedRenderCachePrivate)
{
    d->document = document;
    if (document)
        document->addRef();
}

MlPagedRenderCache::~MlPagedRenderCache()
{
    // The order matters: stop() makes the running render give up, wait() lasts until it has
    // returned, and only then may the document that owns the page be released.
    stop();
    wait(-1);
    d->setDrawing(false);
    if (d->document)
        d->document->release();
}

MlDocument *MlPagedRenderCache::document() const
{
    return d->document;
}

void MlPagedRenderCache::setPageMapper(const QVector<int> &firstPages)
{
    QMutexLocker lock(&d->mutex);
    d->hasMapper = true;
    d->mapper = firstPages;
    // Entries are keyed by cache index, which now stands for other document pages. The running
    // render is aborted too, or its picture would be stored under the new meaning.
    d->pages.clear();
    d->bytes = 0;
    d->abort.storeRelease(d->rendering ? 1 : 0);
}

void MlPagedRenderCache::setMaxSize(int bytes)
{
    QMutexLocker lock(&d->mutex);
    d->maxSize = qMax(0, bytes);
    d->evict(d->wanted());
}

int MlPagedRenderCache::maxSize() const
{
    QMutexLocker lock(&d->mutex);
    return d->maxSize;
}

void MlPagedRenderCache::setMaxPreloadPages(int pages)
{
    QMutexLocker lock(&d->mutex);
    d->maxPreload = qBound(0, pages, 64);
}

void MlPagedRenderCache::setScaleRotation(double scale, int rotation)
{
    QMutexLocker lock(&d->mutex);
    // Written as a negation so that NaN is rejected as well.
    if (!(scale > 0) || !qIsFinite(scale) || scale > 64)
        return;
    d->scale = scale;
    // Brought into 0 to 270 and cut down to a multiple of 90: -90 becomes 270, 450 becomes 90, 100
    // becomes 90.
    d->rotation = ((rotation % 360) + 360) % 360 / 90 * 90;
    d->abortUnwanted();
    // Pages at the old scale stay cached as stale entries: pixmap() still returns them while
    // isRendered() answers false. Without a range there is nothing to render yet.
    if (d->first >= 0)
        d->schedule(this);
}

void MlPagedRenderCache::setPageRange(int first, int last, int current)
{
    QMutexLocker lock(&d->mutex);
    d->first = first;
    d->last = last;
    d->current = current;
    d->stopped = false;
    d->abortUnwanted();
    d->schedule(this);
}

int MlPagedRenderCache::pageCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->document ? d->count() : 0;
}

QPixmap MlPagedRenderCache::pixmap(int index)
{
    QMutexLocker lock(&d->mutex);
    auto it = d->pages.find(index);
    if (it == d->pages.end())
        return QPixmap();
    if (!it->pixmap.isNull() || it->image.isNull())
        return it->pixmap;
    // Convert outside the lock so that the worker is not held up; the page
    // may have been replaced meanwhile, then the newer one stays.
    const QImage image = it->image;
    const quint64 serial = it->serial;
    lock.unlock();
    const QPixmap pixmap = QPixmap::fromImage(image);
    lock.relock();
    it = d->pages.find(index);
    // A different serial means the page was rendered again during the conversion; storing here
    // would overwrite the newer picture with the old one.
    if (it != d->pages.end() && it->serial == serial) {
        it->pixmap = pixmap;
        it->image = QImage();
    }
    return pixmap;
}

bool MlPagedRenderCache::isRendered(int index) const
{
    QMutexLocker lock(&d->mutex);
    const auto it = d->pages.constFind(index);
    return it != d->pages.cend() && d->isFresh(*it);
}

qint64 MlPagedRenderCache::cachedBytes() const
{
    QMutexLocker lock(&d->mutex);
    return d->bytes;
}

int MlPagedRenderCache::cachedPages() const
{
    QMutexLocker lock(&d->mutex);
    return d->pages.size();
}

void MlPagedRenderCache::stop()
{
    QMutexLocker lock(&d->mutex);
    d->stopped = true;
    // While a page is being drawn the drawing count stays held; renderNext() gives it back once it
    // sees stopped.
    if (d->rendering)
        d->abort.storeRelease(1);
    else
        d->setDrawing(false);
}

bool MlPagedRenderCache::wait(int msecs)
{
    QMutexLocker lock(&d->mutex);
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    // Waits for the page being drawn, not for queued work. The loop checks the state again after
    // each wake-up, and on a timeout the answer is whether the render has ended by then.
    while (d->rendering) {
        if (!d->idle.wait(&d->mutex, deadline))
            return !d->rendering;
    }
    return true;
}

void MlPagedRenderCache::clear()
{
    QMutexLocker lock(&d->mutex);
    d->pages.clear();
    d->bytes = 0;
}

// Worker thread: renders the most wanted missing page, then queues itself
// again while work remains, so other events run between pages.
void MlPagedRenderCache::renderNext()
{
    QMutexLocker lock(&d->mutex);
    // Cleared before the request is read, so that a change made while the page renders can queue
    // another call.
    d->scheduled = false;
    if (d->stopped || !d->document) {
        d->setDrawing(false);
        return;
    }
    const QVector<int> want = d->wanted();
    qint64 freshBytes = 0;
    for (int index : want) {
        const auto it = d->pages.constFind(index);
        if (it != d->pages.cend() && d->isFresh(*it))
            freshBytes += it->bytes;
    }
    int index = -1;
    // Stops at the first page that does not fit instead of trying later, smaller ones. With a
    // budget of 64 MiB and pages of 25 MiB, the second brings the sum to 50 and is rendered; the
    // third would make 75, so the search ends.
    for (int candidate : want) {
        const auto it = d->pages.constFind(candidate);
        if (it != d->pages.cend() && d->isFresh(*it))
            continue;
        // Beyond the current page, render only what the budget can keep.
        if (candidate != d->current && freshBytes + d->estimate(candidate) > d->maxSize)
            break;
        index = candidate;
        break;
    }
    if (index < 0) {
        d->setDrawing(false);
        return;
    }
    MlDocPage *page = d->document->page(d->documentPage(index));
    const double scale = d->scale;
    const int rotation = d->rotation;
    d->rendering = true;
    d->renderingIndex = index;
    d->renderingScale = scale;
    d->renderingRotation = rotation;
    // Reset under the lock, after the rendering fields are set: an earlier abort was meant for the
    // previous render, and a later one finds this render's values to compare with.
    d->abort.storeRelease(0);
    lock.unlock();

    QImage image = page ? page->render(scale, rotation, &d->abort) : QImage();

    lock.relock();
    d->rendering = false;
    d->renderingIndex = -1;
    d->idle.wakeAll();
    const bool aborted = d->abort.loadAcquire() != 0;
    if (d->stopped) {
        d->setDrawing(false);
        return;
    }
    bool rendered = false;
    if (!aborted && !image.isNull() && scale == d->scale && rotation == d->rotation) {
        RenderedPage &entry = d->pages[index];
        // Takes off the size of the rendering being replaced; a new entry has 0 here.
        d->bytes -= entry.bytes;
        entry.image = std::move(image);
        entry.pixmap = QPixmap();
        entry.scale = scale;
        entry.rotation = rotation;
        entry.bytes = entry.image.sizeInBytes();
        entry.serial = ++d->serial;
        d->bytes += entry.bytes;
        d->evict(d->wanted());
        rendered = true;
    } else if (!aborted) {
        // A page that cannot be rendered is not tried again for this request.
        qCWarning(mldocLog(), "render failed: %s: page %d", qUtf8Printable(d->document->filePath()),
                  d->documentPage(index));
        // The empty entry counts as fresh at this scale and rotation, so the search above passes
        // over it. A change of either makes it stale and the page is tried again.
        RenderedPage &entry = d->pages[index];
        d->bytes -= entry.bytes;
        entry = RenderedPage();
        entry.scale = scale;
        entry.rotation = rotation;
        entry.serial = ++d->serial;
    }
    // Also runs after an abort, where nothing was stored: the page is rendered again if it is
    // still wanted.
    d->schedule(this);
    lock.unlock();
    // Emitted after unlocking, so that a directly connected slot can call pixmap() without
    // deadlocking on the mutex.
    if (rendered)
        emit renderFinished(index);
}
