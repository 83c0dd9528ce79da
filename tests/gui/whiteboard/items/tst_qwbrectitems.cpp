// The rectangle base and its kinds: rectangles kept as drawn (not
// normalised), free and ratio-keeping resizes, moves, triangle vertices,
// hit outlines, and the selection frame with its eight size marks.
#include "whiteboard/items/qwbrectitem.h"

#include "itemfixture.h"

#include <QtTest/QtTest>

// A rectangle item that keeps a chosen ratio, as the image item will.
class RatioRectItem : public QWBRectItem
{
public:
    explicit RatioRectItem(double ratio) : QWBRectItem(nullptr), m_ratio(ratio) {}
    double resizeRatio() const override { return m_ratio; }

private:
    double m_ratio;
};

class tst_QWBRectItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawnUpAndLeftStaysAsDrawn();
    void clickDrawsNothing();
    void freeResize_data();
    void freeResize();
    void ratioResize_data();
    void ratioResize();
    void moveRoundsTheRect();
    void triangles_data();
    void triangles();
    void rectHitOutline();
    void selectionFrameAndMarks_data();
    void selectionFrameAndMarks();
};

static QWBRectBase *rectOf(const ItemPtr &item)
{
    return static_cast<QWBRectBase *>(item.get());
}

void tst_QWBRectItems::drawnUpAndLeftStaysAsDrawn()
{
    for (int kind : { 5, 6 }) {
        ItemPtr item = makeItem(kind);
        QVERIFY(item->beginDraw(QPointF(50, 40)));
        QVERIFY(item->drawing(QPointF(30, 20)));
        QVERIFY(item->endDraw(QPointF(10, 10)));
        QCOMPARE(rectOf(item)->shapeRect(), QRectF(50, 40, -40, -30));
        const QRectF shown = kind == 5 ? static_cast<QWBRectItem *>(item.get())->rect()
                                       : static_cast<QWBEllipseItem *>(item.get())->rect();
        QCOMPARE(shown, QRectF(10, 10, 40, 30));
        const QVariantMap props = item->itemProps(4);
        QCOMPARE(props.value("w").toDouble(), -40.0);
        QCOMPARE(props.value("h").toDouble(), -30.0);
        ItemPtr peer = makeItem(kind);
        QVERIFY(peer->changeProps(item->itemProps(0xffff)));
        QCOMPARE(rectOf(peer)->shapeRect(), QRectF(50, 40, -40, -30));
        QCOMPARE(peer->graphicsItem()->pos(), QPointF());
    }
}

void tst_QWBRectItems::clickDrawsNothing()
{
    ItemPtr item = makeItem(5);
    QVERIFY(item->beginDraw(QPointF(5, 5)));
    QVERIFY(!item->endDraw(QPointF(5, 5)));
    // A horizontal drag is kept although its height is 0.
    ItemPtr flat = makeItem(5);
    flat->beginDraw(QPointF(5, 5));
    flat->drawing(QPointF(40, 5));
    QVERIFY(flat->endDraw(QPointF(40, 5)));
    QCOMPARE(rectOf(flat)->shapeRect(), QRectF(5, 5, 35, 0));
}

void tst_QWBRectItems::freeResize_data()
{
    QTest::addColumn<QRectF>("start");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QRectF>("result");
    const QRectF r(10, 20, 100, 50);
    QTest::newRow("1") << r << 1 << QPointF(5, 6) << QRectF(15, 26, 95, 44);
    QTest::newRow("2") << r << 2 << QPointF(5, 6) << QRectF(10, 26, 105, 44);
    QTest::newRow("3") << r << 3 << QPointF(5, 6) << QRectF(15, 20, 95, 56);
    QTest::newRow("4") << r << 4 << QPointF(5, 6) << QRectF(10, 20, 105, 56);
    QTest::newRow("5") << r << 5 << QPointF(5, 6) << QRectF(15, 20, 95, 50);
    QTest::newRow("6") << r << 6 << QPointF(5, 6) << QRectF(10, 20, 105, 50);
    QTest::newRow("7") << r << 7 << QPointF(5, 6) << QRectF(10, 26, 100, 44);
    QTest::newRow("8") << r << 8 << QPointF(5, 6) << QRectF(10, 20, 100, 56);
    QTest::newRow("rounded halves away") << r << 4 << QPointF(2.5, -2.5) << QRectF(10, 20, 103, 48);
    QTest::newRow("past the opposite edge") << r << 6 << QPointF(-130, 0) << QRectF(10, 20, -30, 50);
    const QRectF drawnBack(50, 40, -40, -30);
    QTest::newRow("left of a negative rect") << drawnBack << 5 << QPointF(5, 0) << QRectF(50, 40, -35, -30);
    QTest::newRow("right of a negative rect") << drawnBack << 6 << QPointF(5, 0) << QRectF(55, 40, -45, -30);
    QTest::newRow("top of a negative rect") << drawnBack << 7 << QPointF(0, 5) << QRectF(50, 40, -40, -25);
    QTest::newRow("bottom of a negative rect") << drawnBack << 8 << QPointF(0, 5) << QRectF(50, 45, -40, -35);
    QTest::newRow("other mark") << r << 9 << QPointF(5, 6) << r;
}

