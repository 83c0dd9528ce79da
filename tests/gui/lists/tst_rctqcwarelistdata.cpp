// Courseware list entries: loading through the courseware manager, the
// thumbnail's page and scale, a changed document, annotation items and the
// folded repaint of annotation messages.
#include "cwarelistfixture.h"
#include "votestlog.h"

#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistmodel.h"
#include "whiteboard/items/qwbitem.h"

#include <mlpagedrendercache.h>
#include <wexalog.h>

#include <QtTest/QtTest>

class tst_RCTQCWareListData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void withoutModelNeverLoads();
    void thumbnailScale_data();
    void thumbnailScale();
    void stepOutOfRange_data();
    void stepOutOfRange();
    void imageCourseWare();
    void changedDocPathReloads();
    void givenUpLoadIsNotKept_data();
    void givenUpLoadIsNotKept();
    void waitingRowsTakeTheReport();
    void annotationItems();
    void unknownKindsAreSkipped();
    void annotationMessagesFoldIntoOneRepaint();
    void otherMessagesChangeNothing_data();
    void otherMessagesChangeNothing();
    void renderOfAnotherPageDoesNotRepaint();

private:
    // Paints the entry's row until it has its thumbnail (the painting's road).
    static bool waitLoaded(RCTQCWareListData *entry);

    WexaTestKit *m_kit = nullptr; // the runtime's log capture
};

void tst_RCTQCWareListData::initTestCase()
{
    m_kit = new WexaTestKit;
}

void tst_RCTQCWareListData::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("RCTQCWareListData"), 0);
    WexaTestKit::clearLogs();
}

bool tst_RCTQCWareListData::waitLoaded(RCTQCWareListData *entry)
{
    return QTest::qWaitFor([entry] { return entry->loadCourseWare() && !entry->pixmap().isNull(); }, 20000);
}

void tst_RCTQCWareListData::withoutModelNeverLoads()
{
    CWareManagerFixture cw;
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"), cw.pdf(QSizeF(400, 300)));
    QVERIFY(!entry->loadCourseWare());
    QTest::qWait(50);
    QCOMPARE(cw.manager->cachedCount(), 0);
    QVERIFY(entry->pixmap().isNull());
    QVERIFY(!entry->isPageVertical());
    entry->release();
}

void tst_RCTQCWareListData::thumbnailScale_data()
{
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<int>("step");
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<bool>("vertical");
    // 256 / 1024 = 0.25; 192 / 800 = 0.24 is the smaller for a portrait page.
    QTest::newRow("landscape") << QSizeF(1024, 768) << 0 << QSize(256, 192) << false;
    QTest::newRow("portrait") << QSizeF(600, 800) << 1 << QSize(144, 192) << true;
}

void tst_RCTQCWareListData::thumbnailScale()
{
    QFETCH(QSizeF, page);
    QFETCH(int, step);
    QFETCH(QSize, thumbnail);
    QFETCH(bool, vertical);
    CWareManagerFixture cw;
    RCTQCWareListModel model(cw.manager, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"), cw.pdf(page, 3), step);
    model.addCourseWare(entry);
    entry->release();

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(!entry->loadCourseWare()); // asks the manager to load
    QVERIFY(changed.wait(20000));      // the load report repaints the row
    QVERIFY(waitLoaded(entry));
    QCOMPARE(entry->pixmap().size(), thumbnail);
    QCOMPARE(entry->isPageVertical(), vertical);
    // Only the thumbnail's page (and one page of preload) is rendered.
    MlPagedRenderCache *cache = entry->currentRenderCache();
    QVERIFY(cache);
    QVERIFY(cache->isRendered(step));
    QTest::qWait(200);
    for (int other = 0; other < 3; ++other) {
        if (other != step && other != step + 1)
            QVERIFY(!cache->isRendered(other));
    }
}

void tst_RCTQCWareListData::stepOutOfRange_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("page count") << 2;
    QTest::newRow("negative") << -1;
}

