// The tool bar widgets on their own: the bar's layout and buttons, slides
// and their retargeting, the buttons' popups (panel or menu) and where they
// open, and what the popups are made of.
#include "toolbarfixture.h"
#include "whiteboard/toolbar/qwbtoolpopup.h"

#include "votestlog.h"

#include <QtWidgets/QBoxLayout>

using namespace ToolBarTest;

// Each test slot builds its own board, or a bare bar on a plain host, so no widget state passes
// from one slot to the next. A slot ending in _data supplies the rows that its namesake fetches.
// Popups are opened here by calling the button directly, which leaves the hover delay out. What is
// open is then read from the button and from the board, because both keep track of it and must
// agree. Slides need a running event loop to advance, so their end is awaited and not compared at
// once.
class tst_QWBToolBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsOneButtonPerAction_data();
    void buildsOneButtonPerAction();
    void slideRetargets();
    void slideToSameTargetOrPlace();
    void popupPlacement_data();
    void popupPlacement();
    void invalidBarPosOpensAtButton();
    void popupPanelLayout();
    void menuIsChildWidget();
    void togglePopup();
};

void tst_QWBToolBar::buildsOneButtonPerAction_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("direction");
    QTest::newRow("left") << 1 << int(QBoxLayout::TopToBottom);
    QTest::newRow("top") << 2 << int(QBoxLayout::LeftToRight);
    QTest::newRow("right") << 3 << int(QBoxLayout::TopToBottom);
    QTest::newRow("bottom") << 4 << int(QBoxLayout::LeftToRight);
}

