// The board scene as item store: object ids (counter, peer ids, wrap, skip
// on conflict, every id taken), the item limit, records and selection,
// selectability, and the two repaint economies (deferred item repaints and
// part updates hooked on Qt's dirty-item pass).
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbpathitem.h"
#include "whiteboard/items/qwbrectitem.h"

#include "itemfixture.h"
#include "scenefixture.h"
#include "support/paintspy.h"

#include <QtTest/QtTest>

class tst_QWBScene : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localIds();
    void peerIdRaisesCounter();
    void duplicateRefused();
    void counterWrapsAndSkipsTakenIds();
    void everyIdTaken();
    void outOfRangeOidDoesNotRaiseCounter();
    void invalidKinds_data();
    void invalidKinds();
    void itemLimit_data();
    void itemLimit();
    void addItemFromInfoRefusedProps();
    void recordsAndSelection();
    void deleteSelected();
    void destroyedItemsLeaveTheBooks();
    void selectable_data();
    void selectable();
    void deferredRepaints_data();
    void deferredRepaints();
    void blockedPartUpdates();
    void partUpdatesRepaintOnlyTheNewPiece();
};

void tst_QWBScene::localIds()
{
    FakeBoard board;
    QWBItem *a = board.scene->createItem(2, 0, 0);
    QWBItem *b = board.scene->createItem(5, 0, 0);
    QVERIFY(a && b);
    QCOMPARE(a->itemId(), Q_INT64_C(7000001));
    QCOMPARE(b->itemId(), Q_INT64_C(7000002));
    QCOMPARE(board.scene->itemFromItemId(7000002), b);
    QCOMPARE(board.scene->itemFromGraphicsItem(a->graphicsItem()), a);
    QCOMPARE(a->sceneLink(), static_cast<QWBSceneLink *>(board.scene.get()));
    QCOMPARE(a->graphicsItem()->scene(), board.scene.get());
    QCOMPARE(board.scene->itemCount(), 2);
}

void tst_QWBScene::peerIdRaisesCounter()
{
    FakeBoard board;
    QVERIFY(board.scene->createItem(2, 9, 500));
    QCOMPARE(board.scene->objectCounter(), 500);
    QCOMPARE(board.scene->createItem(2, 0, 0)->oid(), 501);
    // A lower peer id leaves the counter.
    QVERIFY(board.scene->createItem(2, 9, 20));
    QCOMPARE(board.scene->createItem(2, 0, 0)->oid(), 502);
}

void tst_QWBScene::duplicateRefused()
{
    FakeBoard board;
    ItemLog log;
    QWBItem *first = board.scene->createItem(2, 9, 500);
    QVERIFY(first);
    QVERIFY(!board.scene->createItem(5, 9, 500));
    QCOMPARE(ItemLog::count("W/qwbscene: item already exists: 9: 500"), 1);
    QCOMPARE(board.scene->itemFromItemId(9000500), first);
    QCOMPARE(board.scene->itemCount(), 1);
    // A pair with a single 0 is checked too, so the two books never differ.
    QVERIFY(board.scene->createItem(2, 9, 0));
    QVERIFY(!board.scene->createItem(2, 9, 0));
    QCOMPARE(board.scene->itemCount(), 2);
}

void tst_QWBScene::counterWrapsAndSkipsTakenIds()
{
    FakeBoard board;
    ItemLog log;
    board.scene->setObjectCounter(999999);
    QCOMPARE(board.scene->createItem(2, 0, 0)->oid(), 1);
    board.scene->setObjectCounter(999999);
    QCOMPARE(board.scene->createItem(2, 0, 0)->oid(), 101);
    QCOMPARE(ItemLog::count("D/qwbscene: item id conflict: 7: 1"), 1);
    // Another uid's id 1 is no conflict for this user.
    board.user = 8;
    board.scene->setObjectCounter(999999);
    QCOMPARE(board.scene->createItem(2, 0, 0)->oid(), 1);
    // A skip past the end starts again at 1.
    board.user = 7;
    QVERIFY(board.scene->createItem(2, 7, 999950));
    board.scene->setObjectCounter(999949);
    QCOMPARE(board.scene->createItem(2, 0, 0)->oid(), 201);
}

