// The line base and the line kinds: drawing, moving and resizing a segment,
// the arrow head, the dash pen, shapes and hit paths at several pen widths,
// bounds with room for the marks, and the selection look.
#include "whiteboard/items/qwblineitem.h"

#include "itemfixture.h"

#include <QtTest/QtTest>

class tst_QWBLineItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawSegment();
    void moveKeepsVector();
    void resize_data();
    void resize();
    void marksOnTheEnds();
    void arrowHead_data();
    void arrowHead();
    void arrowHeadColour();
    void dashPen();
    void hitPaths_data();
    void hitPaths();
    void boundsLeaveRoomForMarks_data();
    void boundsLeaveRoomForMarks();
    void selectionShowsEndMarksOnly_data();
    void selectionShowsEndMarksOnly();
};

static QWBLineItem *lineOf(const ItemPtr &item)
{
    return static_cast<QWBLineItem *>(item.get());
}

void tst_QWBLineItems::drawSegment()
{
    ItemPtr item = makeItem(2);
    QVERIFY(item->beginDraw(QPointF(10, 10)));
    QCOMPARE(lineOf(item)->shapeLine(), QLineF(10, 10, 10, 10));
    QVERIFY(item->drawing(QPointF(30, 20)));
    QCOMPARE(lineOf(item)->line(), QLineF(10, 10, 30, 20));
    QVERIFY(item->drawing(QPointF(50, 30)));
    QVERIFY(item->endDraw(QPointF(50, 30)));
    QCOMPARE(item->itemProps(4), (QVariantMap{ { "uid", 0 }, { "oid", 0 }, { "x1", 10.0 }, { "y1", 10.0 },
                                               { "x2", 50.0 }, { "y2", 30.0 } }));
    QCOMPARE(item->graphicsItem()->pos(), QPointF());
    QCOMPARE(item->itemPos(), QPointF(10, 10));
}

void tst_QWBLineItems::moveKeepsVector()
{
    ItemPtr item = makeItem(2);
    lineOf(item)->setShapeLine(QLineF(0, 0, 10, 5));
    item->setItemPos(QPointF(100.4, 20));
    QCOMPARE(lineOf(item)->shapeLine(), QLineF(100.4, 20, 110, 25));
    QCOMPARE(lineOf(item)->line(), QLineF(100.4, 20, 110, 25));
    QCOMPARE(item->graphicsItem()->pos(), QPointF());
    QVERIFY(item->isShapeChanged());
}

void tst_QWBLineItems::resize_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QLineF>("line");
    QTest::newRow("mark 4") << 4 << QPointF(3.6, -2.4) << QLineF(0, 0, 14, 8);
    QTest::newRow("mark 1") << 1 << QPointF(3.6, -2.4) << QLineF(4, -2, 10, 10);
    QTest::newRow("ends may cross") << 1 << QPointF(20, 20) << QLineF(20, 20, 10, 10);
    QTest::newRow("mark 2 does nothing") << 2 << QPointF(3.6, -2.4) << QLineF(0, 0, 10, 10);
}

void tst_QWBLineItems::resize()
{
    QFETCH(int, mark);
    QFETCH(QPointF, offset);
    ItemPtr item = makeItem(2);
    lineOf(item)->setShapeLine(QLineF(0, 0, 10, 10));
    const QPointF press(50, 50);
    item->beginResize(mark, press);
    QCOMPARE(item->resizeMark(), mark);
    // Every step passes the whole offset from the press.
    item->resizing(press + offset / 2);
    item->resizing(press + offset);
    item->endResize(press + offset);
    QTEST(lineOf(item)->shapeLine(), "line");
    QCOMPARE(item->resizeMark(), 0);
    QVERIFY(item->isShapeChanged());
}

void tst_QWBLineItems::marksOnTheEnds()
{
    ItemPtr item = makeItem(4);
    lineOf(item)->setShapeLine(QLineF(10, 20, 50, 60));
    for (const QRectF &rect : { QRectF(), QRectF(0, 0, 500, 500) }) {
        QWBSizeMark marks[QWBSizeMark::MaxMarks];
        QCOMPARE(item->sizeMarks(marks, rect), 2);
        QCOMPARE(marks[0].id, 1);
        QCOMPARE(marks[0].rect, QRectF(6, 16, 8, 8));
        QCOMPARE(marks[1].id, 4);
        QCOMPARE(marks[1].rect, QRectF(46, 56, 8, 8));
    }
}

