/*
 * Creates windows, dialogs and popups with option maps as a script would send them, and compares
 * the widgets, the module's registry and the answers with what was asked for. A fixture made
 * inside each test or data row holds the module, so ids such as 1 can be used again from test to
 * test. Final state is read from the widgets after the call. The order of the steps can no longer
 * be seen by then, so optionsInOrder watches the application's events during creation and keeps
 * copies of the window's state to look at afterwards.
 */
#include "winfixture.h"

#include "core/windows/cframelesswindow.h"

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>

namespace {

// What a window looked like when one of its creation steps showed itself.
struct Snapshot
{
    // The values are copies taken at the event, since the widget goes on changing until creation
    // ends. eventFilter() fills the fields by position, so their order here and there must stay
    // the same.
    QEvent::Type event;
    bool appRunning;
    QString styleSheet;
    QString objectName;
    QString title;
    bool translucent;
    bool frameless;
    QSize minimumSize;
    QRect geometry;
};

// Takes a snapshot of the registered window whenever it receives one of the
// events that creation steps cause: the frameless set-up changes its flags
// (ParentChange), the title step its title, the visible step shows it.
class StepRecorder : public QObject
{
public:
    // In the order the events arrived, which is the order of the steps.
    QList<Snapshot> snapshots;

    // Installed on the application, it sees an event before the receiver does, for objects of all
    // kinds. It answers false on every path, so events go on to their receivers and creation is
    // not disturbed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // The type is tested first because this runs for everything the application delivers, and
        // the casts below are needed for few of those events.
        if (type != QEvent::ParentChange && type != QEvent::WindowTitleChange && type != QEvent::Show)
            return false;
        // Null for receivers that are no widgets; the second cast then gives null as well, so the
        // one check below covers both.
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *base = dynamic_cast<RCTQWinBase *>(widget);
        // A window can receive such events before it has its root view. They are passed over,
        // since the snapshot reads the view.
        if (!base || !base->rootView())
            return false;
        snapshots.append(Snapshot{type, base->rootView()->isRunning(), widget->styleSheet(), widget->objectName(),
                                  widget->windowTitle(), widget->testAttribute(Qt::WA_TranslucentBackground),
                                  widget->windowFlags().testFlag(Qt::FramelessWindowHint), widget->minimumSize(),
                                  widget->geometry()});
        return false;
    }
    // The first snapshot for that event, or null if it never came, so callers check it. The
    // pointer leads into the list and holds until the list changes, so take the filter off before
    // using it.
    const Snapshot *at(QEvent::Type type) const
    {
        for (const Snapshot &s : snapshots) {
            if (s.event == type)
                return &s;
        }
        return nullptr;
    }
};

} // namespace

// Creation of windows, dialogs and popups through the window module's script
// methods: the class choice, the options and their order, placement and the
// answer.
class tst_RCTQWinCreate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Signal spies store the arguments of windowCreated as variants, which needs this pointer type
    // registered; emptyOptions reads it back.
    void initTestCase() { qRegisterMetaType<RCTQWinBase *>(); }
    void classChoice_data();
    void classChoice();
    void emptyOptions();
    void optionsInOrder();
    void optionsOfWrongTypes();
    void placement_data();
    void placement();
    void resizableWithoutGeometry();
    void hiddenWindow();
    void appPropsWithoutAppName();
    void invalidParent();
    void reusedWindowId();
    void windowIdZero();
    void popupDefaults();
    void popupWithApplication();
    void popupIgnoresWindowOptions();
};

