// The board's side of its tool bar: placement at each edge and in toggle
// mode, position changes, slides in and out near the edge and when locked,
// resizes, the toggle button, the popup bookkeeping and its 200 ms timer,
// the image menu's entries, the screen capture button, input that closes
// popups, the navigation bar above a bottom bar, and what the bar paints.
#include "toolbarfixture.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/navibar/qwbnavibar.h"
#include "whiteboard/toolbar/qwbtoolpopup.h"

#include "votestlog.h"

#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtGui/QTabletEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsItem>

using namespace ToolBarTest;

// Drives a board by its setters, by resizes and by pointer positions, then compares the geometry
// of the bar, toggle button, popup and navigation bar with values worked out from the widgets'
// current sizes. A pointer position reaches the board either as an argument or by moving the real
// cursor and then sending an enter or leave event, which has no position in it. Popup delays are
// tested by calling the timer's handler directly and, in one slot, by waiting for the real timer.
// Several checks read the board's private timer, pending button and arrow state, so they depend on
// those fields keeping their present meaning.
enum Place { Low = 0, Centre = 1, High = 2, Edge = 3 };

class tst_QWhiteBoardToolBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
    void setToolBarPosRefuses_data();
    void setToolBarPosRefuses();
    void setToolBarPosRebuilds();
    void setToolButtonRebuilds();
    void slides_data();
    void slides();
    void lockedBarNeverSlides();
    void lockPlacesBarAgain();
    void resizeBringsBarBack();
    void toggleButton();
    void maskWithLockHidesToggleButton();
    void popupDelay();
    void popupDelayRealTimer();
    void repeatedPopupLaterKeepsDeadline();
    void secondPopupHidesFirst();
    void barMoveCarriesPopup();
    void imageMenuEntries();
    void screenShotButtonClosesPopup();
    void inputClosesPopup();
    void naviBarAboveBottomBar_data();
    void naviBarAboveBottomBar();
    void paintsWhereItStands();
    void boardDiesWithPopupOpen();
};

// Expected coordinate of a bar along one axis, for a host of length total and a bar of length
// size. The near side leaves one pixel free and the far side two: a bar 34 wide in 800 starts at
// 800 - 34 - 2 = 764, ends at column 797 and leaves 798 and 799 free. The centre uses integer
// division, so an odd remainder is rounded down for a bar that fits.
static int coordinate(int place, int total, int size)
{
    switch (place) {
    case Low: return 1;
    case Centre: return (total - size) / 2;
    default: return total - size - 2;
    }
}

// In side mode the bar rests near its edge and is centred on the other axis. The toggle rows
// expect the same place for each of the four positions.
void tst_QWhiteBoardToolBar::placement_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("xPlace");
    QTest::addColumn<int>("yPlace");
    QTest::newRow("side, left") << kSideMask << 1 << int(Low) << int(Centre);
    QTest::newRow("side, top") << kSideMask << 2 << int(Centre) << int(Low);
    QTest::newRow("side, right") << kSideMask << 3 << int(High) << int(Centre);
    QTest::newRow("side, bottom") << kSideMask << 4 << int(Centre) << int(High);
    for (int pos = 1; pos <= 4; ++pos)
        QTest::addRow("toggle, pos %d", pos) << kToggleMask << pos << int(Low) << int(Centre);
}

void tst_QWhiteBoardToolBar::placement()
{
    QFETCH(int, mask);
    QFETCH(int, pos);
    QFETCH(int, xPlace);
    QFETCH(int, yPlace);
    Board b(mask, pos);
    QWBToolBar *bar = b.bar();
    QVERIFY(bar);
    // The stored position is kept as given even in toggle mode, where the bar's place does not
    // follow it.
    QCOMPARE(b.board->toolBarPos(), pos);
    QCOMPARE(bar->pos(), QPoint(coordinate(xPlace, 800, bar->width()), coordinate(yPlace, 600, bar->height())));
    // A new host size places it again for that size.
    b.resize(QSize(640, 480));
    QCOMPARE(bar->pos(), QPoint(coordinate(xPlace, 640, bar->width()), coordinate(yPlace, 480, bar->height())));
}

void tst_QWhiteBoardToolBar::setToolBarPosRefuses_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("warns");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("5") << 5 << true;
    QTest::newRow("-1") << -1 << true;
    // Setting the present position again is refused too, but without a warning.
    QTest::newRow("same") << 3 << false;
}