void tst_QWBScene::everyIdTaken()
{
    // From the wrap on, the walk cycles through 1, 101, ..., 999901: with
    // all of them taken it must end and refuse the item.
    FakeBoard board;
    for (int oid = 1; oid <= 999999; oid += 100)
        QVERIFY(board.scene->createItem(2, 7, oid));
    const int count = board.scene->itemCount();
    ItemLog log;
    board.scene->setObjectCounter(999999);
    QVERIFY(!board.scene->createItem(2, 0, 0));
    QCOMPARE(ItemLog::count("W/qwbscene: no free object id: 7"), 1);
    QCOMPARE(board.scene->itemCount(), count);
    QVERIFY(ItemLog::count("D/qwbscene: item id conflict: 7: 1") >= 1);
    // Another user still gets ids.
    board.user = 8;
    QVERIFY(board.scene->createItem(2, 0, 0));
}

void tst_QWBScene::outOfRangeOidDoesNotRaiseCounter()
{
    FakeBoard board;
    QVERIFY(board.scene->createItem(2, 9, 5000000));
    QCOMPARE(board.scene->objectCounter(), 0);
    QCOMPARE(board.scene->createItem(2, 0, 0)->oid(), 1);
}

void tst_QWBScene::invalidKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("0") << 0;
    QTest::newRow("11") << 11;
    QTest::newRow("-1") << -1;
}

void tst_QWBScene::invalidKinds()
{
    QFETCH(int, kind);
    FakeBoard board;
    ItemLog log;
    QVERIFY(!board.scene->createItem(kind, 0, 0));
    QCOMPARE(ItemLog::count(QStringLiteral("W/qwbscene: invalid scene item: %1").arg(kind)), 1);
    QCOMPARE(board.scene->itemCount(), 0);
    QCOMPARE(board.scene->objectCounter(), 0);
}

void tst_QWBScene::itemLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("created");
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("0: none") << 0 << 6;
    QTest::newRow("-1: none") << -1 << 6;
}

void tst_QWBScene::itemLimit()
{
    QFETCH(int, limit);
    QFETCH(int, created);
    FakeBoard board;
    board.limit = limit;
    ItemLog log;
    int made = 0;
    // Local, peer and restored items all count.
    for (int i = 0; i < 6; ++i) {
        QWBItem *item = (i % 2) ? board.scene->createItem(5, 0, 0)
                                : board.scene->addItemFromInfo(QWBItemInfo(2, 9, 100 + i, {}));
        made += item ? 1 : 0;
    }
    QCOMPARE(made, created);
    QCOMPARE(board.scene->itemCount(), created);
    if (created < 6) {
        QCOMPARE(board.errors.size(), 6 - created);
        QCOMPARE(board.errors.first(), QStringLiteral("Too many items"));
        QVERIFY(ItemLog::count(QStringLiteral("W/qwbscene: too many item: %1: 5").arg(limit)) >= 1);
    } else {
        QVERIFY(board.errors.isEmpty());
    }
}

void tst_QWBScene::addItemFromInfoRefusedProps()
{
    FakeBoard board;
    ItemLog log;
    QWBItem *item = board.scene->addItemFromInfo(
        QWBItemInfo(5, 9, 3, { { "uid", 10 }, { "oid", 3 }, { "x", 5 }, { "w", 20 } }));
    QVERIFY(item);
    QCOMPARE(item->itemId(), Q_INT64_C(9000003));
    QCOMPARE(ItemLog::count("W/qwbitem: invalid uid prop: 9: 10"), 1);
    QCOMPARE(item->info(4).props.value("w").toDouble(), 0.0);
}

void tst_QWBScene::recordsAndSelection()
{
    FakeBoard board;
    QWBItem *a = board.scene->addItemFromInfo(QWBItemInfo(5, 9, 1, { { "x", 1 }, { "w", 10 }, { "h", 10 } }));
    QWBItem *b = board.scene->createItem(2, 0, 0);
    QWBItem *c = board.scene->addItemFromInfo(QWBItemInfo(6, 9, 2, { { "x", 30 }, { "w", 5 }, { "h", 5 } }));
    QVERIFY(a && b && c);
    const QList<QWBItemInfo> all = board.scene->itemInfos(0);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(0), a->info(0xffff));
    QCOMPARE(all.at(1), b->info(0xffff));
    QCOMPARE(all.at(2), c->info(0xffff));
    QVERIFY(all.at(0).props.contains("type"));

    // Only selectable items are selected by selectAll.
    board.tool = QWBScene::ToolSelect;
    board.speaker = true;
    board.scene->updateItemFlags();
    c->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, false);
    board.scene->selectAll();
    QCOMPARE(board.scene->selectedWBItems().size(), 2);
    const QList<QWBItemInfo> geometry = board.scene->selectedItemInfos(4);
    QCOMPARE(geometry.size(), 2);
    for (const QWBItemInfo &info : geometry) {
        QVERIFY(!info.props.contains("type"));
        QVERIFY(info.props.contains("uid"));
        QVERIFY(info.props.contains("x") || info.props.contains("x1"));
    }
}

