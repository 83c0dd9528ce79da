#include "mldocfixtures.h"
#include "votestlog.h"

#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <mldocument.h>
#include <mlpagedrendercache.h>
#include <wexautils.h>

#include <QtCore/QPointer>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

namespace {

// A view that shows one courseware, following the consumer protocol.
class Consumer : public QObject
{
    Q_OBJECT
public:
    explicit Consumer(QCWareManager *manager)
        : manager(manager)
    {
        connect(manager, &QCWareManager::loadFinish, this, &Consumer::courseWareLoadFinish);
    }
    ~Consumer() override { drop(); }

    void show(const QString &path)
    {
        cw = manager->queryCourseWare(path);
        if (!cw) {
            waiting = path;
            manager->loadCourseWare(path);
        }
    }
    // As a consumer that stops waiting before its load is reported (another
    // path, out of view) does.
    void withdraw()
    {
        if (!waiting.isEmpty())
            manager->cancelLoadCourseWare(waiting);
        drop();
    }
    void drop()
    {
        waiting.clear();
        if (cw) {
            cw->release();
            cw = nullptr;
            if (manager)
                manager->clearNorefCourseWare();
        }
    }

    QCWareManager *manager;
    QCourseWare *cw = nullptr;
    QString waiting;
    QString error;
    bool queryFailed = false;
    int finishes = 0;

private:
    void courseWareLoadFinish(const QString &path, const QString &errorString)
    {
        if (path != waiting)
            return;
        waiting.clear();
        ++finishes;
        if (!errorString.isEmpty()) {
            error = errorString;
            return;
        }
        cw = manager->queryCourseWare(path);
        queryFailed = !cw;
    }
};

} // namespace

// The courseware manager with its worker thread and two or more consumers.
class tst_QCWareManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { delete m_kit; }
    void init();
    void cleanup();
    void twoConsumersShareOne();
    void lastReleaseDrops();
    void missingFileCachesNothing();
    void caseSensitivePaths();
    void freshCoursewareSurvivesAClear();
    void freshPinExpires();
    void releaseDuringLoad();
    void withdrawnLoadIsNotKept_data();
    void withdrawnLoadIsNotKept();
    void remainingWaiterGetsIt_data();
    void remainingWaiterGetsIt();
    void failedRequestLeavesNoWaiter();
    void clearCacheHook();
    void consumerRendersOnWorker();
    void destroyedWithCachedCoursewares();
    void destroyedWithLoadInFlight();
    void orderedShutdownWithPendingLoads();

private:
    QString pdf(int pages = 3);
    void waitCached(int count);

    WexaTestKit *m_kit = nullptr; // captures the runtime's log
    QTemporaryDir m_dir;
    MlDocFactory m_factory;
    QThread *m_worker = nullptr;
    QCWareManager *m_manager = nullptr;
    int m_files = 0;
};

void tst_QCWareManager::initTestCase()
{
    m_kit = new WexaTestKit;
    QVERIFY(m_dir.isValid());
    m_factory.registerAllPlugins();
}

// The whiteboard's order: a started worker, the manager moved onto it.
void tst_QCWareManager::init()
{
    m_worker = new QThread;
    m_worker->start(QThread::InheritPriority);
    m_manager = new QCWareManager;
    m_manager->setWorkThread(m_worker);
    m_manager->setDocFactory(&m_factory);
}

// And its end: the worker quits and is waited for, then the manager goes.
void tst_QCWareManager::cleanup()
{
    if (m_worker) {
        m_worker->quit();
        QVERIFY(m_worker->wait(30000));
    }
    delete m_manager;
    m_manager = nullptr;
    delete m_worker;
    m_worker = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 0);
}

QString tst_QCWareManager::pdf(int pages)
{
    const QString path = m_dir.filePath(QStringLiteral("cw%1.pdf").arg(++m_files));
    MlDocFixtures::writePdf(path, MlDocFixtures::samePages(pages, QSizeF(400, 300)));
    return path;
}

