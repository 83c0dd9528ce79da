/*
 * Drives the window module from C++: windows and popups are made through the fixture or by hand,
 * then something happens to them, and the test reads the module's private maps, the captured
 * events and the log lines. WinFixture f(0) is used where an event must go out although nobody
 * listens. Log capture and the application object are shared by the tests of the process, so
 * f.clear() drops what the setup itself caused before the step under test. main() supplies the
 * application object that runApp() depends on.
 */
#include "winfixture.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDesktopWidget>
#include <QtGui/QWindow>

// The window module: constants, the desktop fold, the window map and its
// teardown, popups and the module's own events.
class tst_RCTQWinManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Stays first: Qt Test runs the slots in the order of declaration, and a desktop widget made
    // by an earlier test would live on and fail this one.
    void desktopWithoutWidgets();
    void constants();
    void supportedEvents();
    void desktopChangeFolded();
    void findWindowUnknown();
    void destroyedWindowReported();
    void replacedEntryKeepsNewWindow();
    void removedWindowNotReported();
    void invalidateInOrder();
    void invalidateParentAndChild_data();
    void invalidateParentAndChild();
    void inactiveApplicationClosesPopups();
    void runApp();
    void windowsOutliveModule();
    void mostRecentlyActive();
    void windowProps();
    void resetCursor();
};

// The desktop's geometry is the desktop widget's, read without making that
// widget: a script without windows makes no widget (and waits for no fonts).
void tst_RCTQWinManager::desktopWithoutWidgets()
{
    WinFixture f;
    const QVariantMap desktop = f.manager->getConstants().toMap().value(QStringLiteral("DESKTOP")).toMap();
    // Taken before QApplication::desktop() is called below, since that call makes the desktop
    // widget on first use and would put it into this list.
    const QWidgetList widgets = QApplication::allWidgets();
    QVERIFY(std::none_of(widgets.cbegin(), widgets.cend(), [](QWidget *w) { return w->inherits("QDesktopWidget"); }));
    QCOMPARE(desktop.value(QStringLiteral("geometry")), wexa_rect_to_variant(QApplication::desktop()->geometry()));
}

void tst_RCTQWinManager::constants()
{
    // Set before the constants are read and put back to 0 before the first comparison: a failing
    // QCOMPARE returns at once and would leave the port set for the tests after it.
    wexa_web_debug_port = 9333;
    WinFixture f;
    const QVariantMap c = f.manager->getConstants().toMap();
    wexa_web_debug_port = 0;
    QCOMPARE(c.value(QStringLiteral("WEB_DEBUG_PORT")).toInt(), 9333);
    const QVariantMap desktop = c.value(QStringLiteral("DESKTOP")).toMap();
    QCOMPARE(desktop.keys(), QStringList{QStringLiteral("geometry")});
    QCOMPARE(desktop.value(QStringLiteral("geometry")), wexa_rect_to_variant(QRect(0, 0, 800, 600)));
    const QVariantList screens = c.value(QStringLiteral("SCREENS")).toList();
    QCOMPARE(screens.size(), QGuiApplication::screens().size());
    const QVariantMap first = screens.first().toMap();
    // Qt lists the primary screen first in screens(), so the first entry of SCREENS must describe
    // this one.
    QScreen *primary = QGuiApplication::primaryScreen();
    QCOMPARE(first.value(QStringLiteral("geometry")), wexa_rect_to_variant(primary->geometry()));
    QCOMPARE(first.value(QStringLiteral("availableGeometry")), wexa_rect_to_variant(primary->availableGeometry()));
    QCOMPARE(first.value(QStringLiteral("devicePixelRatio")).toDouble(), double(primary->devicePixelRatio()));
    QCOMPARE(first.value(QStringLiteral("deviceScaleFactor")).toDouble(), ZUDDeviceScaleFactor(primary));
}

void tst_RCTQWinManager::supportedEvents()
{
    RCTQWinManager manager;
    const QStringList expected{
        QStringLiteral("winMove"),      QStringLiteral("winResize"),     QStringLiteral("winActive"),
        QStringLiteral("winState"),     QStringLiteral("winClose"),      QStringLiteral("winScreenChange"),
        QStringLiteral("winDpiChange"), QStringLiteral("desktopChange"), QStringLiteral("dlgDone"),
        QStringLiteral("winDestroy"),   QStringLiteral("winShortcut"),   QStringLiteral("runApp")};
    QCOMPARE(manager.supportedEvents(), expected);
}

