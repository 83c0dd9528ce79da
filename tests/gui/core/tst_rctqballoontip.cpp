/*
 * Checks a balloon tip on two levels: first its geometry as plain functions of a screen rectangle,
 * a point and a size, then the live widget. The widget tests show a tip through the static
 * showBalloon, find it again with current(), and read its position, margins, timers, labels or
 * lifetime. They all share the one tip the class keeps, so cleanup has to destroy it before the
 * next test starts. The tests that place or wrap a live tip count on a primary screen of 800 x 600
 * at the origin.
 */
#include <QtTest/QtTest>
#include <QtCore/QAbstractEventDispatcher>
#include <QtWidgets/QLabel>

#include "core/popups/rctqballoontip.h"
#include "core/popups/rctqballoontip_p.h"

// The single balloon tip: side and position, time-outs and its ends.
class tst_RCTQBalloonTip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest finds these slots by name: cleanup runs after every test function and every data row,
    // even a failed one, and a slot ending in _data fills the table for the slot it is named
    // after.
    void cleanup();
    void arrowSide_data();
    void arrowSide();
    void position_data();
    void position();
    void outlineStaysInsideBubble_data();
    void outlineStaysInsideBubble();
    void placedOnScreen_data();
    void placedOnScreen();
    void timeouts_data();
    void timeouts();
    void timeoutCloses();
    void timeoutUnderMouseKeepsOpen();
    void emptyTextHides();
    void clickCloses();
    void watchedDestroyedCloses();
    void longMessageWraps();
    void updatePositionStartsNoTimer();

private:
    static RCTQBalloonTip *current();
    static QList<QAbstractEventDispatcher::TimerInfo> timersOf(QObject *object);
};

// Searches the application's top-level widgets, hidden ones included, so a tip that is closed but
// not yet deleted is still found. Returns null when there is none.
RCTQBalloonTip *tst_RCTQBalloonTip::current()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        if (auto *b = qobject_cast<RCTQBalloonTip *>(w))
            return b;
    }
    return nullptr;
}

// Lists only the timers registered for the object itself; a QTimer child would be listed under its
// own address and missed here. The dispatcher is that of the calling thread, so the object must
// live there too.
QList<QAbstractEventDispatcher::TimerInfo> tst_RCTQBalloonTip::timersOf(QObject *object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(object);
}

void tst_RCTQBalloonTip::cleanup()
{
    RCTQBalloonTip::hideBalloon();
    // Deferred deletions normally wait for the event loop. Delivering them here, for all
    // receivers, destroys closed tips now, so that the check below holds and no tip leaks into the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!current());
}

void tst_RCTQBalloonTip::arrowSide_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<bool>("atTop");
    QTest::addColumn<bool>("atLeft");

    const QRect primary(0, 0, 800, 600);
    const QSize hint(200, 80);
    QTest::newRow("room below and right") << primary << QPoint(100, 100) << hint << true << true;
    // 501 + 80 + 18 = 599 < 600; 502 + 80 + 18 = 600 reaches the height.
    QTest::newRow("last row with room below") << primary << QPoint(100, 501) << hint << true << true;
    QTest::newRow("low: arrow at the bottom") << primary << QPoint(100, 502) << hint << false << true;
    // 617 + 200 - 18 = 799 < 800; 618 reaches the width.
    QTest::newRow("last column with room right") << primary << QPoint(617, 100) << hint << true << true;
    QTest::newRow("near the right edge") << primary << QPoint(618, 100) << hint << true << false;
    QTest::newRow("bottom right corner") << primary << QPoint(790, 590) << hint << false << false;
    // A screen to the right of and below the primary: its own edges count.
    const QRect second(1920, 1080, 1280, 1024);
    QTest::newRow("second screen, room below and right") << second << QPoint(2000, 1200) << hint << true << true;
    QTest::newRow("second screen, near its right edge") << second << QPoint(3150, 1200) << hint << true << false;
    QTest::newRow("second screen, near its bottom") << second << QPoint(2000, 2050) << hint << false << true;
}

void tst_RCTQBalloonTip::arrowSide()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, pos);
    QFETCH(QSize, hint);
    QFETCH(bool, atTop);
    QFETCH(bool, atLeft);
    // Both start as the opposite of the expected value, so a result that arrowSide failed to write
    // would show up as a mismatch.
    bool top = !atTop;
    bool left = !atLeft;
    RCTQBalloonGeometry::arrowSide(screen, pos, hint, &top, &left);
    QCOMPARE(top, atTop);
    QCOMPARE(left, atLeft);
}