// Polls without running the GUI thread's events, so queued loadFinish calls
// stay unhandled meanwhile.
void tst_QCWareManager::waitCached(int count)
{
    QDeadlineTimer deadline(20000);
    while (m_manager->cachedCount() != count && !deadline.hasExpired())
        QThread::msleep(2);
    QCOMPARE(m_manager->cachedCount(), count);
}

void tst_QCWareManager::twoConsumersShareOne()
{
    const QString path = pdf();
    Consumer a(m_manager), b(m_manager);
    a.show(path);
    b.show(path);
    QCOMPARE(a.waiting, path);
    QCOMPARE(b.waiting, path);
    QTRY_VERIFY(a.cw && b.cw);
    QCOMPARE(a.cw, b.cw);
    QCOMPARE(a.cw->refCount(), 3);
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 1); // the second request found it cached
    QCOMPARE(a.cw->thread(), QThread::currentThread()); // handed over to the consumers' thread
    QCOMPARE(a.cw->manager(), m_manager);
    a.drop();
    QCOMPARE(b.cw->refCount(), 2);
    QCOMPARE(m_manager->cachedCount(), 1);
}

void tst_QCWareManager::lastReleaseDrops()
{
    const QString path = pdf();
    Consumer a(m_manager);
    a.show(path);
    QTRY_VERIFY(a.cw);
    a.drop();
    QCOMPARE(m_manager->cachedCount(), 0);
    QVERIFY(!m_manager->queryCourseWare(path));
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 0);
    // Shown again: loaded again.
    a.show(path);
    QTRY_VERIFY(a.cw);
}

void tst_QCWareManager::missingFileCachesNothing()
{
    const QString path = m_dir.filePath("missing.pdf");
    Consumer a(m_manager);
    a.show(path);
    QTRY_COMPARE(a.finishes, 1);
    QCOMPARE(a.error, QStringLiteral("file does not exists"));
    QVERIFY(!a.cw);
    QCOMPARE(m_manager->cachedCount(), 0);
    a.show(path);
    QTRY_COMPARE(a.finishes, 2);
}

void tst_QCWareManager::caseSensitivePaths()
{
    const QString path = pdf();
    Consumer a(m_manager);
    a.show(path);
    QTRY_VERIFY(a.cw);
    QVERIFY(!m_manager->queryCourseWare(path.toUpper()));
}

// A release elsewhere between the end of a load and the waiting consumer's
// query must not drop the fresh courseware.
void tst_QCWareManager::freshCoursewareSurvivesAClear()
{
    const QString path = pdf();
    Consumer a(m_manager);
    a.show(path);
    waitCached(1);
    m_manager->clearNorefCourseWare(); // another consumer let go of something
    QCOMPARE(m_manager->cachedCount(), 1);
    QTRY_COMPARE(a.finishes, 1);
    QVERIFY(!a.queryFailed);
    QVERIFY(a.cw);
    // Once queried, the courseware is an ordinary entry again.
    a.drop();
    QCOMPARE(m_manager->cachedCount(), 0);
}

// The hold on a fresh courseware is bounded: a consumer that never queries
// does not keep it forever.
void tst_QCWareManager::freshPinExpires()
{
    m_manager->setFreshGrace(0);
    const QString path = pdf();
    Consumer a(m_manager);
    a.show(path);
    waitCached(1);
    m_manager->clearNorefCourseWare();
    QCOMPARE(m_manager->cachedCount(), 0);
    QTRY_COMPARE(a.finishes, 1);
    QVERIFY(a.queryFailed);
}

void tst_QCWareManager::releaseDuringLoad()
{
    m_manager->setFreshGrace(0);
    const QString path = pdf(40);
    Consumer a(m_manager), b(m_manager);
    a.show(path);
    a.drop(); // gone before the load ends
    b.show(m_dir.filePath("missing.png")); // a later request, to know when the load is done
    QTRY_COMPARE(b.finishes, 1);
    QCOMPARE(a.finishes, 0);
    QCOMPARE(m_manager->cachedCount(), 1); // held by the cache alone
    m_manager->clearNorefCourseWare();
    QCOMPARE(m_manager->cachedCount(), 0);
}