void tst_RCTQWinManager::desktopChangeFolded()
{
    WinFixture f(0); // sent whether or not anybody listens
    // Five requests must end in one event. The pending flag is already set when the loop ends, the
    // refresh itself runs later from the event loop inside waitFor, and it clears the flag so that
    // the next change can schedule again.
    for (int i = 0; i < 5; ++i)
        QVERIFY(QMetaObject::invokeMethod(f.manager, "updateDesktopPropsLater"));
    QVERIFY(f.d()->desktopChangePending);
    QVERIFY(WexaTestKit::waitFor([&] { return !f.events(QStringLiteral("desktopChange")).isEmpty(); }));
    QVERIFY(!f.d()->desktopChangePending);
    const QList<QVariantMap> events = f.events(QStringLiteral("desktopChange"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value(QStringLiteral("desktop")).toMap().value(QStringLiteral("geometry")),
             wexa_rect_to_variant(QRect(0, 0, 800, 600)));
    QCOMPARE(events.first().value(QStringLiteral("screens")).toList().size(), QGuiApplication::screens().size());

    // A change after the refresh ran schedules a new one; the module
    // listens to the screen's own signals.
    Q_EMIT QGuiApplication::primaryScreen()->availableGeometryChanged(QRect(0, 0, 800, 600));
    QVERIFY(f.d()->desktopChangePending);
    QVERIFY(WexaTestKit::waitFor([&] { return f.events(QStringLiteral("desktopChange")).size() == 2; }));
}

void tst_RCTQWinManager::findWindowUnknown()
{
    WinFixture f;
    RCTQWindow *w = f.window(3);
    QCOMPARE(f.manager->findWindow(3), static_cast<RCTQWinBase *>(w));
    QCOMPARE(f.manager->findWindow(4), nullptr);
    // Still one entry: asking for the unknown id 4 must not insert a null window under it.
    QCOMPARE(f.d()->windows.size(), 1);
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinManager::destroyedWindowReported()
{
    WinFixture f(0); // winDestroy goes out without listeners
    delete f.window(4);
    QCOMPARE(f.events(QStringLiteral("winDestroy")), QList<QVariantMap>{winBody(4)});
    QVERIFY(f.d()->windows.isEmpty());
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("winmgr"), QStringLiteral("window destroyed: 4")), 1);

    // A window that was never registered only warns.
    delete new RCTQWindow(f.manager, 5, nullptr, Qt::WindowFlags(), 0, true);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid window destroyed: 5")), 1);
    QCOMPARE(f.events(QStringLiteral("winDestroy")).size(), 1);
}

void tst_RCTQWinManager::replacedEntryKeepsNewWindow()
{
    WinFixture f;
    RCTQWindow *older = f.window(7);
    // The second window under id 7 takes over the map entry, and the older one lives on without
    // one.
    RCTQWindow *newer = f.window(7);
    QCOMPARE(f.manager->findWindow(7), static_cast<RCTQWinBase *>(newer));

    // The older window still carries id 7. If its end were judged by the id alone, the newer
    // window's entry would be dropped and a winDestroy sent for a window that still exists.
    delete older;
    QCOMPARE(f.manager->findWindow(7), static_cast<RCTQWinBase *>(newer));
    QVERIFY(f.events(QStringLiteral("winDestroy")).isEmpty());
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid window destroyed: 7")), 1);

    delete newer;
    QCOMPARE(f.events(QStringLiteral("winDestroy")), QList<QVariantMap>{winBody(7)});
    QCOMPARE(f.manager->findWindow(7), nullptr);
}

