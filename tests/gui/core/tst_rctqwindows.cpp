/*
 * Drives the window, dialog and popup classes with real or hand-made Qt events and checks what
 * they report to the script side. A test builds its own WinFixture, creates windows under small
 * ids, acts on them, then compares the recorded events with bodies made by winBody. Where showing
 * a window would add events of its own, clear() drops them before the step under test. A close
 * request leaves the window open and is reported as winClose, while doneDialog really ends a
 * dialog and is reported as dlgDone. The balloon is static state that outlives a fixture, so it
 * has to be reset between tests.
 */
#include "winfixture.h"

#include "core/popups/rctqballoontip.h"

#include <QtWidgets/QApplication>

namespace {

// Sends a mouse event to a window at a position in its own coordinates.
void sendMouse(QWidget *w, QEvent::Type type, const QPointF &local, const QPointF &global,
               Qt::MouseButton button = Qt::LeftButton)
{
    // The held buttons follow Qt's convention: empty once the button is released, but still set
    // during a move, which itself names no button. A drag would see a move with nothing held
    // otherwise.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The local position also serves as the position in the window, which holds because the
    // targets are top-level widgets.
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Counts the close requests a widget receives.
class CloseCounter : public QObject
{
public:
    int closes = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        // False lets the event go on to the widget, so its own close handling still runs while
        // being counted.
        return false;
    }
};

// Activation may arrive later from the window system, so this waits for it. It has to return void,
// because QTRY_COMPARE leaves the function without a value when it times out.
void activate(QWidget *w)
{
    QApplication::setActiveWindow(w);
    QTRY_COMPARE(QApplication::activeWindow(), w);
}

} // namespace

// The window base and the window, dialog and popup classes.
class tst_RCTQWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void moveAndResizeOnlyWithListeners_data();
    void moveAndResizeOnlyWithListeners();
    void realMoveReported();
    void resizeFillsRootView();
    void stateScreenAndDpiEvents();
    void closeRequestsNeverClose_data();
    void closeRequestsNeverClose();
    void dialogCloseRequests_data();
    void dialogCloseRequests();
    void doneDialog_data();
    void doneDialog();
    void popupEscape();
    void popupsCloseEachOther();
    void popupClosesAfterDeactivation();
    void popupShownWhenViewLoaded_data();
    void popupShownWhenViewLoaded();
    void popupBorder();
    void dragBand_data();
    void dragBand();
    void dragMovesWindow();
    void doubleClickLeavesNoDrag();
    void pressHidesOwnBalloon();
    void activation();
    void shortcuts();
    void shortcutFiresOnlyInActiveWindow();
};

// Qt Test calls this after each test function and each data row, failed ones included. By then the
// test's fixture is gone, so the balloon window must not keep pointing at one of its windows.
void tst_RCTQWindows::cleanup()
{
    RCTQBalloonTip::hideBalloon();
    RCTQWinBase::setBalloonWindow(nullptr);
}

void tst_RCTQWindows::moveAndResizeOnlyWithListeners_data()
{
    addListenerRows();
}

// Moves and resizes are reported only with a listener, and a burst collapses into one event per
// window holding the latest values.
void tst_RCTQWindows::moveAndResizeOnlyWithListeners()
{
    QFETCH(int, listeners);
    WinFixture f(listeners);
    RCTQWindow *w1 = f.window(1);
    RCTQDialog *w2 = f.dialog(2);
    {
        // A burst while the script is busy: one pending event per window.
        ScriptThreadHold hold(f.kit);
        for (int i = 1; i <= 3; ++i) {
            w1->move(10 * i, 20 * i);
            // A hidden widget puts off its move and resize events until it is shown, so they are
            // sent by hand here.
            QMoveEvent move(w1->pos(), QPoint());
            QApplication::sendEvent(w1, &move);
            w1->resize(100 + i, 50 + i);
            QResizeEvent resize(w1->size(), QSize());
            QApplication::sendEvent(w1, &resize);
        }
        w2->move(5, 6);
        QMoveEvent move(w2->pos(), QPoint());
        QApplication::sendEvent(w2, &move);
    }
    const QList<QVariantMap> moves = f.events(QStringLiteral("winMove"));
    const QList<QVariantMap> resizes = f.events(QStringLiteral("winResize"));
    if (!listeners) {
        QVERIFY(moves.isEmpty());
        QVERIFY(resizes.isEmpty());
        // The total is checked as well, so an event of some other type would fail the row too.
        QCOMPARE(f.eventCount(), 0);
        return;
    }
    // The last pass of the loop has i = 3: position (30, 60) and size 103 x 53. The values of
    // passes 1 and 2 must not show up. The second window was only moved, so it has no resize
    // event.
    QVariantMap move1 = winBody(1, "x", 30);
    move1.insert(QStringLiteral("y"), 60);
    QVariantMap move2 = winBody(2, "x", 5);
    move2.insert(QStringLiteral("y"), 6);
    QCOMPARE(moves, (QList<QVariantMap>{move1, move2}));
    QVariantMap resize1 = winBody(1, "width", 103);
    resize1.insert(QStringLiteral("height"), 53);
    QCOMPARE(resizes, QList<QVariantMap>{resize1});
}