void tst_RCTQBalloonTip::position_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("atTop");
    QTest::addColumn<bool>("atLeft");
    QTest::addColumn<QPoint>("expected");

    // QRect::right() is x + width - 1, hence 799. The arrow's tip is 18 px in from the bubble's
    // side: with the arrow at the left x = 100 - 18 = 82, at the right x = 700 - 200 + 18 = 518.
    // With the arrow at the bottom, y = 590 - 80 = 510.
    const QRect primary(0, 0, 800, 600); // right 799
    // hint 200 x 80 throughout
    QTest::newRow("top left") << primary << QPoint(100, 100) << true << true << QPoint(82, 100);
    // 10 - 18 = -8 would leave the screen, so x is held at 2 px from the left edge.
    QTest::newRow("top left, kept off the left edge") << primary << QPoint(10, 100) << true << true << QPoint(2, 100);
    QTest::newRow("top right") << primary << QPoint(700, 100) << true << false << QPoint(518, 100);
    // 790 - 200 + 18 = 608 is too far right; the limit is 799 - 200 - 2 = 597.
    QTest::newRow("top right, kept off the right edge")
        << primary << QPoint(790, 100) << true << false << QPoint(597, 100);
    QTest::newRow("bottom right") << primary << QPoint(700, 590) << false << false << QPoint(518, 510);
    QTest::newRow("bottom left") << primary << QPoint(100, 590) << false << true << QPoint(82, 510);
    const QRect second(1920, 0, 1280, 1024); // left 1920, right 3199
    // The same 2 px margin, measured from this screen's own edges: 1925 - 18 = 1907 becomes 1920 +
    // 2 = 1922.
    QTest::newRow("second screen, kept off its left edge")
        << second << QPoint(1925, 100) << true << true << QPoint(1922, 100);
    QTest::newRow("second screen, kept off its right edge")
        << second << QPoint(3195, 100) << true << false << QPoint(2997, 100);
}

void tst_RCTQBalloonTip::position()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, pos);
    QFETCH(bool, atTop);
    QFETCH(bool, atLeft);
    QFETCH(QPoint, expected);
    QCOMPARE(RCTQBalloonGeometry::position(screen, pos, QSize(200, 80), atTop, atLeft), expected);
}

void tst_RCTQBalloonTip::outlineStaysInsideBubble_data()
{
    QTest::addColumn<bool>("atTop");
    QTest::addColumn<bool>("atLeft");
    QTest::addColumn<QPointF>("tip");
    // Bubble 120 x 70: the arrow's tip sits 18 px in from its side.
    QTest::newRow("top left") << true << true << QPointF(18, 0);
    QTest::newRow("top right") << true << false << QPointF(119 - 18, 0);
    QTest::newRow("bottom right") << false << false << QPointF(119 - 18, 69);
    QTest::newRow("bottom left") << false << true << QPointF(18, 69);
}

void tst_RCTQBalloonTip::outlineStaysInsideBubble()
{
    QFETCH(bool, atTop);
    QFETCH(bool, atLeft);
    QFETCH(QPointF, tip);
    const QSize size(120, 70);
    const QPainterPath path = RCTQBalloonGeometry::outline(size, atTop, atLeft, true);
    // The outline spans 0 to 119 and 0 to 69, one less than the size, so that a line drawn along
    // it stays on the widget's last pixel column and row.
    QCOMPARE(path.boundingRect(), QRectF(0, 0, 119, 69));
    // The bounding rectangle is the same for a left and a right arrow, so the tip itself is looked
    // for among the path's points.
    bool found = false;
    for (int i = 0; i < path.elementCount(); ++i)
        found = found || QPointF(path.elementAt(i)) == tip;
    QVERIFY(found);
    // Without the arrow the body alone remains.
    const QRectF body = RCTQBalloonGeometry::outline(size, atTop, atLeft, false).boundingRect();
    // The arrow's strip takes 18 of the 69 px in height and leaves 51; the body starts below the
    // strip when the arrow is on top.
    QCOMPARE(body, atTop ? QRectF(0, 18, 119, 51) : QRectF(0, 0, 119, 51));
}