void tst_QWBLineItems::arrowHead_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<QPolygonF>("head");
    QTest::newRow("along x") << QLineF(0, 0, 100, 0)
                             << QPolygonF({ { 100, 0 }, { 85, -7.5 }, { 85, 7.5 }, { 100, 0 } });
    QTest::newRow("along y") << QLineF(0, 0, 0, 100)
                             << QPolygonF({ { 0, 100 }, { 7.5, 85 }, { -7.5, 85 }, { 0, 100 } });
    QTest::newRow("10 units: base behind the start")
        << QLineF(0, 0, 10, 0) << QPolygonF({ { 10, 0 }, { -5, -7.5 }, { -5, 7.5 }, { 10, 0 } });
    QTest::newRow("shorter than 1") << QLineF(0, 0, 0.5, 0.5) << QPolygonF();
    QTest::newRow("null") << QLineF() << QPolygonF();
}

void tst_QWBLineItems::arrowHead()
{
    QFETCH(QLineF, line);
    QFETCH(QPolygonF, head);
    ItemPtr item = makeItem(4);
    lineOf(item)->setShapeLine(line);
    const QPolygonF polygon = static_cast<QWBArrowItem *>(item.get())->arrowPolygon();
    QCOMPARE(polygon.size(), head.size());
    for (int i = 0; i < head.size(); ++i) {
        QVERIFY2(qAbs(polygon.at(i).x() - head.at(i).x()) < 1e-9
                     && qAbs(polygon.at(i).y() - head.at(i).y()) < 1e-9,
                 qPrintable(QStringLiteral("point %1").arg(i)));
    }
    if (line.isNull())
        QVERIFY(item->graphicsItem()->shape().isEmpty());
}

void tst_QWBLineItems::arrowHeadColour()
{
    ItemPtr item = makeItem(4);
    item->setDrawPen(QPen(Qt::red, 1));
    QVERIFY(item->beginDraw(QPointF(10, 50)));
    QVERIFY(item->drawing(QPointF(100, 50)));
    QVERIFY(item->endDraw(QPointF(100, 50)));
    // Inside the head, away from the line: filled in the pen's colour.
    QCOMPARE(pixel(renderItem(item->graphicsItem(), false), 93, 53), QColor(Qt::red));
    QVERIFY(item->changeProps({ { "cr", "#ff0000ff" } }));
    QCOMPARE(pixel(renderItem(item->graphicsItem(), false), 93, 53), QColor(Qt::blue));
}

void tst_QWBLineItems::dashPen()
{
    ItemPtr item = makeItem(3);
    auto *dash = static_cast<QWBDashItem *>(item.get());
    item->setDrawPen(QPen(Qt::green, 4, Qt::SolidLine));
    QCOMPARE(dash->pen().style(), Qt::DashLine);
    QCOMPARE(item->drawPen().style(), Qt::SolidLine);
    QCOMPARE(item->itemProps(16).value("pw").toInt(), 4);
    QCOMPARE(item->itemProps(16).value("cr").toString(), QStringLiteral("#ff00ff00"));
    dash->setPen(QPen(Qt::green, 4, Qt::SolidLine));
    QVERIFY(item->beginDraw(QPointF(0, 10)));
    QCOMPARE(dash->pen().style(), Qt::DashLine);
    // A peer's record gives a fresh dash the same dashed look.
    ItemPtr peer = makeItem(3);
    QVERIFY(peer->changeProps(item->itemProps(0xffff)));
    QCOMPARE(static_cast<QWBDashItem *>(peer.get())->pen().style(), Qt::DashLine);
    QCOMPARE(static_cast<QWBDashItem *>(peer.get())->pen().width(), 4);
    // Drawn dashed: along the line some pixels are green and some are not.
    item->drawing(QPointF(110, 10));
    item->endDraw(QPointF(110, 10));
    const QImage image = renderItem(item->graphicsItem(), false);
    int green = 0;
    for (int x = 2; x < 108; ++x)
        green += pixel(image, x, 10) == QColor(Qt::green);
    QVERIFY2(green > 30 && green < 100, qPrintable(QString::number(green)));
}

