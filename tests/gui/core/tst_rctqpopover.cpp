/*
 * Drives popovers with synthetic events and checks their visibility, timers and place, along with
 * the list of open popovers. Fixtures pair an anchor window with a popover. An event is sent to
 * the anchor, the popover or the application, and the result is read at once, or through the event
 * loop when a timer is involved. The open list and the event filter's counter are static, so they
 * are shared by every popover in the process. Opening through openNow closes other popovers, so
 * cases that need several side by side call updatePos and show instead.
 */
#include "core/popups/rctqpopover.h"
#include "core/popups/rctqpopover_p.h"
#include "core/popups/rctqpopovermanager.h"
#include "core/voguientry.h"

#include <votestlog.h>

#include <QtGui/QCursor>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

#include <memory>

// Popovers: the placement table, hover, popup and click behaviour with
// synthetic events, the shared outside-press filter and the script methods.
class tst_RCTQPopover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
    void placedBelowAnchor();
    void hoverOpensOnNextPass();
    void hoverMovesToSecondAnchor();
    void hoverLeaveCloses();
    void pressOutsideClosesModesZeroAndTwo();
    void pressInsideOrOnAnchorKeepsOpen();
    void pressOnAnchorOpensEveryMode_data();
    void pressOnAnchorOpensEveryMode();
    void deactivationClosesAll();
    void hideEndsAnchorHover_data();
    void hideEndsAnchorHover();
    void modeSetsWindowType();
    void anchorDestroyed();
    void destroyedLeavesList();
    void filterIdleWithoutShownPopovers();
    void scriptShowHide();
    void invalidTag();
    void didCloseViewHides();

private:
    void cleanup();
};

namespace {

// An anchor window with a popover on it, both owned by the fixture.
struct Anchored
{
    // Sole owner of both widgets: destroying the anchor deletes the popover as its child, so a
    // case deletes the popover itself only after it has been moved to another parent.
    std::unique_ptr<QWidget> anchor;
    RCTQPopover *popover; // a child of the anchor

    // The popover starts without a parent and joins the anchor through setQParent, after its mode
    // and its 60x40 size are set. It stays hidden until a case opens it.
    explicit Anchored(int mode = 0, const QRect &geometry = QRect(300, 200, 80, 30))
        : anchor(new QWidget)
        , popover(new RCTQPopover(nullptr))
    {
        anchor->setGeometry(geometry);
        anchor->show();
        popover->setMode(mode);
        popover->resize(60, 40);
        popover->setQParent(anchor.get());
    }
};

// Sends the release as well, so no button stays pressed for the next event. The position is in the
// widget's own coordinates.
void press(QWidget *w, const QPoint &pos)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, pos);
}

// Delivery is synchronous, so the effects of the handlers can be checked on return. The event is a
// plain QEvent even for Enter, so a receiver may rely on its type but not cast it to a richer
// event class.
void sendType(QObject *o, QEvent::Type type)
{
    QEvent e(type);
    QCoreApplication::sendEvent(o, &e);
}

class LeaveCounter : public QObject
{
public:
    int leaves = 0;
    // Returning false lets the event go on to the watched widget, so counting does not change what
    // the widget does.
    bool eventFilter(QObject *, QEvent *e) override
    {
        leaves += e->type() == QEvent::Leave ? 1 : 0;
        return false;
    }
};

} // namespace

void tst_RCTQPopover::cleanup()
{
    RCTQPopover::closeAllOpenPopupViews(true);
}

