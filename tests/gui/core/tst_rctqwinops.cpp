/*
 * Calls the module's methods by name with a list of arguments, as a script would, and checks the
 * real widgets, the events and the answers. A test makes its windows with f.create, fetches the
 * widget with f.widget and runs operations with f.op. The _data functions fill tables for the test
 * of the same name, which runs once per row with a fresh fixture. An empty log is part of several
 * expectations, so an operation that starts to warn breaks tests that look unrelated.
 */
#include "core/kit/voguikit.h"
#include "winfixture.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <climits>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
// A window of the largest size Qt's geometry holds asks for a backing store
// no malloc gives; the release allocator answers null and Qt draws nothing.
// The sanitizer's allocator must answer the same instead of aborting.
// Visible, so the sanitizer finds it in a build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Gives the form in which the module answers a rectangle: x, y, width, height. QRect's right() and
// bottom() would be one less than x plus width and y plus height, so they are not used.
QVariantList list(const QRect &r)
{
    return QVariantList{r.x(), r.y(), r.width(), r.height()};
}

// Activates a window the way the platform does.
bool activate(QWidget *w)
{
    // Needs a widget whose native window exists, as it does once shown; before that windowHandle()
    // is null. The wait can time out, so callers check the result.
    w->windowHandle()->requestActivate();
    return QTest::qWaitForWindowActive(w);
}

} // namespace

// The window module's operations on existing windows.
class tst_RCTQWinOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. Qt can carry a custom type in a queued call or record it in
    // a signal spy only after the type is registered.
    void initTestCase() { qRegisterMetaType<RCTQWinBase *>(); }
    void unknownWindowIds_data();
    void unknownWindowIds();
    void windowOperations();
    void baseOperations();
    void changeWindowFlags();
    void attributeNumbersChecked_data();
    void attributeNumbersChecked();
    void screenGeometry_data();
    void screenGeometry();
    void visiblePosition_data();
    void visiblePosition();
    void ensureVisible_data();
    void ensureVisible();
    void geometryPlaces_data();
    void geometryPlaces();
    void saveThenRestoreGeometry();
    void setAppProps_data();
    void setAppProps();
    void removeWindowActivates_data();
    void removeWindowActivates();
    void removeWindowTakesChildren();
    void hostileGeometry_data();
    void hostileGeometry();
};

