/*
 * Drives a paged render cache that lives on a worker thread and checks, from the GUI thread, which
 * pages it renders, in what order, how much it keeps and how it stops. init() starts a new worker
 * thread before a test function and cleanup() ends it. The tests share one path: openDoc() writes
 * and loads a numbered PDF, makeCache() moves a cache to the worker, setPageRange() starts
 * rendering, and renderFinished tells of results. Most end with teardown(), which stops the cache
 * before emptying it. Documents are reference counted, so a test gives back its own reference
 * besides the one the cache holds.
 */
#include "mldocfixtures.h"

#include <mldocument.h>
#include <mlpagedrendercache.h>

#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <memory>

// Keeps the cache's thread busy from construction to destruction. The
// semaphores are shared with the held call, which may still be leaving
// acquire() when the hold is gone.
class WorkerHold
{
public:
    // Returns only once the worker is inside the queued call, so whatever is posted to that thread
    // afterwards waits behind it. onWorker must live in another thread with a running event loop:
    // on the caller's own thread the queued call could never start and acquire() would block for
    // good.
    explicit WorkerHold(QObject *onWorker)
    {
        auto held = m_held;
        auto release = m_release;
        // The lambda captures the shared pointers by value and not this, so it stays valid when
        // the hold is destroyed first.
        QMetaObject::invokeMethod(onWorker, [held, release] {
            held->release();
            release->acquire();
        }, Qt::QueuedConnection);
        m_held->acquire();
    }
    ~WorkerHold() { m_release->release(); }

private:
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

// The paged render cache on a worker thread, driven from the GUI thread as
// the board and the lists drive it.
class tst_MlPagedRenderCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rendersCurrentRangeThenPreload();
    void pageMapper();
    void byteBudget();
    void oversizeCurrentPageStays();
    void scaleChangeKeepsOldPictureUntilReplaced();
    void stopInterruptsBetweenPages();
    void stopDuringRenderDropsIt();
    void longRenderGivesWay_data();
    void longRenderGivesWay();
    void holdsItsDocument();
    void deletedWithWorkPending();

private:
    MlDocument *openDoc(const QList<QSizeF> &pages);
    MlPagedRenderCache *makeCache(MlDocument *doc);
    void teardown(MlPagedRenderCache *cache);

    QTemporaryDir m_dir;
    MlDocFactory m_factory;
    QThread *m_worker = nullptr;
    // Numbers the PDF files, so that documents opened in the shared directory never overwrite each
    // other: doc1.pdf, doc2.pdf and so on.
    int m_files = 0;
};

void tst_MlPagedRenderCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_factory.registerAllPlugins();
}

void tst_MlPagedRenderCache::init()
{
    m_worker = new QThread;
    m_worker->start();
}

void tst_MlPagedRenderCache::cleanup()
{
    m_worker->quit();
    QVERIFY(m_worker->wait(10000));
    delete m_worker;
    m_worker = nullptr;
    // Deferred deletions normally wait for the event loop. Sending them here destroys what is
    // pending in the GUI thread before the next test function starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns a loaded document whose one reference belongs to the caller, who must release() it, or
// null when writing or loading failed.
MlDocument *tst_MlPagedRenderCache::openDoc(const QList<QSizeF> &pages)
{
    const QString path = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(++m_files));
    if (!MlDocFixtures::writePdf(path, pages))
        return nullptr;
    MlDocument *doc = m_factory.createDocument(path);
    if (!doc->ensureLoaded()) {
        doc->release();
        return nullptr;
    }
    return doc;
}

MlPagedRenderCache *tst_MlPagedRenderCache::makeCache(MlDocument *doc)
{
    auto *cache = new MlPagedRenderCache(doc, nullptr);
    // A QObject can be moved only from the thread it lives in and only without a parent, so this
    // happens on the GUI thread right after construction.
    cache->moveToThread(m_worker);
    return cache;
}

// What every consumer does before it lets a cache go.
void tst_MlPagedRenderCache::teardown(MlPagedRenderCache *cache)
{
    cache->disconnect(this);
    // The order matters: only after stop() and wait() can no render add a page, so the cache stays
    // empty after clear(). The object lives on the worker, so deleteLater() leaves its destruction
    // to that thread.
    cache->stop();
    QVERIFY(cache->wait(-1));
    cache->clear();
    QCOMPARE(cache->cachedPages(), 0);
    cache->deleteLater();
}