void tst_RCTQWinManager::removedWindowNotReported()
{
    WinFixture f;
    RCTQWindow *w = f.window(8);
    // Repeats by hand what a wanted removal does: first out of the map, then marked as removed,
    // then deleted. Without the mark the delete would log an invalid window, as it does for id 5
    // in destroyedWindowReported().
    f.d()->windows.remove(8);
    w->removed = 1;
    delete w;
    QVERIFY(f.events(QStringLiteral("winDestroy")).isEmpty());
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinManager::invalidateInOrder()
{
    WinFixture f;
    QList<int> order;
    // Created as 3, 1, 2 so that the expected order 1, 2, 3 can only come from the ids and not
    // from the order of creation.
    for (int id : {3, 1, 2}) {
        RCTQWindow *w = f.window(id);
        connect(w, &QObject::destroyed, this, [&order, id] { order.append(id); });
    }
    f.popup(4);
    f.clear();
    f.manager->invalidate();
    QCOMPARE(order, (QList<int>{1, 2, 3}));
    QVERIFY(f.d()->windows.isEmpty());
    QVERIFY(f.d()->popups.isEmpty());
    // Events still on their way must arrive before they are counted, or a count of 0 would prove
    // nothing.
    drainDeliveries(f.kit);
    QCOMPARE(f.eventCount(), 0);
    f.manager->invalidate(); // nothing left to do
    QVERIFY(f.d()->windows.isEmpty());
}

void tst_RCTQWinManager::invalidateParentAndChild_data()
{
    QTest::addColumn<int>("parentId");
    QTest::addColumn<int>("childId");
    QTest::addColumn<QList<int>>("destroyedEvents");
    // The parent goes first and takes its child with it.
    QTest::newRow("parent first") << 1 << 2 << QList<int>{2};
    // Here the child has the smaller id. invalidate() goes up by id and removes window 1 on its
    // own, so parent 2 has no registered child 1 left to take along and no winDestroy is expected
    // for either. In the row above, parent 1 goes first and its child 2 dies inside that delete,
    // which is reported.
    QTest::newRow("child first") << 2 << 1 << QList<int>{};
}

void tst_RCTQWinManager::invalidateParentAndChild()
{
    QFETCH(int, parentId);
    QFETCH(int, childId);
    QFETCH(QList<int>, destroyedEvents);
    WinFixture f;
    RCTQWindow *parent = f.window(parentId);
    // A QPointer turns null when its object dies, whoever deletes it, so it can still be asked
    // after invalidate().
    QPointer<RCTQWindow> child = f.window(childId, parent);
    QPointer<RCTQWindow> grandChild = f.window(9, child);
    f.window(3);
    f.clear();

    f.manager->invalidate();
    QVERIFY(child.isNull());
    QVERIFY(grandChild.isNull());
    QVERIFY(f.d()->windows.isEmpty());
    QList<int> ids = f.winIds(QStringLiteral("winDestroy"));
    ids.removeAll(9); // goes with whichever of its ancestors went first
    QCOMPARE(ids, destroyedEvents);
}

void tst_RCTQWinManager::inactiveApplicationClosesPopups()
{
    WinFixture f;
    // Hidden, so that no platform activation asks them to close meanwhile.
    RCTQPopup *p1 = f.popup(1);
    RCTQPopup *p2 = f.popup(2);
    f.clear();

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(f.events(QStringLiteral("winClose")).isEmpty());

    // Only the signal is emitted; the real state of the application does not change. Each popup
    // must answer with one request to close.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    QList<int> ids = f.winIds(QStringLiteral("winClose"));
    // The popups are kept in a QSet, which has no fixed order, so the ids are sorted before they
    // are compared.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int>{1, 2}));
    // Asking never closes.
    QCOMPARE(f.d()->popups, (QSet<QWidget *>{p1, p2}));
}

void tst_RCTQWinManager::runApp()
{
    WinFixture f(0);
    auto *app = qobject_cast<WEXAApplication *>(qApp);
    QVERIFY(app);
    app->emitRunApp(QStringList{QStringLiteral("--room"), QStringLiteral("42")});
    const QList<QVariantMap> events = f.events(QStringLiteral("runApp"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value(QStringLiteral("args")).toStringList(),
             (QStringList{QStringLiteral("--room"), QStringLiteral("42")}));
}

void tst_RCTQWinManager::windowsOutliveModule()
{
    WexaTestKit kit; // log capture
    WexaTestKit::clearLogs();
    // Made without the fixture, so that the module can be deleted while its windows are still
    // alive.
    auto *manager = new RCTQWinManager;
    RCTQWinManagerPrivate *d = RCTQWinManagerPrivate::get(manager);
    auto *window = new RCTQWindow(manager, 1, nullptr, Qt::WindowFlags(), -1, true);
    auto *popup = new RCTQPopup(manager, 2, nullptr, Qt::WindowFlags(), 1);
    auto *loose = new RCTQWindow(manager, 3, nullptr, Qt::WindowFlags(), 0, true);
    d->registerWindow(1, window);
    d->registerWindow(2, popup);
    window->addShortcut(1, QStringLiteral("Ctrl+K"));
    window->show();
    popup->show();
    delete manager;
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("1 pending popups!!!")), 1);
    // The popup is registered under id 2 and therefore counts here as well as among the popups.
    // The third window was never registered and is not counted.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("2 pending windows!!!")), 1);

    // Nothing of this reaches the deleted module.
    QVERIFY(!window->close());
    QVERIFY(!popup->close());
    Q_EMIT window->shortcuts.value(1)->activated();
    QApplication::setActiveWindow(popup);
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    static_cast<RCTQWinBase *>(popup)->doneDialog(1);
    delete popup;
    delete window;
    delete loose;
    // Still the two warnings from the module's end: neither the signals and calls above nor the
    // three deletes may log anything more.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr")), 2);
}