void tst_RCTQWinOps::unknownWindowIds_data()
{
    // Every operation on an id without a window does nothing and logs
    // nothing; the callback methods still answer.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    // Tells whether the method has a callback. Rows with false are checked only for leaving window
    // 1 and the log untouched; rows with true must also answer with exactly the arguments in the
    // next column.
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QVariantList>("answer");

    const QVariantList none;
    QTest::newRow("setWindowFlags") << QByteArray("setWindowFlags") << QVariantList{9, 1} << false << none;
    QTest::newRow("changeWindowFlags") << QByteArray("changeWindowFlags") << QVariantList{9, 1, 2} << false << none;
    // The attribute number 999 is out of range as well. The id must be looked up first, or the
    // warning about the attribute would break the rule that nothing is logged.
    QTest::newRow("setAttribute") << QByteArray("setAttribute") << QVariantList{9, 999, true} << false << none;
    QTest::newRow("setWindowTitle") << QByteArray("setWindowTitle") << QVariantList{9, "t"} << false << none;
    QTest::newRow("showMaximized") << QByteArray("showMaximized") << QVariantList{9} << false << none;
    QTest::newRow("setVisible") << QByteArray("setVisible") << QVariantList{9, true} << false << none;
    QTest::newRow("doneDialog") << QByteArray("doneDialog") << QVariantList{9, 1} << false << none;
    QTest::newRow("addShortcut") << QByteArray("addShortcut") << QVariantList{9, 1, "Ctrl+K"} << false << none;
    QTest::newRow("removeShortcut") << QByteArray("removeShortcut") << QVariantList{9, 1} << false << none;
    QTest::newRow("setFixedSize") << QByteArray("setFixedSize") << QVariantList{9, 10, 10, 0} << false << none;
    QTest::newRow("restoreGeometry") << QByteArray("restoreGeometry") << QVariantList{9, "AAAA"} << false << none;
    QTest::newRow("setAppProps") << QByteArray("setAppProps") << QVariantList{9, QVariantMap{}, false} << false
                                 << none;
    QTest::newRow("removeWindow") << QByteArray("removeWindow") << QVariantList{9} << false << none;
    QTest::newRow("setGeometry") << QByteArray("setGeometry") << QVariantList{9, 1, 2, 3, 4, 0} << false << none;
    QTest::newRow("move") << QByteArray("move") << QVariantList{9, 1, 2, 0} << false << none;
    QTest::newRow("activateWindow") << QByteArray("activateWindow") << QVariantList{9, true} << false << none;
    QTest::newRow("ensureVisible") << QByteArray("ensureVisible") << QVariantList{9} << false << none;
    QTest::newRow("getGeometry") << QByteArray("getGeometry") << QVariantList{9} << true
                                 << QVariantList{QVariantList()};
    QTest::newRow("saveGeometry") << QByteArray("saveGeometry") << QVariantList{9} << true << QVariantList();
    // The inner list is wrapped in a QVariant so that the answer is one argument holding four
    // numbers. An id without a window falls back to the primary screen, 800 x 600 at the origin.
    QTest::newRow("screenGeometry") << QByteArray("screenGeometry") << QVariantList{9, false} << true
                                    << QVariantList{QVariant(list(QRect(0, 0, 800, 600)))};
}