enum Withdrawal { BeforeTheLoad, RightAfterTheRequest, AfterTheLoad };
Q_DECLARE_METATYPE(Withdrawal)

void tst_QCWareManager::withdrawnLoadIsNotKept_data()
{
    QTest::addColumn<Withdrawal>("when");
    QTest::newRow("before the load") << BeforeTheLoad;
    QTest::newRow("right after the request") << RightAfterTheRequest;
    QTest::newRow("after the load") << AfterTheLoad;
}

// A load whose only waiter gave up is not kept for it, although the grace
// time (30 s here) has not run out: nothing stays cached, nobody is told.
void tst_QCWareManager::withdrawnLoadIsNotKept()
{
    QFETCH(Withdrawal, when);
    const QString path = pdf(when == RightAfterTheRequest ? 40 : 3);
    Consumer a(m_manager), probe(m_manager);
    QSemaphore gate;
    if (when == BeforeTheLoad) // holds the worker until the withdrawal
        QMetaObject::invokeMethod(m_manager, [&gate] { gate.acquire(); }, Qt::QueuedConnection);
    a.show(path);
    if (when == AfterTheLoad)
        waitCached(1); // its report is queued, not handled
    const QString waited = a.waiting;
    a.withdraw();
    gate.release();
    QCOMPARE(waited, path);
    QCOMPARE(m_manager->cachedCount(), 0);
    // A later request: its report comes after the end of the first one.
    probe.show(m_dir.filePath("missing.png"));
    QTRY_COMPARE(probe.finishes, 1);
    QCOMPARE(m_manager->cachedCount(), 0);
    QCOMPARE(a.finishes, 0);
    QVERIFY(!a.cw);
}

void tst_QCWareManager::remainingWaiterGetsIt_data()
{
    QTest::addColumn<bool>("shownAgain");
    QTest::newRow("another consumer still waits") << false;
    QTest::newRow("the consumer asks again") << true;
}

// One waiter giving up leaves the others theirs: the courseware survives a
// clear between the end of the load and their query.
void tst_QCWareManager::remainingWaiterGetsIt()
{
    QFETCH(bool, shownAgain);
    const QString path = pdf();
    Consumer a(m_manager), b(m_manager);
    a.show(path);
    if (!shownAgain)
        b.show(path);
    a.withdraw();
    if (shownAgain)
        a.show(path);
    Consumer &waiter = shownAgain ? a : b;
    waitCached(1);
    m_manager->clearNorefCourseWare(); // another consumer let go of something
    QCOMPARE(m_manager->cachedCount(), 1);
    QTRY_VERIFY(waiter.cw);
    QVERIFY(!waiter.queryFailed);
    QCOMPARE(waiter.cw->refCount(), 2);
    waiter.drop();
    QCOMPARE(m_manager->cachedCount(), 0);
}

// A failed load answers its request: once the file exists, a load and its
// release leave nothing waiting, so nothing stays cached.
void tst_QCWareManager::failedRequestLeavesNoWaiter()
{
    const QString path = m_dir.filePath(QStringLiteral("late.pdf"));
    Consumer a(m_manager);
    a.show(path);
    QTRY_COMPARE(a.finishes, 1);
    QVERIFY(!a.error.isEmpty());
    MlDocFixtures::writePdf(path, MlDocFixtures::samePages(2, QSizeF(400, 300)));
    a.show(path);
    QTRY_VERIFY(a.cw);
    a.drop();
    QCOMPARE(m_manager->cachedCount(), 0);
}

void tst_QCWareManager::clearCacheHook()
{
    m_manager->setFreshGrace(0);
    const QString path = pdf();
    Consumer a(m_manager);
    a.show(path);
    QTRY_VERIFY(a.cw);
    a.cw->release();
    a.cw = nullptr;
    QCOMPARE(m_manager->cachedCount(), 1);
    QVERIFY(wexa_clear_cache() >= 1);
    QCOMPARE(m_manager->cachedCount(), 0);
}