// Each expected point is the popover's top left corner. For placement 0, x is 100 + (40 - 20) / 2
// = 110 and y is 100 - 15 = 85, so the popover's last row, 99, touches the anchor's first.
void tst_RCTQPopover::placement_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("placement");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");

    const QRect a(100, 100, 40, 10); // right column 139, bottom row 109
    const QSize s(20, 15);
    QTest::newRow("0 above centred") << a << 0 << 0 << s << QPoint(110, 85);
    // Values outside 0 to 7, here 8 and -1, give the same place as 0.
    QTest::newRow("8 above centred") << a << 0 << 8 << s << QPoint(110, 85);
    QTest::newRow("-1 above centred") << a << 0 << -1 << s << QPoint(110, 85);
    // Half of 10 - 15 is -2: the top lies 2 pixels above the anchor's.
    QTest::newRow("1 right") << a << 0 << 1 << s << QPoint(140, 98);
    QTest::newRow("2 below") << a << 0 << 2 << s << QPoint(110, 110);
    QTest::newRow("3 left") << a << 0 << 3 << s << QPoint(80, 98);
    // The corner placements touch the anchor only diagonally: x is 100 - 20 = 80 and y is 100 - 15
    // = 85, with no centring on either axis.
    QTest::newRow("4 above-left") << a << 0 << 4 << s << QPoint(80, 85);
    QTest::newRow("5 above-right") << a << 0 << 5 << s << QPoint(140, 85);
    QTest::newRow("6 below-right") << a << 0 << 6 << s << QPoint(140, 110);
    QTest::newRow("7 below-left") << a << 0 << 7 << s << QPoint(80, 110);
    // A space of 5 turns the anchor into the rectangle (95, 95) sized 50x20, and placing goes by
    // that. Below it, y is 95 + 20 = 115, while the centred x stays at 110.
    QTest::newRow("2 below, space 5") << a << 5 << 2 << s << QPoint(110, 115);
    // Centring now halves 20 - 15, which gives 2, so y is 95 + 2 = 97 and not the 98 of the row
    // without space.
    QTest::newRow("1 right, space 5") << a << 5 << 1 << s << QPoint(145, 97);
    QTest::newRow("0 above, space 5") << a << 5 << 0 << s << QPoint(110, 80);
}

void tst_RCTQPopover::placement()
{
    QFETCH(QRect, anchor);
    QFETCH(int, space);
    QFETCH(int, placement);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    using namespace RCTQPopoverGeometry;
    // The calculation takes plain rectangles, so it needs no window or screen. The space is added
    // on all four sides before the placement is applied.
    const QRect k = keepClear(anchor, space);
    QCOMPARE(k, anchor.adjusted(-space, -space, space, space));
    QCOMPARE(proposed(k, size, placement), QRect(expected, size));
}

void tst_RCTQPopover::placedBelowAnchor()
{
    // With room on the screen the proposed place is kept: the top edge lies
    // on the row just below the anchor's bottom row.
    Anchored a;
    a.popover->setPlacement(2);
    // The window must be exposed before its global position is read and the popover is placed
    // against it.
    QVERIFY(QTest::qWaitForWindowExposed(a.anchor.get()));
    a.popover->openNow(true);
    QVERIFY(a.popover->isVisible());
    const QRect anchor(a.anchor->mapToGlobal(QPoint(0, 0)), a.anchor->size());
    QCOMPARE(a.popover->geometry().top(), anchor.bottom() + 1);
    // Both widths are even, so the integer centres agree exactly: with the anchor at x 300 its
    // centre is 339, and a 60 pixel popover starting at 310 has its centre at 339 too.
    QCOMPARE(a.popover->geometry().center().x(), anchor.center().x());
}

void tst_RCTQPopover::hoverOpensOnNextPass()
{
    Anchored a;
    QSignalSpy shown(a.popover, &RCTQPopover::onShow);
    sendType(a.anchor.get(), QEvent::Enter);
    QVERIFY(a.popover->hasOpenTimer());
    // No event loop has run since the Enter event, so even without a delay the popover must still
    // be hidden here. The next line spins the loop and lets the timer fire.
    QVERIFY(!a.popover->isVisible());
    QTRY_VERIFY(a.popover->isVisible());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(RCTQPopover::openPopovers(), QList<RCTQPopover *>{a.popover});
}