void tst_QWBToolBar::buildsOneButtonPerAction()
{
    QFETCH(int, pos);
    QFETCH(int, direction);
    // The fixture sets the mask before the position, so the bar is in place when the constructor
    // returns.
    Board b(kSideMask, pos);
    QWBToolBar *bar = b.bar();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    // The bar is a child of the host and thus a sibling of the board, so its geometry is in host
    // coordinates.
    QCOMPARE(bar->parentWidget(), b.host.get());
    QCOMPARE(bar->objectName(), QStringLiteral("QWBToolBar"));
    QCOMPARE(bar->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(int(bar->boxLayout()->direction()), direction);
    QCOMPARE(bar->boxLayout()->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(bar->boxLayout()->spacing(), 1);
    const QList<QWBAction *> actions = b.board->toolActions();
    // The count has to match before the loop, which pairs layout item i with action i; an
    // additional spacer or separator would shift the pairs.
    QCOMPARE(bar->boxLayout()->count(), actions.size());
    for (int i = 0; i < actions.size(); ++i) {
        auto *button = qobject_cast<QWBToolButton *>(bar->boxLayout()->itemAt(i)->widget());
        // The cast gives null for a foreign widget, and QVERIFY leaves the slot before the pointer
        // is used.
        QVERIFY(button);
        QCOMPARE(button->action(), actions.at(i));
        QCOMPARE(button->defaultAction(), static_cast<QAction *>(actions.at(i)));
        QCOMPARE(button->barPos(), pos);
        QCOMPARE(button->objectName(), QStringLiteral("QWBToolButton"));
        QCOMPARE(button->minimumSize(), QSize(32, 28));
        QCOMPARE(button->iconSize(), QSize(20, 20));
        QCOMPARE(button->autoExclusive(), actions.at(i)->isCheckable());
    }
}

void tst_QWBToolBar::slideRetargets()
{
    QWidget host;
    host.resize(400, 300);
    // Declared after the host, the bar is destroyed first and leaves the host's child list. In the
    // other order the host would delete an object that lives on the stack.
    QWBToolBar bar(nullptr, &host, 0, 1);
    bar.resize(30, 100);
    bar.move(0, 0);
    bar.startMove(QPoint(0, 100));
    QVERIFY(bar.isMoving());
    QCOMPARE(bar.moveTarget(), QPoint(0, 100));
    // The same target while the slide runs changes nothing; a new one is
    // kept for when this slide ends.
    bar.startMove(QPoint(0, 100));
    QCOMPARE(bar.moveTarget(), QPoint(0, 100));
    bar.startMove(QPoint(50, 50));
    QCOMPARE(bar.moveTarget(), QPoint(50, 50));
    QVERIFY(bar.isMoving());
    // The first slide ends at its old end, the second goes on from there.
    QTRY_COMPARE_WITH_TIMEOUT(bar.pos(), QPoint(50, 50), 30000);
    // The position can arrive before the slide is wound up, so the reset target gets a wait of its
    // own. The point (-1, -1) stands for no target.
    QTRY_COMPARE(bar.moveTarget(), QPoint(-1, -1));
    QVERIFY(!bar.isMoving());
}

void tst_QWBToolBar::slideToSameTargetOrPlace()
{
    QWidget host;
    QWBToolBar bar(nullptr, &host, 0, 2);
    bar.move(5, 5);
    // Already there: no slide and no target.
    bar.startMove(QPoint(5, 5));
    QVERIFY(!bar.isMoving());
    QCOMPARE(bar.moveTarget(), QPoint(-1, -1));
    bar.startMove(QPoint(5, 40));
    QVERIFY(bar.isMoving());
    // Stopping takes effect at once and clears the target, with no event processing in between.
    bar.stopMove();
    QVERIFY(!bar.isMoving());
    QCOMPARE(bar.moveTarget(), QPoint(-1, -1));
}

// The row column tells how the panel is laid out: beside a vertical bar its entries run left to
// right, and above or below a horizontal one they are stacked.
void tst_QWBToolBar::popupPlacement_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("row");
    QTest::newRow("left") << kSideMask << 1 << true;
    QTest::newRow("top") << kSideMask << 2 << false;
    QTest::newRow("right") << kSideMask << 3 << true;
    QTest::newRow("bottom") << kSideMask << 4 << false;
    // The bar stands at the left in toggle mode, but its popups still open
    // by toolBarPos: to the left, past the host's left edge.
    QTest::newRow("toggle mode, right") << kToggleMask << 3 << true;
}

void tst_QWBToolBar::popupPlacement()
{
    QFETCH(int, mask);
    QFETCH(int, pos);
    QFETCH(bool, row);
    Board b(mask, pos);
    QWBToolButton *button = b.linesButton();
    QVERIFY(button);
    button->openPopup();
    auto *panel = qobject_cast<QWBToolPopup *>(button->popup());
    QVERIFY(panel);
    QCOMPARE(b.board->currentPopup(), static_cast<QWidget *>(panel));
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->parentWidget(), b.host.get());
    QCOMPARE(int(panel->boxLayout()->direction()),
             int(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom));
    // The button's own position is relative to the bar, while the panel is placed in the host, so
    // the corner is mapped to host coordinates first.
    const QRect bt(button->mapTo(b.host.get(), QPoint(0, 0)), button->size());
    const QSize ps = panel->sizeHint();
    // One corner for each position 1 to 4, picked by pos - 1. QRect::right() is the last column
    // inside, hence the + 1 before the gap of 2: a button at x = 2 and 32 wide ends at column 33,
    // so the panel starts at 36 and leaves 34 and 35 free. The - 1 on the other axis makes up for
    // the panel's one-pixel margin, which puts the first entry level with the button.
    const QPoint expected[] = { QPoint(bt.right() + 1 + 2, bt.y() - 1), QPoint(bt.x() - 1, bt.bottom() + 1 + 2),
                                QPoint(bt.x() - ps.width() - 2, bt.y() - 1),
                                QPoint(bt.x() - 1, bt.y() - ps.height() - 2) };
    QCOMPARE(panel->geometry(), QRect(expected[pos - 1], ps));
    if (mask == kToggleMask)
        QVERIFY(panel->x() < 0);
}

