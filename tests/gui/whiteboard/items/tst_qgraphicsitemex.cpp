// The graphics item bases: the pixmap item stretched into its rect, its
// shapes by mode, and the path item on Qt's private item record (geometry
// changes reach the scene index; paint draws the path alone).
#include "whiteboard/items/qgraphicspathitemex.h"
#include "whiteboard/items/qgraphicspixmapitemex.h"

#include "itemfixture.h"

#include <QtGui/QBitmap>
#include <QtWidgets/QGraphicsScene>
#include <QtTest/QtTest>

class tst_QGraphicsItemEx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pixmapRect();
    void pixmapPaintTarget_data();
    void pixmapPaintTarget();
    void pixmapEqualRectNoRepaint();
    void pixmapShapes();
    void pathItemBasics();
    void pathGeometryReachesScene();
    void pathPaintsPathOnly();
};

static QPixmap filled(int w, int h, const QColor &colour)
{
    QPixmap pixmap(w, h);
    pixmap.fill(colour);
    return pixmap;
}

static QImage renderTransparent(QGraphicsItem *item, const QSize &size, bool selected = false)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    option.exposedRect = QRectF(QPointF(), size);
    item->paint(&painter, &option, nullptr);
    return image;
}

void tst_QGraphicsItemEx::pixmapRect()
{
    QGraphicsPixmapItemEx empty;
    QVERIFY(empty.pixmap().isNull());
    QCOMPARE(empty.rect(), QRectF());
    QCOMPARE(empty.transformationMode(), Qt::SmoothTransformation);
    QCOMPARE(empty.shapeMode(), QGraphicsPixmapItemEx::MaskShape);
    QCOMPARE(empty.type(), 7);

    QGraphicsPixmapItemEx item(filled(200, 100, Qt::red));
    QCOMPARE(item.rect(), QRectF(0, 0, 200, 100));
    QCOMPARE(item.boundingRect(), QRectF(0, 0, 200, 100));
    item.setRect(QRectF(10, 10, 400, 50));
    item.setPixmap(filled(50, 50, Qt::blue));
    QCOMPARE(item.rect(), QRectF(10, 10, 400, 50));
    QCOMPARE(item.boundingRect(), QRectF(10, 10, 400, 50));
    QCOMPARE(item.opaqueArea(), item.shape());
}

void tst_QGraphicsItemEx::pixmapPaintTarget_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRect>("target");
    QTest::newRow("stretched") << QRectF(10, 10, 400, 50) << QRect(10, 10, 400, 50);
    QTest::newRow("rounded to pixels") << QRectF(0.5, 0.5, 99.5, 49.5) << QRect(1, 1, 100, 50);
}

void tst_QGraphicsItemEx::pixmapPaintTarget()
{
    QFETCH(QRectF, rect);
    QFETCH(QRect, target);
    QGraphicsPixmapItemEx item(filled(200, 100, Qt::red));
    item.setRect(rect);
    QCOMPARE(item.boundingRect(), rect);
    const QImage image = renderTransparent(&item, QSize(420, 80));
    QImage expected(image.size(), QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.fillRect(target, Qt::red);
    }
    QCOMPARE(image, expected);
}

void tst_QGraphicsItemEx::pixmapEqualRectNoRepaint()
{
    QGraphicsScene scene(0, 0, 500, 200);
    auto *item = new QGraphicsPixmapItemEx(filled(20, 20, Qt::red));
    scene.addItem(item);
    item->setRect(QRectF(10, 10, 100, 50));
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    QTRY_VERIFY(!changed.isEmpty());
    changed.clear();
    item->setRect(QRectF(10, 10, 100, 50 + 1e-14));
    QTest::qWait(20);
    QVERIFY(changed.isEmpty());
    item->setRect(QRectF(20, 10, 100, 50));
    QTRY_VERIFY(!changed.isEmpty());
    // The scene's index follows the new rect.
    QCOMPARE(scene.items(QPointF(115, 30)), QList<QGraphicsItem *>{ item });
    QVERIFY(scene.items(QPointF(15, 30)).isEmpty());
}