void tst_RCTQPopover::hoverMovesToSecondAnchor()
{
    Anchored first;
    Anchored second(0, QRect(500, 200, 80, 30));
    // The delay is twice the timeout used below, so a popover that waited for it would fail the
    // case.
    second.popover->setDelay(60000);
    first.popover->openNow(true);
    QVERIFY(first.popover->isVisible());
    // Another popover is shown: the second opens on the next pass, not
    // after its delay, and closes the first.
    sendType(second.anchor.get(), QEvent::Enter);
    QTRY_VERIFY_WITH_TIMEOUT(second.popover->isVisible(), 30000);
    QVERIFY(!first.popover->isVisible());
    QCOMPARE(RCTQPopover::openPopovers(), QList<RCTQPopover *>{second.popover});
}

void tst_RCTQPopover::hoverLeaveCloses()
{
    Anchored a;
    a.popover->setDelay(20);
    a.popover->openNow(true);
    // Attached after opening, so it records only hides. The single hide expected at the end also
    // shows that the cancelled close never happened.
    QSignalSpy hidden(a.popover, &RCTQPopover::onHide);
    sendType(a.anchor.get(), QEvent::Leave);
    QVERIFY(a.popover->hasCloseTimer());
    // Entering the popover cancels the close.
    sendType(a.popover, QEvent::Enter);
    QVERIFY(!a.popover->hasCloseTimer());
    // Three times the 20 ms delay, long enough for a close timer that was still running to fire.
    QTest::qWait(60);
    QVERIFY(a.popover->isVisible());
    sendType(a.popover, QEvent::Leave);
    QTRY_VERIFY(!a.popover->isVisible());
    QCOMPARE(hidden.count(), 1);
    QVERIFY(RCTQPopover::openPopovers().isEmpty());

    // Leaving the anchor of a click popover closes nothing.
    Anchored click(2, QRect(500, 200, 80, 30));
    click.popover->openNow(true);
    sendType(click.anchor.get(), QEvent::Leave);
    QVERIFY(!click.popover->hasCloseTimer());
}

void tst_RCTQPopover::pressOutsideClosesModesZeroAndTwo()
{
    Anchored hover(0, QRect(100, 100, 40, 20));
    Anchored popup(1, QRect(300, 100, 40, 20));
    Anchored click(2, QRect(500, 100, 40, 20));
    QWidget elsewhere;
    elsewhere.setGeometry(100, 450, 50, 50);
    elsewhere.show();
    // Shown side by side (opening through openNow would close the others).
    for (RCTQPopover *p : {hover.popover, click.popover, popup.popover}) {
        p->updatePos();
        p->show();
    }
    // Calling show directly is enough to enter the list; openNow is not needed for that.
    QCOMPARE(RCTQPopover::openPopovers().size(), 3);
    press(&elsewhere, QPoint(5, 5));
    QVERIFY(!hover.popover->isVisible());
    QVERIFY(!click.popover->isVisible());
    // A popup-mode popover follows Qt's popup rules, not this one.
    QVERIFY(popup.popover->isVisible());
    QCOMPARE(RCTQPopover::openPopovers(), QList<RCTQPopover *>{popup.popover});
}

void tst_RCTQPopover::pressInsideOrOnAnchorKeepsOpen()
{
    Anchored a(2);
    Anchored other(2, QRect(500, 100, 40, 20));
    // Added before the popover is shown, so it becomes visible with it. It is declared after the
    // fixture and so destroyed first; otherwise the popover would delete a child that lives on the
    // stack.
    QWidget content(a.popover);
    content.setGeometry(0, 0, 60, 40);
    a.popover->openNow(true);
    // Shown after the first one's openNow, which would have closed it.
    other.popover->updatePos();
    other.popover->show();
    press(&content, QPoint(10, 10));
    press(a.anchor.get(), QPoint(3, 3));
    QVERIFY(a.popover->isVisible());
    // A press inside one shown popover, or on its anchor, does not count as an outside press for
    // the other one either.
    QVERIFY(other.popover->isVisible());
}

void tst_RCTQPopover::pressOnAnchorOpensEveryMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("hover") << 0;
    QTest::newRow("popup") << 1;
    QTest::newRow("click") << 2;
    QTest::newRow("other value") << 7;
}

