// The pencil stroke: the drawing protocol (click, line, step rule, release),
// the smoothed outline, the record, the cap of 2000 values, peers' points,
// and the flat cost of a growing stroke (one piece and one small repaint
// rect per point, never a rebuild).
#include "whiteboard/items/qwbpathitem.h"

#include "itemfixture.h"
#include "whiteboard/items/qwbshapes.h"

#include <QtTest/QtTest>

#include <cmath>

class tst_QWBPathItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clickMakesADot();
    void releaseElsewhereWithoutMoves();
    void stepRule_data();
    void stepRule();
    void releaseNotAddedAfterMoves();
    void outline_data();
    void outline();
    void record();
    void oddValueCount();
    void cap();
    void receivedLists();
    void positionOnly();
    void peerPointsEqualLocalDrawing();
    void growingCostIsFlat();
    void boundsCoverTheStroke();
    void partPaintMatchesWholePaint_data();
    void partPaintMatchesWholePaint();
};

static std::unique_ptr<QWBPathItem, ItemDeleter> newStroke()
{
    return std::unique_ptr<QWBPathItem, ItemDeleter>(
        static_cast<QWBPathItem *>(QWBPathItem::createItem(nullptr)));
}

static QVariantList values(std::initializer_list<double> list)
{
    QVariantList out;
    for (double v : list)
        out.append(v);
    return out;
}

void tst_QWBPathItem::clickMakesADot()
{
    auto stroke = newStroke();
    QVERIFY(stroke->beginDraw(QPointF(10, 20)));
    QVERIFY(stroke->endDraw(QPointF(10, 20)));
    QCOMPARE(stroke->points(), values({ 10, 20, 11, 20 }));
    stroke->setDrawPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap));
    const QImage image = renderItem(stroke.get(), false, QSize(40, 40));
    QCOMPARE(pixel(image, 10, 20), QColor(Qt::black));
}

void tst_QWBPathItem::releaseElsewhereWithoutMoves()
{
    auto stroke = newStroke();
    stroke->beginDraw(QPointF(10, 20));
    QVERIFY(stroke->endDraw(QPointF(11, 21)));
    QCOMPARE(stroke->points(), values({ 10, 20, 11, 21 }));
    QCOMPARE(stroke->lastPoint(), QPointF(11, 21));
}

void tst_QWBPathItem::stepRule_data()
{
    QTest::addColumn<QPointF>("move");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1, 1") << QPointF(11, 21) << false;
    QTest::newRow("-1, -1") << QPointF(9, 19) << false;
    QTest::newRow("2, 0") << QPointF(12, 20) << true;
    QTest::newRow("0, -2") << QPointF(10, 18) << true;
    QTest::newRow("1.9, 1.9") << QPointF(11.9, 21.9) << false;
}

void tst_QWBPathItem::stepRule()
{
    QFETCH(QPointF, move);
    QFETCH(bool, accepted);
    auto stroke = newStroke();
    stroke->beginDraw(QPointF(10, 20));
    QCOMPARE(stroke->drawing(move), accepted);
    QCOMPARE(stroke->points().size(), accepted ? 4 : 2);
    QCOMPARE(stroke->lastPoint(), accepted ? move : QPointF(10, 20));
}

void tst_QWBPathItem::releaseNotAddedAfterMoves()
{
    auto stroke = newStroke();
    stroke->beginDraw(QPointF(0, 0));
    QVERIFY(stroke->drawing(QPointF(5, 0)));
    QVERIFY(!stroke->drawing(QPointF(6, 0)));
    QVERIFY(stroke->endDraw(QPointF(6, 0)));
    QCOMPARE(stroke->points(), values({ 0, 0, 5, 0 }));
    QCOMPARE(stroke->lastPoint(), QPointF(6, 0));
}

void tst_QWBPathItem::outline_data()
{
    QTest::addColumn<QVariantList>("points");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << values({ 1, 2 }) << "M1,2";
    QTest::newRow("two") << values({ 1, 2, 5, 6 }) << "M1,2 L5,6";
    QTest::newRow("three") << values({ 0, 0, 10, 0, 10, 10 }) << "M0,0 L5,0 C10,0 10,5";
    QTest::newRow("four") << values({ 0, 0, 10, 0, 10, 10, 0, 10 })
                          << "M0,0 L5,0 C10,0 10,5 C10,10 5,10";
}