void tst_RCTQCWareListData::stepOutOfRange()
{
    QFETCH(int, step);
    CWareManagerFixture cw;
    RCTQCWareListModel model(cw.manager, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"), cw.pdf(QSizeF(400, 300), 2), step);
    model.addCourseWare(entry);
    entry->release();
    QVERIFY(QTest::qWaitFor([entry] { return entry->loadCourseWare(); }, 20000));
    QTest::qWait(200);
    QVERIFY(entry->pixmap().isNull());
    QCOMPARE(entry->currentRenderCache()->cachedPages(), 0);
}

void tst_RCTQCWareListData::imageCourseWare()
{
    CWareManagerFixture cw;
    RCTQCWareListModel model(cw.manager, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"), cw.image(40, 30));
    model.addCourseWare(entry);
    entry->release();
    QVERIFY(waitLoaded(entry));
    QVERIFY(!entry->currentRenderCache());
    QCOMPARE(entry->pixmap().size(), QSize(40, 30));
}

// A row whose document path changes shows the new document.
void tst_RCTQCWareListData::changedDocPathReloads()
{
    CWareManagerFixture cw;
    // The polling below asks for loads many times; each announced load
    // would otherwise wait 30 s for its query before it may be dropped.
    cw.manager->setFreshGrace(0);
    RCTQCWareListModel model(cw.manager, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"), cw.pdf(QSizeF(1024, 768)));
    model.addCourseWare(entry);
    entry->release();
    QVERIFY(waitLoaded(entry));
    QCOMPARE(entry->pixmap().size(), QSize(256, 192));

    const QString other = cw.pdf(QSizeF(600, 800));
    model.updateCourseWare(QStringLiteral("a"), QString(), QStringLiteral("t"), QString(), other, 0, 0, 2, 0, 0);
    QVERIFY(!entry->hasCourseWare());
    QVERIFY(waitLoaded(entry));
    QCOMPARE(entry->pixmap().size(), QSize(144, 192));
    // The first document is held by nobody any more.
    QTRY_COMPARE(cw.manager->cachedCount(), 1);

    // A title change alone keeps the courseware and its cache.
    MlPagedRenderCache *cache = entry->currentRenderCache();
    model.updateCourseWare(QStringLiteral("a"), QString(), QStringLiteral("u"), QString(), other, 0, 0, 2, 0, 0);
    QCOMPARE(entry->currentRenderCache(), cache);
}

enum GiveUp { ReleasedInFlight, ReleasedAfterTheLoad, DocumentChanged };
Q_DECLARE_METATYPE(GiveUp)

void tst_RCTQCWareListData::givenUpLoadIsNotKept_data()
{
    QTest::addColumn<GiveUp>("how");
    QTest::newRow("released in flight") << ReleasedInFlight;
    QTest::newRow("released after the load") << ReleasedAfterTheLoad;
    QTest::newRow("document changed in flight") << DocumentChanged;
}

// A row that gives its document up before its paint took the courseware
// (scrolled far out of view, or given another document) withdraws its load:
// nothing stays cached for it, although the manager's 30 s grace for a
// waiting consumer has not run out.
void tst_RCTQCWareListData::givenUpLoadIsNotKept()
{
    QFETCH(GiveUp, how);
    CWareManagerFixture cw;
    // The worker waits until both paints below are made: a load that ended
    // between them would give the second one the courseware.
    QSemaphore gate;
    const auto open = qScopeGuard([&gate] { gate.release(); });
    QObject *onWorker = new QObject;
    onWorker->moveToThread(&cw.worker);
    QMetaObject::invokeMethod(onWorker, [&gate] { gate.acquire(); }, Qt::QueuedConnection);
    onWorker->deleteLater();
    RCTQCWareListModel model(cw.manager, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"), cw.pdf(QSizeF(400, 300), 3));
    model.addCourseWare(entry);
    entry->release();
    QVERIFY(!entry->loadCourseWare());
    QVERIFY(!entry->loadCourseWare()); // painted again meanwhile: no second request
    QVERIFY(entry->isLoadPending());
    gate.release();
    if (how == ReleasedAfterTheLoad) {
        // Its report waits on this thread, unhandled.
        QDeadlineTimer deadline(20000);
        while (cw.manager->cachedCount() == 0 && !deadline.hasExpired())
            QThread::msleep(2);
        QCOMPARE(cw.manager->cachedCount(), 1);
    }
    if (how == DocumentChanged)
        model.updateCourseWare(QStringLiteral("a"), QString(), QStringLiteral("t"), QString(),
                               cw.pdf(QSizeF(400, 300), 1), 0, 0, 2, 0, 0);
    else
        entry->releaseCourseWare();
    QVERIFY(!entry->isLoadPending());
    // A later load: its report comes after the end of the entry's. The
    // manager reports on its worker thread: the reports are taken on this
    // thread, queued in the order they were made (a signal spy would be
    // written by the worker while this thread reads it).
    QStringList reported;
    QObject receiver;
    connect(cw.manager, &QCWareManager::loadFinish, &receiver,
            [&reported](const QString &path, const QString &) { reported.append(path); });
    const QString probe = cw.dir.filePath(QStringLiteral("missing.png"));
    cw.manager->loadCourseWare(probe);
    QTRY_VERIFY_WITH_TIMEOUT(reported.contains(probe), 20000);
    QCOMPARE(cw.manager->cachedCount(), 0);
    QVERIFY(!entry->hasCourseWare());
}

// Two rows of one document, each waiting: the one report reaches both, and
// both get the courseware at their next paint.
void tst_RCTQCWareListData::waitingRowsTakeTheReport()
{
    CWareManagerFixture cw;
    RCTQCWareListModel model(cw.manager, nullptr);
    const QString pdf = cw.pdf(QSizeF(400, 300), 1);
    RCTQCWareListData *first = makeEntry(QStringLiteral("a"), pdf);
    RCTQCWareListData *second = makeEntry(QStringLiteral("b"), pdf);
    model.addCourseWares({first, second});
    first->release();
    second->release();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(!first->loadCourseWare());
    QVERIFY(!second->loadCourseWare());
    QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= 2, 20000);
    QList<int> rows;
    for (const QList<QVariant> &signal : qAsConst(changed))
        rows.append(signal.first().toModelIndex().row());
    QVERIFY(rows.contains(0));
    QVERIFY(rows.contains(1));
    QVERIFY(first->loadCourseWare());
    QVERIFY(second->loadCourseWare());
    first->releaseCourseWare();
    second->releaseCourseWare();
    QCOMPARE(cw.manager->cachedCount(), 0);
}

void tst_RCTQCWareListData::annotationItems()
{
    VoTestLog log;
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"));
    entry->addAnnotItem(rectRecord(1, 1));
    entry->addAnnotItem(rectRecord(1, 2, 0, 0, 10, 10, 6));
    QCOMPARE(entry->annotationCount(), 2);

    // A duplicate replaces the item and goes to the end of the paint order.
    entry->addAnnotItem(rectRecord(1, 1, 5, 5, 20, 20));
    QCOMPARE(entry->annotationCount(), 2);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"), QStringLiteral("annot item duplicate: 1: 1")), 1);
    QCOMPARE(entry->annotations().last()->oid(), 1);
    QCOMPARE(entry->annotations().last()->uid(), 1);

    entry->addAnnotItem(rectRecord(1, 3, 0, 0, 1, 1, 11));
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"), QStringLiteral("invalid annot item type: 11")), 1);
    entry->delAnnotItem(rectRecord(9, 9));
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"), QStringLiteral("invalid del annot item: 9: 9")), 1);
    entry->updateAnnotItem(rectRecord(9, 8));
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"), QStringLiteral("invalid edit annot item: 9: 8")), 1);
    QCOMPARE(entry->annotationCount(), 2);

    entry->delAnnotItem(rectRecord(1, 2));
    QCOMPARE(entry->annotationCount(), 1);

    entry->setAnnotations(QVariantList{rectRecord(2, 1), rectRecord(2, 2), rectRecord(2, 3)});
    QCOMPARE(entry->annotationCount(), 3);
    entry->release(); // deletes the items with the entry (ASan checks)
}

// Records of kinds the board does not make are skipped without harm; a
// text record is kept like any other kind.
void tst_RCTQCWareListData::unknownKindsAreSkipped()
{
    VoTestLog log;
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"));
    for (int type : {0, 11, -3})
        entry->addAnnotItem(rectRecord(1, type, 0, 0, 1, 1, type));
    QCOMPARE(entry->annotationCount(), 0);
    entry->addAnnotItem(rectRecord(1, 9, 0, 0, 1, 1, 9));
    QCOMPARE(entry->annotationCount(), 1);
    entry->release();
}

void tst_RCTQCWareListData::annotationMessagesFoldIntoOneRepaint()
{
    VoTestLog log;
    RCTQCWareListModel model(nullptr, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"));
    model.addCourseWare(entry);
    entry->release();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 10; ++i)
        entry->updateAnnotations(annotMessage(3, {rectRecord(1, i)}));
    QCOMPARE(entry->annotationCount(), 10);
    QCOMPARE(changed.count(), 0);
    QVERIFY(changed.wait(30000));
    QVERIFY(clock.elapsed() >= 900);
    QTest::qWait(1300);
    QCOMPARE(changed.count(), 1);

    // A delete of an unknown item is logged and still repaints.
    entry->updateAnnotations(annotMessage(4, {rectRecord(7, 7)}));
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"), QStringLiteral("invalid del annot item: 7: 7")), 1);
    QVERIFY(changed.wait(30000));
    QCOMPARE(changed.count(), 2);

    // A full replacement repaints at once.
    entry->setAnnotations(QVariantList{rectRecord(1, 1)});
    QCOMPARE(changed.count(), 3);
}

void tst_RCTQCWareListData::otherMessagesChangeNothing_data()
{
    QTest::addColumn<int>("msg");
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
    QTest::newRow("6") << 6;
}

void tst_RCTQCWareListData::otherMessagesChangeNothing()
{
    QFETCH(int, msg);
    RCTQCWareListModel model(nullptr, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"));
    model.addCourseWare(entry);
    entry->release();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    entry->updateAnnotations(annotMessage(msg, {rectRecord(1, 1)}));
    QCOMPARE(entry->annotationCount(), 0);
    QVERIFY(!changed.wait(1300));
}

void tst_RCTQCWareListData::renderOfAnotherPageDoesNotRepaint()
{
    RCTQCWareListModel model(nullptr, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"), QString(), 2);
    model.addCourseWare(entry);
    entry->release();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(QMetaObject::invokeMethod(entry, "renderFinished", Q_ARG(int, 3)));
    QCOMPARE(changed.count(), 0);
    QVERIFY(QMetaObject::invokeMethod(entry, "renderFinished", Q_ARG(int, 2)));
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(tst_RCTQCWareListData)
#include "tst_rctqcwarelistdata.moc"