void tst_RCTQWindows::realMoveReported()
{
    WinFixture f;
    RCTQWindow *w = f.window(1);
    w->setGeometry(50, 60, 200, 100);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->move(120, 140);
    // The window system may place the window somewhere other than asked and may report steps in
    // between. The last event is therefore compared with the geometry the widget really has, not
    // with (120, 140).
    QVERIFY(WexaTestKit::waitFor([&] {
        const QList<QVariantMap> moves = f.events(QStringLiteral("winMove"));
        return !moves.isEmpty() && moves.last().value(QStringLiteral("x")).toInt() == w->geometry().x()
            && moves.last().value(QStringLiteral("y")).toInt() == w->geometry().y();
    }));
}

void tst_RCTQWindows::resizeFillsRootView()
{
    WinFixture f;
    RCTQWindow *w = f.window(1);
    w->resize(300, 200);
    QResizeEvent resize(QSize(300, 200), QSize());
    QApplication::sendEvent(w, &resize);
    // Without a border the root view covers the window from (0, 0) over its full 300 x 200;
    // popupBorder covers the inset case.
    QCOMPARE(w->rootView()->geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(w->rootView()->hostWidget(), static_cast<QWidget *>(w));
    QVariantMap expected = winBody(1, "width", 300);
    expected.insert(QStringLiteral("height"), 200);
    QCOMPARE(f.events(QStringLiteral("winResize")), QList<QVariantMap>{expected});
}

void tst_RCTQWindows::stateScreenAndDpiEvents()
{
    WinFixture f(0); // these go out whether or not anybody listens
    RCTQWindow *w = f.window(1);
    w->setWindowState(Qt::WindowMaximized);
    // The state is sent as the numeric Qt flag, and Qt::WindowMaximized has the value 2.
    QCOMPARE(f.events(QStringLiteral("winState")), QList<QVariantMap>{winBody(1, "state", 2u)});

    QEvent screenChange(QEvent::ScreenChangeInternal);
    QApplication::sendEvent(w, &screenChange);
    QCOMPARE(f.events(QStringLiteral("winScreenChange")), QList<QVariantMap>{winBody(1, "screen", 0)});

    // The scale is relative to 96 dpi: 192 / 96 = 2.0.
    w->onDpiChanged(192);
    QVariantMap dpi = winBody(1, "dpi", 192);
    dpi.insert(QStringLiteral("scale"), 2.0);
    QCOMPARE(f.events(QStringLiteral("winDpiChange")), QList<QVariantMap>{dpi});
}

void tst_RCTQWindows::closeRequestsNeverClose_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("listeners");
    // Three kinds, with and without a listener, give six rows.
    for (const char *kind : {"window", "dialog", "popup"}) {
        QTest::addRow("%s, listening", kind) << QString::fromLatin1(kind) << 1;
        QTest::addRow("%s, nobody listens", kind) << QString::fromLatin1(kind) << 0;
    }
}