void tst_QWhiteBoardToolBar::setToolBarPosRefuses()
{
    QFETCH(int, pos);
    QFETCH(bool, warns);
    Board b(kSideMask, 3);
    QWBToolBar *bar = b.bar();
    const QPoint at = bar->pos();
    // The kit takes the runtime's log lines.
    WexaTestKit kit;
    VoTestLog log;
    b.board->setToolBarPos(pos);
    // For the same position this looks for "invalid toolbar pos: 3" and expects to find none.
    QCOMPARE(log.count(2, QStringLiteral("qwhitebd"), QStringLiteral("invalid toolbar pos: %1").arg(pos)),
             warns ? 1 : 0);
    QCOMPARE(b.board->toolBarPos(), 3);
    // The same pointer shows that a refused call does not rebuild the bar.
    QCOMPARE(b.bar(), bar);
    QCOMPARE(bar->pos(), at);
}

void tst_QWhiteBoardToolBar::setToolBarPosRebuilds()
{
    // Without a mask the position is only stored.
    Board empty(0, 2);
    QCOMPARE(empty.board->toolBarPos(), 2);
    QVERIFY(!empty.bar());

    Board b(kSideMask, 1);
    // A QPointer turns null when its object is destroyed. No events run between the call and the
    // check, so the old bar has to be deleted inside setToolBarPos; a deferred deletion would fail
    // here.
    QPointer<QWBToolBar> old = b.bar();
    // A popup is left open on purpose: it belongs to a button of the old bar, so the rebuild has
    // to close it.
    b.linesButton()->openPopup();
    QVERIFY(b.board->currentPopup());
    b.board->setToolBarPos(4);
    QVERIFY(!old);
    QVERIFY(b.bar());
    QVERIFY(b.bar()->isVisible());
    QVERIFY(!b.board->currentPopup());
    QCOMPARE(b.linesButton()->barPos(), 4);
    // The new bar reports the pointer to the board (toggle mode shows the
    // toggle button through it).
    Board t(kToggleMask, 1);
    t.board->setToolBarPos(2);
    // The enter event sent next tells nothing about where the pointer is, so the cursor has to be
    // over the bar beforehand.
    t.pointAt(t.bar()->geometry().center());
    sendEnter(t.bar());
    QVERIFY(t.toggle());
    QVERIFY(t.toggle()->isVisible());
}

void tst_QWhiteBoardToolBar::setToolButtonRebuilds()
{
    Board b(kSideMask, 1);
    // Restricted to direct children, so that buttons nested deeper are not counted as buttons of
    // the bar.
    const int before = b.bar()->findChildren<QWBToolButton *>(QString(), Qt::FindDirectChildrenOnly).size();
    b.board->setToolButton(LinesButton | LockButton);
    QVERIFY(b.bar());
    QCOMPARE(b.bar()->findChildren<QWBToolButton *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    // Makes sure the mask really shrank the bar; with two buttons from the start the check above
    // would prove nothing.
    QVERIFY(before > 2);
    b.linesButton()->openPopup();
    QVERIFY(b.board->currentPopup());
    // An empty mask removes the bar and closes the popup that one of its buttons had open.
    b.board->setToolButton(0);
    QVERIFY(!b.bar());
    QVERIFY(!b.board->currentPopup());
    // A mask before any position makes no bar.
    Board late(kSideMask, 0);
    QVERIFY(!late.bar());
    // The mask given earlier was remembered, so the position alone is now enough to make the bar.
    late.board->setToolBarPos(1);
    QVERIFY(late.bar());
}

// "near" is the last distance from the edge that brings the bar out, and "away" is one pixel
// further. "around" is as far off as "away", but it touches the bar's shown rectangle grown by one
// pixel, and that also counts.
void tst_QWhiteBoardToolBar::slides_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("shows");
    QTest::newRow("left, near") << 1 << "near" << true;
    QTest::newRow("left, away") << 1 << "away" << false;
    QTest::newRow("top, y = h + 1") << 2 << "near" << true;
    QTest::newRow("top, y = h + 2") << 2 << "away" << false;
    QTest::newRow("right, near") << 3 << "near" << true;
    QTest::newRow("right, away") << 3 << "away" << false;
    QTest::newRow("right, on the grown rectangle") << 3 << "around" << true;
    QTest::newRow("bottom, near") << 4 << "near" << true;
    QTest::newRow("bottom, away") << 4 << "away" << false;
    QTest::newRow("bottom, on the grown rectangle's corner") << 4 << "around" << true;
}

