/*
 * Drives the frameless window and dialog with synthetic mouse events and checks window flags,
 * window state, drag height and a painted pixel. The tests make their windows through a
 * WinFixture; most then call postInitUI, which adds the frameless hint, before they show or paint.
 * The double click tests first put the wanted action into an environment variable, then send the
 * click sequence straight to the widget and wait for the window state to follow. That variable
 * belongs to the whole process, so its holder has to outlive the clicks and clear it afterwards.
 */
#include "winfixture.h"

#include "core/windows/cframelesswindow.h"

#include <QtWidgets/QApplication>

namespace {

// Moves carry the held left button (a move without buttons never reaches a
// widget that does not track the mouse).
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &local)
{
    // Qt reports the buttons still down after the event, so a release carries none, while the
    // single button below names the one that caused the event, which a move does not have.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is worked out afresh from where the widget is now, so events sent after
    // a window has moved carry its new place.
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A double click as the platform delivers it: press, release, double click,
// optionally a move, then the second release.
void doubleClick(QWidget *w, const QPoint &at, bool moveBeforeRelease)
{
    sendMouse(w, QEvent::MouseButtonPress, at);
    sendMouse(w, QEvent::MouseButtonRelease, at);
    sendMouse(w, QEvent::MouseButtonDblClick, at);
    if (moveBeforeRelease)
        sendMouse(w, QEvent::MouseMove, at + QPoint(3, 0));
    // The release comes where the pointer ended: for a click at (50, 10) with a move, both the
    // move and this release are at (53, 10).
    sendMouse(w, QEvent::MouseButtonRelease, at + QPoint(moveBeforeRelease ? 3 : 0, 0));
}

// Sets the title-bar action for one scope. The destructor also runs when a failed check returns
// early, so one data row cannot leak its setting into the next.
struct ActionSetting
{
    explicit ActionSetting(const QByteArray &value)
    {
        // Null and empty differ here: a null array removes the variable, an empty one that is not
        // null would set it to an empty value.
        if (value.isNull())
            qunsetenv("VOGUI_TITLEBAR_DBLCLICK");
        else
            qputenv("VOGUI_TITLEBAR_DBLCLICK", value);
    }
    ~ActionSetting() { qunsetenv("VOGUI_TITLEBAR_DBLCLICK"); }
};

} // namespace

// The frameless window and dialog classes: the frameless set-up keeps the
// window's type, the drag band's double click performs the user's title-bar
// action, and the style-sheet background is painted.
class tst_CFramelessWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setupKeepsWindowType_data();
    void setupKeepsWindowType();
    void doubleClickAction_data();
    void doubleClickAction();
    void maximizeToggles();
    void draggableAreaHeight();
    void paintsStyledBackground();
};

void tst_CFramelessWindow::setupKeepsWindowType_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("withParent");
    QTest::newRow("window") << false << false;
    QTest::newRow("window with parent") << false << true;
    QTest::newRow("dialog") << true << false;
    QTest::newRow("dialog with parent") << true << true;
}

void tst_CFramelessWindow::setupKeepsWindowType()
{
    QFETCH(bool, dialog);
    QFETCH(bool, withParent);
    WinFixture f;
    QWidget *parent = withParent ? f.window(1) : nullptr;
    const Qt::WindowFlags flags = (dialog ? Qt::Dialog : Qt::Window) | Qt::WindowStaysOnTopHint;
    // Both branches are cast to the shared base because the conditional operator needs one common
    // type.
    RCTQWinBase *base = dialog ? static_cast<RCTQWinBase *>(new CFramelessDialog(f.manager, 2, parent, flags, 30, 1))
                               : static_cast<RCTQWinBase *>(new CFramelessWindow(f.manager, 2, parent, flags, 30, 1));
    f.add(base);
    QWidget *w = base->window();
    auto *frameless = dynamic_cast<CFramelessBase *>(base);
    QCOMPARE(frameless->dragHeight, 30);
    QCOMPARE(base->titleHeight, 30);
    QVERIFY(base->rootView());

    // Taken before postInitUI, so that the later comparison of the complete flag set shows the
    // hint as the one difference.
    const Qt::WindowFlags before = w->windowFlags();
    QCOMPARE(before & flags, flags);
    base->postInitUI();
    QVERIFY(!frameless->nativeTitleBar);
    // The hint joins the flags; nothing else changes.
    QCOMPARE(w->windowFlags(), before | Qt::FramelessWindowHint);
    QVERIFY(w->isWindow());
    QCOMPARE(w->parentWidget(), parent);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->isWindow());
    if (parent)
        QVERIFY(!parent->isVisible()); // not embedded into (and shown with) the parent
}