void tst_RCTQBalloonTip::placedOnScreen_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("below");  // the bubble hangs below the point
    QTest::addColumn<bool>("right");  // the bubble extends right of the point
    QTest::newRow("top left of the screen") << QPoint(100, 100) << true << true;
    QTest::newRow("near the right edge") << QPoint(790, 100) << true << false;
    QTest::newRow("near the bottom") << QPoint(100, 595) << false << true;
    QTest::newRow("bottom right corner") << QPoint(795, 595) << false << false;
}

void tst_RCTQBalloonTip::placedOnScreen()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, below);
    QFETCH(bool, right);
    RCTQBalloonTip::showBalloon(1, QStringLiteral("Title"), QStringLiteral("Message"), nullptr, pos, 0, true);
    RCTQBalloonTip *b = current();
    QVERIFY(b);
    QVERIFY(b->isVisible());
    QVERIFY(RCTQBalloonTip::isBalloonVisible());
    // The frame's position: a platform may add a frame around the client area.
    const QRect g(b->pos(), b->size());
    QCOMPARE(g.size(), b->sizeHint());
    QCOMPARE(g.y(), below ? pos.y() : pos.y() - g.height());
    // With the arrow at the right the smaller x wins. For the point at 790, 790 + 18 = 808 exceeds
    // 799 - 2 = 797, so the edge limit decides, whatever width the font gives the bubble.
    if (right)
        QCOMPARE(g.x(), pos.x() - 18);
    else
        QCOMPARE(g.x(), qMin(pos.x() - g.width() + 18, 799 - g.width() - 2));
    QVERIFY(g.right() <= 797);
    // The arrow side is made room for by the contents margins.
    const QMargins m = b->contentsMargins();
    // The margin is 3 px all round the text, plus 18 px on the side with the arrow: 3 + 18 = 21.
    QCOMPARE(m.top(), below ? 21 : 3);
    QCOMPARE(m.bottom(), below ? 3 : 21);
}

void tst_RCTQBalloonTip::timeouts_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("interval"); // 0: no timer
    QTest::newRow("negative: ten seconds") << -1 << 10000;
    QTest::newRow("zero: none") << 0 << 0;
    QTest::newRow("given") << 2500 << 2500;
}

void tst_RCTQBalloonTip::timeouts()
{
    QFETCH(int, timeout);
    QFETCH(int, interval);
    RCTQBalloonTip::showBalloon(0, QStringLiteral("T"), QString(), nullptr, QPoint(50, 50), timeout, true);
    RCTQBalloonTip *b = current();
    QVERIFY(b);
    const QList<QAbstractEventDispatcher::TimerInfo> timers = timersOf(b);
    if (!interval) {
        QVERIFY(timers.isEmpty());
        return;
    }
    QCOMPARE(timers.size(), 1);
    // The dispatcher reports the interval the timer was started with, not the time left, so a slow
    // run can't upset the comparison.
    QCOMPARE(timers.first().interval, interval);
}

void tst_RCTQBalloonTip::timeoutCloses()
{
    RCTQBalloonTip::showBalloon(2, QStringLiteral("T"), QStringLiteral("M"), nullptr, QPoint(50, 50), 20, true);
    // A QPointer turns null when the widget is destroyed, so it can tell a deleted tip from one
    // merely hidden.
    QPointer<RCTQBalloonTip> b = current();
    QVERIFY(b);
    QTRY_VERIFY(b.isNull());
    QVERIFY(!RCTQBalloonTip::isBalloonVisible());
}

void tst_RCTQBalloonTip::timeoutUnderMouseKeepsOpen()
{
    RCTQBalloonTip::showBalloon(3, QStringLiteral("T"), QStringLiteral("M"), nullptr, QPoint(50, 50), 20, true);
    QPointer<RCTQBalloonTip> b = current();
    QVERIFY(b);
    // Stands in for a real pointer over the tip. It has to be set before events are processed
    // again, or the 20 ms time-out could fall first and close the tip.
    b->setAttribute(Qt::WA_UnderMouse);
    QTRY_VERIFY(timersOf(b).isEmpty()); // the time-out fell
    // A tip closed by the time-out could still be waiting for its deletion; this gives it time to
    // go before the checks.
    QTest::qWait(50);
    QVERIFY(b);
    QVERIFY(b->isVisible());
    QVERIFY(RCTQBalloonTip::isBalloonVisible());
}