void tst_RCTQWinCreate::classChoice_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("titleMode");
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<QString>("className");
    // titleHeight after creation: the title_height of 30 counts only with a title mode, and a
    // window without one has 0. A frameless hint among the flags gives -1 in either case.
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("resizable");
    // Not checked for the rows whose flags lack the Window bit and that have no parent.
    QTest::addColumn<int>("type");      // window type after creation; -1: not checked
    QTest::addColumn<bool>("frameless"); // the frameless hint after creation

    // In Qt, Window is 0x1, Dialog 0x3, Tool 0xb and the frameless hint 0x800. So 0x2 is the
    // dialog bit without the Window bit, and 0x801 is a window with the frameless hint.
    const int window = Qt::Window, dialog = Qt::Dialog;
    // flags, title mode, parent | class, drag band, resizable, type, frameless
    QTest::newRow("plain window") << 0u << 0 << false << "RCTQWindow" << 0 << true << window << false;
    QTest::newRow("window with parent") << 0u << 0 << true << "RCTQWindow" << 0 << true << window << false;
    QTest::newRow("dialog") << 0x3u << 0 << false << "RCTQDialog" << 0 << true << dialog << false;
    // Tool, 0xb, contains both bits of Dialog, 0x3, so it gets the dialog class while its own type
    // stays.
    QTest::newRow("tool is a dialog type") << uint(Qt::Tool) << 0 << false << "RCTQDialog" << 0 << true
                                           << int(Qt::Tool) << false;
    // The dialog bit alone is not enough for a dialog: the Window bit has to be there too.
    QTest::newRow("dialog bit without parent") << 0x2u << 0 << false << "RCTQWindow" << 0 << true << -1 << false;
    QTest::newRow("type without window bit") << 0x4u << 0 << false << "RCTQWindow" << 0 << true << -1 << false;
    // The same flags as above, but a parent adds the Window bit: 0x2 becomes 0x3, a dialog.
    QTest::newRow("dialog bit with parent") << 0x2u << 0 << true << "RCTQDialog" << 0 << true << dialog << false;
    QTest::newRow("frameless window") << 0x1u << 1 << false << "CFramelessWindow" << 30 << true << window << true;
    QTest::newRow("frameless window with parent")
        << 0x1u << 1 << true << "CFramelessWindow" << 30 << true << window << true;
    QTest::newRow("frameless dialog") << 0x3u << 1 << false << "CFramelessDialog" << 30 << true << dialog << true;
    QTest::newRow("frameless dialog with parent")
        << 0x3u << 2 << true << "CFramelessDialog" << 30 << true << dialog << true;
    // A hint given by the script is not the same as a title mode. The window keeps the plain
    // class, and it is not resizable although nothing asked for that.
    QTest::newRow("frameless hint, plain window")
        << 0x801u << 0 << false << "RCTQWindow" << -1 << false << window << true;
    QTest::newRow("frameless hint, dialog bit with parent")
        << 0x802u << 0 << true << "RCTQDialog" << -1 << false << dialog << true;
    // With both, the title mode picks the class and the hint still decides the band and the
    // resizing.
    QTest::newRow("frameless hint and title mode")
        << 0x801u << 1 << false << "CFramelessWindow" << -1 << false << window << true;
    QTest::newRow("frameless hint, frameless dialog")
        << 0x803u << 1 << false << "CFramelessDialog" << -1 << false << dialog << true;
}

