// The capture's geometry: snapping, hit zones, drags, dimming, label, tool
// bar and magnifier places, as tables.
#include "core/screenshot/qscreenshotgeometry.h"

#include <QtTest/QtTest>

using namespace QScreenShotGeometry;

namespace {
// Builds a rectangle from its first and last pixel, both included: c(100, 100, 300, 200) is 201 x
// 101 pixels. The plain QRect(x, y, w, h) used in some tables takes a size instead.
QRect c(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }
// The last column is 1439 and the last row 899, the limits that recur in the tables below.
const QSize Overlay(1440, 900);
} // namespace

// Feeds fixed points and rectangles to the free functions of QScreenShotGeometry and compares the
// results. No overlay, window or screen is involved, so the expected numbers hold on any machine.
// Coordinates are those of the overlay, with its top-left pixel at (0, 0); snapLeftOfPrimary
// covers the step from desktop coordinates to these.
class tst_QScreenShotGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snap_data();
    void snap();
    void snapLeftOfPrimary_data();
    void snapLeftOfPrimary();
    void hitTest_data();
    void hitTest();
    void drag_data();
    void drag();
    void rubberBand_data();
    void rubberBand();
    void shadowAndLabel();
    void toolBar_data();
    void toolBar();
    void magnifier_data();
    void magnifier();
};

void tst_QScreenShotGeometry::snap_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<int>("index");
    // Two windows (front one first), then two screens side by side.
    QTest::newRow("front window wins") << QPoint(150, 150) << 0;
    // Lies outside the front window, which ends at 300, and inside the back one.
    QTest::newRow("back window") << QPoint(350, 350) << 1;
    // (300, 300) is the front window's last pixel and also lies in the back window; the earlier
    // entry wins.
    QTest::newRow("window edge included") << QPoint(300, 300) << 0;
    QTest::newRow("no window: first screen") << QPoint(500, 700) << 2;
    QTest::newRow("second screen") << QPoint(1000, 500) << 3;
    QTest::newRow("top row: screen by column") << QPoint(150, 0) << 2;
    // Column 719 is the first screen's last one, yet in the top row the answer is the second
    // screen.
    QTest::newRow("top row: right edge excluded") << QPoint(719, 0) << 3;
    QTest::newRow("bottom: no column matches: last") << QPoint(5000, 900) << 3;
}

void tst_QScreenShotGeometry::snap()
{
    QFETCH(QPoint, p);
    QFETCH(int, index);
    const QList<QRect> list{c(100, 100, 300, 300), c(250, 250, 600, 600), c(0, 0, 719, 899),
                            c(720, 0, 1439, 899)};
    // The 2 says how many entries at the head of the list are windows; the rest are screens.
    QCOMPARE(snapIndex(list, 2, p, Overlay), index);
    // An empty list gives -1, so a caller must check the index before using it.
    QCOMPARE(snapIndex({}, 0, p, Overlay), -1);
}

void tst_QScreenShotGeometry::snapLeftOfPrimary_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<QRect>("snapped");
    // The window starts at desktop column -1180, and -1180 + 1280 = 100 in the overlay; with a
    // width of 300 it ends at 399.
    QTest::newRow("window on left monitor") << QPoint(150, 150) << c(100, 100, 399, 299);
    QTest::newRow("left monitor") << QPoint(1000, 500) << c(0, 0, 1279, 1023);
    QTest::newRow("primary monitor") << QPoint(1400, 500) << c(1280, 0, 2719, 899);
    // Column 50 of the primary monitor becomes 50 + 1280 = 1330, while the rows stay, since the
    // origin's y is 0.
    QTest::newRow("window on primary") << QPoint(1400, 60) << c(1330, 50, 1529, 249);
}

// A monitor left of the primary one: the virtual desktop starts at
// (-1280, 0), and the rectangles must be moved into overlay coordinates.
void tst_QScreenShotGeometry::snapLeftOfPrimary()
{
    QFETCH(QPoint, p);
    QFETCH(QRect, snapped);
    const QPoint origin(-1280, 0);
    const QList<QRect> desktop{QRect(-1180, 100, 300, 200), QRect(50, 50, 200, 200),
                               QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1440, 900)};
    // Moves the rectangles by the origin and keeps their order, so the first two are still the
    // windows.
    const QList<QRect> list = toOverlay(desktop, origin);
    // The overlay spans both monitors: 1280 + 1440 = 2720 columns and the taller height, 1024.
    const int i = snapIndex(list, 2, p, QSize(2720, 1024));
    QVERIFY(i >= 0);
    QCOMPARE(list.at(i), snapped);
}