void tst_RCTQBalloonTip::emptyTextHides()
{
    // A title without a message is enough for a tip.
    RCTQBalloonTip::showBalloon(1, QStringLiteral("T"), QString(), nullptr, QPoint(50, 50), 0, true);
    QPointer<RCTQBalloonTip> first = current();
    QVERIFY(first);
    RCTQBalloonTip::showBalloon(1, QString(), QString(), nullptr, QPoint(50, 50), 0, true);
    // No event loop has run since the call, so showBalloon itself must have deleted the old tip.
    // The icon number 1 alone doesn't make a balloon.
    QVERIFY(first.isNull());
    QVERIFY(!RCTQBalloonTip::isBalloonVisible());
    QVERIFY(!current());
}

void tst_RCTQBalloonTip::clickCloses()
{
    RCTQBalloonTip::showBalloon(1, QStringLiteral("T"), QStringLiteral("M"), nullptr, QPoint(50, 50), 0, true);
    QPointer<RCTQBalloonTip> b = current();
    QVERIFY(b);
    // The point lies in the body: the arrow on top takes only the first 18 px.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QTRY_VERIFY(b.isNull());
    QVERIFY(!RCTQBalloonTip::isBalloonVisible());

    // A balloon closed and deleted late never clears a newer one.
    RCTQBalloonTip::showBalloon(1, QStringLiteral("A"), QString(), nullptr, QPoint(50, 50), 0, true);
    QPointer<RCTQBalloonTip> old = current();
    old->close(); // deletion deferred
    QVERIFY(old);
    RCTQBalloonTip::showBalloon(1, QStringLiteral("B"), QString(), nullptr, QPoint(60, 60), 0, true);
    // Showing B deletes the closed A at once, without waiting for the event loop, and B must still
    // count as the visible tip afterwards.
    QVERIFY(old.isNull());
    QVERIFY(RCTQBalloonTip::isBalloonVisible());
    QVERIFY(current());
}

void tst_RCTQBalloonTip::watchedDestroyedCloses()
{
    // The watched widget is never shown; its destruction alone has to end the tip, which has no
    // time-out here.
    auto *watched = new QWidget;
    RCTQBalloonTip::showBalloon(1, QStringLiteral("T"), QStringLiteral("M"), watched, QPoint(50, 50), 0, true);
    QPointer<RCTQBalloonTip> b = current();
    QVERIFY(b);
    delete watched;
    QTRY_VERIFY(b.isNull());
    QVERIFY(!RCTQBalloonTip::isBalloonVisible());
}

void tst_RCTQBalloonTip::longMessageWraps()
{
    const QString message = QStringLiteral("word ").repeated(200);
    RCTQBalloonTip::showBalloon(1, QStringLiteral("T"), message, nullptr, QPoint(50, 50), 0, true);
    RCTQBalloonTip *b = current();
    QVERIFY(b);
    QLabel *messageLabel = nullptr;
    const QList<QLabel *> labels = b->findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->text() == message)
            messageLabel = l;
    }
    QVERIFY(messageLabel);
    QVERIFY(messageLabel->wordWrap());
    // A wrapped message gets a third of the screen's width, in whole pixels: 800 / 3 = 266.
    QCOMPARE(messageLabel->width(), 800 / 3);

    RCTQBalloonTip::showBalloon(1, QStringLiteral("T"), QStringLiteral("short"), nullptr, QPoint(50, 50), 0, true);
    // The tip is looked up afresh, since the second showBalloon may have deleted the one b points
    // to.
    const QList<QLabel *> shortLabels = current()->findChildren<QLabel *>();
    for (QLabel *l : shortLabels)
        QVERIFY(!l->wordWrap());
}

void tst_RCTQBalloonTip::updatePositionStartsNoTimer()
{
    RCTQBalloonTip::showBalloon(1, QStringLiteral("T"), QStringLiteral("M"), nullptr, QPoint(100, 100), 0, true);
    RCTQBalloonTip *b = current();
    QVERIFY(b);
    QCOMPARE(b->pos(), QPoint(82, 100));
    RCTQBalloonTip::updateBalloonPosition(QPoint(200, 150));
    // The same object moves, it isn't replaced: 200 - 18 = 182. The tip was shown with time-out 0,
    // so a timer found below could only come from the update.
    QCOMPARE(current(), b);
    QVERIFY(b->isVisible());
    QCOMPARE(b->pos(), QPoint(182, 150));
    QVERIFY(timersOf(b).isEmpty());
}

// Widgets need a QApplication, which this macro creates. The moc include after it supplies the
// meta-object code for a Q_OBJECT class defined in a source file.
QTEST_MAIN(tst_RCTQBalloonTip)
#include "tst_rctqballoontip.moc"