void tst_QWhiteBoardToolBar::slides()
{
    QFETCH(int, pos);
    QFETCH(QString, probe);
    QFETCH(bool, shows);
    const int W = 800;
    const int H = 600;
    Board b(kSideMask, pos);
    QWBToolBar *bar = b.bar();
    const int w = bar->width();
    const int h = bar->height();
    const QPoint shown = bar->pos();
    // Where a hidden bar waits for each position. A strip stays in sight: a left bar 34 wide goes
    // to x = -33 and still covers column 0, while a right bar in 800 goes to 798 and covers the
    // last two columns.
    const QPoint hidden[] = { QPoint(1 - w, shown.y()), QPoint(shown.x(), 1 - h), QPoint(W - 2, shown.y()),
                              QPoint(shown.x(), H - 2) };
    QPoint at;
    // With a bar 34 wide at the left, shown in columns 1 to 34, x = 35 is near and 36 is away. At
    // the right it is shown from column 764, so 764 is near and 763 is away at y = 5; the same 763
    // at half height lies directly beside the bar and brings it out.
    if (pos == 1)
        at = probe == "near" ? QPoint(w + 1, 5) : QPoint(w + 2, 5);
    else if (pos == 2)
        at = probe == "near" ? QPoint(10, h + 1) : QPoint(10, h + 2);
    else if (pos == 3)
        at = probe == "near" ? QPoint(W - w - 2, 5) : probe == "away" ? QPoint(W - w - 3, 5) : QPoint(W - w - 3, H / 2);
    else
        at = probe == "near" ? QPoint(5, H - h - 2) : probe == "away" ? QPoint(5, H - h - 3) : QPoint(shown.x() + w, H - h - 3);

    // The bar has to start at the opposite end. If it already stood at its target no slide would
    // begin, and moveTarget would stay at (-1, -1).
    if (shows)
        bar->move(hidden[pos - 1]);
    b.board->showHideToolBar(at);
    const QPoint target = shows ? shown : hidden[pos - 1];
    // The target is known as soon as the slide starts; the position and the cleared target come
    // later and are awaited.
    QCOMPARE(bar->moveTarget(), target);
    QTRY_COMPARE(bar->pos(), target);
    QTRY_COMPARE(bar->moveTarget(), QPoint(-1, -1));
}

void tst_QWhiteBoardToolBar::lockedBarNeverSlides()
{
    Board b(kSideMask, 2);
    b.board->setLockToolBar(true);
    const QPoint at = b.bar()->pos();
    // This point is far below a bar at the top and would send an unlocked one away.
    b.board->showHideToolBar(QPoint(400, 500));
    QVERIFY(!b.bar()->isMoving());
    QCOMPARE(b.bar()->pos(), at);
    // Nor while a popup is open, locked or not.
    b.board->setLockToolBar(false);
    // The bar is unlocked by now, so what holds it in place is the open popup.
    b.linesButton()->openPopup();
    b.board->showHideToolBar(QPoint(400, 500));
    QVERIFY(!b.bar()->isMoving());
}

void tst_QWhiteBoardToolBar::lockPlacesBarAgain()
{
    Board b(kSideMask, 1);
    const QPoint shown = b.bar()->pos();
    // An odd spot, neither the shown nor the hidden place, so the lock has to compute the position
    // afresh.
    b.bar()->move(-20, 0);
    b.board->setLockToolBar(true);
    // Compared without waiting: locking puts the bar back at once and does not slide it.
    QCOMPARE(b.bar()->pos(), shown);
}

void tst_QWhiteBoardToolBar::resizeBringsBarBack()
{
    Board side(kSideMask, 4);
    side.board->showHideToolBar(QPoint(5, 5));
    // Hidden at the bottom, the bar keeps its top two rows in sight, so its y is 598 in a host 600
    // high.
    QTRY_COMPARE(side.bar()->y(), 600 - 2);
    side.resize(QSize(700, 500));
    QCOMPARE(side.bar()->pos(), QPoint((700 - side.bar()->width()) / 2, 500 - side.bar()->height() - 2));

    // In toggle mode a bar out of sight stays there; its y is centred again.
    Board toggle(kToggleMask, 1);
    // The slot is called by name through the meta-object system. Within one thread the call is
    // direct, so the bar has moved by the next line.
    QMetaObject::invokeMethod(toggle.board, "toggleButtonClicked");
    const int w = toggle.bar()->width();
    // In toggle mode the hidden bar is wholly outside, at -w, and leaves no strip as a side bar
    // does.
    QCOMPARE(toggle.bar()->x(), -w);
    toggle.resize(QSize(700, 500));
    QCOMPARE(toggle.bar()->pos(), QPoint(-w, (500 - toggle.bar()->height()) / 2));
}