void tst_QWBScene::deleteSelected()
{
    FakeBoard board;
    board.scene->deleteSelected();
    QWBItem *a = board.scene->createItem(5, 0, 0);
    QWBItem *b = board.scene->createItem(5, 0, 0);
    const qint64 aId = a->itemId();
    board.scene->deleteSelected();
    QCOMPARE(board.scene->itemCount(), 2);
    a->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
    a->graphicsItem()->setSelected(true);
    board.scene->updateItemLater(a, QRectF(0, 0, 5, 5));
    board.scene->deleteSelected();
    QCOMPARE(board.scene->itemCount(), 1);
    QVERIFY(!board.scene->itemFromItemId(aId));
    QCOMPARE(board.scene->itemFromItemId(b->itemId()), b);
    QVERIFY(board.scene->selectedItems().isEmpty());
    QCOMPARE(board.scene->pendingUpdateCount(), 0);
}

void tst_QWBScene::destroyedItemsLeaveTheBooks()
{
    FakeBoard board;
    QWBItem *a = board.scene->createItem(1, 0, 0);
    board.scene->updateItemLater(a, QRectF());
    const qint64 id = a->itemId();
    QGraphicsItem *graphics = a->graphicsItem();
    board.scene->removeItem(graphics);
    delete graphics;
    QVERIFY(!board.scene->itemFromItemId(id));
    QCOMPARE(board.scene->itemCount(), 0);
    QCOMPARE(board.scene->pendingUpdateCount(), 0);
    // Items still in the scene are detached before the Qt scene deletes them.
    QWBItem *b = board.scene->createItem(2, 0, 0);
    QVERIFY(b);
    board.view.setScene(nullptr);
    board.scene.reset();
}

void tst_QWBScene::selectable_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<bool>("ownSelectable");
    QTest::addColumn<bool>("peerSelectable");
    QTest::newRow("select, own") << 1 << false << true << false;
    QTest::newRow("select, speaker") << 1 << true << true << true;
    QTest::newRow("text tool, no text items") << 0x800 << true << false << false;
    QTest::newRow("pencil") << 4 << true << false << false;
    QTest::newRow("no tool") << 0 << true << false << false;
}

void tst_QWBScene::selectable()
{
    QFETCH(int, tool);
    QFETCH(bool, speaker);
    FakeBoard board;
    QWBItem *own = board.scene->createItem(5, 0, 0);
    QWBItem *peer = board.scene->createItem(5, 9, 1);
    // A previous tool's flags go.
    peer->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
    board.tool = tool;
    board.speaker = speaker;
    board.scene->updateItemFlags();
    QTEST(bool(own->graphicsItem()->flags() & QGraphicsItem::ItemIsSelectable), "ownSelectable");
    QTEST(bool(peer->graphicsItem()->flags() & QGraphicsItem::ItemIsSelectable), "peerSelectable");
    QVERIFY(!(own->graphicsItem()->flags() & QGraphicsItem::ItemIsMovable));
    QCOMPARE(board.scene->isCurrentSelectableTool(), tool == 1 || tool == 0x800);
}

void tst_QWBScene::deferredRepaints_data()
{
    QTest::addColumn<QList<QRectF>>("requests");
    QTest::addColumn<QRectF>("pending");
    const QRectF whole;
    QTest::newRow("one") << QList<QRectF>{ { 1, 2, 3, 4 } } << QRectF(1, 2, 3, 4);
    QTest::newRow("union") << QList<QRectF>{ { 0, 0, 10, 10 }, { 20, 20, 5, 5 } } << QRectF(0, 0, 25, 25);
    QTest::newRow("then whole") << QList<QRectF>{ { 0, 0, 10, 10 }, whole } << whole;
    QTest::newRow("whole stays") << QList<QRectF>{ { 0, 0, 10, 10 }, whole, { 3, 3, 4, 4 } } << whole;
    QTest::newRow("zero width is whole") << QList<QRectF>{ { 0, 0, 10, 10 }, { 5, 5, 0, 9 } } << QRectF(5, 5, 0, 9);
}