void tst_CFramelessWindow::doubleClickAction_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("move");
    QTest::addColumn<Qt::WindowState>("state");

    // A default QByteArray is null, which ActionSetting turns into an absent variable.
    const QByteArray unset;
    QTest::newRow("no setting: nothing") << unset << 30 << 10 << false << Qt::WindowNoState;
    QTest::newRow("unknown setting: nothing") << QByteArray("Fullscreen") << 30 << 10 << false << Qt::WindowNoState;
    QTest::newRow("maximize") << QByteArray("Maximize") << 30 << 10 << false << Qt::WindowMaximized;
    // The band's lower edge is inclusive: with a height of 30, row 30 still maximizes, and row 31
    // in a later data row does not.
    QTest::newRow("maximize, any case") << QByteArray("maximize") << 30 << 30 << false << Qt::WindowMaximized;
    QTest::newRow("minimize") << QByteArray("Minimize") << 30 << 10 << false << Qt::WindowMinimized;
    QTest::newRow("below the band") << QByteArray("Maximize") << 30 << 31 << false << Qt::WindowNoState;
    QTest::newRow("a move cancels") << QByteArray("Maximize") << 30 << 10 << true << Qt::WindowNoState;
    // A height of -1 makes the complete window the band, so row 150 of a window 200 high counts.
    QTest::newRow("whole-window band") << QByteArray("Maximize") << -1 << 150 << false << Qt::WindowMaximized;
    QTest::newRow("no band") << QByteArray("Maximize") << 0 << 10 << false << Qt::WindowNoState;
}

void tst_CFramelessWindow::doubleClickAction()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, band);
    QFETCH(int, row);
    QFETCH(bool, move);
    QFETCH(Qt::WindowState, state);
    ActionSetting action(setting);
    WinFixture f;
    auto *w = f.add(new CFramelessWindow(f.manager, 1, nullptr, Qt::Window, band, 1));
    w->postInitUI();
    w->setGeometry(100, 100, 300, 200);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    doubleClick(w, QPoint(50, row), move);
    QVERIFY(!w->doubleClickPending);
    // The state may change only after the event loop has run, hence the retry; the mask drops
    // other bits such as the active state.
    QTRY_COMPARE(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowStates(state));
    // No drag is left running by the double click.
    const QPoint pos = w->pos();
    // This move still claims a held left button, so a drag left running would shift the window by
    // the 30 pixels from x 50 to x 80.
    sendMouse(w, QEvent::MouseMove, QPoint(80, row));
    QCOMPARE(w->pos(), pos);
}

void tst_CFramelessWindow::maximizeToggles()
{
    ActionSetting action("Maximize");
    WinFixture f;
    auto *d = f.add(new CFramelessDialog(f.manager, 1, nullptr, Qt::Dialog, 40, 1));
    d->postInitUI();
    d->setGeometry(100, 100, 300, 200);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    doubleClick(d, QPoint(20, 20), false);
    QTRY_VERIFY(d->isMaximized());
    // Must wait for the maximized state above, since the same gesture now has to restore the
    // window.
    doubleClick(d, QPoint(20, 20), false);
    QTRY_VERIFY(!d->isMaximized());
    QVERIFY(d->isVisible());
}

void tst_CFramelessWindow::draggableAreaHeight()
{
    WinFixture f;
    auto *w = f.add(new CFramelessWindow(f.manager, 1, nullptr, Qt::Window, 30, 1));
    w->setDraggableAreaHeight(12);
    QCOMPARE(w->dragHeight, 12);
    // The setter stores a negative height as 0, unlike the constructor, where -1 stands for the
    // whole window.
    w->setDraggableAreaHeight(-5);
    QCOMPARE(w->dragHeight, 0);
}

void tst_CFramelessWindow::paintsStyledBackground()
{
    WinFixture f;
    auto *w = f.add(new CFramelessWindow(f.manager, 1, nullptr, Qt::Window, 30, 1));
    w->postInitUI();
    w->setRawStyleSheet(QStringLiteral("CFramelessWindow { background: #3366cc; }"));
    w->resize(120, 80);
    // grab() renders the widget without showing it; the pixel read below is the middle of the 120
    // by 80 area.
    const QImage image = w->grab().toImage();
    QCOMPARE(image.pixelColor(60, 40), QColor(0x33, 0x66, 0xcc));
}

QTEST_MAIN(tst_CFramelessWindow)
#include "tst_cframelesswindow.moc"