void tst_RCTQWindows::closeRequestsNeverClose()
{
    QFETCH(QString, kind);
    QFETCH(int, listeners);
    WinFixture f(listeners);
    // The casts give the three branches of the conditional one common type, which it needs to
    // compile.
    QWidget *w = kind == QLatin1String("window") ? static_cast<QWidget *>(f.window(4))
        : kind == QLatin1String("dialog")        ? static_cast<QWidget *>(f.dialog(4))
                                                 : static_cast<QWidget *>(f.popup(4));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    f.clear();
    // QWidget::close() returns false when the close event was ignored. The window must then still
    // be visible and registered under its id, whether or not a listener heard the request.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(f.manager->findWindow(4)->window(), w);
    const QList<QVariantMap> closes = f.events(QStringLiteral("winClose"));
    if (listeners)
        QCOMPARE(closes, QList<QVariantMap>{winBody(4)});
    else
        QVERIFY(closes.isEmpty());
}

void tst_RCTQWindows::dialogCloseRequests_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("listeners");
    QTest::addColumn<int>("result");
    // The expected results are QDialog's own codes, 1 for accepted and 0 for rejected.
    QTest::newRow("accept") << "accept" << 1 << 1;
    QTest::newRow("reject") << "reject" << 1 << 0;
    // Escape must end up with the same 0 as reject(), which is QDialog's usual meaning of the key.
    QTest::newRow("escape") << "escape" << 1 << 0;
    // -1 is no dialog result; it marks the row in which no winClose event may appear.
    QTest::newRow("escape, nobody listens") << "escape" << 0 << -1;
}

void tst_RCTQWindows::dialogCloseRequests()
{
    QFETCH(QString, how);
    QFETCH(int, listeners);
    QFETCH(int, result);
    WinFixture f(listeners);
    RCTQDialog *d = f.dialog(6);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    f.clear();
    if (how == QLatin1String("accept"))
        d->accept();
    else if (how == QLatin1String("reject"))
        d->reject();
    else
        QTest::keyClick(d, Qt::Key_Escape);
    // QDialog's stock accept() and reject() would hide the dialog. Here they only ask, so it has
    // to stay visible.
    QVERIFY(d->isVisible());
    const QList<QVariantMap> closes = f.events(QStringLiteral("winClose"));
    if (result < 0)
        QVERIFY(closes.isEmpty());
    else
        QCOMPARE(closes, QList<QVariantMap>{winBody(6, "result", result)});
}

void tst_RCTQWindows::doneDialog_data()
{
    addListenerRows();
}

// The way a dialog really ends: it is hidden, keeps the given result and emits finished once, with
// or without a listener. Only the dlgDone event depends on listening.
void tst_RCTQWindows::doneDialog()
{
    QFETCH(int, listeners);
    WinFixture f(listeners);
    RCTQDialog *d = f.dialog(6);
    QSignalSpy finished(d, &QDialog::finished);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    f.clear();
    static_cast<RCTQWinBase *>(d)->doneDialog(3);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), 3);
    QCOMPARE(finished.count(), 1);
    const QList<QVariantMap> done = f.events(QStringLiteral("dlgDone"));
    if (listeners)
        QCOMPARE(done, QList<QVariantMap>{winBody(6, "result", 3)});
    else
        QVERIFY(done.isEmpty());
    // Ending the dialog must not also look like a request to close it.
    QVERIFY(f.events(QStringLiteral("winClose")).isEmpty());
}

void tst_RCTQWindows::popupEscape()
{
    WinFixture f;
    RCTQPopup *p = f.popup(5);
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    f.clear();
    QTest::keyClick(p, Qt::Key_Escape);
    QVERIFY(p->isVisible());
    QCOMPARE(f.events(QStringLiteral("winClose")), QList<QVariantMap>{winBody(5)}); // no result
}