// Elements of a path as text; a quadratic piece is stored as a cubic whose
// end is listed.
static QString describe(const QPainterPath &path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: parts << QStringLiteral("M%1,%2").arg(e.x).arg(e.y); break;
        case QPainterPath::LineToElement: parts << QStringLiteral("L%1,%2").arg(e.x).arg(e.y); break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element end = path.elementAt(i + 2);
            // The quad's control point: c1 = p0 + 2/3 (ctrl - p0).
            const QPainterPath::Element start = path.elementAt(i - 1);
            const double cx = start.x + 1.5 * (e.x - start.x);
            const double cy = start.y + 1.5 * (e.y - start.y);
            parts << QStringLiteral("C%1,%2 %3,%4").arg(qRound(cx)).arg(qRound(cy)).arg(end.x).arg(end.y);
            i += 2;
            break;
        }
        default: break;
        }
    }
    return parts.join(' ');
}

void tst_QWBPathItem::outline()
{
    QFETCH(QVariantList, points);
    // Built whole from a record ...
    auto stroke = newStroke();
    QVERIFY(stroke->changeProps({ { "path", points } }));
    QTEST(describe(stroke->smoothedPath()), "expected");
    // ... and grown point by point, the same outline.
    auto grown = newStroke();
    grown->beginDraw(QPointF(points.at(0).toDouble(), points.at(1).toDouble()));
    grown->smoothedPath();
    for (int i = 2; i + 1 < points.size(); i += 2)
        grown->addPathPoint(QPointF(points.at(i).toDouble(), points.at(i + 1).toDouble()));
    QTEST(describe(grown->smoothedPath()), "expected");
}

void tst_QWBPathItem::record()
{
    auto stroke = newStroke();
    stroke->setIds(7, 3);
    stroke->setDrawPen(QPen(Qt::red, 4));
    stroke->beginDraw(QPointF(1, 2));
    stroke->drawing(QPointF(5, 2));
    stroke->endDraw(QPointF(5, 2));
    const QVariantMap all = stroke->info(0xffff).props;
    QCOMPARE(all.value("type").toInt(), 1);
    QCOMPARE(all.value("x").toDouble(), 0.0);
    QCOMPARE(all.value("path").toList(), values({ 1, 2, 5, 2 }));
    QCOMPARE(all.value("pw").toInt(), 4);
    QVERIFY(!all.value("cr").toString().isEmpty());
    QVERIFY(!stroke->info(4).props.contains("path"));
    QVERIFY(stroke->info(8).props.contains("path"));
    // Round trip into a fresh stroke.
    auto copy = newStroke();
    QVERIFY(copy->changeProps(all));
    QCOMPARE(copy->info(0xffff).props, all);
    // Another kind is refused without touching the stroke.
    QVariantMap other = all;
    other.insert("type", 2);
    other.insert("path", values({ 9, 9 }));
    QVERIFY(!copy->changeProps(other));
    QCOMPARE(copy->points(), values({ 1, 2, 5, 2 }));
}

void tst_QWBPathItem::oddValueCount()
{
    auto stroke = newStroke();
    QVERIFY(stroke->changeProps({ { "path", values({ 0, 0, 10, 0, 7 }) } }));
    QCOMPARE(describe(stroke->smoothedPath()), QStringLiteral("M0,0 L10,0"));
    QCOMPARE(stroke->info(8).props.value("path").toList().size(), 5);
    // A peer's next point goes after the odd value, as in the flat list.
    QVERIFY(stroke->drawingProps(QPointF(20, 4), {}));
    QCOMPARE(stroke->points(), values({ 0, 0, 10, 0, 7, 20, 4 }));
}