void tst_RCTQWinCreate::classChoice()
{
    QFETCH(uint, flags);
    QFETCH(int, titleMode);
    QFETCH(bool, withParent);
    QFETCH(QString, className);
    QFETCH(int, band);
    QFETCH(bool, resizable);
    QFETCH(int, type);
    QFETCH(bool, frameless);

    WinFixture f;
    // Shared by all rows, so title_height is passed even where it must have no effect. Hidden,
    // because nothing here depends on the window being shown.
    QVariantMap props{{QStringLiteral("flags"), flags}, {QStringLiteral("title_mode"), titleMode},
                      {QStringLiteral("title_height"), 30}, {QStringLiteral("visible"), false}};
    // The parent has to be registered before a window can name it, so it takes id 1 and the window
    // under test is 2.
    if (withParent) {
        QVERIFY(f.create(1, QVariantMap{}).answered);
        props.insert(QStringLiteral("parent"), 1);
    }
    QVERIFY(f.create(2, props).answered);
    RCTQWinBase *base = f.manager->findWindow(2);
    QVERIFY(base);
    QWidget *w = base->window();
    // The class name from the meta object is that of the real class, whatever pointer type is used
    // to reach it.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QCOMPARE(base->titleHeight, band);
    QCOMPARE(base->resizable, resizable);
    QVERIFY(base->rootView());
    QCOMPARE(base->rootView()->hostWidget(), w);
    QCOMPARE(w->windowFlags().testFlag(Qt::FramelessWindowHint), frameless);
    // windowType() is the type part of the flags; hints such as frameless are left out of it.
    if (type >= 0)
        QCOMPARE(int(w->windowType()), type);
    // A window with a parent stays a top-level window of its kind.
    QVERIFY(w->isWindow());
    QCOMPARE(w->parentWidget(), withParent ? f.widget(1) : nullptr);
    // Null for the plain classes, which have no drag height of their own. For the others it must
    // agree with titleHeight, -1 included.
    if (auto *fl = dynamic_cast<CFramelessBase *>(base)) {
        QCOMPARE(fl->dragHeight, band);
        QVERIFY(!fl->nativeTitleBar);
    }
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinCreate::emptyOptions()
{
    WinFixture f;
    // Connected before the call, as the signal is emitted during creation.
    QSignalSpy created(f.manager, &RCTQWinManager::windowCreated);
    const WexaAnswer answer = f.create(4, QVariantMap{});
    QVERIFY(answer.answered);
    RCTQWinBase *base = f.manager->findWindow(4);
    QVERIFY(base);
    QWidget *w = base->window();
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), QStringLiteral("RCTQWindow"));
    QCOMPARE(base->titleHeight, 0);
    QVERIFY(base->resizable);
    QVERIFY(w->isVisible());
    QVERIFY(!base->rootView()->isRunning());
    QCOMPARE(w->minimumSize(), QSize(0, 0));
    // Qt's own limits, so creation without size options has set none.
    QCOMPARE(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    QCOMPARE(answer.args.size(), 2);
    QCOMPARE(answer.args.at(0).toString(), QString::number(qint64(w->winId())));
    const QVariantMap props = answer.args.at(1).toMap();
    // A map lists its keys sorted, so this checks the exact set of keys and says nothing about the
    // order in which they were put in.
    QCOMPARE(props.keys(), (QStringList{"active", "geometry", "scale", "screen", "state", "visible"}));
    QCOMPARE(props.value(QStringLiteral("visible")).toBool(), true);
    QCOMPARE(props.value(QStringLiteral("geometry")), wexa_rect_to_variant(w->geometry()));
    QCOMPARE(props.value(QStringLiteral("scale")).toDouble(), base->scaleFactor());
    QCOMPARE(props.value(QStringLiteral("screen")).toInt(), 0);

    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().at(0).toInt(), 4);
    // The signal hands out the very object that the module has registered, not only its id.
    QCOMPARE(created.first().at(1).value<RCTQWinBase *>(), base);
}