void tst_QWBScene::deferredRepaints()
{
    QFETCH(QList<QRectF>, requests);
    FakeBoard board;
    QWBItem *item = board.scene->createItem(1, 0, 0);
    for (const QRectF &rect : requests)
        board.scene->updateItemLater(item, rect);
    QCOMPARE(board.scene->pendingUpdateCount(), 1);
    QTEST(board.scene->pendingUpdate(item), "pending");
    // The 50 ms tick applies and clears them.
    QTRY_COMPARE(board.scene->pendingUpdateCount(), 0);
}

void tst_QWBScene::blockedPartUpdates()
{
    FakeBoard board;
    board.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board.view));
    QWBItem *item = board.scene->addItemFromInfo(QWBItemInfo(5, 9, 1, { { "w", 20 }, { "h", 20 } }));
    QVERIFY(item);
    QTest::qWait(20);
    board.scene->addPartUpdate(QRectF(0, 0, 4, 4));
    QCOMPARE(board.scene->partRectCount(), 1);
    board.scene->setBlockPartUpdates();
    QCOMPARE(board.scene->partRectCount(), 0);
    board.scene->addPartUpdate(QRectF(0, 0, 4, 4));
    QCOMPARE(board.scene->partRectCount(), 0);
    // A dirty-item pass with an empty list lifts the block.
    item->graphicsItem()->update();
    QTRY_VERIFY(!board.scene->partUpdatesBlocked());
    board.scene->addPartUpdate(QRectF(0, 0, 4, 4));
    QCOMPARE(board.scene->partRectCount(), 1);

    ItemLog log;
    for (int i = 0; i < 100; ++i)
        board.scene->addPartUpdate(QRectF(i, 0, 4, 4));
    QCOMPARE(ItemLog::count("W/qwbscene: too many part updates: 101"), 1);
    QCOMPARE(board.scene->partRectCount(), 101);
}

void tst_QWBScene::partUpdatesRepaintOnlyTheNewPiece()
{
    FakeBoard board;
    board.scene->setSceneRect(0, 0, 800, 600);
    board.view.resize(820, 620);
    board.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board.view));
    auto *stroke = static_cast<QWBPathItem *>(board.scene->createItem(1, 0, 0));
    stroke->setDrawPen(QPen(Qt::black, 2));
    stroke->beginDraw(QPointF(100, 100));
    for (int i = 1; i <= 40; ++i)
        QVERIFY(stroke->drawing(QPointF(100 + 10 * i, 100 + (i % 2) * 200)));
    QTRY_COMPARE(board.scene->pendingUpdateCount(), 0);
    QTest::qWait(120);

    PaintSpy spy(board.view.viewport());
    const int passes = board.scene->partPassCount();
    QVERIFY(stroke->drawing(QPointF(520, 300)));
    QTRY_VERIFY(!spy.regions.isEmpty());
    // Qt's dirty pass was intercepted and only the new piece repainted.
    QVERIFY(board.scene->partPassCount() > passes);
    const QRect painted = spy.regions.last().boundingRect();
    const QRect whole = board.view.mapFromScene(stroke->graphicsItem()->sceneBoundingRect()).boundingRect();
    QVERIFY2(painted.width() * painted.height() * 10 < whole.width() * whole.height(),
             qPrintable(QStringLiteral("%1x%2 of %3x%4").arg(painted.width()).arg(painted.height())
                            .arg(whole.width()).arg(whole.height())));

    // A move blocks part updates: the next pass repaints in full.
    spy.regions.clear();
    stroke->setItemPos(QPointF(5, 5));
    QTRY_VERIFY(!spy.regions.isEmpty());
    QTest::qWait(60);
    QRegion all;
    for (const QRegion &r : spy.regions)
        all += r;
    QVERIFY(all.boundingRect().width() >= whole.width());
}

QTEST_MAIN(tst_QWBScene)
#include "tst_qwbscene.moc"