void tst_RCTQWindows::popupsCloseEachOther()
{
    WinFixture f;
    RCTQWindow *w = f.window(10);
    RCTQPopup *p1 = f.popup(1);
    RCTQPopup *p2 = f.popup(2);
    QVERIFY(showAll({w, p1, p2}));
    // Activates a window and returns the ids of the popups that were asked to close because of it,
    // sorted and without repeats.
    auto closedAfter = [&](QWidget *target) {
        f.clear();
        activate(target);
        QCoreApplication::processEvents(); // queued requests of deactivated popups
        QList<int> ids = f.winIds(QStringLiteral("winClose"));
        std::sort(ids.begin(), ids.end());
        // A popup can be asked more than once in a step, for instance for losing activation and
        // for another window gaining it. std::unique drops only neighbouring repeats, hence the
        // sort before it: 2, 1, 1 becomes 1, 2.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    };
    // Sets a known start with the plain window active. The result is ignored, since it depends on
    // which window was active after showing.
    closedAfter(w);
    QCOMPARE(closedAfter(p1), QList<int>{2});          // the other popup only
    QCOMPARE(closedAfter(p2), QList<int>{1});          // p1 also lost activation
    QCOMPARE(closedAfter(w), (QList<int>{1, 2}));      // a plain window: every popup
    // The requests closed nothing, which is also why the same two popups could be used in all the
    // steps above.
    QVERIFY(p1->isVisible());
    QVERIFY(p2->isVisible());
}

void tst_RCTQWindows::popupClosesAfterDeactivation()
{
    WinFixture f;
    RCTQPopup *p = f.popup(3);
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    f.clear();
    CloseCounter counter;
    p->installEventFilter(&counter);
    // sendEvent() delivers before it returns, so a count still at 0 afterwards shows that the
    // close was put off. QTRY_COMPARE then runs the event loop, where it arrives.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(p, &deactivate);
    QCOMPARE(counter.closes, 0); // not from inside the deactivation
    QTRY_COMPARE(counter.closes, 1);
    QCOMPARE(f.events(QStringLiteral("winClose")), QList<QVariantMap>{winBody(3)});
    QVERIFY(p->isVisible());
}

void tst_RCTQWindows::popupShownWhenViewLoaded_data()
{
    QTest::addColumn<bool>("loads");
    QTest::newRow("view loads") << true;
    QTest::newRow("view never loads") << false;
}

void tst_RCTQWindows::popupShownWhenViewLoaded()
{
    QFETCH(bool, loads);
    WinFixture f;
    // Must be set before startApplication(), as it decides whether the view of the started
    // application reports itself loaded.
    f.kit.sink()->setAutoLoadApplications(loads);
    RCTQPopup *p = f.popup(3);
    // Set by hand so that the loading row can check that it is cleared when the popup is shown.
    p->setAttribute(Qt::WA_OutsideWSRange);
    p->startApplication(f.kit.bridge(), QStringLiteral("menuApp"), QVariantMap{{QStringLiteral("a"), 1}});
    // Both rows wait for the start to be recorded, so a popup that stays hidden cannot be
    // explained by an application that was never started.
    QVERIFY(WexaTestKit::waitFor([&] { return !f.kit.records(WEXABridge::StartApp).isEmpty(); }));
    QCOMPARE(f.kit.records(WEXABridge::StartApp).first().name, QStringLiteral("menuApp"));
    if (loads) {
        QTRY_VERIFY(p->isVisible());
        QVERIFY(!p->testAttribute(Qt::WA_OutsideWSRange));
    } else {
        // Pending deliveries and queued events run first; otherwise the popup could be hidden
        // merely because nothing had arrived yet.
        drainDeliveries(f.kit);
        QCoreApplication::processEvents();
        QVERIFY(!p->isVisible());
    }
}

void tst_RCTQWindows::popupBorder()
{
    WinFixture f;
    RCTQPopup *p = f.popup(3, 4);
    QVERIFY(p->isWindow());
    QVERIFY(p->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(p->objectName(), QStringLiteral("RCTQPopup"));
    QCOMPARE(p->titleHeight, 0);
    p->resize(100, 80);
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    // The border of 4 is taken off on both sides: 100 - 2 * 4 = 92 wide and 80 - 2 * 4 = 72 high,
    // starting at (4, 4).
    QTRY_COMPARE(p->rootView()->geometry(), QRect(4, 4, 92, 72));
}

void tst_RCTQWindows::dragBand_data()
{
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("drags");
    for (int height : {30, -1, 0}) {
        for (int row : {30, 31}) {
            for (bool left : {true, false}) {
                // A positive height is an inclusive limit: with 30, row 30 drags and row 31 does
                // not. A negative height makes the whole window draggable, and 0 turns dragging
                // off. The right button starts no drag in any row.
                const bool drags = left && height != 0 && (height < 0 || row <= height);
                QTest::addRow("band %d, row %d, %s button", height, row, left ? "left" : "right")
                    << height << row << left << drags;
            }
        }
    }
}

void tst_RCTQWindows::dragBand()
{
    QFETCH(int, titleHeight);
    QFETCH(int, row);
    QFETCH(bool, left);
    QFETCH(bool, drags);
    WinFixture f;
    RCTQWindow *w = f.window(1, nullptr, titleHeight);
    w->setGeometry(100, 100, 200, 150);
    // Built here rather than through sendMouse because its accepted flag is read afterwards.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, row), QPointF(10, row), QPointF(110, 100 + row),
                      left ? Qt::LeftButton : Qt::RightButton, left ? Qt::LeftButton : Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // (-1, -1) stands for no drag; otherwise dragOrigin is the press position inside the window.
    QCOMPARE(w->dragOrigin, drags ? QPoint(10, row) : QPoint(-1, -1));
    // Qt events start out accepted, so false shows that the window ignored a press that began no
    // drag.
    QCOMPARE(press.isAccepted(), drags);
}

void tst_RCTQWindows::dragMovesWindow()
{
    WinFixture f;
    RCTQWindow *w = f.window(1, nullptr, 30);
    w->setGeometry(100, 100, 200, 150);

    // No press in the band: a move does nothing.
    sendMouse(w, QEvent::MouseMove, QPointF(10, 5), QPointF(400, 400));
    QCOMPARE(w->pos(), QPoint(100, 100));

    // Halves round up: the press at (10.5, 4.5) is (11, 5).
    sendMouse(w, QEvent::MouseButtonPress, QPointF(10.5, 4.5), QPointF(110.5, 104.5));
    QCOMPARE(w->dragOrigin, QPoint(11, 5));
    sendMouse(w, QEvent::MouseMove, QPointF(0, 0), QPointF(300, 250));
    // The new position is the global mouse position minus dragOrigin: (300 - 11, 250 - 5) = (289,
    // 245). The local position of the move plays no part.
    QCOMPARE(w->pos(), QPoint(289, 245));
    sendMouse(w, QEvent::MouseMove, QPointF(0, 0), QPointF(-2.5, 20));
    // Halves round up below zero too: -2.5 becomes -2, and -2 - 11 = -13. Rounding away from zero
    // would give -14.
    QCOMPARE(w->pos(), QPoint(-13, 15));
    sendMouse(w, QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(-2.5, 20));
    // The release resets the origin, so the move that follows leaves the window where it is.
    QCOMPARE(w->dragOrigin, QPoint(-1, -1));
    sendMouse(w, QEvent::MouseMove, QPointF(0, 0), QPointF(500, 500));
    QCOMPARE(w->pos(), QPoint(-13, 15));
}

// QWidget passes a double click on to mousePressEvent() by default, which would start a drag at
// this point. The origin must stay reset, or the next move would carry the dialog along.
void tst_RCTQWindows::doubleClickLeavesNoDrag()
{
    WinFixture f;
    RCTQDialog *d = f.dialog(2);
    // Makes the whole dialog a drag band, so the press at (20, 20) qualifies.
    d->titleHeight = -1;
    sendMouse(d, QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20));
    QCOMPARE(d->dragOrigin, QPoint(20, 20));
    sendMouse(d, QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(20, 20));
    sendMouse(d, QEvent::MouseButtonDblClick, QPointF(20, 20), QPointF(20, 20));
    QCOMPARE(d->dragOrigin, QPoint(-1, -1));
    const QPoint pos = d->pos();
    sendMouse(d, QEvent::MouseMove, QPointF(0, 0), QPointF(400, 400));
    QCOMPARE(d->pos(), pos);
}

void tst_RCTQWindows::pressHidesOwnBalloon()
{
    WinFixture f;
    RCTQWindow *w = f.window(1, nullptr, 30);
    RCTQWindow *other = f.window(2, nullptr, 30);
    // Names the window whose press hides the balloon; a press in another one must not.
    RCTQWinBase::setBalloonWindow(w);
    RCTQBalloonTip::showBalloon(1, QStringLiteral("Tip"), QString(), w, QPoint(50, 50), 0, true);

    // Another window's press leaves it alone.
    sendMouse(other, QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton);
    QVERIFY(RCTQBalloonTip::isBalloonVisible());
    // A right press in the band starts no drag but hides the balloon.
    sendMouse(w, QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton);
    QCOMPARE(w->dragOrigin, QPoint(-1, -1));
    QVERIFY(!RCTQBalloonTip::isBalloonVisible());
    // Hiding the balloon this way also forgets its window.
    QCOMPARE(RCTQWinBase::balloonWindow(), nullptr);
}

void tst_RCTQWindows::activation()
{
    WinFixture f(0); // winActive goes out whether or not anybody listens
    RCTQWindow *w1 = f.window(1);
    RCTQWindow *w2 = f.window(2);
    QVERIFY(showAll({w1, w2}));
    // The second window starts out active and the events so far are dropped, so the recorded
    // sequences begin with the switch to the first.
    activate(w2);
    f.clear();
    activate(w1);
    // The comparison is strict: two activations in a row must get different, growing values.
    QVERIFY(w1->lastActiveTime > w2->lastActiveTime);
    RCTQWinBase::setBalloonWindow(w1);
    RCTQBalloonTip::showBalloon(1, QStringLiteral("Tip"), QString(), nullptr, QPoint(50, 50), 0, true);

    activate(w2);
    // The balloon belongs to the first window and goes away when activation moves to the second.
    QVERIFY(!RCTQBalloonTip::isBalloonVisible());
    QVERIFY(w2->lastActiveTime > w1->lastActiveTime);
    // Each window's own sequence of activation states.
    QMap<int, QList<bool>> states;
    // The states are gathered by window id, so the order of events between the two windows is left
    // open. The first window gains and then loses activation, the second the reverse.
    const QList<QVariantMap> events = f.events(QStringLiteral("winActive"));
    for (const QVariantMap &e : events) {
        QCOMPARE(e.size(), 2);
        states[e.value(QStringLiteral("winId")).toInt()].append(e.value(QStringLiteral("active")).toBool());
    }
    QCOMPARE(states.value(1), (QList<bool>{true, false}));
    QCOMPARE(states.value(2), (QList<bool>{false, true}));
}

void tst_RCTQWindows::shortcuts()
{
    WinFixture f;
    RCTQWindow *w = f.window(1);
    w->addShortcut(5, QStringLiteral("Ctrl+S"));
    w->addShortcut(5, QStringLiteral("Ctrl+T"));
    // An id that is already taken is refused with a log entry, and the first key, Ctrl+S, stays in
    // place.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winbase"), QStringLiteral("shortcut already exist: 5: Ctrl+T")), 1);
    QCOMPARE(w->shortcuts.size(), 1);
    QCOMPARE(w->shortcuts.value(5)->key(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(w->shortcuts.value(5)->context(), Qt::WindowShortcut);
    QCOMPARE(w->shortcuts.value(5)->parent(), static_cast<QObject *>(w));

    w->removeShortcut(6);
    // Removing an unknown id only logs; the shortcut with id 5 is still there for the next step.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winbase"), QStringLiteral("shortcut not exist: 6")), 1);
    // A QPointer turns null when its object is destroyed. Checking it without running the event
    // loop shows that removal deletes at once.
    QPointer<RCTQShortcut> shortcut = w->shortcuts.value(5);
    w->removeShortcut(5);
    QVERIFY(shortcut.isNull());
    QVERIFY(w->shortcuts.isEmpty());

    // The window base deletes its shortcuts before the window goes.
    w->addShortcut(7, QStringLiteral("Ctrl+U"));
    shortcut = w->shortcuts.value(7);
    f.manager->invalidate();
    QVERIFY(shortcut.isNull());
}

void tst_RCTQWindows::shortcutFiresOnlyInActiveWindow()
{
    WinFixture f(0); // sent whether or not anybody listens
    RCTQWindow *w = f.window(1);
    RCTQWindow *other = f.window(2);
    w->addShortcut(5, QStringLiteral("Ctrl+S"));
    QVERIFY(showAll({w, other}));
    activate(w);
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QVariantMap expected = winBody(1, "shortcutId", 5);
    QCOMPARE(f.events(QStringLiteral("winShortcut")), QList<QVariantMap>{expected});

    activate(other);
    QTest::keyClick(other, Qt::Key_S, Qt::ControlModifier);
    // The events were not cleared, so 1 is the total for both key presses: Ctrl+S in the other
    // window added nothing.
    QCOMPARE(f.events(QStringLiteral("winShortcut")).size(), 1);
}

// Supplies main() with the application object. The moc output has to be included after it because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_RCTQWindows)
#include "tst_rctqwindows.moc"