void tst_QScreenShotGeometry::hitTest_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<int>("zone");
    // Selection (100, 100, 300, 200): mx 200, my 150.
    QTest::newRow("top-left handle") << QPoint(96, 96) << int(TopLeft);
    // With the row above this fixes the handle's extent: from 4 pixels before the corner, 96, to 3
    // beyond it, 103.
    QTest::newRow("top-left handle far corner") << QPoint(103, 103) << int(TopLeft);
    QTest::newRow("bottom-left") << QPoint(100, 200) << int(BottomLeft);
    QTest::newRow("top-right") << QPoint(300, 100) << int(TopRight);
    QTest::newRow("bottom-right") << QPoint(303, 203) << int(BottomRight);
    QTest::newRow("top middle") << QPoint(200, 96) << int(Top);
    QTest::newRow("bottom middle") << QPoint(200, 200) << int(Bottom);
    // Column 96 counts here because the middle handle reaches out of the selection; the edge band
    // does not, as (99, 130) below shows.
    QTest::newRow("left middle") << QPoint(96, 150) << int(Left);
    QTest::newRow("right middle") << QPoint(300, 150) << int(Right);
    QTest::newRow("left edge band") << QPoint(102, 130) << int(Left);
    // Column 301 is already beyond the selection's right edge, 300, but still belongs to the band.
    QTest::newRow("right edge band") << QPoint(301, 130) << int(Right);
    QTest::newRow("top edge band") << QPoint(150, 102) << int(Top);
    QTest::newRow("bottom edge band") << QPoint(150, 201) << int(Bottom);
    QTest::newRow("inside") << QPoint(150, 130) << int(Inside);
    QTest::newRow("outside") << QPoint(50, 50) << int(Outside);
    QTest::newRow("just beyond the left band") << QPoint(99, 130) << int(Outside);
}

void tst_QScreenShotGeometry::hitTest()
{
    QFETCH(QPoint, p);
    QFETCH(int, zone);
    // Needs the qualified name, because inside the class hitTest means the test method.
    QCOMPARE(QScreenShotGeometry::hitTest(c(100, 100, 300, 200), p), zone);
}

void tst_QScreenShotGeometry::drag_data()
{
    QTest::addColumn<int>("zone");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("selection");
    const QPoint press(200, 150);
    Q_UNUSED(press);
    // An edge drag uses one coordinate of the pointer: the top moves to row 50 and column 0 is
    // ignored.
    QTest::newRow("top") << int(Top) << QPoint(0, 50) << c(100, 50, 300, 200);
    QTest::newRow("right") << int(Right) << QPoint(400, 0) << c(100, 100, 400, 200);
    QTest::newRow("bottom-right") << int(BottomRight) << QPoint(350, 260) << c(100, 100, 350, 260);
    // The left edge is pulled to 350, past the right edge at 300, and the result is put in order
    // as 300 to 350.
    QTest::newRow("left across the right edge flips") << int(Left) << QPoint(350, 0) << c(300, 100, 350, 200);
    QTest::newRow("handle beyond the overlay stops at it") << int(BottomRight) << QPoint(2000, 1000)
                                                           << c(100, 100, 1439, 899);
    QTest::newRow("handle beyond the top-left") << int(TopLeft) << QPoint(-50, -50) << c(0, 0, 300, 200);
    // The pointer moved from (200, 150) by (50, 20), and both corners shift by that amount.
    QTest::newRow("move") << int(Inside) << QPoint(250, 170) << c(150, 120, 350, 220);
    // A shift of -200 would put the left edge at -100; it stops at 0 and the width of 201 stays,
    // so the right edge is 200.
    QTest::newRow("move beyond the left keeps the size") << int(Inside) << QPoint(0, 150) << c(0, 100, 200, 200);
    // The right and bottom edges stop at the last column and row, so the
    // captured image never holds a column outside the picture.
    QTest::newRow("move beyond the right stops at W-1") << int(Inside) << QPoint(2000, 150)
                                                        << c(1239, 100, 1439, 200);
    // The bottom stops at row 899 and the height of 101 stays, so the top is 899 - 100 = 799.
    QTest::newRow("move beyond the bottom stops at H-1") << int(Inside) << QPoint(200, 2000)
                                                         << c(100, 799, 300, 899);
    QTest::newRow("zone 0 changes nothing") << int(Outside) << QPoint(500, 500) << c(100, 100, 300, 200);
}

void tst_QScreenShotGeometry::drag()
{
    QFETCH(int, zone);
    QFETCH(QPoint, to);
    QFETCH(QRect, selection);
    // The press point matters for a move, which works with the distance from it. A handle drag
    // puts the edge or corner at the pointer itself.
    const QRect result = dragSelection(zone, c(100, 100, 300, 200), QPoint(200, 150), to, Overlay);
    QCOMPARE(result, selection);
    QVERIFY(result.right() <= Overlay.width() - 1 && result.bottom() <= Overlay.height() - 1);
}

void tst_QScreenShotGeometry::rubberBand_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("selection");
    QTest::newRow("up-left drag normalised") << QPoint(10, 10) << QPoint(5, 40) << c(5, 10, 10, 40);
    // The width is 9 - 10 + 1 = 0, and the result is an empty rectangle at the starting corner,
    // its height dropped too.
    QTest::newRow("one column short stays invalid") << QPoint(10, 10) << QPoint(9, 40) << c(10, 10, 9, 9);
    QTest::newRow("cut to the overlay") << QPoint(1400, 880) << QPoint(1600, 1000) << c(1400, 880, 1439, 899);
    // Even an empty result keeps a position: the right edge is one less than the left, so the
    // width is 0.
    QTest::newRow("wholly outside: empty at its corner") << QPoint(1500, 950) << QPoint(1600, 1000)
                                                         << c(1500, 950, 1499, 949);
}