void tst_RCTQWinOps::unknownWindowIds()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    QFETCH(bool, answers);
    QFETCH(QVariantList, answer);
    WinFixture f;
    // Window 1 is the bystander: the calls name id 9, and an operation that fell back to some
    // existing window would show up in its widget, geometry or visibility below.
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("geometry"), scriptRect(10, 20, 200, 100)}}).answered);
    QWidget *w = f.widget(1);
    const QRect before = w->geometry();
    const WexaCall call = f.kit.call(f.manager, method.constData(), args);
    // The call itself must be accepted even though the id is unknown; a misspelt method or a wrong
    // number of arguments in the table would show here.
    QVERIFY2(call.ok, qPrintable(call.error));
    if (answers) {
        const WexaAnswer a = f.kit.waitAnswer(call);
        QVERIFY(a.answered);
        QCOMPARE(a.args, answer);
    }
    QCOMPARE(f.widget(1), w);
    QCOMPARE(w->geometry(), before);
    QVERIFY(w->isVisible());
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinOps::windowOperations()
{
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("geometry"), scriptRect(10, 20, 200, 100)}}).answered);
    QWidget *w = f.widget(1);
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QVERIFY(f.op("setWindowTitle", {1, QStringLiteral("Lesson")}));
    QCOMPARE(w->windowTitle(), QStringLiteral("Lesson"));
    QVERIFY(f.op("showMaximized", {1}));
    QVERIFY(w->isMaximized());
    QVERIFY(f.op("showNormal", {1}));
    QVERIFY(!w->isMaximized());
    QVERIFY(f.op("showFullScreen", {1}));
    QVERIFY(w->isFullScreen());
    QVERIFY(f.op("showNormal", {1}));
    QVERIFY(f.op("setVisible", {1, false}));
    QVERIFY(!w->isVisible());
    QVERIFY(f.op("setVisible", {1, true}));
    QVERIFY(w->isVisible());
    QVERIFY(f.op("showMinimized", {1}));
    QVERIFY(w->isMinimized());
    // Activating a minimized window must also bring it back, not just give it the focus.
    QVERIFY(f.op("activateWindow", {1, true}));
    QVERIFY(!w->isMinimized());
    QVERIFY(w->isVisible());

    // With 0 as the last argument the numbers reach the widget unchanged, here as 120 by 80.
    QVERIFY(f.op("setMinimumSize", {1, 120, 80, 0}));
    QCOMPARE(w->minimumSize(), QSize(120, 80));
    QVERIFY(f.op("setMaximumSize", {1, 500, 400, 0}));
    QCOMPARE(w->maximumSize(), QSize(500, 400));
    // A fixed size is a minimum equal to the maximum, so this call must overwrite both limits set
    // just before.
    QVERIFY(f.op("setFixedSize", {1, 300, 200, 0}));
    QCOMPARE(w->minimumSize(), QSize(300, 200));
    QCOMPARE(w->maximumSize(), QSize(300, 200));

    QVERIFY(f.op("centerWindow", {1}));
    // The frame is what gets centred, so the position is worked out from the frame's size, while
    // getGeometrySync answers the client area inside it.
    QCOMPARE(w->pos(), centredPos(w->frameGeometry().size()));
    QCOMPARE(f.kit.call(f.manager, "getGeometrySync", {1}).result.toList(), list(w->geometry()));
    // Leaves nothing behind that could be compared here; the empty log is the whole check.
    QVERIFY(f.op("disablePressAndHold", {1}));
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinOps::baseOperations()
{
    WinFixture f;
    // The flags 0x3 are Qt::Dialog, for which the module makes a real QDialog; the cast further
    // down relies on that.
    QVERIFY(f.create(2, QVariantMap{{QStringLiteral("flags"), 0x3u}}).answered);
    QWidget *dialog = f.widget(2);
    QVERIFY(dialog->isVisible());

    QVERIFY(f.op("addShortcut", {2, 5, QStringLiteral("Ctrl+K")}));
    // Id 5 is already taken, so the second call must warn and keep Ctrl+K rather than replace it
    // with Ctrl+L.
    QVERIFY(f.op("addShortcut", {2, 5, QStringLiteral("Ctrl+L")}));
    QCOMPARE(f.manager->findWindow(2)->shortcuts.value(5)->key(), QKeySequence(QStringLiteral("Ctrl+K")));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winbase"), QStringLiteral("shortcut already exist: 5")), 1);
    QVERIFY(f.op("removeShortcut", {2, 5}));
    QVERIFY(f.manager->findWindow(2)->shortcuts.isEmpty());

    // The title-bar buttons are native only; nothing changes here.
    QVERIFY(f.op("showTitleButton", {2, false}));
    QVERIFY(f.op("setMinMaxButton", {2, true, false}));
    QVERIFY(dialog->isVisible());

    QVERIFY(f.op("doneDialog", {2, 3}));
    QVERIFY(!dialog->isVisible());
    // The number 3 travels two ways: into the dialog's own result and into the body of a single
    // dlgDone event.
    QCOMPARE(static_cast<QDialog *>(dialog)->result(), 3);
    QVariantMap done = winBody(2, "result", 3);
    QCOMPARE(f.events(QStringLiteral("dlgDone")), QList<QVariantMap>{done});
}

void tst_RCTQWinOps::changeWindowFlags()
{
    WinFixture f;
    // Never shown, because Qt hides a visible window when its flags change and that would mix a
    // second effect into the test.
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("visible"), false}}).answered);
    QWidget *w = f.widget(1);
    const int stay = int(Qt::WindowStaysOnTopHint), frameless = int(Qt::FramelessWindowHint);
    // The second argument holds the bits to add and the third the bits to remove.
    QVERIFY(f.op("changeWindowFlags", {1, stay | frameless, 0}));
    QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    // A bit in both is removed.
    QVERIFY(f.op("changeWindowFlags", {1, stay, stay}));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Replaces the flags as a whole, unlike changeWindowFlags: the frameless bit set earlier is
    // gone afterwards.
    QVERIFY(f.op("setWindowFlags", {1, int(Qt::Tool)}));
    QCOMPARE(w->windowType(), Qt::Tool);
    QVERIFY(!w->windowFlags().testFlag(Qt::FramelessWindowHint));
}

