// The title-bar buttons acting on the top-level window that hosts their root
// view, and following that window's state.
#include "controls/rctqsysbutton.h"
#include "core/voguientry.h"

#include <wexarootview.h>
#include <wexatestkit.h>

#include <QtGui/QCloseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

namespace {

// A top-level window that may refuse to close.
class Window : public QWidget
{
public:
    // closeEvent() reads this at the moment of the request, so a test sets it before it clicks
    // Close.
    bool refuse = false;
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The count rises before the answer is given, so a refused request is counted too.
        // Ignoring the event is what makes QWidget::close() leave the window on screen.
        ++closeEvents;
        event->setAccepted(!refuse);
    }
};

// A window with a root view inside it, hosted by the window.
struct Host
{
    Host()
        : root(&window, Qt::Widget, "TestRoot")
    {
        // The host is set apart from the parent: windowGoesFirst() gives a root view a host window
        // without making it that window's child.
        root.setHostWidget(&window);
        window.resize(300, 200);
        window.show();
    }
    // The window must stay declared before the root, which takes its address as parent while being
    // built. Members die in reverse order, so the root leaves the window's child list before the
    // window is destroyed; the other way round the window would delete a member object.
    Window window;
    WEXARootView root;
};

} // namespace

class tst_RCTQSysButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialButtons();
    void followsWindowState();
    void maximizeSwitch();
    void minimizeSwitch();
    void refusedClose();
    void closeAccepted();
    void movesToAnotherWindow();
    void windowGoesFirst();

private:
    static QPushButton *button(RCTQSysButton &view, const char *name)
    {
        return view.findChild<QPushButton *>(QLatin1String(name));
    }
    // Asks isHidden() rather than isVisible(), because visibility also depends on the ancestors
    // and several tests read the buttons of a view that was not shown. The names come out in a
    // fixed order, so a test can compare the whole list.
    static QStringList shown(RCTQSysButton &view)
    {
        QStringList names;
        for (const char *name : {"Minimize", "Maximize", "Restore", "Close"}) {
            if (!button(view, name)->isHidden())
                names.append(QLatin1String(name));
        }
        return names;
    }
};

void tst_RCTQSysButton::initialButtons()
{
    RCTQSysButton view;
    QCOMPARE(shown(view), QStringList({"Minimize", "Maximize", "Close"}));
    QCOMPARE(button(view, "Restore")->toolTip(), QStringLiteral("Restore"));
    QCOMPARE(button(view, "Close")->focusPolicy(), Qt::NoFocus);
    QVERIFY(!view.watchedWindow());
    // Left to right: Minimize, Maximize, Restore, Close.
    Host host;
    view.setParent(&host.root);
    view.show();
    QCOMPARE(view.watchedWindow(), &host.window);
    QVERIFY(button(view, "Minimize")->x() < button(view, "Maximize")->x());
    QVERIFY(button(view, "Maximize")->x() < button(view, "Close")->x());
    // The host was declared after the view and dies first. Still attached, the view would be
    // deleted as a child of the root although it lives on the stack.
    view.setParent(nullptr);
}

void tst_RCTQSysButton::followsWindowState()
{
    Host host;
    RCTQSysButton view;
    view.setParent(&host.root);
    // click() emits synchronously, so the window's state and the buttons are compared straight
    // away, without running the event loop.
    button(view, "Maximize")->click();
    QVERIFY(host.window.isMaximized());
    QCOMPARE(shown(view), QStringList({"Minimize", "Restore", "Close"}));
    button(view, "Restore")->click();
    QVERIFY(!host.window.isMaximized());
    QCOMPARE(shown(view), QStringList({"Minimize", "Maximize", "Close"}));
    // A change made elsewhere is followed too.
    host.window.showMaximized();
    QCOMPARE(shown(view), QStringList({"Minimize", "Restore", "Close"}));
    button(view, "Minimize")->click();
    QVERIFY(host.window.isMinimized());
    view.setParent(nullptr);
}

