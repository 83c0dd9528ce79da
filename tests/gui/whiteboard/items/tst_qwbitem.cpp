// The item base: the factory, ids, the props map by flag set, the identity
// and value refusals of changeProps, size marks, the drawing protocol, the
// shape and hit caches, and the calls an item makes into its scene.
#include "whiteboard/items/qgraphicspixmapitemex.h"
#include "whiteboard/items/qgraphicstextitemex.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbpathitem.h"
#include "whiteboard/items/qwblineitem.h"
#include "whiteboard/items/qwbrectitem.h"

#include "itemfixture.h"

#include <QtTest/QtTest>

// Exercises a whiteboard item on its own, mostly through items that makeItem builds from a kind
// number and that ItemPtr frees at the end of the scope. The data-driven slots read their cases
// from the _data slot of the same name, and the other slots walk one item through a fixed series
// of calls. State is mainly checked through info() and itemProps(), which write the item back as a
// props map, so what changeProps took or refused can be compared whole. Warnings are read from the
// shared ItemLog, and calls into a scene are read from a RecordingSceneLink that stands where the
// scene would be.
class tst_QWBItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void factory_data();
    void factory();
    void propsByFlags_data();
    void propsByFlags();
    void styleKeysOnlyWhenSet();
    void newItemTakesIds();
    void refusals_data();
    void refusals();
    void sizeMarks_data();
    void sizeMarks();
    void drawProtocol_data();
    void drawProtocol();
    void shapeAndHitCaches();
    void sceneLink();
};

void tst_QWBItem::factory_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<int>("marks");
    QTest::addColumn<int>("qtType");
    // The Qt type alone does not tell the kinds apart: the three line kinds share one and so do
    // the two triangles, which is why each row carries the class name too.
    QTest::newRow("pencil") << 1 << QByteArray("QWBPathItem") << 0 << int(QGraphicsPathItemEx::Type);
    QTest::newRow("line") << 2 << QByteArray("QWBLineItem") << 2 << int(QGraphicsLineItem::Type);
    QTest::newRow("dash") << 3 << QByteArray("QWBDashItem") << 2 << int(QGraphicsLineItem::Type);
    QTest::newRow("arrow") << 4 << QByteArray("QWBArrowItem") << 2 << int(QGraphicsLineItem::Type);
    QTest::newRow("rect") << 5 << QByteArray("QWBRectItem") << 8 << int(QGraphicsRectItem::Type);
    QTest::newRow("ellipse") << 6 << QByteArray("QWBEllipseItem") << 8 << int(QGraphicsEllipseItem::Type);
    QTest::newRow("isosceles") << 7 << QByteArray("QWBITrianItem") << 8 << int(QGraphicsPolygonItem::Type);
    QTest::newRow("right") << 8 << QByteArray("QWBRTrianItem") << 8 << int(QGraphicsPolygonItem::Type);
    QTest::newRow("text") << 9 << QByteArray("QWBTextItem") << 0 << int(QGraphicsTextItemEx::Type);
    QTest::newRow("image") << 10 << QByteArray("QWBImageItem") << 4 << int(QGraphicsPixmapItemEx::Type);
}

void tst_QWBItem::factory()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, className);
    // The count is taken before the item exists and compared as a difference, so the check does
    // not depend on how many objects of the class are already alive.
    const int before = WEXAObject::liveCount(className.constData());
    {
        ItemPtr item = makeItem(kind);
        QVERIFY(item);
        QCOMPARE(item->itemType(), kind);
        QTEST(item->markCount(), "marks");
        QCOMPARE(QByteArray(item->className()), className);
        QTEST(item->graphicsItem()->type(), "qtType");
        QCOMPARE(QWBItem::fromGraphicsItem(item->graphicsItem()), item.get());
        QCOMPARE(item->uid(), 0);
        QCOMPARE(item->oid(), 0);
        QVERIFY(!item->sceneLink());
        QVERIFY(!item->board());
        QVERIFY(!item->host());
        QCOMPARE(item->graphicsItem()->pos(), QPointF());
        QCOMPARE(WEXAObject::liveCount(className.constData()), before + 1);
    }
    // The block above has ended, so ItemPtr has released the item; a count still at before + 1
    // would mean the item leaked.
    QCOMPARE(WEXAObject::liveCount(className.constData()), before);
    // Kinds run from 1 to 10, so these are the values just outside both ends and a negative one.
    // Each must give a null factory.
    QVERIFY(!QWBItem::factoryOfType(0));
    QVERIFY(!QWBItem::factoryOfType(11));
    QVERIFY(!QWBItem::factoryOfType(-1));
}