void tst_QWBLineItems::hitPaths_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("hit");
    // Segment (0, 50)-(100, 50) for the lines, the rect (0, 0, 100, 60) for
    // the ellipse; hit radius 5.
    for (int pw : { 0, 1, 20 }) {
        QTest::addRow("dash %d, on the line", pw) << 3 << pw << QPointF(50, 54) << true;
        QTest::addRow("dash %d, off the line", pw) << 3 << pw << QPointF(50, 56) << false;
        QTest::addRow("dash %d, beside the end", pw) << 3 << pw << QPointF(104, 50) << true;
        QTest::addRow("dash %d, no head", pw) << 3 << pw << QPointF(92, 58) << false;
        QTest::addRow("arrow %d, near the head", pw) << 4 << pw << QPointF(92, 58) << true;
        QTest::addRow("arrow %d, behind the head", pw) << 4 << pw << QPointF(80, 62) << (pw == 20);
        QTest::addRow("arrow %d, on the line", pw) << 4 << pw << QPointF(30, 54) << true;
        QTest::addRow("arrow %d, wide pen only", pw) << 4 << pw << QPointF(30, 64) << (pw == 20);
        QTest::addRow("ellipse %d, centre", pw) << 6 << pw << QPointF(50, 30) << false;
        QTest::addRow("ellipse %d, left", pw) << 6 << pw << QPointF(3, 30) << true;
        QTest::addRow("ellipse %d, top", pw) << 6 << pw << QPointF(50, -4) << true;
        QTest::addRow("ellipse %d, corner", pw) << 6 << pw << QPointF(2, 2) << false;
    }
}

void tst_QWBLineItems::hitPaths()
{
    QFETCH(int, kind);
    QFETCH(int, penWidth);
    QFETCH(QPointF, point);
    ItemPtr item = makeItem(kind);
    item->setDrawPen(QPen(Qt::black, penWidth));
    const QVariantMap geometry = kind == 6 ? QVariantMap{ { "x", 0 }, { "y", 0 }, { "w", 100 }, { "h", 60 } }
                                           : QVariantMap{ { "x1", 0 }, { "y1", 50 }, { "x2", 100 }, { "y2", 50 } };
    QVERIFY(item->changeProps(geometry));
    item->setHitShapeRadius(5);
    QTEST(item->hitShapePath(point), "hit");
    // The same answer from the cache.
    QTEST(item->hitShapePath(point), "hit");
}

void tst_QWBLineItems::boundsLeaveRoomForMarks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("penWidth");
    for (int kind : { 2, 3, 4 })
        for (int pw : { 0, 1, 20 })
            QTest::addRow("kind %d, pen %d", kind, pw) << kind << pw;
}

void tst_QWBLineItems::boundsLeaveRoomForMarks()
{
    QFETCH(int, kind);
    QFETCH(int, penWidth);
    ItemPtr item = makeItem(kind);
    item->setDrawPen(QPen(Qt::black, penWidth));
    lineOf(item)->setShapeLine(QLineF(0, 50, 100, 50));
    QGraphicsLineItem plain(QLineF(0, 50, 100, 50));
    plain.setPen(lineOf(item)->pen());
    const QRectF bounds = item->graphicsItem()->boundingRect();
    if (kind == 4) {
        // The head lies inside, also for a pen of width 0.
        const QRectF head = static_cast<QWBArrowItem *>(item.get())->arrowPolygon().boundingRect();
        QVERIFY(bounds.contains(head.adjusted(-4, -4, 4, 4)));
        QVERIFY(bounds.contains(plain.boundingRect().adjusted(-4, -4, 4, 4)));
    } else {
        QCOMPARE(bounds, plain.boundingRect().adjusted(-4, -4, 4, 4));
    }
    QVERIFY(bounds.contains(QRectF(-4, 46 - penWidth / 2.0, 108, 8 + penWidth)));
}

void tst_QWBLineItems::selectionShowsEndMarksOnly_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("line") << 2;
    QTest::newRow("dash") << 3;
    QTest::newRow("arrow") << 4;
}

void tst_QWBLineItems::selectionShowsEndMarksOnly()
{
    QFETCH(int, kind);
    ItemPtr item = makeItem(kind);
    item->setDrawPen(QPen(Qt::red, 1));
    lineOf(item)->setShapeLine(QLineF(20, 20, 80, 60));
    const QImage plain = renderItem(item->graphicsItem(), false);
    const QImage selected = renderItem(item->graphicsItem(), true);
    const QColor white(Qt::white);
    // White squares with black outlines on both ends, nothing white elsewhere
    // (no frame: neither the board's nor Qt's dashed one).
    // A cosmetic outline of an 8-unit square covers 9 pixels.
    const QRect first(16, 16, 9, 9), second(76, 56, 9, 9);
    QCOMPARE(pixel(selected, 18, 22), white);
    QCOMPARE(pixel(selected, 78, 62), white);
    QCOMPARE(pixel(selected, 16, 19), QColor(Qt::black));
    QVERIFY(!anyPixel(plain, QRect(0, 0, 120, 100), white));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x)
            if (!first.contains(x, y) && !second.contains(x, y))
                QCOMPARE(pixel(selected, x, y), pixel(plain, x, y));
}

QTEST_MAIN(tst_QWBLineItems)
#include "tst_qwblineitems.moc"