void tst_RCTQWinCreate::optionsInOrder()
{
    WinFixture f;
    StepRecorder recorder;
    // On the application and not on the window: the window does not exist yet, and the events of
    // interest come before the call returns.
    qApp->installEventFilter(&recorder);
    const QVariantMap appProps{{QStringLiteral("user"), QStringLiteral("ada")}};
    // The order written here has no influence. The map is sorted by key, so app_name comes before
    // flags and geometry before title; the order checked below is the module's own.
    const QVariantMap props{
        {QStringLiteral("flags"), 0x1u},
        {QStringLiteral("title_mode"), 1},
        {QStringLiteral("title_height"), 40},
        {QStringLiteral("resizable"), true},
        {QStringLiteral("opengl"), true},
        {QStringLiteral("style"), QVariantMap{{QStringLiteral("qss"), QStringLiteral("QWidget { color: red; }")}}},
        {QStringLiteral("translucent"), true},
        {QStringLiteral("qname"), QStringLiteral("mainWindow")},
        {QStringLiteral("app_name"), QStringLiteral("Main")},
        {QStringLiteral("app_props"), appProps},
        {QStringLiteral("title"), QStringLiteral("Classroom")},
        {QStringLiteral("modal"), true},
        {QStringLiteral("minsize"), scriptSize(200, 150)},
        {QStringLiteral("maxsize"), scriptSize(700, 500)},
        {QStringLiteral("geometry"), scriptRect(40, 50, 300, 200)},
    };
    QVERIFY(f.create(6, props).answered);
    // Taken off before the checks, so the list no longer grows while pointers into it are in use.
    qApp->removeEventFilter(&recorder);

    RCTQWinBase *base = f.manager->findWindow(6);
    QVERIFY(base);
    QWidget *w = base->window();
    QVERIFY(dynamic_cast<CFramelessWindow *>(base));
    QCOMPARE(base->titleHeight, 40);
    QCOMPARE(base->rawStyleSheet(), QStringLiteral("QWidget { color: red; }"));
    QVERIFY(w->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(w->objectName(), QStringLiteral("mainWindow"));
    QCOMPARE(base->rootView()->appName(), QStringLiteral("Main"));
    QCOMPARE(base->rootView()->appProperties(), appProps);
    QCOMPARE(w->windowTitle(), QStringLiteral("Classroom"));
    // modal blocks the window's parents, not the whole application.
    QCOMPARE(w->windowModality(), Qt::WindowModal);
    QCOMPARE(w->minimumSize(), QSize(200, 150));
    QCOMPARE(w->maximumSize(), QSize(700, 500));
    QCOMPARE(w->geometry(), QRect(40, 50, 300, 200));
    // Shown although visible is not among the options: absent means true.
    QVERIFY(w->isVisible());
    QVERIFY(WexaTestKit::logs().isEmpty());

    // The script side was asked for the application with its props.
    QVERIFY(drainDeliveries(f.kit));
    const QList<WexaRecord> starts = f.kit.records(WEXABridge::StartApp, QStringLiteral("Main"));
    // One start, not a second one when a later option is applied.
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.first().body.toMap(), appProps);

    // The frameless set-up found the window registered and styled, named and
    // translucent, but its application not yet started.
    const Snapshot *setup = recorder.at(QEvent::ParentChange);
    QVERIFY(setup);
    // Qt sends ParentChange once new window flags are in place, so the hint can already be seen in
    // the snapshot.
    QVERIFY(setup->frameless);
    QCOMPARE(setup->styleSheet, QStringLiteral("QWidget { color: red; }"));
    QCOMPARE(setup->objectName, QStringLiteral("mainWindow"));
    QVERIFY(setup->translucent);
    QVERIFY(!setup->appRunning);
    // The application started before the title, and the title came before
    // the size limits.
    const Snapshot *title = recorder.at(QEvent::WindowTitleChange);
    QVERIFY(title);
    QVERIFY(title->appRunning);
    // The limit asked for is 200 x 150, so a minimum of zero here means the size step had not run.
    QCOMPARE(title->minimumSize, QSize(0, 0));
    // The window was placed and limited before it was shown.
    const Snapshot *shown = recorder.at(QEvent::Show);
    QVERIFY(shown);
    QCOMPARE(shown->title, QStringLiteral("Classroom"));
    QCOMPARE(shown->minimumSize, QSize(200, 150));
    // Placing after showing would make the window visibly jump, so this order has to stay.
    QCOMPARE(shown->geometry, QRect(40, 50, 300, 200));
}

void tst_RCTQWinCreate::optionsOfWrongTypes()
{
    // Values of the wrong type read as 0, false or empty and are never
    // reported; a props value that is not a map is an empty map.
    WinFixture f;
    // "dialog" is no number and reads as flags 0, hence the plain window. The list given for
    // visible reads as false and hides the window, whereas leaving visible out would show it.
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("flags"), QStringLiteral("dialog")},
                                    {QStringLiteral("visible"), QVariantList{}},
                                    {QStringLiteral("title"), QVariantList{1, 2}}})
                .answered);
    QWidget *w = f.widget(1);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), QStringLiteral("RCTQWindow"));
    QVERIFY(!w->isVisible());
    QVERIFY(w->windowTitle().isEmpty());

    // Treated like an empty map, so the defaults apply and the window is shown.
    QVERIFY(f.kit.callAndWait(f.manager, "createWindow", {2, QStringLiteral("not a map")}).answered);
    QVERIFY(f.widget(2)->isVisible());
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinCreate::placement_data()
{
    // The offscreen screen is 800 x 600 at (0, 0).
    // A geometry at (-1, -1) stands for a window centred on the screen.
    QTest::addColumn<QVariantMap>("props");
    // The geometry without the window frame, except for the centred rows, where only the size is
    // taken from here.
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("fixed");

    const QString geometry = QStringLiteral("geometry"), skip = QStringLiteral("skiparea"),
                  resizable = QStringLiteral("resizable");
    QTest::newRow("position inside")
        << QVariantMap{{geometry, scriptRect(100, 80, 200, 100)}} << QRect(100, 80, 200, 100)
                                     << false;
    // The right edge would be at 900 and the bottom at 650. The window moves back by as much as it
    // sticks out: x is 800 - 200 = 600, y is 600 - 100 = 500.
    QTest::newRow("kept on the screen")
        << QVariantMap{{geometry, scriptRect(700, 550, 200, 100)}} << QRect(600, 500, 200, 100) << false;
    // The window would cover x 100 to 300 and the skip area takes 150 to 250, so the window moves
    // to the area's right edge, 250, and keeps its y.
    QTest::newRow("off the skip area")
        << QVariantMap{{geometry, scriptRect(100, 100, 200, 100)}, {skip, scriptRect(150, 50, 100, 300)}}
        << QRect(250, 100, 200, 100) << false;
    // To the right of the area the window would reach 750 + 200 = 950, beyond the screen, so it
    // goes to the left: 650 - 200 = 450.
    QTest::newRow("left of the skip area at the right edge")
        << QVariantMap{{geometry, scriptRect(700, 100, 200, 100)}, {skip, scriptRect(650, 0, 100, 600)}}
        << QRect(450, 100, 200, 100) << false;
    QTest::newRow("not resizable: fixed")
        << QVariantMap{{geometry, scriptRect(10, 20, 300, 200)}, {resizable, false}} << QRect(10, 20, 300, 200) << true;
    // Without a position the window is sized and centred; the skip area is
    // not read.
    QTest::newRow("size only: centred")
        << QVariantMap{{geometry, scriptSize(200, 100)}, {skip, scriptRect(0, 0, 800, 600)}} << QRect(-1, -1, 200, 100)
        << false;
    // Fixing the size and centring go together: the window is centred with the size it is fixed
    // to.
    QTest::newRow("size only, not resizable: fixed, then centred")
        << QVariantMap{{geometry, scriptSize(400, 300)}, {resizable, false}} << QRect(-1, -1, 400, 300) << true;
}