void tst_RCTQWinManager::mostRecentlyActive()
{
    WinFixture f;
    QList<RCTQWindow *> windows;
    for (int id : {1, 2, 3})
        windows.append(f.window(id));
    QCOMPARE(f.d()->mostRecentlyActiveWindow(), nullptr); // none was ever active

    for (RCTQWindow *w : qAsConst(windows)) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // Activations a moment apart, far within one second.
    for (int index : {1, 2, 0}) {
        QApplication::setActiveWindow(windows.at(index));
        QTRY_COMPARE(QApplication::activeWindow(), windows.at(index));
    }
    QVERIFY(windows.at(1)->lastActiveTime > 0);
    // Strictly greater: a time kept in whole seconds would give equal values here and lose the
    // order.
    QVERIFY(windows.at(2)->lastActiveTime > windows.at(1)->lastActiveTime);
    QVERIFY(windows.at(0)->lastActiveTime > windows.at(2)->lastActiveTime);
    QCOMPARE(f.d()->mostRecentlyActiveWindow(), static_cast<RCTQWinBase *>(windows.at(0)));
    // With window 1 out of the map, window 3 is the latest of those left, although window 1 is
    // still the active one. The entry is put back at the end, so the map is complete again when
    // the fixture is torn down.
    f.d()->windows.remove(1);
    QCOMPARE(f.d()->mostRecentlyActiveWindow(), static_cast<RCTQWinBase *>(windows.at(2)));
    f.d()->windows.insert(1, windows.at(0));
}

void tst_RCTQWinManager::windowProps()
{
    WinFixture f;
    RCTQWindow *w = f.window(1);
    w->setGeometry(40, 50, 300, 200);
    const QVariantMap hidden = f.d()->makeWindowProps(w, w);
    QCOMPARE(hidden.value(QStringLiteral("state")).toUInt(), 0u);
    QCOMPARE(hidden.value(QStringLiteral("screen")).toInt(), 0);
    QCOMPARE(hidden.value(QStringLiteral("scale")).toDouble(), w->scaleFactor());
    QCOMPARE(hidden.value(QStringLiteral("active")).toBool(), false);
    QCOMPARE(hidden.value(QStringLiteral("visible")).toBool(), false);
    QCOMPARE(hidden.value(QStringLiteral("geometry")), wexa_rect_to_variant(QRect(40, 50, 300, 200)));
    // Exactly the six values checked above; a property added to makeWindowProps() has to be added
    // here too.
    QCOMPARE(hidden.size(), 6);

    w->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QVariantMap shown = f.d()->makeWindowProps(w, w);
    // One bit is tested and not the whole number, because Qt may set other state bits, such as the
    // one for an active window, at the same time.
    QVERIFY(shown.value(QStringLiteral("state")).toUInt() & Qt::WindowMaximized);
    QCOMPARE(shown.value(QStringLiteral("visible")).toBool(), true);
}

void tst_RCTQWinManager::resetCursor()
{
    QWidget w;
    auto *child = new QWidget(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.windowHandle()->setCursor(Qt::WaitCursor);
    // The child is drawn inside its parent's native window and has no window handle, so the call
    // must leave the parent's cursor alone.
    ZUDResetCursor(child); // no native window of its own
    QCOMPARE(w.windowHandle()->cursor().shape(), Qt::WaitCursor);
    ZUDResetCursor(&w);
    QCOMPARE(w.windowHandle()->cursor().shape(), Qt::ArrowCursor);
    // Nothing to compare: the call only has to return when given no widget.
    ZUDResetCursor(nullptr);
}

// Written out in place of QTEST_MAIN, which would make a plain QApplication; the cast to
// WEXAApplication in runApp() would then give null.
int main(int argc, char **argv)
{
    // The runtime's application object, which announces further starts.
    WEXAApplication app(argc, argv);
    tst_RCTQWinManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rctqwinmanager.moc"