void tst_RCTQWinOps::attributeNumbersChecked_data()
{
    QTest::addColumn<int>("attr");
    QTest::addColumn<bool>("applied");
    QTest::newRow("in range") << int(Qt::WA_TranslucentBackground) << true;
    // Qt::WA_AttributeCount is one past the last attribute, so valid numbers run from 0 to the
    // count less one. This row and the next sit on both sides of that limit.
    QTest::newRow("last") << int(Qt::WA_AttributeCount) - 1 << true;
    QTest::newRow("count") << int(Qt::WA_AttributeCount) << false;
    QTest::newRow("far beyond") << 100000 << false;
    QTest::newRow("negative") << -1 << false;
}

void tst_RCTQWinOps::attributeNumbersChecked()
{
    QFETCH(int, attr);
    QFETCH(bool, applied);
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("visible"), false}}).answered);
    QVERIFY(f.op("setAttribute", {1, attr, true}));
    const int warnings =
        WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid attribute: %1").arg(attr));
    QCOMPARE(warnings, applied ? 0 : 1);
    // Asked only for numbers that name a real attribute, since Qt finds the bit by the number
    // itself.
    if (applied)
        QVERIFY(f.widget(1)->testAttribute(Qt::WidgetAttribute(attr)));
}

void tst_RCTQWinOps::screenGeometry_data()
{
    QTest::addColumn<int>("winId");
    QTest::addColumn<bool>("available");
    QTest::newRow("id 0") << 0 << false;
    QTest::newRow("id 0, available") << 0 << true;
    QTest::newRow("window") << 1 << false;
    QTest::newRow("window, available") << 1 << true;
    // Neither 0 nor 8 names a window here, and both must get the primary screen. The fixture's
    // window lies on that screen too, so the expected value depends only on the second column.
    QTest::newRow("unknown id") << 8 << true;
}

void tst_RCTQWinOps::screenGeometry()
{
    QFETCH(int, winId);
    QFETCH(bool, available);
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{}).answered);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QVariantList expected = list(available ? screen->availableGeometry() : screen->geometry());
    QCOMPARE(f.kit.call(f.manager, "screenGeometrySync", {winId, available}).result.toList(), expected);
    // The callback form must carry the same list as the direct result, packed as a single
    // argument.
    const WexaAnswer answer = f.kit.callAndWait(f.manager, "screenGeometry", {winId, available});
    QCOMPARE(answer.args, QVariantList{QVariant(expected)});
}

void tst_RCTQWinOps::visiblePosition_data()
{
    // An area from x 0, 1440 wide (last column 1439), and from y 0, 900
    // high (last row 899).
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QPoint>("expected");
    // The last column covered is 1040 + 400 - 1 = 1439, which is still inside, so nothing moves.
    QTest::newRow("fits exactly at the right edge") << QRect(1040, 10, 400, 300) << QPoint(1040, 10);
    // The last column would be 1041 + 400 - 1 = 1440, one too many, so x goes back to 1440 - 400 =
    // 1040.
    QTest::newRow("one column over the right edge") << QRect(1041, 10, 400, 300) << QPoint(1040, 10);
    QTest::newRow("inside") << QRect(1039, 10, 400, 300) << QPoint(1039, 10);
    QTest::newRow("left of the area") << QRect(-20, 10, 400, 300) << QPoint(0, 10);
    QTest::newRow("fits exactly at the bottom") << QRect(10, 600, 400, 300) << QPoint(10, 600);
    // The last row would be 650 + 300 - 1 = 949, beyond 899, so y becomes 900 - 300 = 600.
    QTest::newRow("below the bottom") << QRect(10, 650, 400, 300) << QPoint(10, 600);
    QTest::newRow("above the area") << QRect(10, -5, 400, 300) << QPoint(10, 0);
    // It starts inside but ends too far right, so its right edge is lined up with the area: 1440 -
    // 1500 = -60. The result is not pushed back to 0 afterwards, and the left part stays outside.
    QTest::newRow("wider, starting inside") << QRect(100, 10, 1500, 300) << QPoint(-60, 10);
    // A start left of the area is handled first and settles the matter: x becomes 0, and the
    // overhang on the right is left as it is.
    QTest::newRow("wider, starting before") << QRect(-50, 10, 1500, 300) << QPoint(0, 10);
}