void tst_MlPagedRenderCache::rendersCurrentRangeThenPreload()
{
    MlDocument *doc = openDoc({{200, 100}, {200, 100}, {200, 100}, {200, 100}, {200, 100}, {200, 100}});
    QVERIFY(doc);
    MlPagedRenderCache *cache = makeCache(doc);
    QList<int> order;
    QList<QThread *> threads;
    // Ends with this function, and with it an answer still queued.
    QObject receiver;
    // The receiver lives in the GUI thread, so answers from the worker arrive queued and the list
    // is touched by one thread only. The direct connection below runs in the emitting thread
    // instead and records which one that is.
    connect(cache, &MlPagedRenderCache::renderFinished, &receiver, [&](int index) { order.append(index); });
    connect(cache, &MlPagedRenderCache::renderFinished, cache,
            [&](int) { threads.append(QThread::currentThread()); }, Qt::DirectConnection);
    QCOMPARE(cache->pageCount(), 6);
    cache->setMaxPreloadPages(1);
    cache->setScaleRotation(1.5, 0);
    QVERIFY(cache->pixmap(2).isNull());
    // Pages 2 and 3 are asked for and one preload page follows them, hence the order 2, 3, 4, with
    // page 5 left alone.
    cache->setPageRange(2, 3, 2);
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order, (QList<int>{2, 3, 4}));
    QCOMPARE(threads.first(), m_worker);
    QCOMPARE(cache->pixmap(2).size(), QSize(300, 150));
    QVERIFY(cache->isRendered(4));
    QVERIFY(!cache->isRendered(5));
    QVERIFY(cache->pixmap(5).isNull());
    QCOMPARE(cache->cachedPages(), 3);
    // Four bytes a pixel: 200 x 100 at scale 1.5 gives 300 x 150, so 180000 bytes a page and
    // 540000 for three.
    QCOMPARE(cache->cachedBytes(), qint64(3) * 300 * 150 * 4);
    // The range past the end is clamped.
    cache->setPageRange(5, 6, 5);
    QTRY_COMPARE(order.size(), 4);
    QCOMPARE(order.last(), 5);
    // A range wholly beyond the end asks for nothing.
    cache->setPageRange(10, 12, 10);
    // Gives an unwanted render time to show up before the count is compared.
    QTest::qWait(100);
    QCOMPARE(order.size(), 4);
    teardown(cache);
    doc->release();
}

void tst_MlPagedRenderCache::pageMapper()
{
    MlDocument *doc = openDoc({{100, 100}, {100, 100}, {100, 100}, {300, 200}});
    QVERIFY(doc);
    MlPagedRenderCache *cache = makeCache(doc);
    QSignalSpy spy(cache, &MlPagedRenderCache::renderFinished);
    // Index 1 of the cache now stands for page 3 of the document. The signal and pixmap() use the
    // cache's index, while the 300 x 200 size proves which page was drawn.
    cache->setPageMapper({0, 3});
    QCOMPARE(cache->pageCount(), 2);
    cache->setMaxPreloadPages(0);
    cache->setPageRange(1, 1, 1);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(cache->pixmap(1).size(), QSize(300, 200));
    // An empty mapper leaves nothing to render.
    cache->setPageMapper({});
    QCOMPARE(cache->pageCount(), 0);
    QCOMPARE(cache->cachedPages(), 0);
    cache->setPageRange(0, 1, 0);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    teardown(cache);
    doc->release();
}

void tst_MlPagedRenderCache::byteBudget()
{
    QList<QSizeF> pages;
    for (int i = 0; i < 8; ++i)
        pages.append(QSizeF(400, 400));
    MlDocument *doc = openDoc(pages);
    QVERIFY(doc);
    MlPagedRenderCache *cache = makeCache(doc);
    QSignalSpy spy(cache, &MlPagedRenderCache::renderFinished);
    const qint64 pageBytes = 400 * 400 * 4;
    // Room for two and a half pages: a page takes 640000 bytes and the budget is 1600000, so two
    // fit with 1280000 and a third would need 1920000.
    cache->setMaxSize(int(pageBytes * 5 / 2));
    cache->setMaxPreloadPages(4);
    cache->setPageRange(0, 5, 0);
    QTRY_COMPARE(spy.count(), 2);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 2); // a third page would not fit
    QCOMPARE(cache->cachedPages(), 2);
    QVERIFY(cache->cachedBytes() <= cache->maxSize());
    // Jumping ahead evicts what is no longer asked for.
    cache->setPageRange(6, 7, 6);
    QTRY_COMPARE(spy.count(), 4);
    QVERIFY(cache->isRendered(6) && cache->isRendered(7));
    QVERIFY(!cache->isRendered(0) && !cache->isRendered(1));
    QVERIFY(cache->cachedBytes() <= cache->maxSize());
    teardown(cache);
    doc->release();
}