void tst_QScreenShotGeometry::rubberBand()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, selection);
    QCOMPARE(QScreenShotGeometry::rubberBand(from, to, Overlay), selection);
}

void tst_QScreenShotGeometry::shadowAndLabel()
{
    // Nothing chosen: the null rectangle dims everything.
    QVector<QRect> s = shadowRects(cutToOverlay(QRect(), Overlay), Overlay);
    QCOMPARE(s.at(1), c(0, 0, 1439, 899));
    s = shadowRects(c(5, 10, 10, 40), Overlay);
    // The order is top, bottom, left, right. The side pieces cover just rows 10 to 39, between the
    // other two, so no pixel is dimmed twice.
    QCOMPARE(s, (QVector<QRect>{c(0, 0, 1439, 9), c(0, 40, 1439, 899), c(0, 10, 4, 39), c(10, 10, 1439, 39)}));
    QCOMPARE(labelText(c(5, 10, 10, 40)), QStringLiteral("6 x 31"));
    // The label sits 2 pixels inside the selection's corner, since 30 rows above row 10 there is
    // no room.
    QCOMPARE(labelRect(c(5, 10, 10, 40)), QRect(7, 12, 80, 22));
    // With the top at row 31 the label fits above it, at 31 - 30 = 1.
    QCOMPARE(labelRect(c(5, 31, 10, 40)), QRect(7, 1, 80, 22));
}

void tst_QScreenShotGeometry::toolBar_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<QRect>("bar");
    const QSize bar(90, 30);
    Q_UNUSED(bar);
    // x is 300 - 90 = 210 and y is 200 + 5 = 205.
    QTest::newRow("below, right-aligned") << c(100, 100, 300, 200) << QRect(210, 205, 90, 30);
    // 50 - 90 = -40 would leave the overlay, so the bar starts at column 0.
    QTest::newRow("pushed right to 0") << c(0, 100, 50, 200) << QRect(0, 205, 90, 30);
    // Below, the bar would end at 880 + 5 + 30 = 915, past the height of 900, so it goes above:
    // 100 - 5 - 30 = 65.
    QTest::newRow("above when the bottom is reached") << c(100, 100, 300, 880) << QRect(210, 65, 90, 30);
    // Above would be 10 - 35 = -25, so the bar stops at row 0 and overlaps the selection.
    QTest::newRow("top clamped") << c(100, 10, 300, 880) << QRect(210, 0, 90, 30);
}

void tst_QScreenShotGeometry::toolBar()
{
    QFETCH(QRect, selection);
    QFETCH(QRect, bar);
    QCOMPARE(toolBarRect(selection, QSize(90, 30), Overlay), bar);
}

void tst_QScreenShotGeometry::magnifier_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("middle") << QPoint(100, 100) << c(89, 91, 110, 108) << QPoint(0, 0);
    // The source would start at 3 - 11 = -8. It is cut at column 0, and the missing 8 columns
    // become the offset.
    QTest::newRow("left edge") << QPoint(3, 100) << c(0, 91, 13, 108) << QPoint(8, 0);
    QTest::newRow("top-left corner") << QPoint(0, 0) << c(0, 0, 10, 8) << QPoint(11, 9);
    // At this end the cut removes columns and rows after the pointer, so the copy needs no offset.
    QTest::newRow("bottom-right: copy at 0, white beyond") << QPoint(1439, 899) << c(1428, 890, 1439, 899)
                                                           << QPoint(0, 0);
}

void tst_QScreenShotGeometry::magnifier()
{
    QFETCH(QPoint, p);
    QFETCH(QRect, source);
    QFETCH(QPoint, offset);
    const QRect s = magnifierSource(p, Overlay);
    QCOMPARE(s, source);
    QCOMPARE(magnifierOffset(p, s), offset);
    // The pointer's pixel lands on column 11, row 9 of the 22 x 18 pixmap.
    QCOMPARE(p - s.topLeft() + offset, QPoint(11, 9));

    QCOMPARE(magnifierPos(QPoint(100, 100), QSize(112, 132), Overlay), QPoint(110, 110));
    // To the right the magnifier would end at 1400 + 10 + 112 = 1522, past the overlay, so it
    // flips to the other side: 1400 - 10 - 112 = 1278, and likewise 880 - 10 - 132 = 738.
    QCOMPARE(magnifierPos(QPoint(1400, 880), QSize(112, 132), Overlay), QPoint(1278, 738));
}

// Pure arithmetic on points and rectangles needs no application object, so the test also runs
// without a display.
QTEST_APPLESS_MAIN(tst_QScreenShotGeometry)
#include "tst_qscreenshotgeometry.moc"