void tst_QWBPathItem::cap()
{
    ItemLog log;
    auto stroke = newStroke();
    stroke->beginDraw(QPointF(0, 0));
    for (int i = 1; i < 1000; ++i)
        QVERIFY(stroke->drawing(QPointF(2 * i, 0)));
    QCOMPARE(stroke->points().size(), 2000);
    QVERIFY(ItemLog::lines().isEmpty());
    QVERIFY(stroke->drawing(QPointF(5000, 0)));
    QVERIFY(stroke->drawing(QPointF(5010, 0)));
    QCOMPARE(stroke->points().size(), 2000);
    QCOMPARE(ItemLog::count("W/qwbpath: too many element: 2000"), 2);
    QVERIFY(stroke->drawingProps(QPointF(6000, 0), {}));
    QCOMPARE(stroke->points().size(), 2000);
    QCOMPARE(stroke->info(8).props.value("path").toList().size(), 2000);
}

void tst_QWBPathItem::receivedLists()
{
    // A whole list of up to 2000 values is taken; a longer one from a peer
    // is refused whole and leaves the stroke as it was.
    ItemLog log;
    auto stroke = newStroke();
    const QVariantList full = QVector<QVariant>(2000, 3.0).toList();
    QVERIFY(stroke->changeProps({ { "path", full } }));
    QCOMPARE(stroke->points().size(), 2000);
    const QVariantList tooLong = QVector<QVariant>(3000, 1.0).toList();
    QVERIFY(!stroke->changeProps({ { "path", tooLong } }));
    QCOMPARE(stroke->points(), full);
    // A value that is not a list is a bad record: refused, the stroke kept.
    QVERIFY(!stroke->changeProps({ { "path", QStringLiteral("nope") } }));
    QCOMPARE(stroke->points(), full);
}

void tst_QWBPathItem::positionOnly()
{
    RecordingSceneLink link;
    auto stroke = newStroke();
    QVERIFY(stroke->changeProps({ { "path", values({ 0, 0, 10, 0, 10, 10 }) } }));
    const QString before = describe(stroke->smoothedPath());
    stroke->setSceneLink(&link, nullptr);
    QVERIFY(stroke->changeProps({ { "x", 12.5 }, { "y", -3 } }));
    QCOMPARE(stroke->pos(), QPointF(12.5, -3));
    QCOMPARE(describe(stroke->smoothedPath()), before);
    QCOMPARE(stroke->points().size(), 6);
    QVERIFY(link.laterRects.isEmpty());
    QCOMPARE(link.blocks, 1);
    // The shape is in scene coordinates.
    QCOMPARE(QPointF(stroke->createShapePath().elementAt(0)), QPointF(12.5, -3));
    stroke->setSceneLink(nullptr, nullptr);
}

void tst_QWBPathItem::peerPointsEqualLocalDrawing()
{
    const QList<QPointF> points{ { 0, 0 }, { 4, 1 }, { 9, 5 }, { 15, 3 }, { 20, 9 }, { 24, 12 } };
    auto local = newStroke();
    local->beginDraw(points.first());
    for (int i = 1; i < points.size(); ++i)
        QVERIFY(local->drawing(points.at(i)));
    auto peer = newStroke();
    for (const QPointF &p : points)
        QVERIFY(peer->drawingProps(p, { { "x", 99 } }));
    QCOMPARE(peer->points(), local->points());
    QCOMPARE(describe(peer->smoothedPath()), describe(local->smoothedPath()));
    QCOMPARE(peer->pos(), QPointF());
}

void tst_QWBPathItem::growingCostIsFlat()
{
    // Each point from the fourth on adds one piece to the kept outline and
    // asks for a repaint of that piece alone, whatever the stroke's length.
    RecordingSceneLink link;
    auto stroke = newStroke();
    stroke->setDrawPen(QPen(Qt::black, 3));
    stroke->setSceneLink(&link, nullptr);
    stroke->beginDraw(QPointF(0, 0));
    for (int i = 1; i < 3; ++i)
        stroke->drawing(QPointF(3 * i, (i % 2) * 40));
    stroke->updateNow(QRectF());
    int elements = stroke->smoothedPath().elementCount();
    for (int i = 3; i < 1000; ++i) {
        link.laterRects.clear();
        QVERIFY(stroke->drawing(QPointF(3 * i, (i % 2) * 40)));
        QCOMPARE(link.laterRects.size(), 1);
        const QRectF r = link.laterRects.first();
        QVERIFY(r.width() <= 3 * 2 + 6 + 1e-9);
        QVERIFY(r.height() <= 40 + 6 + 1e-9);
        const int now = stroke->smoothedPath().elementCount();
        QCOMPARE(now, elements + 3);
        elements = now;
    }
    // The piece rects go to the scene as part updates.
    stroke->updateNow(QRectF(0, 0, 10, 10));
    QCOMPARE(link.partRects.size(), 1);
    stroke->setSceneLink(nullptr, nullptr);
}