void tst_QWhiteBoardToolBar::toggleButton()
{
    Board b(kToggleMask, 1);
    QWBToolBar *bar = b.bar();
    // The toggle button is made on first need, so it is null until the pointer comes near the bar.
    QVERIFY(!b.toggle());
    // Away from the bar nothing is made.
    b.board->showHideToolBar(QPoint(400, 5));
    QVERIFY(!b.toggle());
    // Onto the bar: the 12 x 68 button at the middle of its right edge.
    b.board->showHideToolBar(bar->geometry().center());
    QWBToolButton *toggle = b.toggle();
    QVERIFY(toggle);
    QVERIFY(toggle->isVisible());
    QCOMPARE(toggle->objectName(), QStringLiteral("QWBToggleButton"));
    QCOMPARE(toggle->parentWidget(), b.host.get());
    QCOMPARE(toggle->iconSize(), QSize(14, 14));
    QCOMPARE(toggle->action(), nullptr);
    // Half of 68 is 34, which centres the button on the bar: for a bar at y = 150 and 300 high, y
    // is 150 + 150 - 34 = 266, and the button spans rows 266 to 333. Its x is the first column to
    // the right of the bar.
    QCOMPARE(toggle->geometry(), QRect(bar->x() + bar->width(), bar->y() + bar->height() / 2 - 34, 12, 68));
    // The arrow state is 1 while the bar is shown and 2 while it is hidden.
    QCOMPARE(b.d()->toggleArrow, 1);
    // The pointer on the button keeps it; away hides it.
    b.board->updateToggleButtonShow(toggle->geometry().center());
    QVERIFY(toggle->isVisible());
    b.board->updateToggleButtonShow(QPoint(400, 5));
    QVERIFY(!toggle->isVisible());

    // Its click hides the bar; the button stays as the way back, at x = 0.
    b.board->updateToggleButtonShow(bar->geometry().center());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The bar jumps in toggle mode, so its place can be compared straight after the click.
    QCOMPARE(bar->x(), -bar->width());
    QCOMPARE(toggle->x(), 0);
    QCOMPARE(b.d()->toggleArrow, 2);
    b.board->updateToggleButtonShow(QPoint(400, 5));
    // While the bar is hidden a distant pointer must not hide the button, or nothing would be left
    // to click.
    QVERIFY(toggle->isVisible());
    // Back again.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(bar->x(), 1);
    QCOMPARE(b.d()->toggleArrow, 1);
    b.board->updateToggleButtonShow(QPoint(400, 5));
    QVERIFY(!toggle->isVisible());
    // The button reports the pointer like the bar does.
    b.pointAt(toggle->geometry().center());
    sendEnter(toggle);
    QVERIFY(toggle->isVisible());
}

void tst_QWhiteBoardToolBar::maskWithLockHidesToggleButton()
{
    Board b(kToggleMask, 1);
    b.board->updateToggleButtonShow(b.bar()->geometry().center());
    QVERIFY(b.toggle()->isVisible());
    b.board->setToolButton(kSideMask);
    // Changing to side mode hides the toggle button but keeps the object.
    QVERIFY(b.toggle());
    QVERIFY(!b.toggle()->isVisible());
    // Side mode ignores the toggle button's business.
    b.board->showHideToolBar(b.bar()->geometry().center());
    QVERIFY(!b.toggle()->isVisible());
}

