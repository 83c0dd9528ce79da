// Board geometry: scene rectangle by page orientation, the zoom in use (fit
// ratio against scaleFactor), scroll-mode scale, the scale the script view
// sizes the board with, and the visible rectangle, for landscape and
// vertical pages and odd and empty (0 x 0) views.
#include "whiteboard/scene/qwbgeometry.h"

#include <QtTest/QtTest>

#include <cmath>

// Checks the static QWBGeometry functions as plain arithmetic: sizes, orientation and zoom go in,
// a rectangle or a factor comes out, and no widget is created. Each _data function fills a table
// whose expected values are mostly written as the formula, so a row shows which side decides the
// result. Empty input is part of the contract and differs by function: sceneScale falls back to 1,
// while scrollScale and scaleForRect give 0.
class tst_QWBGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sceneRect_data();
    void sceneRect();
    void sceneScale_data();
    void sceneScale();
    void scrollScale_data();
    void scrollScale();
    void scaleForRect_data();
    void scaleForRect();
    void visibleRect_data();
    void visibleRect();
    void fitTarget();
};

// Orientation picks one of the two configured sizes, but with autoSize the widget's own size wins
// even on a vertical page. Sizes that were never set pass through as -1 x -1 instead of being
// replaced.
void tst_QWBGeometry::sceneRect_data()
{
    QTest::addColumn<QSize>("hscene");
    QTest::addColumn<QSize>("vscene");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QRect>("expected");
    const QSize h(1920, 1080), v(1080, 1920), none(-1, -1);
    QTest::newRow("landscape") << h << v << false << false << QSize(800, 600) << QRect(0, 0, 1920, 1080);
    QTest::newRow("vertical") << h << v << true << false << QSize(800, 600) << QRect(0, 0, 1080, 1920);
    QTest::newRow("auto, vertical") << h << v << true << true << QSize(801, 599) << QRect(0, 0, 801, 599);
    QTest::newRow("auto, 0x0") << h << v << false << true << QSize(0, 0) << QRect(0, 0, 0, 0);
    QTest::newRow("unset") << none << none << false << false << QSize(800, 600) << QRect(0, 0, -1, -1);
}

void tst_QWBGeometry::sceneRect()
{
    QFETCH(QSize, hscene);
    QFETCH(QSize, vscene);
    QFETCH(bool, vertical);
    QFETCH(bool, autoSize);
    QFETCH(QSize, widget);
    QTEST(QWBGeometry::sceneRect(hscene, vscene, vertical, autoSize, widget), "expected");
}

void tst_QWBGeometry::sceneScale_data()
{
    QTest::addColumn<QRect>("scene");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("scaleFactor");
    QTest::addColumn<double>("expected");
    const QRect land(0, 0, 1920, 1080), vert(0, 0, 1080, 1920);
    // A vertical page keeps 15 pixels of the view's width free for the scroll bar: 1000 - 15 =
    // 985. The page height is scaled to that width, 1920 * 985 / 1080, about 1751, and the fit is
    // the view height over it, 600 / 1751, about 0.343.
    const double verticalFit = 600.0 / (1920.0 * (985.0 / 1080.0));
    QTest::newRow("no view size") << land << QSize(-1, -1) << false << 2.0 << 1.0;
    // The fit ratio is a lower limit: 0.5 is raised to 1280 / 1920, about 0.667, while 1.5 in the
    // next row is above it and stays.
    QTest::newRow("below fit") << land << QSize(1280, 720) << false << 0.5 << 1280.0 / 1920.0;
    QTest::newRow("above fit") << land << QSize(1280, 720) << false << 1.5 << 1.5;
    // The tighter side decides: 1001 / 1920 is about 0.521 and 577 / 1080 about 0.534, so the
    // width wins.
    QTest::newRow("odd view") << land << QSize(1001, 577) << false << 0.1 << 1001.0 / 1920.0;
    QTest::newRow("vertical, below fit") << vert << QSize(1000, 600) << true << 0.1 << verticalFit;
    QTest::newRow("vertical, above fit") << vert << QSize(1000, 600) << true << 1.0 << 1.0;
    QTest::newRow("vertical, odd view") << vert << QSize(333, 777) << true << 0.0
                                        << 777.0 / (1920.0 * (318.0 / 1080.0));
    // A view no wider than the scroll bar's room fits as a landscape page
    // would, instead of dividing by zero or giving a negative zoom.
    QTest::newRow("vertical, 15 wide") << vert << QSize(15, 600) << true << 0.001 << 15.0 / 1080.0;
    QTest::newRow("vertical, 10 wide") << vert << QSize(10, 600) << true << 0.001 << 10.0 / 1080.0;
    // With an empty view or scene no ratio exists, so the result is 1 and the requested factor of
    // 2 is dropped too.
    QTest::newRow("view 0x0") << land << QSize(0, 0) << false << 2.0 << 1.0;
    QTest::newRow("vertical, view 0x0") << vert << QSize(0, 0) << true << 2.0 << 1.0;
    QTest::newRow("view 0 high") << land << QSize(800, 0) << false << 2.0 << 1.0;
    QTest::newRow("scene unset") << QRect(0, 0, -1, -1) << QSize(800, 600) << false << 2.0 << 1.0;
    QTest::newRow("scene 0x0") << QRect(0, 0, 0, 0) << QSize(800, 600) << true << 2.0 << 1.0;
    QTest::newRow("scene 1x1") << QRect(0, 0, 1, 1) << QSize(800, 600) << false << 2.0 << 600.0;
}