void tst_MlPagedRenderCache::oversizeCurrentPageStays()
{
    MlDocument *doc = openDoc({{300, 300}, {300, 300}});
    QVERIFY(doc);
    MlPagedRenderCache *cache = makeCache(doc);
    QSignalSpy spy(cache, &MlPagedRenderCache::renderFinished);
    // Page 0 needs 360000 bytes, far over this budget, yet the current page is rendered and kept.
    // Page 1 is not rendered in addition.
    cache->setMaxSize(1000);
    cache->setPageRange(0, 1, 0);
    QTRY_COMPARE(spy.count(), 1);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(cache->pixmap(0).size(), QSize(300, 300));
    teardown(cache);
    doc->release();
}

void tst_MlPagedRenderCache::scaleChangeKeepsOldPictureUntilReplaced()
{
    MlDocument *doc = openDoc({{100, 50}});
    QVERIFY(doc);
    MlPagedRenderCache *cache = makeCache(doc);
    QSignalSpy spy(cache, &MlPagedRenderCache::renderFinished);
    cache->setPageRange(0, 0, 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(cache->pixmap(0).size(), QSize(100, 50));
    {
        // The worker is held while the scale changes, so the new picture
        // cannot be finished before the old one is looked at.
        WorkerHold hold(cache);
        // Must return without waiting for the worker, which is blocked until the hold's scope
        // ends. Afterwards the page no longer counts as rendered, though pixmap() still hands out
        // the old picture.
        cache->setScaleRotation(2.0, 90);
        QVERIFY(!cache->isRendered(0));
        QVERIFY(!cache->pixmap(0).isNull());
    }
    QTRY_COMPARE(spy.count(), 2);
    // 100 x 50 doubled is 200 x 100, and the quarter turn swaps the sides.
    QCOMPARE(cache->pixmap(0).size(), QSize(100, 200));
    // Nonsense scales are ignored.
    cache->setScaleRotation(0.0, 0);
    cache->setScaleRotation(qQNaN(), 0);
    // An accepted scale would have made the page count as not rendered, as the change to 2.0 did
    // above.
    QVERIFY(cache->isRendered(0));
    teardown(cache);
    doc->release();
}

void tst_MlPagedRenderCache::stopInterruptsBetweenPages()
{
    QList<QSizeF> pages;
    for (int i = 0; i < 40; ++i)
        pages.append(QSizeF(600, 800));
    MlDocument *doc = openDoc(pages);
    QVERIFY(doc);
    MlPagedRenderCache *cache = makeCache(doc);
    QSignalSpy spy(cache, &MlPagedRenderCache::renderFinished);
    cache->setMaxPreloadPages(0);
    cache->setPageRange(0, 39, 0);
    // Waits for a first finished page, so that the stop falls into a run already under way.
    QTRY_VERIFY(spy.count() >= 1);
    cache->stop();
    QVERIFY(cache->wait(-1));
    const int rendered = cache->cachedPages();
    QTest::qWait(200);
    QCOMPARE(cache->cachedPages(), rendered);
    QVERIFY(rendered < 40);
    // A new range starts it again.
    QSignalSpy again(cache, &MlPagedRenderCache::renderFinished);
    cache->setPageRange(39, 39, 39);
    QTRY_COMPARE(again.count(), 1);
    teardown(cache);
    doc->release();
}

void tst_MlPagedRenderCache::stopDuringRenderDropsIt()
{
    MlDocument *doc = openDoc({{600, 800}, {600, 800}});
    QVERIFY(doc);
    for (int round = 0; round < 5; ++round) {
        MlPagedRenderCache *cache = makeCache(doc);
        QSignalSpy spy(cache, &MlPagedRenderCache::renderFinished);
        cache->setScaleRotation(4.0, 0);
        cache->setPageRange(0, 1, 0);
        // Delays of 0, 3, 6, 9 and 12 ms make the stop fall at different moments of the work. The
        // scale of 4 makes a page 2400 x 3200 pixels, so that a render takes longer.
        QThread::msleep(quint64(round) * 3);
        cache->stop();
        QVERIFY(cache->wait(-1));
        const int cached = cache->cachedPages();
        QTest::qWait(50);
        QCOMPARE(cache->cachedPages(), cached);
        QCOMPARE(spy.count(), cached); // nothing finished after the stop
        teardown(cache);
    }
    doc->release();
}

// The first page of the fixture draws one image of 100000 x 100000 pixels,
// about half a minute inside one poppler operation. A stop, or a range
// without that page, lets the cache go on at once; the bound only tells
// "at once" from that half minute.
void tst_MlPagedRenderCache::longRenderGivesWay_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("stopped") << true;
    QTest::newRow("page no longer wanted") << false;
}