void tst_RCTQWinOps::visiblePosition()
{
    QFETCH(QRect, geometry);
    QFETCH(QPoint, expected);
    QCOMPARE(RCTQWinManagerPrivate::visiblePosition(geometry, QRect(0, 0, 1440, 900)), expected);
}

void tst_RCTQWinOps::ensureVisible_data()
{
    // The offscreen screen: 800 x 600 at (0, 0); shown windows have a frame.
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QRect>("expected");
    // The client area alone is measured: 800 - 200 = 600 and 600 - 100 = 500. The frame around it
    // may reach past the edge of the screen.
    QTest::newRow("over the bottom right") << QRect(650, 520, 200, 100) << QRect(600, 500, 200, 100);
    QTest::newRow("fits exactly") << QRect(600, 500, 200, 100) << QRect(600, 500, 200, 100);
    QTest::newRow("above and left") << QRect(-30, -40, 200, 100) << QRect(0, 0, 200, 100);
}

void tst_RCTQWinOps::ensureVisible()
{
    QFETCH(QRect, geometry);
    QFETCH(QRect, expected);
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{}).answered);
    QWidget *w = f.widget(1);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->setGeometry(geometry);
    // Makes sure that the window really stands where the row wants it, or a pass below would say
    // nothing about ensureVisible.
    QCOMPARE(w->geometry(), geometry);
    QVERIFY(f.op("ensureVisible", {1}));
    QCOMPARE(w->geometry(), expected);
    // A second call finds nothing to do.
    QVERIFY(f.op("ensureVisible", {1}));
    QCOMPARE(w->geometry(), expected);
}

void tst_RCTQWinOps::geometryPlaces_data()
{
    QTest::addColumn<bool>("resizable");
    QTest::newRow("resizable") << true;
    QTest::newRow("fixed size") << false;
}