// A rectangle with ids 12/34, a red pen of width 3 and the rect (1, 2, 30, -40).
static ItemPtr sampleRect()
{
    ItemPtr item = makeItem(5);
    item->setIds(12, 34);
    item->setDrawPen(QPen(Qt::red, 3));
    // The cast relies on kind 5 being built as a rectangle class. The height of -40 must come back
    // as -40, so the rect may not be normalized on the way.
    static_cast<QWBRectBase *>(item.get())->setShapeRect(QRectF(1, 2, 30, -40));
    return item;
}

void tst_QWBItem::propsByFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QVariantMap>("props");
    const QVariantMap ids{ { "uid", 12 }, { "oid", 34 } };
    QVariantMap all = ids;
    // The full set for sampleRect. Position and size are written separately, with the sign of h
    // kept, and the colour is written as alpha first and then red, green and blue.
    all.insert({ { "type", 5 }, { "x", 1.0 }, { "y", 2.0 }, { "w", 30.0 }, { "h", -40.0 },
                 { "pw", 3 }, { "cr", "#ffff0000" } });
    QTest::newRow("0") << 0 << QVariantMap();
    QTest::newRow("ids") << 1 << ids;
    QVariantMap m = ids;
    m.insert("type", 5);
    // Asking for type alone still brings uid and oid: every set except 0 carries the ids, which is
    // why each expected map here starts from them.
    QTest::newRow("type") << 2 << m;
    m = ids;
    m.insert({ { "x", 1.0 }, { "y", 2.0 }, { "w", 30.0 }, { "h", -40.0 } });
    QTest::newRow("geometry") << 4 << m;
    QTest::newRow("content (none for a rect)") << 8 << ids;
    m = ids;
    m.insert({ { "pw", 3 }, { "cr", "#ffff0000" } });
    QTest::newRow("style") << 16 << m;
    QTest::newRow("all") << 0xffff << all;
}

void tst_QWBItem::propsByFlags()
{
    QFETCH(int, flags);
    ItemPtr item = sampleRect();
    const QWBItemInfo info = item->info(flags);
    QTEST(info.props, "props");
    QCOMPARE(info.type, 5);
    // The item id packs both ids into one number as uid * 1000000 + oid, here 12 * 1000000 + 34 =
    // 12000034. It is the same for every flag set, even 0, where the props are empty.
    QCOMPARE(info.itemId, qint64(12000034));
}

void tst_QWBItem::styleKeysOnlyWhenSet()
{
    ItemPtr item = makeItem(2);
    // No pen set yet: no style flags, no style keys.
    QVERIFY(!item->itemProps(16).contains("cr"));
    item->setDrawPen(QPen(Qt::blue, 0));
    // The pen counts as set even at width 0, so the style flags read 3. The record still leaves pw
    // out and writes only the colour.
    QCOMPARE(item->styleFlags(), 3);
    const QVariantMap props = item->itemProps(16);
    QVERIFY(!props.contains("pw"));
    QCOMPARE(props.value("cr").toString(), QStringLiteral("#ff0000ff"));
    QVERIFY(!props.contains("fs"));
    // A base item without style flags writes none even with a pen.
    QWBItem plain(nullptr, nullptr, 5, 8, "QWBTestItem");
    plain.setDrawPen(QPen(Qt::blue, 4));
    QCOMPARE(plain.itemProps(16), (QVariantMap{ { "uid", 0 }, { "oid", 0 } }));
    // Once the flag is added, the pixel size of the font is written as fs, so the flag decides
    // whether the base item writes the key.
    plain.addStyleFlag(QWBRecord::StyleFontSize);
    QFont font;
    font.setPixelSize(26);
    plain.setDrawFont(font);
    QCOMPARE(plain.itemProps(16).value("fs").toInt(), 26);
}