void tst_MlPagedRenderCache::longRenderGivesWay()
{
    QFETCH(bool, stop);
    const QString path = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(++m_files));
    QVERIFY(MlDocFixtures::writeHugeImagePdf(path, 100000));
    MlDocument *doc = m_factory.createDocument(path);
    QVERIFY(doc->ensureLoaded());
    MlPagedRenderCache *cache = makeCache(doc);
    // From here the cache's own reference keeps the document alive, and doc must not be used
    // again.
    doc->release();
    cache->setMaxPreloadPages(0);
    cache->setPageRange(0, 0, 0);
    QTRY_VERIFY(!cache->wait(0)); // the first page is being rendered
    QTest::qWait(300);            // poppler is inside the image by now
    // Recorded now and checked after teardown(), because a failing QVERIFY2 leaves the function at
    // once and would skip the teardown.
    bool gaveWay = false;
    if (stop) {
        cache->stop();
        gaveWay = cache->wait(10000);
    } else {
        cache->setPageRange(1, 1, 1);
        gaveWay = QTest::qWaitFor([cache] { return cache->isRendered(1); }, 10000);
    }
    QVERIFY(!cache->isRendered(0));
    teardown(cache);
    QVERIFY2(gaveWay, "the cache waited for the page it no longer renders");
}

void tst_MlPagedRenderCache::holdsItsDocument()
{
    // Taken as a baseline, so the final comparison covers only the document opened here.
    const int before = MlObject::liveCount("MlDocument");
    MlDocument *doc = openDoc({{100, 100}});
    QVERIFY(doc);
    MlPagedRenderCache *cache = makeCache(doc);
    QCOMPARE(doc->refCount(), 2);
    doc->release();
    QSignalSpy spy(cache, &MlPagedRenderCache::renderFinished);
    cache->setPageRange(0, 0, 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(cache->document()->pageCount(), 1);
    teardown(cache);
    // Ending the thread here lets the deferred deletion of the cache finish before objects are
    // counted. The quit() and wait() in cleanup() then find a finished thread and do no harm.
    m_worker->quit();
    QVERIFY(m_worker->wait(10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(MlObject::liveCount("MlPagedRenderCache"), 0);
    QCOMPARE(MlObject::liveCount("MlDocument"), before);
}

void tst_MlPagedRenderCache::deletedWithWorkPending()
{
    QList<QSizeF> pages;
    for (int i = 0; i < 20; ++i)
        pages.append(QSizeF(600, 800));
    MlDocument *doc = openDoc(pages);
    QVERIFY(doc);
    MlPagedRenderCache *cache = makeCache(doc);
    cache->setScaleRotation(2.0, 0);
    cache->setPageRange(0, 19, 0);
    // Unlike teardown(), nothing stops or empties the cache first, so its destruction has to cope
    // with up to 20 outstanding pages.
    cache->deleteLater(); // pending renders are dropped with it
    doc->release();
    QTRY_COMPARE(MlObject::liveCount("MlPagedRenderCache"), 0);
    // Compares with zero and not with a baseline, so it also depends on the earlier tests having
    // given back their documents.
    QTRY_COMPARE(MlObject::liveCount("MlDocument"), 0);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
QTEST_MAIN(tst_MlPagedRenderCache)
#include "tst_mlpagedrendercache.moc"