// move() places the frame; setGeometry() and getGeometry() speak of the
// client area, a window the user may not resize included.
void tst_RCTQWinOps::geometryPlaces()
{
    QFETCH(bool, resizable);
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("resizable"), resizable},
                                    {QStringLiteral("geometry"), scriptRect(100, 120, 300, 200)}})
                .answered);
    QWidget *w = f.widget(1);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The distance from the frame's corner, which pos() gives, to the corner of the client area.
    // With margins of (2, 10), for instance, a move to (50, 60) must be reported as a client area
    // at (52, 70).
    const QPoint margins = w->geometry().topLeft() - w->pos();

    QVERIFY(f.op("move", {1, 50, 60, 0}));
    QTRY_COMPARE(w->pos(), QPoint(50, 60));
    QCOMPARE(f.kit.call(f.manager, "getGeometrySync", {1}).result.toList(),
             list(QRect(QPoint(50, 60) + margins, w->size())));

    QVERIFY(f.op("setGeometry", {1, 70, 80, 240, 160, 0}));
    QTRY_COMPARE(w->geometry(), QRect(70, 80, 240, 160));
    QCOMPARE(f.kit.call(f.manager, "getGeometrySync", {1}).result.toList(), list(QRect(70, 80, 240, 160)));
    // Qt keeps a widget between its minimum and maximum size, so a fixed window can only have
    // reached 240 x 160 if both limits moved along. They must still be equal afterwards, and must
    // not have become equal for the resizable window.
    QCOMPARE(w->minimumSize() == w->maximumSize(), !resizable);
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinOps::saveThenRestoreGeometry()
{
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("geometry"), scriptRect(100, 120, 300, 200)}}).answered);
    QWidget *w = f.widget(1);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect saved = w->geometry();

    const QVariant text = f.kit.call(f.manager, "saveGeometrySync", {1}).result;
    QCOMPARE(text.type(), QVariant::ByteArray);
    const QByteArray base64 = text.toByteArray();
    // Decoding and encoding again must give the same bytes, which shows that the text is plain
    // base64 without line breaks or stray characters. The next check compares its content with
    // what Qt itself saves.
    QCOMPARE(QByteArray::fromBase64(base64).toBase64(), base64);
    QCOMPARE(QByteArray::fromBase64(base64), w->saveGeometry());
    const WexaAnswer answer = f.kit.callAndWait(f.manager, "saveGeometry", {1});
    QCOMPARE(answer.args, QVariantList{text});

    // Both the place and the size are changed first, so that a restore that does nothing cannot
    // pass.
    QVERIFY(f.op("move", {1, 20, 30, 0}));
    QVERIFY(f.op("resize", {1, 250, 150, 0}));
    QVERIFY(w->geometry() != saved);
    // Data Qt does not accept leaves the window where it is.
    QVERIFY(f.op("restoreGeometry", {1, QByteArray("bm90IGEgZ2VvbWV0cnk=")}));
    QCOMPARE(w->geometry().size(), QSize(250, 150));
    // The text form works as well as the bytes.
    QVERIFY(f.op("restoreGeometry", {1, QString::fromLatin1(base64)}));
    QCOMPARE(w->geometry(), saved);
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinOps::setAppProps_data()
{
    QTest::addColumn<QVariant>("props");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QVariantMap>("expected");
    const QVariantMap a1{{QStringLiteral("a"), 1}};
    QTest::newRow("merge") << QVariant(a1) << true
                           << QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    QTest::newRow("replace") << QVariant(a1) << false << a1;
    // A value that is not a map counts as an empty one: merging it changes nothing, and replacing
    // with it, in the next row, clears the properties.
    QTest::newRow("not a map, merge") << QVariant(7) << true
                                      << QVariantMap{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 2}};
    QTest::newRow("not a map, replace") << QVariant(7) << false << QVariantMap();
}

void tst_RCTQWinOps::setAppProps()
{
    QFETCH(QVariant, props);
    QFETCH(bool, update);
    QFETCH(QVariantMap, expected);
    WinFixture f;
    const QVariantMap initial{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 2}};
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("app_name"), QStringLiteral("Board")},
                                    {QStringLiteral("app_props"), initial}})
                .answered);
    WEXARootView *root = f.manager->findWindow(1)->rootView();
    QCOMPARE(root->appProperties(), initial);
    QVERIFY(f.op("setAppProps", {1, props, update}));
    QCOMPARE(root->appProperties(), expected);
    // The running application hears of its new props.
    QVERIFY(drainDeliveries(f.kit));
    const QList<WexaRecord> starts = f.kit.records(WEXABridge::StartApp, QStringLiteral("Board"));
    QCOMPARE(starts.size(), 2);
    QCOMPARE(starts.last().body.toMap(), expected);
}

void tst_RCTQWinOps::removeWindowActivates_data()
{
    // Windows 1, 2 and 3; which were activated (in that order), which one
    // is removed, and which one is active afterwards.
    QTest::addColumn<QList<int>>("activated");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("expected");
    // Activations come within one second: their order still counts.
    QTest::newRow("the one active before it, not the smaller id") << QList<int>{1, 3, 2} << 2 << 3;
    // Windows 3 and 1 are left and 1 was active later. A rule that picked the greatest id would
    // pass the other two rows but fail this one.
    QTest::newRow("the most recent of the others") << QList<int>{3, 1, 2} << 2 << 1;
    QTest::newRow("the smallest id last active") << QList<int>{2, 3, 1} << 1 << 3;
}