void tst_QWBRectItems::freeResize()
{
    QFETCH(QRectF, start);
    QFETCH(int, mark);
    QFETCH(QPointF, offset);
    ItemPtr item = makeItem(5);
    rectOf(item)->setShapeRect(start);
    item->beginResize(mark, QPointF(300, 300));
    item->resizing(QPointF(300, 300) + offset);
    item->endResize(QPointF(300, 300) + offset);
    QTEST(rectOf(item)->shapeRect(), "result");
    QCOMPARE(QWBRectBase::freeResized(start, mark, offset.x(), offset.y()), rectOf(item)->shapeRect());
}

void tst_QWBRectItems::ratioResize_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QRectF>("start");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QRectF>("result");
    const QRectF wide(0, 0, 100, 50);
    QTest::newRow("grow right") << 2.0 << wide << 4 << QPointF(30, 0) << QRectF(0, 0, 130, 65);
    QTest::newRow("minimum") << 2.0 << wide << 4 << QPointF(-95, -45) << QRectF(0, 0, 40, 20);
    QTest::newRow("top left, width wins") << 2.0 << wide << 1 << QPointF(-20, -5) << QRectF(-20, -10, 120, 60);
    QTest::newRow("top left, height wins") << 2.0 << wide << 1 << QPointF(10, 0) << QRectF(0, 0, 100, 50);
    QTest::newRow("top right") << 2.0 << wide << 2 << QPointF(20, 0) << QRectF(0, -10, 120, 60);
    QTest::newRow("bottom left") << 2.0 << wide << 3 << QPointF(0, 10) << QRectF(-20, 0, 120, 60);
    QTest::newRow("tall minimum") << 0.5 << QRectF(0, 0, 50, 100) << 4 << QPointF(-200, -200)
                                  << QRectF(0, 0, 20, 40);
    QTest::newRow("edge mark leaves it") << 2.0 << wide << 6 << QPointF(30, 0) << wide;
    QTest::newRow("not resizable") << -1.0 << wide << 4 << QPointF(30, 0) << wide;
}

void tst_QWBRectItems::ratioResize()
{
    QFETCH(double, ratio);
    QFETCH(QRectF, start);
    QFETCH(int, mark);
    QFETCH(QPointF, offset);
    RatioRectItem item(ratio);
    item.setShapeRect(start);
    item.beginResize(mark, QPointF(0, 0));
    item.resizing(offset);
    item.endResize(offset);
    QTEST(item.shapeRect(), "result");
}

void tst_QWBRectItems::moveRoundsTheRect()
{
    ItemPtr item = makeItem(7);
    rectOf(item)->setShapeRect(QRectF(0, 0, 10, 10));
    item->setItemPos(QPointF(20.5, 7));
    QCOMPARE(rectOf(item)->shapeRect(), QRectF(21, 7, 10, 10));
    QCOMPARE(item->itemPos(), QPointF(21, 7));
    QCOMPARE(item->graphicsItem()->pos(), QPointF());
}

void tst_QWBRectItems::triangles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPolygonF>("polygon");
    QTest::newRow("isosceles") << 7 << QPointF(100, 100) << QPointF(130, 160) << QRectF(70, 100, 60, 60)
                               << QPolygonF({ { 100, 100 }, { 130, 160 }, { 70, 160 }, { 100, 100 } });
    QTest::newRow("isosceles upwards") << 7 << QPointF(100, 100) << QPointF(80, 40) << QRectF(120, 100, -40, -60)
                                       << QPolygonF({ { 100, 100 }, { 80, 40 }, { 120, 40 }, { 100, 100 } });
    QTest::newRow("right") << 8 << QPointF(10, 10) << QPointF(40, 50) << QRectF(10, 10, 30, 40)
                           << QPolygonF({ { 10, 10 }, { 40, 50 }, { 10, 50 }, { 10, 10 } });
}