void tst_QWBItem::newItemTakesIds()
{
    ItemPtr item = makeItem(2);
    QVERIFY(item->changeProps({ { "uid", 3 }, { "oid", 7 } }));
    QCOMPARE(item->uid(), 3);
    QCOMPARE(item->oid(), 7);
    QCOMPARE(item->itemId(), qint64(3000007));
    // Sending the same ids again is accepted, now with a matching type beside them. Only a
    // differing identity is refused, so a repeated record for a known item still goes through.
    QVERIFY(item->changeProps({ { "uid", 3 }, { "oid", 7 }, { "type", 2 } }));
}

void tst_QWBItem::refusals_data()
{
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<QString>("warning");
    // Valid changes that go along with each bad key. If changeProps applied keys before it had
    // checked them all, the new pen, colour or x would show up in the item afterwards.
    const QVariantMap change{ { "pw", 9 }, { "cr", "#ff00ff00" }, { "x", 99 } };
    auto with = [&change](const QVariantMap &extra) {
        QVariantMap m = change;
        // The extra keys go in last and replace equal ones, so in the negative pen row -1 takes
        // the place of the valid 9.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    // The identity warnings give the value the item holds first and the refused one second.
    QTest::newRow("other kind") << with({ { "type", 6 } }) << "W/qwbitem: invalid type prop: 5: 6";
    QTest::newRow("other uid") << with({ { "uid", 13 } }) << "W/qwbitem: invalid uid prop: 12: 13";
    QTest::newRow("other oid") << with({ { "oid", 35 } }) << "W/qwbitem: invalid oid prop: 34: 35";
    QTest::newRow("NaN") << with({ { "h", std::nan("") } }) << "W/qwbitem: invalid h prop: not finite";
    QTest::newRow("infinity") << with({ { "y", qInf() } }) << "W/qwbitem: invalid y prop: not finite";
    QTest::newRow("1e300") << with({ { "w", 1e300 } }) << "W/qwbitem: invalid w prop: out of range";
    QTest::newRow("negative pen") << with({ { "pw", -1 } }) << "W/qwbitem: invalid pw prop: out of range";
    // One value more than the limit. The item is a rectangle and writes no path, yet the record is
    // refused, so the length check does not depend on the kind.
    QTest::newRow("over-long path") << with({ { "path", QVector<QVariant>(QWBRecord::MaxPathValues + 1, 1.0).toList() } })
                                    << "W/qwbitem: invalid path prop: too long";
}

void tst_QWBItem::refusals()
{
    QFETCH(QVariantMap, props);
    QFETCH(QString, warning);
    ItemPtr item = sampleRect();
    QFont font;
    font.setPixelSize(40);
    item->setDrawFont(font);
    const QWBItemInfo before = item->info(0xffff);
    ItemLog log;
    QVERIFY(!item->changeProps(props));
    // Exactly one line is expected for each refused record.
    QCOMPARE(ItemLog::lines(), QStringList{ warning });
    QCOMPARE(item->info(0xffff), before);
    // The pen, font and ids are also read directly, since a change in a value that the record does
    // not write would escape the comparison of info().
    QCOMPARE(item->drawPen(), QPen(Qt::red, 3));
    QCOMPARE(item->drawFont().pixelSize(), 40);
    QCOMPARE(item->uid(), 12);
    QCOMPARE(item->oid(), 34);
    // An item with uid 5 and oid 0 has an identity: another oid is refused.
    ItemPtr half = makeItem(2);
    half->setIds(5, 0);
    // The log still holds the warning from the first refusal; without clearing it, the next
    // comparison would see two lines.
    ItemLog::lines().clear();
    QVERIFY(!half->changeProps({ { "oid", 7 } }));
    QCOMPARE(ItemLog::lines(), QStringList{ "W/qwbitem: invalid oid prop: 0: 7" });
    QCOMPARE(half->oid(), 0);
}

void tst_QWBItem::sizeMarks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<QPointF>>("corners");
    // Marks come in the order of the corners, clockwise from the top left, then the middles of the
    // left, top, right and bottom sides. The ids do not follow that order: the bottom right corner
    // is 4 and the bottom left is 3.
    const QList<int> ids{ 1, 2, 4, 3, 5, 7, 6, 8 };
    // Top left points of 8 by 8 marks lying inside a 28 by 28 rect: the far edge is 28 - 8 = 20
    // and the middle is (28 - 8) / 2 = 10.
    const QList<QPointF> corners{ { 0, 0 }, { 20, 0 }, { 20, 20 }, { 0, 20 },
                                  { 0, 10 }, { 10, 0 }, { 20, 10 }, { 10, 20 } };
    QTest::newRow("8") << 8 << ids << corners;
    // With four marks only the corners remain, so the order above matters: the corners must come
    // first.
    QTest::newRow("4") << 4 << ids.mid(0, 4) << corners.mid(0, 4);
    QTest::newRow("0") << 0 << QList<int>() << QList<QPointF>();
}