void tst_RCTQWinOps::removeWindowActivates()
{
    QFETCH(QList<int>, activated);
    QFETCH(int, removed);
    QFETCH(int, expected);
    WinFixture f;
    QSignalSpy removedSpy(f.manager, &RCTQWinManager::windowRemoved);
    for (int id = 1; id <= 3; ++id) {
        // Each window gets its own place, for example (100, 80) for id 2, so that none covers
        // another completely.
        const QVariantMap props{{QStringLiteral("geometry"), scriptRect(50 * id, 40 * id, 200, 100)}};
        QVERIFY(f.create(id, props).answered);
        QVERIFY(QTest::qWaitForWindowExposed(f.widget(id)));
    }
    for (int id : activated)
        QVERIFY(activate(f.widget(id)));
    // Turns null once the widget is deleted, which tells a real removal from a window that was
    // merely hidden.
    QPointer<QWidget> gone = f.widget(removed);

    QVERIFY(f.op("removeWindow", {removed}));
    QVERIFY(!gone);
    QVERIFY(!f.manager->findWindow(removed));
    QVERIFY(QTest::qWaitForWindowActive(f.widget(expected)));
    QCOMPARE(removedSpy.size(), 1);
    QCOMPARE(removedSpy.first().at(0).toInt(), removed);
    // A removal that was asked for is announced inside the program by windowRemoved, but the
    // script gets no winDestroy for it.
    QVERIFY(f.events(QStringLiteral("winDestroy")).isEmpty());

    // A second removal does nothing.
    QVERIFY(f.op("removeWindow", {removed}));
    QCOMPARE(removedSpy.size(), 1);
    QCOMPARE(f.d()->windows.size(), 2);
}

void tst_RCTQWinOps::removeWindowTakesChildren()
{
    // A child window goes with its parent and reports its own end.
    WinFixture f(0);
    QVERIFY(f.create(1, QVariantMap{}).answered);
    QVERIFY(f.create(2, QVariantMap{{QStringLiteral("parent"), 1}}).answered);
    QVERIFY(f.create(3, QVariantMap{{QStringLiteral("parent"), 1}}, "createPopup").answered);
    QPointer<QWidget> child = f.widget(2);
    QVERIFY(f.op("removeWindow", {1}));
    QVERIFY(!child);
    QVERIFY(f.d()->windows.isEmpty());
    QVERIFY(f.d()->popups.isEmpty());
    // Qt deletes children in the order in which they were added, hence 2 before 3. Window 1 is
    // missing from the list because its removal was asked for, whereas the other two died with it.
    QCOMPARE(f.winIds(QStringLiteral("winDestroy")), (QList<int>{2, 3}));
}