void tst_RCTQPopover::pressOnAnchorOpensEveryMode()
{
    QFETCH(int, mode);
    Anchored a(mode);
    // With a minute's delay, a popover visible right after the press can only have been opened by
    // the press itself, not by the hover timer.
    a.popover->setDelay(60000);
    press(a.anchor.get(), QPoint(3, 3));
    QVERIFY(a.popover->isVisible());
    QVERIFY(!a.popover->hasOpenTimer());
    a.popover->closeNow(true);
    QVERIFY(!a.popover->isVisible());
}

// Uses popup mode because an outside press leaves such a popover to Qt's own rules; the
// deactivation event sent to the application has to close it anyway.
void tst_RCTQPopover::deactivationClosesAll()
{
    Anchored popup(1);
    popup.popover->openNow(true);
    QVERIFY(popup.popover->isVisible());
    sendType(qApp, QEvent::ApplicationDeactivate);
    QVERIFY(!popup.popover->isVisible());
}

// The second column is the number of Leave events the anchor receives when its popover closes.
void tst_RCTQPopover::hideEndsAnchorHover_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("leaves");
    QTest::newRow("hover: never") << 0 << 0;
    QTest::newRow("popup") << 1 << 1;
    QTest::newRow("click") << 2 << 1;
}

void tst_RCTQPopover::hideEndsAnchorHover()
{
    QFETCH(int, mode);
    QFETCH(int, leaves);
    Anchored a(mode);
    a.popover->openNow(true);
    QCursor::setPos(QPoint(2, 2)); // outside the anchor
    // Set by hand, since no real pointer entered the anchor. Together with the cursor placed
    // elsewhere, this is the state of an anchor that still believes it is hovered.
    a.anchor->setAttribute(Qt::WA_UnderMouse, true);
    LeaveCounter counter;
    // Installed after opening, so only Leave events caused by the close are counted.
    a.anchor->installEventFilter(&counter);
    a.popover->closeNow(true);
    QCOMPARE(counter.leaves, leaves);
    // The hover mark must survive exactly when no Leave was sent.
    QCOMPARE(a.anchor->testAttribute(Qt::WA_UnderMouse), leaves == 0);
}