void tst_QWhiteBoardToolBar::popupDelay()
{
    Board b(kSideMask, 1);
    QWhiteBoardPrivate *d = b.d();
    QWBToolButton *lines = b.linesButton();
    // Resting on a button without sub-actions starts nothing.
    sendEnter(b.button(d->undoAction));
    // A popupTimer of 0 means that no delay is running.
    QCOMPARE(d->popupTimer, 0);
    // Leaving before the timer fires: the timer then opens nothing.
    sendEnter(lines);
    QVERIFY(d->popupTimer != 0);
    // The button waiting to open is stored apart from the timer, so leaving can drop it while the
    // timer runs on.
    QCOMPARE(d->popupButton.data(), lines);
    sendLeave(lines);
    QVERIFY(!d->popupButton);
    // Calling the handler stands in for the wait. It finds no button, clears the timer id and
    // opens nothing.
    d->popupTimerFired();
    QCOMPARE(d->popupTimer, 0);
    QVERIFY(!b.board->currentPopup());
    // The popup widget is created at its first opening, so there is none yet.
    QVERIFY(!lines->popup());

    // Resting until it fires opens the popup.
    sendEnter(lines);
    d->popupTimerFired();
    QWidget *panel = lines->popup();
    QVERIFY(panel);
    QCOMPARE(b.board->currentPopup(), panel);
    QCOMPARE(d->popupTimer, 0);
    // From the button into the popup: it stays.
    b.pointAt(panel->geometry().center());
    sendLeave(lines);
    // Leaving the button starts the delay even with the popup open. Where the cursor is when the
    // timer fires then decides whether the popup stays.
    QVERIFY(d->popupTimer != 0);
    d->popupTimerFired();
    QCOMPARE(b.board->currentPopup(), panel);
    // Out of the popup: it closes when the timer fires.
    QWBToolButton *entry = panel->findChild<QWBToolButton *>();
    b.pointAt(QPoint(600, 500));
    sendLeave(entry);
    // Leaving does not close the popup by itself; it stays until the delay has run out.
    QCOMPARE(b.board->currentPopup(), panel);
    d->popupTimerFired();
    QVERIFY(!b.board->currentPopup());
    QVERIFY(!panel->isVisible());
}

void tst_QWhiteBoardToolBar::popupDelayRealTimer()
{
    Board b(kSideMask, 2);
    QWBToolButton *lines = b.linesButton();
    sendEnter(lines);
    QVERIFY(!b.board->currentPopup());
    // Here the event loop runs until the real timer opens the popup.
    QTRY_VERIFY(b.board->currentPopup());
    QCOMPARE(b.board->currentPopup(), lines->popup());
    b.pointAt(QPoint(600, 500));
    sendLeave(lines);
    QVERIFY(b.board->currentPopup());
    QTRY_VERIFY(!b.board->currentPopup());
    // A quick pass over the button opens nothing, however long one waits.
    sendEnter(lines);
    sendLeave(lines);
    // Longer than the 200 ms delay, so a timer left over from the quick pass would have fired by
    // now.
    QTest::qWait(300);
    QVERIFY(!b.board->currentPopup());
}

void tst_QWhiteBoardToolBar::repeatedPopupLaterKeepsDeadline()
{
    Board b(kSideMask, 1);
    QWhiteBoardPrivate *d = b.d();
    b.board->setPopupLater(b.linesButton());
    const int first = d->popupTimer;
    QVERIFY(first != 0);
    b.board->setPopupLater(b.linesButton());
    // An unchanged timer id shows that a second request for the same button does not restart the
    // delay. Otherwise repeated requests could put off the opening for good.
    QCOMPARE(d->popupTimer, first);
    // Another button starts the delay again.
    b.board->setPopupLater(b.shapesButton());
    QVERIFY(d->popupTimer != 0);
    // The later request replaces the earlier one, so the single firing below opens the shapes and
    // not the lines.
    QCOMPARE(d->popupButton.data(), b.shapesButton());
    d->popupTimerFired();
    QCOMPARE(b.board->currentPopup(), b.shapesButton()->popup());
}

void tst_QWhiteBoardToolBar::secondPopupHidesFirst()
{
    Board b(kSideMask, 1);
    b.linesButton()->openPopup();
    QWidget *first = b.linesButton()->popup();
    b.shapesButton()->openPopup();
    QWidget *second = b.shapesButton()->popup();
    QVERIFY(first != second);
    // The first panel still exists and is merely hidden, which is why it can be asked for its
    // visibility.
    QVERIFY(!first->isVisible());
    QVERIFY(second->isVisible());
    QCOMPARE(b.board->currentPopup(), second);
}

void tst_QWhiteBoardToolBar::barMoveCarriesPopup()
{
    Board b(kSideMask, 1);
    b.linesButton()->openPopup();
    QWidget *panel = b.board->currentPopup();
    // The distance from bar to panel is what has to survive. A bar 300 high is centred at y = 150
    // in 600 rows and at y = 50 in 400, so the panel must also go up by 100.
    const QPoint offset = panel->pos() - b.bar()->pos();
    b.resize(QSize(800, 400));
    QCOMPARE(panel->pos() - b.bar()->pos(), offset);
}