void tst_RCTQWinOps::hostileGeometry_data()
{
    // Script numbers far outside what a window can have: each is clamped
    // where it enters, nothing after it overflows, and no window grows
    // beyond what the screens can hold.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Held as 64-bit numbers, so they arrive as a wider type than int and must be narrowed by the
    // module.
    const QVariant big = qint64(INT_MAX), small = qint64(INT_MIN);
    QTest::newRow("setGeometry int max") << QByteArray("setGeometry") << QVariantList{1, big, big, big, big, 0};
    QTest::newRow("setGeometry int min") << QByteArray("setGeometry") << QVariantList{1, small, small, small, small, 0};
    // Infinity and NaN need care of their own: NaN fails each ordered comparison and can slip
    // through a plain minimum and maximum, and converting such a value to int is undefined in C++.
    QTest::newRow("setGeometry dip") << QByteArray("setGeometry") << QVariantList{1, 1e300, -1e300, inf, nan, 2};
    QTest::newRow("move") << QByteArray("move") << QVariantList{1, big, small, 0};
    QTest::newRow("move dip") << QByteArray("move") << QVariantList{1, 1e12, -inf, 2};
    QTest::newRow("resize") << QByteArray("resize") << QVariantList{1, big, big, 0};
    QTest::newRow("resize dip") << QByteArray("resize") << QVariantList{1, qint64(LLONG_MAX), nan, 2};
    QTest::newRow("setMinimumSize") << QByteArray("setMinimumSize") << QVariantList{1, big, big, 0};
    QTest::newRow("setMaximumSize") << QByteArray("setMaximumSize") << QVariantList{1, small, small, 2};
    QTest::newRow("setFixedSize") << QByteArray("setFixedSize") << QVariantList{1, inf, -inf, 0};
    // 1e9 still fits into an int, so a clamp to the range of int would let it through. These last
    // rows are about the tighter bound on a widget's size.
    QTest::newRow("resize 1e9") << QByteArray("resize") << QVariantList{1, 1e9, 1e9, 0};
    QTest::newRow("setGeometry 1e9") << QByteArray("setGeometry") << QVariantList{1, 0, 0, 1e9, 1e9, 0};
    QTest::newRow("setFixedSize 1e9") << QByteArray("setFixedSize") << QVariantList{1, 1e9, 1e9, 2};
    QTest::newRow("setMinimumSize 1e9") << QByteArray("setMinimumSize") << QVariantList{1, 1e9, 1e9, 0};
}

void tst_RCTQWinOps::hostileGeometry()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    // Qt adds a frame's margins to a clamped position: far below overflow.
    const auto inRange = [](const QRect &r) {
        // Worked out in 64 bits, because right minus left of an extreme rectangle could overflow
        // an int and hide the very error looked for. The limit is twice Qt's largest widget size,
        // which leaves room for the margins.
        const qint64 limit = 2 * qint64(QWIDGETSIZE_MAX);
        return qAbs(qint64(r.left())) <= limit && qAbs(qint64(r.top())) <= limit
            && qAbs(qint64(r.right()) - r.left()) <= limit && qAbs(qint64(r.bottom()) - r.top()) <= limit;
    };
    const QSize bound = voMaxWidgetSize();
    // The minimum size is checked along with the actual one, since a minimum beyond the bound
    // would force the window to grow on a later resize.
    const auto held = [bound](const QWidget *w) {
        return w->width() <= bound.width() && w->height() <= bound.height()
            && w->minimumWidth() <= bound.width() && w->minimumHeight() <= bound.height();
    };
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("geometry"), scriptRect(10, 20, 200, 100)}}).answered);
    QWidget *w = f.widget(1);
    QVERIFY(f.op(method.constData(), args));
    QVERIFY(inRange(w->geometry()));
    QVERIFY2(held(w), qPrintable(QStringLiteral("%1x%2").arg(w->width()).arg(w->height())));
    // Calculates with the geometry that the first call left behind, so a position that was only
    // just in range gets a second chance to overflow.
    QVERIFY(f.op("ensureVisible", {1}));
    QVERIFY(inRange(w->geometry()));
    QCOMPARE(f.kit.call(f.manager, "getGeometrySync", {1}).result.toList().size(), 4);

    // The same numbers as the geometry, skip area and border of a new popup.
    const QVariantList hostile{args.value(1), args.value(2), args.value(1), args.value(2)};
    const QVariantMap options{{QStringLiteral("geometry"), hostile},
                              {QStringLiteral("skiparea"), hostile},
                              {QStringLiteral("border_size"), args.value(1)}};
    // Creation must still answer and leave a usable popup: bad numbers are limited, not a reason
    // to refuse the window.
    QVERIFY(f.create(2, options, "createPopup").answered);
    QVERIFY(f.widget(2));
    QVERIFY(inRange(f.widget(2)->geometry()));
    QVERIFY(held(f.widget(2)));
}

QTEST_MAIN(tst_RCTQWinOps)
#include "tst_rctqwinops.moc"