void tst_RCTQPopover::modeSetsWindowType()
{
    RCTQPopover p(nullptr);
    // Before setMode is called, the window type is already the one that mode 2 restores below.
    QCOMPARE(p.windowType(), Qt::ToolTip);
    QVERIFY(p.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(p.testAttribute(Qt::WA_ShowWithoutActivating));
    p.setMode(1);
    QCOMPARE(p.windowType(), Qt::Popup);
    p.setMode(2);
    QCOMPARE(p.windowType(), Qt::ToolTip);
    QVERIFY(p.windowFlags() & Qt::FramelessWindowHint);
}

void tst_RCTQPopover::anchorDestroyed()
{
    // Without a live anchor the popover still opens by show, where it was.
    RCTQPopover p(nullptr);
    {
        QWidget anchor;
        anchor.setGeometry(200, 200, 50, 20);
        p.setQParent(&anchor);
        QCOMPARE(p.anchor(), &anchor);
        // Must happen before the block ends: an anchor destroyed with the popover still its child
        // would delete an object that lives on the stack. Passing the current flags keeps it the
        // same kind of window.
        p.setParent(nullptr, p.windowFlags()); // the runtime detaches the subview
    }
    QCOMPARE(p.anchor(), nullptr);
    p.resize(30, 30);
    p.move(123, 45);
    p.openNow(true);
    QVERIFY(p.isVisible());
    QCOMPARE(p.pos(), QPoint(123, 45));
    // This point lies in the area of the former anchor, which must no longer count. The next one
    // is inside the popover, which covers x 123 to 152 and y 45 to 74.
    QVERIFY(!p.containsGlobalPos(QPoint(210, 205)));
    QVERIFY(p.containsGlobalPos(QPoint(130, 50)));
}

void tst_RCTQPopover::destroyedLeavesList()
{
    auto *a = new Anchored;
    a->popover->openNow(true);
    QCOMPARE(RCTQPopover::openPopovers().size(), 1);
    delete a; // the anchor takes its popover with it
    QVERIFY(RCTQPopover::openPopovers().isEmpty());
    // A press anywhere afterwards touches nothing that is gone.
    QWidget w;
    w.show();
    press(&w, QPoint(1, 1));
}

void tst_RCTQPopover::filterIdleWithoutShownPopovers()
{
    // One shared filter: with no popover shown it looks at no event, however
    // many popovers exist.
    std::vector<std::unique_ptr<Anchored>> many;
    for (int i = 0; i < 100; ++i)
        many.emplace_back(new Anchored(i % 3, QRect(10 + i, 10, 20, 20)));
    QWidget w;
    w.show();
    // The counter is static and carries over from earlier cases, so only differences mean
    // something.
    const int before = RCTQPopoverFilter::examinedCount();
    for (int i = 0; i < 50; ++i)
        press(&w, QPoint(1, 1));
    QCOMPARE(RCTQPopoverFilter::examinedCount(), before);
    // Shown, it looks at each event once, not once per popover.
    many.front()->popover->updatePos();
    many.front()->popover->show();
    // Read again after show, because showing a window can itself cause events that the filter
    // would count.
    const int shownBefore = RCTQPopoverFilter::examinedCount();
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
    QCOMPARE(RCTQPopoverFilter::examinedCount(), shownBefore + 1);
}

void tst_RCTQPopover::scriptShowHide()
{
    WexaTestKit kit;
    auto *manager = new RCTQPopoverManager;
    kit.runtime()->addModule(manager);
    WEXAView *view = manager->createView();
    auto *p = static_cast<RCTQPopover *>(view->widget());
    QWidget anchor;
    anchor.setGeometry(100, 100, 40, 20);
    anchor.show();
    p->setQParent(&anchor);
    const int tag = kit.bridge()->uiManager()->allocateTag();
    kit.bridge()->uiManager()->registerView(tag, view);
    // Scripts name a popover by its tag, so the view has to be registered under that tag before
    // either method can find it.
    QVERIFY(kit.call(manager, "show", {tag}).ok);
    QVERIFY(p->isVisible());
    QVERIFY(kit.call(manager, "hide", {tag}).ok);
    QVERIFY(!p->isVisible());
    kit.bridge()->uiManager()->unregisterView(tag);
    p->setParent(nullptr);
    delete p;

    // The prop table, chained to the base's.
    const WEXAPropConfig *onShow = manager->propConfig(QStringLiteral("onShow"), nullptr);
    QVERIFY(onShow);
    QCOMPARE(onShow->kind, 4);
    // The leading 2 is the mark that Qt's SIGNAL macro puts before a signature, so the text can be
    // used directly in a string-based connect.
    QCOMPARE(QByteArray(onShow->extra), QByteArray("2onShow()"));
    QCOMPARE(QByteArray(manager->propConfig(QStringLiteral("delay"), nullptr)->typeName), QByteArray("int"));
}

void tst_RCTQPopover::invalidTag()
{
    VoTestLog log;
    WexaTestKit kit;
    auto *manager = new RCTQPopoverManager;
    kit.runtime()->addModule(manager);
    // An unknown tag is not an error to the caller: the call still succeeds and the problem
    // appears only in the log, once per call, hence the count of 2.
    QVERIFY(kit.call(manager, "show", {99}).ok);
    QVERIFY(kit.call(manager, "hide", {99}).ok);
    QCOMPARE(log.count(2, QStringLiteral("popovermgr"), QStringLiteral("invalid popover view: 99")), 2);
    QVERIFY(RCTQPopover::openPopovers().isEmpty());
}

void tst_RCTQPopover::didCloseViewHides()
{
    Anchored a;
    a.popover->openNow(true);
    a.popover->didCloseView();
    QVERIFY(!a.popover->isVisible());
    QVERIFY(RCTQPopover::openPopovers().isEmpty());
    // The popover has left its anchor for the shared dummy widget, so the anchor no longer deletes
    // it and the case has to.
    QCOMPARE(a.popover->parentWidget(), vogui_get_dummy_widget());
    delete a.popover;
}

QTEST_MAIN(tst_RCTQPopover)
#include "tst_rctqpopover.moc"