void tst_RCTQSysButton::maximizeSwitch()
{
    Host host;
    RCTQSysButton view;
    view.setProperty("maximize", false);
    QCOMPARE(shown(view), QStringList({"Minimize", "Close"}));
    // Without a window, nothing shows until the view is placed.
    view.setProperty("maximize", true);
    QCOMPARE(shown(view), QStringList({"Minimize", "Close"}));
    host.window.showMaximized();
    // The window was maximized before the view was placed, so there is no state change left to
    // hear. Restore can appear here only if the state is read on placement.
    view.setParent(&host.root);
    QCOMPARE(shown(view), QStringList({"Minimize", "Restore", "Close"}));
    view.setProperty("maximize", false);
    QCOMPARE(shown(view), QStringList({"Minimize", "Close"}));
    // Leaving the maximized state while the switch is off must not bring Maximize back.
    host.window.showNormal();
    QCOMPARE(shown(view), QStringList({"Minimize", "Close"}));
    view.setProperty("maximize", true);
    QCOMPARE(shown(view), QStringList({"Minimize", "Maximize", "Close"}));
    view.setParent(nullptr);
}

void tst_RCTQSysButton::minimizeSwitch()
{
    RCTQSysButton view;
    view.setProperty("minimize", false);
    QCOMPARE(shown(view), QStringList({"Maximize", "Close"}));
    QCOMPARE(view.property("minimize").toBool(), false);
    // Unlike Maximize in maximizeSwitch(), Minimize returns here with no window to follow.
    view.setProperty("minimize", true);
    QCOMPARE(shown(view), QStringList({"Minimize", "Maximize", "Close"}));
}

void tst_RCTQSysButton::refusedClose()
{
    Host host;
    host.window.refuse = true;
    RCTQSysButton view;
    view.setParent(&host.root);
    button(view, "Close")->click();
    QCOMPARE(host.window.closeEvents, 1);
    QVERIFY(host.window.isVisible());
    view.setParent(nullptr);
}

void tst_RCTQSysButton::closeAccepted()
{
    // The window gets the close request as an event (a script window reports
    // it to the script, which decides).
    Host host;
    RCTQSysButton view;
    view.setParent(&host.root);
    button(view, "Close")->click();
    QCOMPARE(host.window.closeEvents, 1);
    // Without a root view a click does nothing.
    view.setParent(nullptr);
    button(view, "Close")->click();
    QCOMPARE(host.window.closeEvents, 1);
}

void tst_RCTQSysButton::movesToAnotherWindow()
{
    Host first;
    Host second;
    RCTQSysButton view;
    view.setParent(&first.root);
    // Moved straight from one root to the other, with no detached step between. Maximizing the
    // first window below then has to leave the buttons alone.
    view.setParent(&second.root);
    QCOMPARE(view.watchedWindow(), &second.window);
    first.window.showMaximized();
    QCOMPARE(shown(view), QStringList({"Minimize", "Maximize", "Close"}));
    second.window.showMaximized();
    QCOMPARE(shown(view), QStringList({"Minimize", "Restore", "Close"}));
    button(view, "Restore")->click();
    QVERIFY(!second.window.isMaximized());
    QVERIFY(first.window.isMaximized());
    view.setParent(nullptr);
}

void tst_RCTQSysButton::windowGoesFirst()
{
    // The watched window dies before the view: the view forgets it, and its
    // buttons then do nothing.
    WEXARootView root(nullptr, Qt::Widget, "TestRoot");
    // The window is on the heap so that it can be deleted mid-test, and the root has no parent so
    // that it outlives the window.
    auto *window = new Window;
    root.setHostWidget(window);
    RCTQSysButton view;
    view.setParent(&root);
    QCOMPARE(view.watchedWindow(), window);
    delete window;
    QVERIFY(!view.watchedWindow());
    button(view, "Maximize")->click();
    // Nothing is compared after the click and this write: the test passes if both run without
    // reaching the deleted window.
    view.setProperty("maximize", true);
    view.setParent(nullptr);
}

QTEST_MAIN(tst_RCTQSysButton)
#include "tst_rctqsysbutton.moc"