void tst_QWBItem::sizeMarks()
{
    QFETCH(int, count);
    QFETCH(QList<int>, ids);
    QFETCH(QList<QPointF>, corners);
    QWBItem item(nullptr, nullptr, 5, count, "QWBTestItem");
    QWBSizeMark marks[QWBSizeMark::MaxMarks];
    QCOMPARE(item.sizeMarks(marks, QRectF(0, 0, 28, 28)), count);
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(marks[i].id, ids.at(i));
        QCOMPARE(marks[i].rect, QRectF(corners.at(i), QSizeF(8, 8)));
    }
    // Entries past the count must read id 0, so a caller walking the whole array can tell them
    // from real marks.
    for (int i = ids.size(); i < QWBSizeMark::MaxMarks; ++i)
        QCOMPARE(marks[i].id, 0);
    // Each side grows by 4, half a mark: 10 - 4 = 6 and 5 + 2 * 4 = 13. This holds in every row,
    // so the margin is there even for an item with no marks.
    QCOMPARE(item.boundingRectWithMarks(QRectF(10, 10, 5, 5)), QRectF(6, 6, 13, 13));
}

void tst_QWBItem::drawProtocol_data()
{
    QTest::addColumn<QList<QPointF>>("moves");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<bool>("kept");
    QTest::newRow("click") << QList<QPointF>() << QPointF(10, 10) << false;
    QTest::newRow("move to the press point") << QList<QPointF>{ { 10, 10 } } << QPointF(10, 10) << false;
    QTest::newRow("back to the start") << QList<QPointF>{ { 40, 40 } } << QPointF(10, 10) << false;
    // A release away from the press point is not enough by itself; without a call to drawing() the
    // item is not kept.
    QTest::newRow("release elsewhere, no move") << QList<QPointF>() << QPointF(50, 30) << false;
    QTest::newRow("drag") << QList<QPointF>{ { 30, 20 } } << QPointF(50, 30) << true;
    // The smallest real movement counts. At 10, a difference of 1e-9 is well above the relative
    // tolerance of 1e-12 that Qt uses for fuzzy comparison, so the points differ.
    QTest::newRow("tiny but real") << QList<QPointF>{ { 10, 10 + 1e-9 } } << QPointF(10, 10 + 1e-9) << true;
}

