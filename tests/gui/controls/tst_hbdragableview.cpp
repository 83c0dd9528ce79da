// The draggable child view, the no-drag area and the eliding label: hit
// zones, moves and resizes kept inside the parent, the area that keeps its
// drags, and text cut with an ellipsis.
#include "controls/hbdragableview.h"
#include "controls/qelidelabel.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>

// The tests work on two levels: the rules for moved and resized rectangles are checked through
// static functions on plain numbers, while zones, cursors and drags are checked on real widgets
// that get their mouse events one by one. Qt Test runs a slot once per row of the slot with the
// same name plus _data, and QFETCH reads the columns by name. Each test builds its own widgets, so
// no state passes between them. In the drag tests the order press, move, release matters, because
// what the view does with a move depends on the press before it.
class tst_HbDragableView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hitZones_data();
    void hitZones();
    void noZonesWithoutResize();
    void moves_data();
    void moves();
    void resizes_data();
    void resizes();
    void dragByMouse();
    void nodragAreaKeepsItsDrags_data();
    void nodragAreaKeepsItsDrags();
    void cursorDuringDrag();
    void elideLabelSizes();
    void elidedText_data();
    void elidedText();

private:
    // Delivers the event before returning, so the caller can check the geometry on its next line.
    // The position is local to the widget and is mapped to the screen anew on each call; once the
    // view has moved, the same local position is another place on the screen.
    static void send(QWidget *to, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
    {
        // A move names no button as its cause; a press or release names the left one. The buttons
        // argument is the state after the event, hence NoButton for a release.
        QMouseEvent event(type, pos, to->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
};

void tst_HbDragableView::hitZones_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("zone");
    QTest::addColumn<int>("cursor");
    QTest::newRow("top-left") << QPoint(1, 1) << int(HbDragableView::TopLeft) << int(Qt::SizeFDiagCursor);
    // The view is 100 x 50, so its last column is 99 and its last row 49; (98, 48) is one pixel in
    // from both.
    QTest::newRow("bottom-right") << QPoint(98, 48) << int(HbDragableView::BottomRight) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-left") << QPoint(1, 48) << int(HbDragableView::BottomLeft) << int(Qt::SizeBDiagCursor);
    QTest::newRow("top-right") << QPoint(98, 1) << int(HbDragableView::TopRight) << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << QPoint(1, 25) << int(HbDragableView::Left) << int(Qt::SizeHorCursor);
    QTest::newRow("right") << QPoint(97, 25) << int(HbDragableView::Right) << int(Qt::SizeHorCursor);
    QTest::newRow("top") << QPoint(50, 2) << int(HbDragableView::Top) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom") << QPoint(50, 47) << int(HbDragableView::Bottom) << int(Qt::SizeVerCursor);
    QTest::newRow("middle") << QPoint(50, 25) << int(HbDragableView::NoZone) << int(Qt::ArrowCursor);
    // The bands are three pixels deep: 2 still counts as the top and 47 as the bottom, while 3 is
    // already inside.
    QTest::newRow("just inside the bands") << QPoint(3, 3) << int(HbDragableView::NoZone) << int(Qt::ArrowCursor);
    QTest::newRow("outside") << QPoint(-1, 25) << int(HbDragableView::NoZone) << int(Qt::ArrowCursor);
}

void tst_HbDragableView::hitZones()
{
    QFETCH(QPoint, pos);
    QFETCH(int, zone);
    QFETCH(int, cursor);
    HbDragableView view("QWBToolBox");
    view.resize(100, 50);
    view.setEnableResize(true);
    // With true as its second argument, hitTest() also sets the cursor, so the shape is read only
    // after this call.
    QCOMPARE(view.hitTest(pos, true), zone);
    QCOMPARE(int(view.cursor().shape()), cursor);
}

void tst_HbDragableView::noZonesWithoutResize()
{
    HbDragableView view("QWBToolBox");
    view.resize(100, 50);
    // A shape that no zone uses, so that a hit test that touched the cursor would show.
    view.setCursor(Qt::WaitCursor);
    for (const QPoint &p : {QPoint(1, 1), QPoint(98, 48), QPoint(1, 25), QPoint(50, 25)})
        QCOMPARE(view.hitTest(p, true), int(HbDragableView::NoZone));
    QCOMPARE(view.cursor().shape(), Qt::WaitCursor);
}

void tst_HbDragableView::moves_data()
{
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QRect>("expected");
    // A 100 x 50 view in a 300 x 200 parent.
    QTest::newRow("inside") << QPoint(40, 30) << QRect(40, 30, 100, 50);
    QTest::newRow("past the left edge") << QPoint(-25, 30) << QRect(0, 30, 100, 50);
    // The left edge stops at 300 - 100 = 200, which puts the last column at 299. In the same way
    // the top stops at 200 - 50 = 150.
    QTest::newRow("past the right edge") << QPoint(260, 30) << QRect(200, 30, 100, 50);
    QTest::newRow("past the top") << QPoint(40, -5) << QRect(40, 0, 100, 50);
    QTest::newRow("past the bottom-right corner") << QPoint(500, 500) << QRect(200, 150, 100, 50);
}

// Moves keep the view inside the parent; its last column may be the
// parent's last column, never one beyond it.
void tst_HbDragableView::moves()
{
    QFETCH(QPoint, topLeft);
    QFETCH(QRect, expected);
    QCOMPARE(HbDragableView::movedGeometry(QRect(10, 10, 100, 50), topLeft, QSize(300, 200)), expected);
}

void tst_HbDragableView::resizes_data()
{
    QTest::addColumn<int>("zone");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<QRect>("expected");
    // Qt's default maximum size, in effect no upper bound.
    const QSize any(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A view at (50, 40) of 100 x 50 (edges 50..149, 40..89), minimum 40 x 20,
    // in a 300 x 200 parent.
    QTest::newRow("right edge out") << int(HbDragableView::Right) << QPoint(199, 60) << any << QRect(50, 40, 150, 50);
    QTest::newRow("corner out past the parent") << int(HbDragableView::BottomRight) << QPoint(400, 400) << any
                                                << QRect(QPoint(50, 40), QPoint(299, 199));
    QTest::newRow("corner held by the maximum") << int(HbDragableView::BottomRight) << QPoint(400, 400)
                                                << QSize(120, 60) << QRect(50, 40, 120, 60);
    // The right edge stays at 149, so the minimum width of 40 stops the left edge at 110, short of
    // the pointer's 140.
    QTest::newRow("left edge in beyond the minimum") << int(HbDragableView::Left) << QPoint(140, 60) << any
                                                     << QRect(110, 40, 40, 50);
    QTest::newRow("left edge out past the parent") << int(HbDragableView::Left) << QPoint(-30, 60) << any
                                                   << QRect(QPoint(0, 40), QPoint(149, 89));
    // The bottom edge stays at 89 and the minimum height of 20 holds the top at 70.
    QTest::newRow("top edge in beyond the minimum") << int(HbDragableView::Top) << QPoint(60, 85) << any
                                                    << QRect(50, 70, 100, 20);
    QTest::newRow("top-right corner") << int(HbDragableView::TopRight) << QPoint(179, 20) << any
                                      << QRect(QPoint(50, 20), QPoint(179, 89));
}

void tst_HbDragableView::resizes()
{
    QFETCH(int, zone);
    QFETCH(QPoint, pos);
    QFETCH(QSize, maximum);
    QFETCH(QRect, expected);
    const QRect result = HbDragableView::resizedGeometry(QRect(50, 40, 100, 50), zone, pos, QSize(40, 20), maximum,
                                                         QSize(300, 200));
    QCOMPARE(result, expected);
}

void tst_HbDragableView::dragByMouse()
{
    QWidget parent;
    parent.resize(300, 200);
    // The parent on the stack owns the view and deletes it.
    auto *view = new HbDragableView("QWBToolBox", &parent);
    view->setGeometry(10, 10, 100, 50);
    view->setEnableMove(true);
    parent.show();
    send(view, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    // The grabbed point (20, 20) stays under the pointer: column -200 in the view is -190 in the
    // parent, which asks for a left edge of -210 and is held at 0.
    send(view, QEvent::MouseMove, QPoint(-200, 20), Qt::LeftButton);
    QCOMPARE(view->geometry(), QRect(0, 10, 100, 50));
    // Counted from the view's new place (0, 10), this is (500, 40) in the parent. Less the grabbed
    // point it asks for (480, 20), and only the column is held, at 200.
    send(view, QEvent::MouseMove, QPoint(500, 30), Qt::LeftButton);
    QCOMPARE(view->geometry(), QRect(200, 20, 100, 50));
    send(view, QEvent::MouseButtonRelease, QPoint(500, 30), Qt::NoButton);
    // Without a press, moves only show the zone under the pointer.
    send(view, QEvent::MouseMove, QPoint(50, 25), Qt::NoButton);
    QCOMPARE(view->geometry(), QRect(200, 20, 100, 50));
}

void tst_HbDragableView::nodragAreaKeepsItsDrags_data()
{
    QTest::addColumn<bool>("nodrag");
    QTest::newRow("plain child: the drag reaches the view") << false;
    QTest::newRow("no-drag area: it does not") << true;
}

void tst_HbDragableView::nodragAreaKeepsItsDrags()
{
    QFETCH(bool, nodrag);
    QWidget parent;
    parent.resize(300, 200);
    auto *view = new HbDragableView("QWBToolBox", &parent);
    view->setGeometry(10, 10, 100, 50);
    view->setEnableMove(true);
    // A plain QWidget ignores mouse presses, so Qt passes them on to its parent, the view.
    QWidget *content = nodrag ? new HbNodragArea(view) : new QWidget(view);
    content->setGeometry(20, 10, 60, 30);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Sent straight to the view in both rows, so the only difference is whether the press got
    // there first.
    send(view, QEvent::MouseMove, QPoint(60, 40), Qt::LeftButton);
    QTest::mouseRelease(content, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // True must mean an unmoved view and false a moved one; where it ends up is not compared.
    QCOMPARE(view->geometry() == QRect(10, 10, 100, 50), nodrag);
}

void tst_HbDragableView::cursorDuringDrag()
{
    QWidget parent;
    parent.resize(300, 200);
    auto *view = new HbDragableView("QWBToolBox", &parent);
    view->setGeometry(50, 40, 100, 50);
    view->setEnableResize(true);
    parent.show();
    // Grabs the bottom-right corner, whose cursor has to last as long as the press does.
    send(view, QEvent::MouseButtonPress, QPoint(98, 48), Qt::LeftButton);
    QCOMPARE(view->cursor().shape(), Qt::SizeFDiagCursor);
    QEvent leave(QEvent::Leave);
    // The pointer may leave the view in the middle of a drag, and the resize cursor must survive
    // that. After the release the same event brings the arrow back.
    QApplication::sendEvent(view, &leave);
    QCOMPARE(view->cursor().shape(), Qt::SizeFDiagCursor);
    send(view, QEvent::MouseButtonRelease, QPoint(50, 25), Qt::NoButton);
    QApplication::sendEvent(view, &leave);
    QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
}

void tst_HbDragableView::elideLabelSizes()
{
    QElideLabel label;
    label.setText(QStringLiteral("a file name that is rather long.png"));
    QVERIFY(label.sizeHint().isValid());
    QVERIFY(label.minimumSizeHint().isValid());
    label.setNoSize(true);
    // QSize(-1, -1) is Qt's invalid size, by which a widget tells layouts that it has no
    // preference.
    QCOMPARE(label.sizeHint(), QSize(-1, -1));
    label.setElided(true);
    QCOMPARE(label.minimumSizeHint(), QSize(-1, -1));
}

void tst_HbDragableView::elidedText_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("direction");
    QTest::newRow("left") << int(Qt::AlignLeft | Qt::AlignVCenter) << int(Qt::LeftToRight);
    QTest::newRow("centred") << int(Qt::AlignCenter) << int(Qt::LeftToRight);
    // Only the elided label gets the direction; the plain one keeps its default, so centred text
    // must look the same either way.
    QTest::newRow("centred, right to left") << int(Qt::AlignCenter) << int(Qt::RightToLeft);
}

// An elided label draws what a plain label draws for the start of its text
// with an ellipsis.
void tst_HbDragableView::elidedText()
{
    QFETCH(int, alignment);
    QFETCH(int, direction);
    const QString text = QStringLiteral("a file name that is rather long.png");
    QElideLabel elided;
    elided.setElided(true);
    elided.setText(text);
    elided.setAlignment(Qt::Alignment(alignment));
    elided.setLayoutDirection(Qt::LayoutDirection(direction));
    elided.resize(90, 24);
    QLabel plain;
    // Cut with the elided label's own font metrics and to its full width of 90, so both labels
    // should hold the same string.
    plain.setText(elided.fontMetrics().elidedText(text, Qt::ElideRight, 90));
    plain.setAlignment(Qt::Alignment(alignment));
    plain.resize(90, 24);
    // Makes sure that the text really was cut. If it fitted into 90 pixels, the comparison below
    // would say nothing about eliding.
    QVERIFY(plain.text().endsWith(QChar(0x2026)));
    QCOMPARE(elided.grab().toImage(), plain.grab().toImage());
}

// Widgets need a QApplication, which this macro creates before running the slots.
QTEST_MAIN(tst_HbDragableView)
#include "tst_hbdragableview.moc"