void tst_QWBGeometry::sceneScale()
{
    QFETCH(QRect, scene);
    QFETCH(QSize, view);
    QFETCH(bool, vertical);
    QFETCH(double, scaleFactor);
    QFETCH(double, expected);
    const double zoom = QWBGeometry::sceneScale(scaleFactor, scene, view, vertical);
    // Holds for every row, the empty ones included: callers get a zoom they can divide by.
    QVERIFY(std::isfinite(zoom) && zoom > 0);
    QVERIFY2(qAbs(zoom - expected) < 1e-9, qPrintable(QString::number(zoom, 'g', 12)));
}

// A landscape page loses 2 pixels on each axis and takes the smaller ratio: for 777 x 433 that is
// 431 / 1080, about 0.399, against 775 / 1920, about 0.404. A vertical page loses 17 pixels of
// width and ignores the height, so a widget 9 pixels high still gives 624 / 1080, times the zoom
// of 1.5. Unlike in sceneScale, the zoom multiplies the fit.
void tst_QWBGeometry::scrollScale_data()
{
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSizeF>("scene");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("expected");
    QTest::newRow("landscape, exact") << QSize(1002, 602) << QSizeF(1000, 600) << false << 1.0 << 1.0;
    QTest::newRow("landscape, zoom 2") << QSize(1002, 602) << QSizeF(1000, 600) << false << 2.0 << 2.0;
    QTest::newRow("landscape, odd") << QSize(777, 433) << QSizeF(1920, 1080) << false << 1.0 << 431.0 / 1080.0;
    QTest::newRow("vertical, exact") << QSize(1017, 300) << QSizeF(1000, 1800) << true << 1.0 << 1.0;
    QTest::newRow("vertical, odd") << QSize(641, 9) << QSizeF(1080, 1920) << true << 1.5 << 1.5 * 624 / 1080.0;
    // Nothing to show in, or nothing to show: the identity stays.
    QTest::newRow("widget 0x0") << QSize(0, 0) << QSizeF(1920, 1080) << false << 1.0 << 0.0;
    QTest::newRow("widget 2x2") << QSize(2, 2) << QSizeF(1920, 1080) << false << 1.0 << 0.0;
    QTest::newRow("vertical, 17 wide") << QSize(17, 500) << QSizeF(1080, 1920) << true << 1.0 << 0.0;
    QTest::newRow("vertical, widget 0x0") << QSize(0, 0) << QSizeF(1080, 1920) << true << 1.0 << 0.0;
    QTest::newRow("scene 0x0") << QSize(800, 600) << QSizeF(0, 0) << false << 1.0 << 0.0;
    // The width alone would give a valid ratio here, yet a scene without height still counts as
    // empty.
    QTest::newRow("scene 0 high") << QSize(800, 600) << QSizeF(100, 0) << true << 1.0 << 0.0;
}