void tst_QWhiteBoardToolBar::imageMenuEntries()
{
    // The image item loads through the kit's runtime, which outlives the board.
    WexaTestKit kit;
    Board b(kSideMask, 1);
    QWBAction *image = b.d()->imageAction;
    QWBToolButton *button = b.button(image);
    QVERIFY(button);
    // The clipboard is shared with the rest of the desktop, so it is emptied first to give the
    // paste entry a known state.
    QGuiApplication::clipboard()->clear();
    button->openPopup();
    QVERIFY(qobject_cast<QWBToolMenu *>(button->popup()));
    // Entries are addressed by index and the separator counts as one: 1 is paste, 2 the separator,
    // 3 and 4 the two rotations.
    QVERIFY(image->actionAt(0)->isEnabled());
    QVERIFY(!image->actionAt(1)->isEnabled());
    QVERIFY(image->actionAt(2)->isSeparator());
    QVERIFY(!image->actionAt(3)->isEnabled());
    QVERIFY(!image->actionAt(4)->isEnabled());
    // An image on the clipboard enables the paste entry at the next opening.
    b.board->closePopup(nullptr);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    button->openPopup();
    QVERIFY(image->actionAt(1)->isEnabled());
    QVERIFY(!image->actionAt(3)->isEnabled());
    QGuiApplication::clipboard()->clear();

    // A selected rectangle leaves the rotate entries off; a selected image
    // (its picture need not have arrived) turns both on.
    b.board->setBridge(kit.bridge());
    // The items added below carry the same uid as this user.
    b.board->setUserId(7);
    b.board->setIsSpeaker(true);
    QWBItem *rect = b.board->addItem(QWBItemInfo(QVariantMap{ { "type", 5 }, { "uid", 7 }, { "oid", 1 } }));
    QVERIFY(rect);
    rect->graphicsItem()->setSelected(true);
    b.board->closePopup(nullptr);
    button->openPopup();
    QVERIFY(!image->actionAt(3)->isEnabled());
    QVERIFY(!image->actionAt(4)->isEnabled());
    QWBItem *imageItem = b.board->addItem(QWBItemInfo(QVariantMap{
            { "type", 10 }, { "uid", 7 }, { "oid", 2 }, { "w", 40.0 }, { "h", 20.0 }, { "fileid", "f00d" } }));
    QVERIFY(imageItem);
    imageItem->graphicsItem()->setSelected(true);
    // Setting the selection has no effect on an item that is not selectable. This check keeps such
    // a case from looking like a fault of the menu.
    QVERIFY(imageItem->graphicsItem()->isSelected());
    b.board->closePopup(nullptr);
    button->openPopup();
    // The clipboard was cleared above, so the paste entry is off again at this opening.
    QVERIFY(!image->actionAt(1)->isEnabled());
    QVERIFY(image->actionAt(3)->isEnabled());
    QVERIFY(image->actionAt(4)->isEnabled());
}

void tst_QWhiteBoardToolBar::screenShotButtonClosesPopup()
{
    Board b(kToggleMask, 1);
    b.board->updateToggleButtonShow(b.bar()->geometry().center());
    QVERIFY(b.toggle()->isVisible());
    b.linesButton()->openPopup();
    QVERIFY(b.board->currentPopup());
    QWBToolButton *shot = b.button(b.d()->screenShotAction);
    // Press and release are sent apart to show that the press alone closes the popup and hides the
    // toggle button.
    QTest::mousePress(shot, Qt::LeftButton);
    QVERIFY(!b.board->currentPopup());
    QVERIFY(!b.toggle()->isVisible());
    QTest::mouseRelease(shot, Qt::LeftButton);
    // Closing for another button leaves the toggle button alone.
    b.board->updateToggleButtonShow(b.bar()->geometry().center());
    b.linesButton()->closePopup();
    QVERIFY(b.toggle()->isVisible());
}