void tst_QGraphicsItemEx::pixmapShapes()
{
    // Opaque pixmap: the shape is the rect.
    QGraphicsPixmapItemEx opaque(filled(20, 20, Qt::red));
    opaque.setRect(QRectF(0, 0, 40, 40));
    QVERIFY(opaque.contains(QPointF(30, 20)));

    // Left half opaque: mask shapes follow the picture scaled to the rect.
    QImage half(20, 20, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    {
        QPainter painter(&half);
        painter.fillRect(0, 0, 10, 20, Qt::red);
    }
    QGraphicsPixmapItemEx masked(QPixmap::fromImage(half));
    masked.setRect(QRectF(0, 0, 40, 40));
    QVERIFY(masked.contains(QPointF(10, 20)));
    QVERIFY(!masked.contains(QPointF(30, 20)));
    masked.setShapeMode(QGraphicsPixmapItemEx::BoundingRectShape);
    QVERIFY(masked.contains(QPointF(30, 20)));
    masked.setShapeMode(QGraphicsPixmapItemEx::HeuristicMaskShape);
    QVERIFY(!masked.shape().isEmpty());
    QVERIFY(!masked.contains(QPointF(45, 20)));
    // Moved rect: the mask moves with it.
    masked.setShapeMode(QGraphicsPixmapItemEx::MaskShape);
    masked.setRect(QRectF(100, 0, 40, 40));
    QVERIFY(masked.contains(QPointF(110, 20)));
    QVERIFY(!masked.contains(QPointF(10, 20)));
}

void tst_QGraphicsItemEx::pathItemBasics()
{
    QGraphicsPathItemEx item;
    QCOMPARE(item.type(), 2);
    QVERIFY(item.path().isEmpty());
    QCOMPARE(item.pen(), QPen());
    QCOMPARE(item.brush(), QBrush());
    QPainterPath path(QPointF(0, 0));
    path.quadTo(QPointF(50, 80), QPointF(100, 0));
    item.setPath(path);
    item.setPen(QPen(Qt::black, 0));
    // A pen without width: the control-point rect, a shape following the
    // path within 1e-8.
    QCOMPARE(item.boundingRect(), path.controlPointRect());
    QVERIFY(item.shape().contains(QPointF(50, 40)) == false);
    QVERIFY(item.shape().controlPointRect().adjusted(-1e-7, -1e-7, 1e-7, 1e-7)
                .contains(path.controlPointRect()));
    item.setPen(QPen(Qt::black, 10));
    QVERIFY(item.boundingRect().contains(path.controlPointRect().adjusted(0, -4, 0, 0)));
    QCOMPARE(item.boundingRect(), item.shape().controlPointRect());
    QGraphicsPathItemEx withPath(path);
    QCOMPARE(withPath.path(), path);
}

void tst_QGraphicsItemEx::pathGeometryReachesScene()
{
    QGraphicsScene scene(0, 0, 300, 300);
    auto *item = new QGraphicsPathItemEx;
    scene.addItem(item);
    QPainterPath line(QPointF(0, 0));
    line.lineTo(100, 0);
    item->setPen(QPen(Qt::black, 10));
    item->setPath(line);
    QCOMPARE(scene.items(QPointF(50, 3)), QList<QGraphicsItem *>{ item });
    QPainterPath lower(QPointF(0, 200));
    lower.lineTo(100, 200);
    item->setPath(lower);
    QVERIFY(scene.items(QPointF(50, 3)).isEmpty());
    QCOMPARE(scene.items(QPointF(50, 203)), QList<QGraphicsItem *>{ item });
    item->setPen(QPen(Qt::black, 1));
    QVERIFY(scene.items(QPointF(50, 203)).isEmpty());
}

void tst_QGraphicsItemEx::pathPaintsPathOnly()
{
    QGraphicsPathItemEx item;
    QPainterPath line(QPointF(10, 20));
    line.lineTo(90, 20);
    item.setPath(line);
    item.setPen(QPen(Qt::red, 2));
    const QImage plain = renderTransparent(&item, QSize(100, 40));
    QCOMPARE(renderTransparent(&item, QSize(100, 40), true), plain);
    QCOMPARE(QColor::fromRgba(plain.pixel(50, 20)), QColor(Qt::red));
    QCOMPARE(plain.pixel(50, 30), QColor(Qt::transparent).rgba());
}

QTEST_MAIN(tst_QGraphicsItemEx)
#include "tst_qgraphicsitemex.moc"