void tst_QCWareManager::consumerRendersOnWorker()
{
    const QString path = m_dir.filePath("render.pdf");
    QVERIFY(MlDocFixtures::writeQtPdf(path, 3, {1}));
    Consumer a(m_manager);
    a.show(path);
    QTRY_VERIFY(a.cw);
    MlPagedRenderCache *cache = a.cw->createRenderCache(false);
    QVERIFY(cache);
    QCOMPARE(cache->thread(), m_worker);
    QList<int> finished;
    // The answers' receiver ends with this function: an answer still queued
    // then (a preloaded page's) is dropped with it, not delivered to a later
    // test whose loop would run it on the locals gone.
    QObject receiver;
    cache->setMaxPreloadPages(1);
    connect(cache, &MlPagedRenderCache::renderFinished, &receiver, [&](int page) {
        QCOMPARE(QThread::currentThread(), thread());
        finished.append(page);
    });
    const QSize page1 = a.cw->pageSize(1);
    QVERIFY(page1.width() > page1.height());
    const double scale = qMin(800.0 / page1.width(), 450.0 / page1.height());
    cache->setScaleRotation(scale, 0);
    cache->setPageRange(1, 2, 1);
    QTRY_VERIFY(finished.contains(1));
    QCOMPARE(finished.first(), 1);
    const QPixmap pixmap = cache->pixmap(1);
    QVERIFY(!pixmap.isNull());
    QVERIFY(qAbs(pixmap.height() - 450) <= 1);
    // Letting go, as every consumer does.
    cache->disconnect(&receiver);
    cache->stop();
    QVERIFY(cache->wait(-1));
    cache->clear();
    cache->deleteLater();
    a.drop();
    QCOMPARE(m_manager->cachedCount(), 0);
    QTRY_COMPARE(MlObject::liveCount("MlPagedRenderCache"), 0);
}

void tst_QCWareManager::destroyedWithCachedCoursewares()
{
    VoTestLog log;
    Consumer a(m_manager), b(m_manager);
    a.show(pdf());
    b.show(pdf());
    QTRY_VERIFY(a.cw && b.cw);
    m_worker->quit();
    QVERIFY(m_worker->wait(10000));
    QCOMPARE(m_manager->cachedCount(), 2);
    // The consumers keep their coursewares past the manager; their releases
    // later are safe.
    a.manager = b.manager = nullptr;
    delete m_manager;
    m_manager = nullptr;
    QCOMPARE(log.count(2, "qcwaremgr", "2 pending course ware!!!"), 1);
    QCOMPARE(a.cw->refCount(), 1);
    QVERIFY(!a.cw->manager());
    QVERIFY(!a.cw->createRenderCache(false));
    QCOMPARE(a.cw->pageCount(), 3);
    a.drop();
    b.drop();
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 0);
}

// Deleted while its worker still loads: the manager stops the worker first.
void tst_QCWareManager::destroyedWithLoadInFlight()
{
    VoTestLog log;
    const QString big = m_dir.filePath("big.pdf");
    QVERIFY(MlDocFixtures::writeQtPdf(big, 60));
    for (int i = 0; i < 5; ++i)
        m_manager->loadCourseWare(i % 2 ? pdf(20) : big);
    QThread::msleep(5);
    delete m_manager;
    m_manager = nullptr;
    QVERIFY(m_worker->isFinished());
    QCOMPARE(log.count(2, "qcwaremgr", "worker thread still running, stopping it"), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 0);
}

void tst_QCWareManager::orderedShutdownWithPendingLoads()
{
    Consumer a(m_manager);
    for (int i = 0; i < 5; ++i)
        m_manager->loadCourseWare(pdf(30));
    a.show(pdf());
    m_worker->quit();
    QVERIFY(m_worker->wait(30000));
    a.drop();
    a.manager = nullptr;
    delete m_manager;
    m_manager = nullptr;
    QCoreApplication::processEvents(); // queued loadFinish calls die with the manager
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 0);
}

QTEST_MAIN(tst_QCWareManager)
#include "tst_qcwaremanager.moc"