void tst_QWBToolBar::invalidBarPosOpensAtButton()
{
    // The kit takes the runtime's log lines.
    WexaTestKit kit;
    VoTestLog log;
    Board b(kSideMask, 1);
    // A button made by hand, outside the bar, is the way to get a position that the board's own
    // setter refuses. It is declared after the board and so is destroyed before it.
    QWBToolButton odd(b.board, b.d()->linesAction, b.host.get(), 7);
    odd.move(100, 120);
    odd.openPopup();
    QCOMPARE(log.count(2, QStringLiteral("qwbtoolbtn"), QStringLiteral("invalid bar pos: 7")), 1);
    QVERIFY(odd.popup());
    // With no valid side to open at, the panel's corner falls on the button's own corner.
    QCOMPARE(odd.popup()->pos(), QPoint(100, 120));
    QCOMPARE(b.board->currentPopup(), odd.popup());
}

void tst_QWBToolBar::popupPanelLayout()
{
    Board b(kSideMask, 2);
    QWBToolButton *button = b.shapesButton();
    button->openPopup();
    auto *panel = qobject_cast<QWBToolPopup *>(button->popup());
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("QWBToolPopup"));
    QCOMPARE(panel->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(panel->boxLayout()->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(panel->boxLayout()->spacing(), 1);
    const QList<QWBAction *> subs = b.d()->shapesAction->subActions();
    QCOMPARE(panel->boxLayout()->count(), subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        auto *sub = qobject_cast<QWBToolButton *>(panel->boxLayout()->itemAt(i)->widget());
        QVERIFY(sub);
        QCOMPARE(sub->action(), subs.at(i));
        // Entries of a panel carry 0, since they stand at no edge of the board.
        QCOMPARE(sub->barPos(), 0);
        QCOMPARE(sub->minimumSize(), QSize(32, 28));
        QCOMPARE(sub->iconSize(), QSize(20, 20));
        // A column under a bar in a row.
        QCOMPARE(sub->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(sub->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(panel->boxLayout()->stretch(i), 1);
    }
    // A click on an entry picks its tool; the panel stays open.
    QTest::mouseClick(qobject_cast<QWidget *>(panel->boxLayout()->itemAt(1)->widget()), Qt::LeftButton);
    // The entry at index 1 of the shapes is the ellipse, so this check depends on the order of the
    // sub-actions.
    QCOMPARE(b.board->currentTool(), int(Ellipse));
    QCOMPARE(b.board->currentPopup(), static_cast<QWidget *>(panel));
}

void tst_QWBToolBar::menuIsChildWidget()
{
    Board b(kSideMask, 1);
    QWBToolButton *button = b.button(b.d()->screenShotAction);
    QVERIFY(button);
    button->openPopup();
    auto *menu = qobject_cast<QWBToolMenu *>(button->popup());
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("QWBToolMenu"));
    QCOMPARE(menu->cursor().shape(), Qt::ArrowCursor);
    // As a plain child the menu lives in host coordinates and is stacked with the bar and the
    // board.
    QVERIFY(!menu->isWindow());
    QCOMPARE(menu->parentWidget(), b.host.get());
    QCOMPARE(menu->actions().size(), b.d()->screenShotAction->subActions().size());
    QVERIFY(menu->isVisible());
    // The board's hideOnSShot shows as the check of its entry at each opening.
    b.board->closePopup(nullptr);
    b.board->setHideOnSShot(true);
    button->openPopup();
    QVERIFY(b.d()->hideOnSShotAction->isChecked());
    // Triggering an entry closes the menu.
    menu->actions().at(0)->trigger();
    QVERIFY(!b.board->currentPopup());
    QVERIFY(!menu->isVisible());
}

void tst_QWBToolBar::togglePopup()
{
    Board b(kSideMask, 1);
    QWBToolButton *button = b.linesButton();
    button->togglePopup();
    QVERIFY(button->popup());
    QCOMPARE(b.board->currentPopup(), button->popup());
    // Kept to show that closing hides the panel without deleting it.
    QWidget *panel = button->popup();
    button->togglePopup();
    QVERIFY(!b.board->currentPopup());
    QVERIFY(!panel->isVisible());
    // The same panel serves the next opening.
    button->togglePopup();
    QCOMPARE(button->popup(), panel);
}

// The macro supplies main with an application object. The moc output is included after it because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_QWBToolBar)
#include "tst_qwbtoolbar.moc"