void tst_RCTQWinCreate::placement()
{
    QFETCH(QVariantMap, props);
    QFETCH(QRect, geometry);
    QFETCH(bool, fixed);
    WinFixture f;
    QVERIFY(f.create(1, props).answered);
    QWidget *w = f.widget(1);
    if (geometry.topLeft() == QPoint(-1, -1)) {
        // Centred on the available area before it had a frame.
        QCOMPARE(w->size(), geometry.size());
        // pos() includes a frame and geometry() does not, so the centre is compared through pos().
        QCOMPARE(w->pos(), centredPos(w->size()));
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
    // Checked for every row, so a window that should stay resizable and was fixed by the placement
    // is noticed too.
    QCOMPARE(isFixedSize(w), fixed);
}

void tst_RCTQWinCreate::resizableWithoutGeometry()
{
    // resizable false alone sets no fixed size at creation.
    WinFixture f;
    // Fixing needs a size to fix to, and that comes from geometry. Without it the wish is recorded
    // on the window and its limits stay as Qt sets them, unlike in the placement rows that give
    // both.
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("resizable"), false}}).answered);
    QVERIFY(!f.manager->findWindow(1)->resizable);
    QCOMPARE(f.widget(1)->minimumSize(), QSize(0, 0));
    QCOMPARE(f.widget(1)->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void tst_RCTQWinCreate::hiddenWindow()
{
    WinFixture f;
    const WexaAnswer answer = f.create(1, QVariantMap{{QStringLiteral("visible"), false}});
    QVERIFY(answer.answered);
    // Registered and answered like a visible window; the script can reach it by its id and show it
    // later.
    QVERIFY(f.widget(1));
    QVERIFY(!f.widget(1)->isVisible());
    QCOMPARE(answer.args.at(1).toMap().value(QStringLiteral("visible")).toBool(), false);
}

void tst_RCTQWinCreate::appPropsWithoutAppName()
{
    WinFixture f;
    QVERIFY(f.create(1, QVariantMap{{QStringLiteral("app_props"), QVariantMap{{QStringLiteral("a"), 1}}}}).answered);
    QVERIFY(!f.manager->findWindow(1)->rootView()->isRunning());
    // Messages to the script side are delivered later, so they are drained first. Otherwise the
    // empty list below could just mean that a start was still on its way.
    QVERIFY(drainDeliveries(f.kit));
    QVERIFY(f.kit.records(WEXABridge::StartApp).isEmpty());
}

void tst_RCTQWinCreate::invalidParent()
{
    WinFixture f;
    // These flags make a dialog when the parent exists, as classChoice shows, so the class tells
    // whether the unknown parent was taken into account.
    const WexaAnswer answer = f.create(1, QVariantMap{{QStringLiteral("parent"), 9}, {QStringLiteral("flags"), 0x2u}});
    QVERIFY(answer.answered);
    // An unknown parent is no error for the script: the window is made without one and the answer
    // has its usual two values.
    QCOMPARE(answer.args.size(), 2);
    QWidget *w = f.widget(1);
    QVERIFY(!w->parentWidget());
    // No Window bit was added: flags 0x2 stay a window, not a dialog.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), QStringLiteral("RCTQWindow"));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid parent winId: 9")), 1);

    // Parent 0 is no parent, without a word.
    WexaTestKit::clearLogs();
    // Here 0 means no parent, although a window may itself have the id 0; see windowIdZero.
    QVERIFY(f.create(2, QVariantMap{{QStringLiteral("parent"), 0}}).answered);
    QVERIFY(!f.widget(2)->parentWidget());
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinCreate::reusedWindowId()
{
    // The later window takes the id; the earlier one stays open but is no
    // longer reachable, and its later end does not take the id's entry.
    WinFixture f;
    QVERIFY(f.create(5, QVariantMap{{QStringLiteral("title"), QStringLiteral("first")}}).answered);
    // A QPointer turns null when its widget is deleted, which lets the test ask later whether the
    // window is still there.
    QPointer<QWidget> first = f.widget(5);
    QVERIFY(f.create(5, QVariantMap{{QStringLiteral("title"), QStringLiteral("second")}}).answered);
    QPointer<QWidget> second = f.widget(5);
    QVERIFY(first && second && first != second);
    QVERIFY(first->isVisible());
    // The id has one entry, and the second window has replaced the first in it.
    QCOMPARE(f.d()->windows.size(), 1);

    QVERIFY(f.op("setWindowTitle", {5, QStringLiteral("renamed")}));
    QCOMPARE(second->windowTitle(), QStringLiteral("renamed"));
    QCOMPARE(first->windowTitle(), QStringLiteral("first"));

    // Ends the window without going through the module. Its clean-up must compare the registered
    // window with itself; going by the id alone, it would drop the second window.
    delete first.data();
    QCOMPARE(f.widget(5), second.data());
    // No destroy event either: to the script, the window with id 5 is still open.
    QVERIFY(f.events(QStringLiteral("winDestroy")).isEmpty());

    QVERIFY(f.op("removeWindow", {5}));
    // Already deleted when the call returns, not at some later turn of the event loop.
    QVERIFY(!second);
    QVERIFY(f.d()->windows.isEmpty());
}

void tst_RCTQWinCreate::windowIdZero()
{
    // 0 is an id like any other, its style included.
    WinFixture f;
    const QVariantMap style{{QStringLiteral("qss"), QStringLiteral("QWidget { margin: 2px; }")}};
    QVERIFY(f.create(0, QVariantMap{{QStringLiteral("style"), style}}).answered);
    // An id of 0 taken for "none" would fail here or lose the style checked below.
    QVERIFY(f.manager->findWindow(0));
    QCOMPARE(f.manager->findWindow(0)->rawStyleSheet(), QStringLiteral("QWidget { margin: 2px; }"));
    QVERIFY(WexaTestKit::logs().isEmpty());
}

void tst_RCTQWinCreate::popupDefaults()
{
    WinFixture f;
    QSignalSpy created(f.manager, &RCTQWinManager::popupCreated);
    const WexaAnswer answer =
        f.create(3, QVariantMap{{QStringLiteral("geometry"), scriptSize(200, 120)}}, "createPopup");
    QVERIFY(answer.answered);
    RCTQWinBase *base = f.manager->findWindow(3);
    QVERIFY(base);
    QWidget *p = base->window();
    QCOMPARE(QString::fromLatin1(p->metaObject()->className()), QStringLiteral("RCTQPopup"));
    // Popups are kept in a set of their own besides the registry that findWindow() searches.
    QVERIFY(f.d()->popups.contains(p));
    QVERIFY(!base->resizable);
    QVERIFY(p->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Border 1 by default; fixed to its size and centred.
    QCOMPARE(p->layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    // Minimum and maximum are equal, so the size is fixed. This comes from resizable being false
    // together with the size given in geometry.
    QCOMPARE(p->minimumSize(), QSize(200, 120));
    QCOMPARE(p->maximumSize(), QSize(200, 120));
    QCOMPARE(p->pos(), centredPos(QSize(200, 120)));
    // Never shown by creation.
    QVERIFY(!p->isVisible());
    QCOMPARE(answer.args.at(0).toString(), QString::number(qint64(p->winId())));
    QCOMPARE(answer.args.at(1).toMap().value(QStringLiteral("geometry")), wexa_rect_to_variant(p->geometry()));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().at(0).toInt(), 3);

    QVERIFY(f.create(4, QVariantMap{{QStringLiteral("border_size"), 6},
                                    {QStringLiteral("geometry"), scriptRect(10, 10, 100, 80)}},
                     "createPopup")
                .answered);
    QCOMPARE(f.widget(4)->layout()->contentsMargins(), QMargins(6, 6, 6, 6));
    // The geometry is that of the whole popup: a border of 6 takes its room from the content and
    // does not enlarge the 100 x 80.
    QCOMPARE(f.widget(4)->geometry(), QRect(10, 10, 100, 80));
}

void tst_RCTQWinCreate::popupWithApplication()
{
    WinFixture f;
    // Keeps the application from being reported as loaded by itself, so the state before loading
    // can be checked and the loading happens where the test says.
    f.kit.sink()->setAutoLoadApplications(false);
    QVERIFY(f.create(1, QVariantMap{}).answered);
    const QVariantMap props{{QStringLiteral("parent"), 1},
                            {QStringLiteral("qname"), QStringLiteral("menuPopup")},
                            {QStringLiteral("app_name"), QStringLiteral("Menu")},
                            {QStringLiteral("geometry"), scriptRect(20, 30, 150, 90)}};
    QVERIFY(f.create(2, props, "createPopup").answered);
    QWidget *p = f.widget(2);
    QCOMPARE(p->parentWidget(), f.widget(1));
    // Having a parent does not make it a child inside that window; it stays a top-level window.
    QVERIFY(p->isWindow());
    QCOMPARE(p->objectName(), QStringLiteral("menuPopup"));
    // Set while the popup waits for its content and cleared again at the end, once it is shown.
    QVERIFY(p->testAttribute(Qt::WA_OutsideWSRange));
    QVERIFY(!p->isVisible());
    // The application is started at creation, while the popup is still hidden; otherwise nothing
    // could load that would make it appear.
    QVERIFY(f.manager->findWindow(2)->rootView()->isRunning());
    // The popup appears once its view has loaded.
    f.kit.bridge()->uiManager()->applicationLoaded(f.manager->findWindow(2)->rootView()->rootTag());
    // Polls for a while, as the popup need not be visible the moment the loading is reported.
    QTRY_VERIFY(p->isVisible());
    QVERIFY(!p->testAttribute(Qt::WA_OutsideWSRange));
}

void tst_RCTQWinCreate::popupIgnoresWindowOptions()
{
    WinFixture f;
    const QVariantMap props{{QStringLiteral("title"), QStringLiteral("ignored")},
                            {QStringLiteral("visible"), true},
                            {QStringLiteral("modal"), true},
                            {QStringLiteral("minsize"), scriptSize(300, 300)},
                            {QStringLiteral("resizable"), true},
                            {QStringLiteral("title_mode"), 1}};
    QVERIFY(f.create(1, props, "createPopup").answered);
    QWidget *p = f.widget(1);
    QCOMPARE(QString::fromLatin1(p->metaObject()->className()), QStringLiteral("RCTQPopup"));
    QVERIFY(p->windowTitle().isEmpty());
    // visible is true in the options and still does not show it; a popup does not take that
    // option.
    QVERIFY(!p->isVisible());
    QCOMPARE(p->windowModality(), Qt::NonModal);
    // No geometry was given, so no size was fixed, in contrast to popupDefaults. The minsize of
    // 300 x 300 has left no trace.
    QCOMPARE(p->minimumSize(), QSize(0, 0));
    // The opposite was asked for: a popup is not resizable whatever the option says.
    QVERIFY(!f.manager->findWindow(1)->resizable);
}

QTEST_MAIN(tst_RCTQWinCreate)
#include "tst_rctqwincreate.moc"