void tst_QWBGeometry::scrollScale()
{
    QFETCH(QSize, widget);
    QFETCH(QSizeF, scene);
    QFETCH(bool, vertical);
    QFETCH(double, zoom);
    QFETCH(double, expected);
    const double s = QWBGeometry::scrollScale(widget, scene, vertical, zoom);
    // The tolerance is absolute because several rows expect 0, where a relative comparison has no
    // room for rounding error.
    QVERIFY2(qAbs(s - expected) < 1e-9, qPrintable(QString::number(s, 'g', 12)));
}

void tst_QWBGeometry::scaleForRect_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QSizeF>("scene");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("expected");
    QTest::newRow("landscape") << QRect(0, 0, 960, 700) << QSizeF(1920, 1080) << false << 1.0 << 0.5;
    QTest::newRow("landscape, zoom") << QRect(0, 0, 1920, 1080) << QSizeF(1920, 1080) << false << 1.5 << 1.5;
    QTest::newRow("vertical") << QRect(0, 0, 1095, 10) << QSizeF(1080, 1920) << true << 0.5 << 0.5;
    QTest::newRow("vertical, narrow") << QRect(0, 0, 10, 800) << QSizeF(1080, 1920) << true << 1.0 << 10.0 / 1080.0;
    QTest::newRow("rect 0x0") << QRect(0, 0, 0, 0) << QSizeF(1920, 1080) << false << 1.0 << 0.0;
    QTest::newRow("vertical, rect 0x0") << QRect(0, 0, 0, 0) << QSizeF(1080, 1920) << true << 1.0 << 0.0;
    QTest::newRow("empty scene") << QRect(0, 0, 800, 600) << QSizeF(0, 0) << false << 1.0 << 0.0;
}

void tst_QWBGeometry::scaleForRect()
{
    QFETCH(QRect, rect);
    QFETCH(QSizeF, scene);
    QFETCH(bool, vertical);
    QFETCH(double, zoom);
    QFETCH(double, expected);
    const double s = QWBGeometry::scaleForRect(rect, scene, vertical, zoom);
    QVERIFY2(qAbs(s - expected) < 1e-9, qPrintable(QString::number(s, 'g', 12)));
}

void tst_QWBGeometry::visibleRect_data()
{
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QPointF>("bottomRight");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("whole") << QPointF(0, 0) << QPointF(1000, 600) << QRect(0, 0, 1000, 600);
    QTest::newRow("halves go up") << QPointF(0.5, -0.5) << QPointF(10.5, 9.5) << QRect(1, 0, 10, 10);
    // The size is rounded from the exact difference, not from the rounded corners: 351.1 - 50.6 =
    // 300.5 becomes 301, while the rounded corners 351 and 51 would give 300.
    QTest::newRow("zoomed") << QPointF(100.4, 50.6) << QPointF(600.2, 351.1) << QRect(100, 51, 500, 301);
    QTest::newRow("empty") << QPointF(3, 3) << QPointF(3, 3) << QRect(3, 3, 0, 0);
}

void tst_QWBGeometry::visibleRect()
{
    QFETCH(QPointF, topLeft);
    QFETCH(QPointF, bottomRight);
    QTEST(QWBGeometry::visibleRect(topLeft, bottomRight), "expected");
}

// A null rectangle means the whole scene, and one inside the scene is kept. One that reaches past
// the edge is cut to it: from x 1800 only 1920 - 1800 = 120 remain, from y 1000 only 80.
void tst_QWBGeometry::fitTarget()
{
    const QRect scene(0, 0, 1920, 1080);
    QCOMPARE(QWBGeometry::fitTarget(QRect(), scene), scene);
    QCOMPARE(QWBGeometry::fitTarget(QRect(100, 100, 400, 300), scene), QRect(100, 100, 400, 300));
    QCOMPARE(QWBGeometry::fitTarget(QRect(1800, 1000, 400, 300), scene), QRect(1800, 1000, 120, 80));
}

QTEST_MAIN(tst_QWBGeometry)
#include "tst_qwbgeometry.moc"