void tst_QWBRectItems::triangles()
{
    QFETCH(int, kind);
    QFETCH(QPointF, press);
    QFETCH(QPointF, release);
    QFETCH(QPolygonF, polygon);
    ItemPtr item = makeItem(kind);
    QVERIFY(item->beginDraw(press));
    QVERIFY(item->drawing(release));
    QVERIFY(item->endDraw(release));
    QTEST(rectOf(item)->shapeRect(), "rect");
    QCOMPARE(static_cast<QWBTrianItem *>(item.get())->polygon(), polygon);
    // A peer's record gives the same triangle.
    ItemPtr peer = makeItem(kind);
    QVERIFY(peer->changeProps(item->itemProps(0xffff)));
    QCOMPARE(static_cast<QWBTrianItem *>(peer.get())->polygon(), polygon);
    peer->setHitShapeRadius(3);
    QVERIFY(peer->hitShapePath(polygon.at(1)));
}

void tst_QWBRectItems::rectHitOutline()
{
    ItemPtr item = makeItem(5);
    item->setDrawPen(QPen(Qt::black, 2));
    QVERIFY(item->changeProps({ { "x", 0 }, { "y", 0 }, { "w", 100 }, { "h", 60 } }));
    item->setHitShapeRadius(5);
    // The outline is the bounds with their margin: (-5, -5, 110, 70).
    QVERIFY(item->hitShapePath(QPointF(-5, 30)));
    QVERIFY(item->hitShapePath(QPointF(50, 68)));
    QVERIFY(!item->hitShapePath(QPointF(50, 30)));
}

void tst_QWBRectItems::selectionFrameAndMarks_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("rect") << 5;
    QTest::newRow("ellipse") << 6;
    QTest::newRow("isosceles") << 7;
    QTest::newRow("right") << 8;
}

void tst_QWBRectItems::selectionFrameAndMarks()
{
    QFETCH(int, kind);
    ItemPtr item = makeItem(kind);
    item->setDrawPen(QPen(Qt::red, 1));
    QVERIFY(item->changeProps({ { "x", 20 }, { "y", 20 }, { "w", 60 }, { "h", 40 } }));
    const QRectF bounds = item->graphicsItem()->boundingRect();
    const QImage plain = renderItem(item->graphicsItem(), false);
    const QImage selected = renderItem(item->graphicsItem(), true);
    const QColor white(Qt::white);
    QWBSizeMark marks[QWBSizeMark::MaxMarks];
    QCOMPARE(item->sizeMarks(marks, bounds), 8);
    for (const QWBSizeMark &mark : marks) {
        const QPoint inside = mark.rect.center().toPoint() + QPoint(1, 1);
        QCOMPARE(pixel(selected, inside.x(), inside.y()), white);
        QVERIFY(pixel(plain, inside.x(), inside.y()) != white);
    }
    // The frame along the top edge between two marks: the contrast colour of
    // black window text is white.
    QVERIFY(anyPixel(selected, QRect(30, 18, 10, 4), white));
    QVERIFY(anyPixel(selected, QRect(30, 18, 10, 4), QColor(Qt::black)));
    QVERIFY(!anyPixel(plain, QRect(0, 0, 120, 100), white));
    // With white window text the frame's first pass is black.
    const QImage light = renderItem(item->graphicsItem(), true, QSize(120, 100), Qt::white);
    QVERIFY(anyPixel(light, QRect(30, 18, 10, 4), QColor(Qt::black)));
    QVERIFY(anyPixel(light, QRect(30, 18, 10, 4), white));
    // Below one pixel on screen, nothing of the look is drawn.
    QImage tiny(QSize(120, 100), QImage::Format_ARGB32);
    tiny.fill(QColor(128, 128, 128));
    {
        QPainter painter(&tiny);
        painter.scale(0.001, 0.001);
        QStyleOptionGraphicsItem option;
        option.state = QStyle::State_Selected;
        qt_graphicsItem_highlightSelected(item.get(), &painter, &option);
    }
    QVERIFY(!anyPixel(tiny, QRect(0, 0, 120, 100), white));
}

QTEST_MAIN(tst_QWBRectItems)
#include "tst_qwbrectitems.moc"