void tst_QWBItem::drawProtocol()
{
    QFETCH(QList<QPointF>, moves);
    QFETCH(QPointF, release);
    ItemPtr item = makeItem(2);
    QVERIFY(item->beginDraw(QPointF(10, 10)));
    // Each move is accepted, even one that stays on the press point. Whether the item is worth
    // keeping is only answered by endDraw.
    for (const QPointF &p : moves)
        QVERIFY(item->drawing(p));
    QTEST(item->endDraw(release), "kept");
    QVERIFY(item->isShapeChanged());
}

void tst_QWBItem::shapeAndHitCaches()
{
    ItemPtr item = makeItem(2);
    item->changeProps({ { "x1", 0 }, { "y1", 0 }, { "x2", 100 }, { "y2", 0 } });
    // Radius 0 (Qt strokes it one unit wide): only the segment itself hits.
    QVERIFY(!item->hitShapePath(QPointF(50, 3)));
    item->setHitShapeRadius(20);
    QVERIFY(item->isShapeChanged());
    // The segment runs from (0, 0) to (100, 0). With radius 20 a point 19 away hits and one 21
    // away misses, and (115, 0) hits because the area also reaches past the ends.
    QVERIFY(item->hitShapePath(QPointF(50, 19)));
    QVERIFY(item->hitShapePath(QPointF(115, 0)));
    QVERIFY(!item->hitShapePath(QPointF(50, 21)));
    // The hit tests above rebuilt the caches and cleared the mark, so this check has to come after
    // them.
    QVERIFY(!item->isShapeChanged());
    // The same radius again leaves the caches.
    item->setHitShapeRadius(20);
    QVERIFY(!item->isShapeChanged());
    item->setItemPos(QPointF(0, 100));
    QVERIFY(item->isShapeChanged());
    // The move carries the segment to y = 100, and hit points are not relative to the item, so the
    // old place must miss. A stale cache would still hit here.
    QVERIFY(!item->hitShapePath(QPointF(50, 0)));
    QVERIFY(item->hitShapePath(QPointF(50, 100)));
    // One move and one line element: the shape path is the bare segment, not the widened outline
    // used for hits.
    QCOMPARE(item->shapePath().elementCount(), 2);
    // Base defaults.
    QVERIFY(!item->disableErase());
    QVERIFY(!item->beginEdit());
    QVERIFY(!item->endEdit());
}

void tst_QWBItem::sceneLink()
{
    // Declared outside the block so that it outlives the item, which calls it while being
    // destroyed.
    RecordingSceneLink link;
    QWBItem *raw = nullptr;
    {
        ItemPtr item = makeItem(5);
        raw = item.get();
        item->setSceneLink(&link, nullptr);
        item->changeProps({ { "x", 1 }, { "y", 1 }, { "w", 10 }, { "h", 10 } });
        // One record with four geometry keys asks for a block once, not once for each key.
        QCOMPARE(link.blocks, 1);
        item->updateLater(QRectF(1, 2, 3, 4));
        item->addPartUpdate(QRectF(5, 6, 7, 8));
        QCOMPARE(link.laterRects, QList<QRectF>{ QRectF(1, 2, 3, 4) });
        QCOMPARE(link.partRects, QList<QRectF>{ QRectF(5, 6, 7, 8) });
        QVERIFY(link.deleted.isEmpty());
    }
    // raw no longer points to a live item here; it is only compared as an address and must not be
    // dereferenced.
    QCOMPARE(link.deleted, QList<QWBItem *>{ raw });
    // Without a scene nothing is asked and updateLater paints at once.
    ItemPtr alone = makeItem(5);
    alone->updateLater(QRectF());
    alone->addPartUpdate(QRectF(0, 0, 1, 1));
    alone->setBlockPartUpdates();
}

// The class is declared in this source file, so the moc output is included after it to supply the
// meta-object that Q_OBJECT declares.
QTEST_MAIN(tst_QWBItem)
#include "tst_qwbitem.moc"