void tst_QWBPathItem::boundsCoverTheStroke()
{
    auto stroke = newStroke();
    stroke->setDrawPen(QPen(Qt::black, 4));
    stroke->beginDraw(QPointF(10, 10));
    for (const QPointF &p : { QPointF(50, -20), QPointF(90, 30), QPointF(-5, 60), QPointF(40, 40) })
        stroke->drawing(p);
    stroke->endDraw(QPointF(40, 40));
    const QRectF bounds = stroke->boundingRect();
    const QRectF drawn = qwbShapeFromPath(stroke->smoothedPath(), stroke->pen()).controlPointRect();
    QVERIFY2(bounds.contains(drawn), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(bounds.x()).arg(bounds.y())
                                                    .arg(bounds.width()).arg(bounds.height())));
    // Marks add 4 units, the pen half its width.
    QCOMPARE(bounds, QRectF(-5, -20, 95, 80).adjusted(-6, -6, 6, 6));
}

// A repaint of a small rect strokes only the outline's chunks there; the
// pixels inside the rect are exactly those of a whole repaint: where the
// stroke starts, ends, turns, and where it crosses itself, for a stroke
// drawn point by point and for one rebuilt from its record.
void tst_QWBPathItem::partPaintMatchesWholePaint_data()
{
    QTest::addColumn<bool>("crossing");
    QTest::addColumn<bool>("fromRecord");
    QTest::addColumn<QRect>("part");
    QTest::newRow("middle of a wave") << false << false << QRect(400, 20, 60, 160);
    QTest::newRow("its start") << false << false << QRect(0, 60, 30, 60);
    QTest::newRow("its end") << false << false << QRect(960, 60, 50, 80);
    QTest::newRow("one pixel") << false << false << QRect(431, 20, 1, 1);
    QTest::newRow("wave from its record") << false << true << QRect(400, 20, 60, 160);
    QTest::newRow("where a spiral crosses itself") << true << false << QRect(480, 40, 80, 120);
    QTest::newRow("spiral from its record") << true << true << QRect(480, 40, 80, 120);
}

void tst_QWBPathItem::partPaintMatchesWholePaint()
{
    QFETCH(bool, crossing);
    QFETCH(bool, fromRecord);
    QFETCH(QRect, part);

    QList<QPointF> points;
    for (int i = 0; i < 400; ++i) {
        if (crossing) {
            const qreal a = i * 0.12, r = 30 + i * 0.15;
            points.append(QPointF(300 + i * 1.2 + r * std::cos(a), 100 + r * std::sin(a)));
        } else {
            points.append(QPointF(5 + i * 2.5, 100 + 80 * std::sin(i * 0.1)));
        }
    }
    auto stroke = newStroke();
    stroke->setDrawPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (fromRecord) {
        QVariantList values;
        for (const QPointF &p : qAsConst(points))
            values << p.x() << p.y();
        QVERIFY(stroke->changeProps({ { "path", values } }));
    } else {
        stroke->beginDraw(points.first());
        for (int i = 1; i + 1 < points.size(); ++i)
            stroke->drawing(points.at(i));
        stroke->endDraw(points.last());
    }
    auto render = [&](const QRectF &exposed) {
        QImage image(1010, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(exposed);
        QStyleOptionGraphicsItem option;
        option.exposedRect = exposed;
        stroke->paint(&painter, &option, nullptr);
        return image;
    };
    const QImage whole = render(stroke->boundingRect());
    const QImage partial = render(part);
    int differing = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            differing += partial.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
    QCOMPARE(differing, 0);
    QVERIFY(anyPixel(partial, part, Qt::black) || part.width() == 1);
}

QTEST_MAIN(tst_QWBPathItem)
#include "tst_qwbpathitem.moc"