void tst_QWhiteBoardToolBar::inputClosesPopup()
{
    Board b(kSideMask, 1);
    QWidget *viewport = b.board->viewport();
    b.linesButton()->openPopup();
    // A graphics view gets its mouse input through its viewport, so the events are sent there and
    // not to the board.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QVERIFY(!b.board->currentPopup());

    b.linesButton()->openPopup();
    // A pen press is built by hand, with the local and the global position describing the same
    // point. It has to close the popup just as the mouse press did.
    QTabletEvent press(QEvent::TabletPress, QPointF(400, 300), QPointF(viewport->mapToGlobal(QPoint(400, 300))),
                       QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, 1,
                       Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(viewport, &press);
    QVERIFY(!b.board->currentPopup());
    // A pending opening is dropped too.
    b.board->setPopupLater(b.linesButton());
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    // The press drops both parts of a pending opening, the timer and the remembered button.
    QCOMPARE(b.d()->popupTimer, 0);
    QVERIFY(!b.d()->popupButton);
}

void tst_QWhiteBoardToolBar::naviBarAboveBottomBar_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("aboveBar");
    QTest::newRow("side, bottom") << kSideMask << 4 << true;
    QTest::newRow("side, top") << kSideMask << 2 << false;
    // A toggle-mode bar stands at the left whatever toolBarPos says.
    QTest::newRow("toggle, bottom") << kToggleMask << 4 << false;
}

void tst_QWhiteBoardToolBar::naviBarAboveBottomBar()
{
    QFETCH(int, mask);
    QFETCH(int, pos);
    QFETCH(bool, aboveBar);
    Board b(mask, pos);
    b.board->setShowNaviBar(true);
    QWBNaviBar *navi = b.d()->naviBar;
    QVERIFY(navi);
    b.board->updateNaviBarPos();
    // Above a bottom bar the gap is 4 rows: with the bar at y = 564 and a navigation bar 30 high,
    // y is 564 - 30 - 4 = 530. Otherwise it stands 5 rows above the host's lower edge, at 600 - 30
    // - 5 = 565.
    const int expected = aboveBar ? b.bar()->y() - navi->height() - 4 : 600 - navi->height() - 5;
    QCOMPARE(navi->y(), expected);
    // A resize places both.
    b.resize(QSize(640, 500));
    // No explicit update comes before this check, so the resize has to place the tool bar first
    // and the navigation bar from its new y.
    QCOMPARE(navi->y(), aboveBar ? b.bar()->y() - navi->height() - 4 : 500 - navi->height() - 5);
}

void tst_QWhiteBoardToolBar::paintsWhereItStands()
{
    Board b(kSideMask, 3, QSize(240, 400));
    // The rules select by object name, so they reach the bar and its buttons and leave the board's
    // colours alone.
    b.host->setStyleSheet(QStringLiteral("QWidget#QWBToolBar { background: #ff0000; }"
                                         "QWidget#QWBToolButton { background: #00ff00; border: none; }"));
    // A style sheet can change the size of the bar, and its place at the right edge depends on its
    // width, so it is placed again before the picture is taken.
    b.board->updateToolBarPos();
    QWBToolBar *bar = b.bar();
    const QImage image = b.host->grab().toImage();
    const QRect r = bar->geometry();
    // The bar starts at 240 - w - 2, and right() is the last column inside, which gives 237
    // whatever the width.
    QCOMPARE(r.right(), 240 - 3);
    // The bar's one-pixel margin, a button inside it, and the board beside.
    QCOMPARE(image.pixelColor(r.left(), r.center().y()), QColor(Qt::red));
    // Ten rows down lies inside the first button, which begins after the one-pixel margin and is
    // at least 28 high.
    QCOMPARE(image.pixelColor(r.center().x(), r.top() + 10), QColor(Qt::green));
    const QColor beside = image.pixelColor(r.left() - 20, r.center().y());
    QVERIFY(beside != QColor(Qt::red) && beside != QColor(Qt::green));
    QVERIFY(image.pixelColor(r.center().x(), r.top() - 3) != QColor(Qt::red));
}

void tst_QWhiteBoardToolBar::boardDiesWithPopupOpen()
{
    Board b(kSideMask, 1);
    b.linesButton()->openPopup();
    // The bar and the panel are children of the host, which outlives the board here. Deleting the
    // board therefore has to delete them explicitly, and the guarded pointers show whether it did.
    QPointer<QWidget> panel = b.board->currentPopup();
    QPointer<QWBToolBar> bar = b.bar();
    delete b.board;
    QVERIFY(!bar);
    QVERIFY(!panel);
}

// This class has a main of its own, so it builds as a separate program from the tests of the bar's
// widgets.
QTEST_MAIN(tst_QWhiteBoardToolBar)
#include "tst_qwhiteboardtoolbar.moc"
