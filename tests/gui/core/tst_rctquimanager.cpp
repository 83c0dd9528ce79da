// The UI services module: constants and locale maps, system information by
// bit mask, view methods and their invalid tags, the dialogs answered from
// timers (accepted, cancelled, parent removed meanwhile), opening addresses
// and files through recorded URL handlers, revealing files through a
// stand-in file manager, start at login and keeping the display awake.
#include "nestedcalls.h"
#include "winfixture.h"

#include "controls/rctqlabelmanager.h"
#include "core/platform/voplatform.h"
#include "core/popups/rctqballoontip.h"
#include "core/services/rctqsysutils_p.h"
#include "core/services/rctquimanager.h"

#include <votestlog.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QCursor>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QToolTip>

namespace {

// Calls the UI module's methods as a script would and compares the answers, the widgets and the
// log. UiFixture adds the module to a test runtime, creates label views and runs the modal
// dialogs: a call is queued, a watcher acts on the dialog once it is up, and the answer is
// collected afterwards by its id. Desktop services are replaced by recorders: UrlRecorder for
// addresses, FakeReveal for the file manager, FakeInhibitor for the display hold. Those
// replacements, like the default locale and application attributes, are process-wide, so a test
// that changes them puts them back.
const QString Quimgr = QStringLiteral("quimgr");

// Records the addresses that reach the desktop's handlers.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
    UrlRecorder()
    {
        // "file" and "javascript" are taken over too, so an address that should have been refused
        // would show up in the list instead of reaching the desktop.
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // The handlers are registered for the whole process and point at this object, so they must go
    // when it does.
    ~UrlRecorder() override
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
public Q_SLOTS:
    // Invoked by its name through the string given to setUrlHandler; renaming it or making it a
    // plain method would break the delivery without a compile error.
    void open(const QUrl &url) { opened.append(url); }
};

// Notes each path it is asked to show, whatever it answers; setting works to false plays a desktop
// whose file manager fails.
struct FakeReveal : VoFileReveal
{
    bool works = true;
    QStringList asked;
    bool showItem(const QString &filePath) override
    {
        asked.append(filePath);
        return works;
    }
};

// Keeps a running balance instead of a flag: a repeated inhibit would show as 2 and a surplus
// release as -1.
struct FakeInhibitor : VoPowerInhibitor
{
    int held = 0;
    bool inhibit(const QString &, const QString &, quint32 *cookie) override
    {
        *cookie = quint32(++held);
        return true;
    }
    void uninhibit(quint32) override { --held; }
    void simulateUserActivity() override {}
};

// Puts the UI module and the label manager into one runtime; without the label manager view()
// could not create its RCTQLabel.
struct UiFixture : WinFixture
{
    RCTQUIManager *ui = new RCTQUIManager;
    NestedCalls calls{kit};
    QWidget host;
    UiFixture()
    {
        kit.runtime()->addModule(ui);
        kit.runtime()->addModule(new RCTQLabelManager);
        host.resize(300, 200);
    }
    // A label view inside the shown host; answers its widget.
    QWidget *view(int tag)
    {
        // A failed creation comes back as null, which the tests check before they use the widget.
        if (!kit.bridge()->uiManager()->createView(tag, QStringLiteral("RCTQLabel"), 0, {}))
            return nullptr;
        WEXAView *v = kit.bridge()->uiManager()->findView(tag);
        v->setQParent(&host);
        host.show();
        return v->widget();
    }
    // Returns the argument list the method answered with, so a single result is compared as a list
    // of one, such as {true}.
    QVariantList answer(const char *method, const QVariantList &args)
    {
        return kit.callAndWait(ui, method, args).args;
    }
    // Calls a dialog method from a timer and acts on its dialog once shown.
    template<class D>
    QVariant dialog(const char *method, const QVariantMap &option, std::function<void(D *)> act)
    {
        // The dialog runs its own event loop inside the call, so the call is only queued here and
        // the watcher is set up before it blocks. The id comes back before the dialog exists.
        // Callbacks that capture locals by reference need dialogAnswer to be called while those
        // locals are still alive.
        const QVariant id = calls.callLater(ui, method, {option});
        calls.when([] { return qobject_cast<D *>(QApplication::activeModalWidget()) != nullptr; },
                   [act] { act(qobject_cast<D *>(QApplication::activeModalWidget())); });
        return id;
    }
    QVariantMap dialogAnswer(const QVariant &id)
    {
        // A call that never answers yields a map with only "timeout", which matches none of the
        // expected answers and so names the cause in a failed comparison.
        if (!calls.waitAnswers({id}))
            return {{QStringLiteral("timeout"), true}};
        // An answer without arguments turns into an empty map here.
        return calls.answer(id).value(0).toMap();
    }
};

// Builds option maps and expected answers in one expression; if a key is given twice the later
// value wins.
QVariantMap opt(std::initializer_list<std::pair<QString, QVariant>> pairs)
{
    QVariantMap m;
    for (const auto &p : pairs)
        m.insert(p.first, p.second);
    return m;
}

} // namespace

// Rows come from the _data slots. Tests that call the module make a fixture of their own, so
// views, windows and answers do not carry over from one test to the next.
class tst_RCTQUIManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constantsAndLocale();
    void localeMap_data();
    void localeMap();
    void systemInfoKeys_data();
    void systemInfoKeys();
    void cursorPos();
    void viewMethods();
    void attributesOutOfRange();
    void toolTipAndBalloon();
    void openFileAccepted();
    void fileDialogsCancelled();
    void saveAndFolderDialogs();
    void dialogParentRemoved();
    void dialogParents();
    void fontDialog();
    void colorDialog();
    void openUrlAllowList_data();
    void openUrlAllowList();
    void openFile();
    void reveal();
    void autoRunAndKeepScreenOn();
};

// The locale map is reached by three ways, the constants, the method and the static function, and
// all must agree.
void tst_RCTQUIManager::constantsAndLocale()
{
    UiFixture f;
    const QVariantMap constants = f.ui->getConstants().toMap();
    QCOMPARE(constants.value(QStringLiteral("SYS_LOCALE")).toMap(), RCTQUIManager::systemLocaleInfo());
    QCOMPARE(f.answer("systemLocale", {}), QVariantList{RCTQUIManager::systemLocaleInfo()});
    // The default locale changes Qt's formatting, not the system locale map.
    const QLocale saved;
    f.kit.call(f.ui, "setDefaultLocale", {QStringLiteral("fr_FR")});
    QCOMPARE(QLocale().name(), QStringLiteral("fr_FR"));
    QCOMPARE(f.answer("systemLocale", {}), QVariantList{RCTQUIManager::systemLocaleInfo()});
    QLocale::setDefault(saved);
    QCOMPARE(f.ui->supportedEvents(), QStringList());
}

void tst_RCTQUIManager::localeMap_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("info");
    QTest::newRow("de_DE") << QStringLiteral("de_DE")
                           << opt({{"name", "de_DE"}, {"language", "German"}, {"languageCode", "de"},
                                   {"country", "Germany"}, {"countryCode", "DE"}});
    // The expected map has no "countryCode" key at all. Maps are compared whole, so an empty entry
    // for it would fail this row.
    QTest::newRow("C: no country code") << QStringLiteral("C")
                                        << opt({{"name", "C"}, {"language", "C"}, {"languageCode", "C"},
                                                {"country", "Default"}});
}

void tst_RCTQUIManager::localeMap()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, info);
    QCOMPARE(RCTQUIManager::localeInfo(QLocale(name)), info);
}

// Each bit of the mask asks for one section: 1 gives "os", 96 = 32 + 64 gives "disk" and "opengl",
// and 127 sets all seven bits. The names are listed alphabetically because a QVariantMap returns
// its keys sorted.
void tst_RCTQUIManager::systemInfoKeys_data()
{
    QTest::addColumn<QVariant>("flags");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("none") << QVariant(0) << QStringList();
    QTest::newRow("os") << QVariant(1) << QStringList{"os"};
    QTest::newRow("opengl and disk") << QVariant(96) << QStringList{"disk", "opengl"};
    QTest::newRow("all") << QVariant(127)
                         << QStringList{"disk", "display", "memory", "network", "opengl", "os", "processor"};
    // Bits above the seven known ones are ignored: they neither add keys nor fail the call.
    QTest::newRow("only higher bits") << QVariant(128 | 256 | 1024) << QStringList();
    // Text that is no number acts like a mask of 0 and gives an empty map.
    QTest::newRow("not a number") << QVariant(QStringLiteral("all")) << QStringList();
}

void tst_RCTQUIManager::systemInfoKeys()
{
    QFETCH(QVariant, flags);
    QFETCH(QStringList, keys);
    UiFixture f;
    const QVariantList a = f.answer("systemInfo", {flags});
    // Even an empty selection answers with one argument, a map without keys.
    QCOMPARE(a.size(), 1);
    const QVariantMap info = a.first().toMap();
    QCOMPARE(info.keys(), keys);
    // Only the row with all bits set gets this far.
    if (info.contains(QStringLiteral("memory")))
        QVERIFY(info.value(QStringLiteral("memory")).toMap().contains(QStringLiteral("total")));
}

// The answer holds four numbers, the position inside the view and then the global one. Without a
// usable view the first two are 0.
void tst_RCTQUIManager::cursorPos()
{
    VoTestLog log;
    UiFixture f;
    QCursor::setPos(40, 50);
    // Read back instead of assuming 40, 50, so the expected values follow what the platform really
    // set.
    const QPoint global = QCursor::pos();
    // Tag 0 stands for no view and logs nothing, while the unknown tag 999 gives the same kind of
    // answer but also a log entry.
    QCOMPARE(f.answer("cursorPos", {0}), (QVariantList{0, 0, global.x(), global.y()}));
    QCOMPARE(log.count(2, Quimgr), 0);
    QCOMPARE(f.answer("cursorPos", {999}), (QVariantList{0, 0, global.x(), global.y()}));
    QCOMPARE(log.count(2, Quimgr, QStringLiteral("invalid view: 999")), 1);
    QWidget *label = f.view(3);
    QVERIFY(label);
    const QPoint local = label->mapFromGlobal(global);
    // A real view gets the global point mapped into its own coordinates.
    QCOMPARE(f.answer("cursorPos", {3}), (QVariantList{local.x(), local.y(), global.x(), global.y()}));
}

void tst_RCTQUIManager::viewMethods()
{
    VoTestLog log;
    UiFixture f;
    QWidget *label = f.view(3);
    QVERIFY(label);
    label->setFocusPolicy(Qt::StrongFocus);
    // A widget has the keyboard focus only while its window is active, so the host is activated
    // before focus is tested.
    QApplication::setActiveWindow(&f.host);
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    f.kit.call(f.ui, "setFocus", {3});
    QTRY_VERIFY(label->hasFocus());
    f.kit.call(f.ui, "clearFocus", {3});
    QTRY_VERIFY(!label->hasFocus());
    f.kit.call(f.ui, "setAttribute", {3, int(Qt::WA_NoMousePropagation), true});
    QVERIFY(label->testAttribute(Qt::WA_NoMousePropagation));
    // Two focus calls here and one setAttribute below, all with an unknown tag, make the three log
    // entries counted at the end.
    for (const char *method : {"setFocus", "clearFocus"})
        f.kit.call(f.ui, method, {77});
    f.kit.call(f.ui, "setAttribute", {77, int(Qt::WA_NoMousePropagation), true});
    QCOMPARE(log.count(2, Quimgr, QStringLiteral("invalid view: 77")), 3);
}

// The numbers come from the script and are turned into Qt enum values, so those outside the enum
// have to stop at the module with a log entry.
void tst_RCTQUIManager::attributesOutOfRange()
{
    VoTestLog log;
    UiFixture f;
    QWidget *label = f.view(3);
    // Tries a negative number, the count itself, which is the first value past the last attribute,
    // and one far beyond.
    for (int attr : {-1, int(Qt::WA_AttributeCount), 100000})
        f.kit.call(f.ui, "setAttribute", {3, attr, true});
    for (int attr : {-1, int(Qt::AA_AttributeCount), 64})
        f.kit.call(f.ui, "setAppAttribute", {attr, true});
    // Three rejected numbers from each loop make 6.
    QCOMPARE(log.count(2, Quimgr, QStringLiteral("invalid attribute:")), 6);
    QVERIFY(label);
    // A number in range reaches Qt.
    f.kit.call(f.ui, "setAppAttribute", {int(Qt::AA_DontShowIconsInMenus), true});
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_DontShowIconsInMenus));
    // Application attributes outlive the fixture, so this one is cleared for the tests that
    // follow.
    QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);
}

void tst_RCTQUIManager::toolTipAndBalloon()
{
    VoTestLog log;
    UiFixture f;
    QVERIFY(f.view(3));
    // The tips are placed relative to the view, so its window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    f.kit.call(f.ui, "showToolTip", {3, 5, 5, QStringLiteral("hello")});
    // Showing and hiding a tooltip may take effect later, hence the retries; the balloon is
    // expected to change at once.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("hello"));
    f.kit.call(f.ui, "hideToolTip");
    QTRY_VERIFY(!QToolTip::isVisible());

    f.kit.call(f.ui, "showBalloonTip", {3, 10, 10, opt({{"title", "Note"}, {"msg", "Class starts"}, {"icon", 1}})});
    QVERIFY(RCTQBalloonTip::isBalloonVisible());
    f.kit.call(f.ui, "hideBalloonTip");
    QVERIFY(!RCTQBalloonTip::isBalloonVisible());
    // Without title and message nothing shows.
    f.kit.call(f.ui, "showBalloonTip", {3, 10, 10, QVariantMap()});
    QVERIFY(!RCTQBalloonTip::isBalloonVisible());
    f.kit.call(f.ui, "showToolTip", {9, 0, 0, QStringLiteral("x")});
    f.kit.call(f.ui, "showBalloonTip", {9, 0, 0, opt({{"title", "t"}})});
    // One entry for the tooltip and one for the balloon, both aimed at the unknown tag 9.
    QCOMPARE(log.count(2, Quimgr, QStringLiteral("invalid view: 9")), 2);
}

void tst_RCTQUIManager::openFileAccepted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    // Creates an empty file, since a dialog for opening does not accept a name that does not
    // exist.
    QFile(path).open(QIODevice::WriteOnly);
    UiFixture f;
    QString title;
    const QVariant id = f.dialog<QFileDialog>(
        "getOpenFileName", opt({{"title", "Pick"}, {"dir", dir.path()}, {"filter", "Text (*.txt)"}}),
        [&](QFileDialog *d) {
            title = d->windowTitle();
            d->selectFile(path);
            // QFileDialog makes accept() protected; through the base class it is public, and being
            // virtual it still runs the file dialog's own version.
            static_cast<QDialog *>(d)->accept();
        });
    QCOMPARE(f.dialogAnswer(id), opt({{"file", path}}));
    QCOMPARE(title, QStringLiteral("Pick"));
    // The answer must come exactly once, even though it passed through a nested event loop.
    QCOMPARE(f.calls.answerCount(id), 1);
}

// A cancel is an answer too: the methods for one path give "file" with an empty string, and the
// one for several gives "files" with an empty list.
void tst_RCTQUIManager::fileDialogsCancelled()
{
    UiFixture f;
    for (const char *method : {"getOpenFileName", "getSaveFileName", "getExistingDirectory"}) {
        const QVariant id = f.dialog<QFileDialog>(method, {}, [](QFileDialog *d) { d->reject(); });
        const QVariantMap a = f.dialogAnswer(id);
        // Comparing the whole key list shows that a cancel adds nothing besides "file".
        QCOMPARE(a.keys(), QStringList{"file"});
        QCOMPARE(a.value(QStringLiteral("file")).toString(), QString());
    }
    const QVariant id = f.dialog<QFileDialog>("getOpenFileNames", {}, [](QFileDialog *d) { d->reject(); });
    const QVariantMap a = f.dialogAnswer(id);
    QCOMPARE(a.keys(), QStringList{"files"});
    QVERIFY(a.value(QStringLiteral("files")).toStringList().isEmpty());
}

void tst_RCTQUIManager::saveAndFolderDialogs()
{
    QTemporaryDir dir;
    UiFixture f;
    // The file is not created, so accepting the save dialog raises no question about overwriting.
    const QString target = dir.filePath(QStringLiteral("new.txt"));
    bool saving = false;
    QVariant id = f.dialog<QFileDialog>("getSaveFileName", opt({{"dir", dir.path()}}), [&](QFileDialog *d) {
        // Open and save share the dialog class, so the accept mode is what tells that the right
        // one came up.
        saving = d->acceptMode() == QFileDialog::AcceptSave;
        d->selectFile(target);
        static_cast<QDialog *>(d)->accept();
    });
    QCOMPARE(f.dialogAnswer(id), opt({{"file", target}}));
    QVERIFY(saving);

    // Without "options" the folder dialog does not set ShowDirsOnly.
    bool dirsOnly = true;
    bool folders = false;
    id = f.dialog<QFileDialog>("getExistingDirectory", opt({{"dir", dir.path()}}), [&](QFileDialog *d) {
        dirsOnly = d->testOption(QFileDialog::ShowDirsOnly);
        folders = d->fileMode() == QFileDialog::Directory;
        d->reject();
    });
    f.dialogAnswer(id);
    QVERIFY(!dirsOnly);
    QVERIFY(folders);
    // The option 1 is the value of ShowDirsOnly, so it must now be reported as set.
    id = f.dialog<QFileDialog>("getExistingDirectory", opt({{"options", 1}}), [&](QFileDialog *d) {
        dirsOnly = d->testOption(QFileDialog::ShowDirsOnly);
        d->reject();
    });
    f.dialogAnswer(id);
    QVERIFY(dirsOnly);
}

void tst_RCTQUIManager::dialogParentRemoved()
{
    // The script removes the dialog's window while the dialog runs: the
    // dialog goes with it and the call answers as a cancel, once.
    UiFixture f;
    f.window(5);
    for (const char *method : {"getOpenFileName", "chooseFont", "chooseColor"}) {
        QWidget *parent = nullptr;
        // Becomes null by itself when the dialog is destroyed, which is how the test learns that
        // it went away with its window.
        QPointer<QDialog> shown;
        const QVariant id = f.calls.callLater(f.ui, method, {opt({{"parent", 5}})});
        // Waits for any modal widget, since the three methods open three different dialog classes.
        f.calls.when([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
            shown = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            parent = shown ? shown->parentWidget() : nullptr;
            // Runs inside the dialog's own event loop, so the window and the dialog are deleted
            // while the module's call is still on the stack.
            f.op("removeWindow", {5});
        });
        const QVariantMap a = f.dialogAnswer(id);
        // The pointer is only compared with null; the widget behind it is gone by now.
        QCOMPARE(parent != nullptr, true);
        QVERIFY(!shown);
        QCOMPARE(f.calls.answerCount(id), 1);
        // The file method reports a cancel as an empty path, while the font and colour methods
        // report it as code 0.
        if (qstrcmp(method, "getOpenFileName") == 0)
            QCOMPARE(a, opt({{"file", QString()}}));
        else
            QCOMPARE(a.value(QStringLiteral("code")).toInt(), 0);
        // Makes window 5 again, because each round removes it.
        f.window(5);
    }
}

void tst_RCTQUIManager::dialogParents()
{
    VoTestLog log;
    UiFixture f;
    f.window(4);
    // Neither null nor a real widget, and only ever compared. If the first dialog were never
    // reached, this value could not pass for the expected window.
    QWidget *parent = reinterpret_cast<QWidget *>(1);
    auto parentOf = [&](const QVariantMap &option) {
        const QVariant id = f.dialog<QColorDialog>("chooseColor", option, [&](QColorDialog *d) {
            parent = d->parentWidget();
            d->reject();
        });
        // Waits until the dialog has closed, so the callback has stored the parent before it is
        // returned.
        f.dialogAnswer(id);
        return parent;
    };
    QCOMPARE(parentOf(opt({{"parent", 4}})), f.widget(4));
    QCOMPARE(parentOf(opt({{"parent", 0}})), nullptr);
    QCOMPARE(parentOf({}), nullptr);
    // A parent of 0 and a missing parent both mean none and are not worth a log entry.
    QCOMPARE(log.count(2, Quimgr), 0);
    // An unknown window does not stop the dialog: it opens without a parent and the bad tag is
    // logged.
    QCOMPARE(parentOf(opt({{"parent", 42}})), nullptr);
    QCOMPARE(log.count(2, Quimgr, QStringLiteral("invalid window: 42")), 1);
}

void tst_RCTQUIManager::fontDialog()
{
    UiFixture f;
    QString title;
    QFont chosen;
    QVariant id = f.dialog<QFontDialog>("chooseFont", opt({{"title", "Font"}}), [&](QFontDialog *d) {
        title = d->windowTitle();
        QFont font = d->currentFont();
        font.setBold(true);
        font.setPointSize(17);
        d->setCurrentFont(font);
        // Read back from the dialog, because it may settle on another style than the one asked
        // for.
        chosen = d->currentFont();
        d->accept();
    });
    QVariantMap a = f.dialogAnswer(id);
    QCOMPARE(title, QStringLiteral("Font"));
    QCOMPARE(a.value(QStringLiteral("code")).toInt(), 1);
    const QVariantMap font = a.value(QStringLiteral("font")).toMap();
    // What the dialog held when it was accepted (the families offscreen may
    // have no bold style).
    QCOMPARE(font.value(QStringLiteral("family")).toString(), chosen.family());
    QCOMPARE(font.value(QStringLiteral("pointSize")).toDouble(), chosen.pointSizeF());
    QCOMPARE(font.value(QStringLiteral("bold")).toBool(), chosen.bold());
    QCOMPARE(font.value(QStringLiteral("italic")).toBool(), chosen.italic());
    QCOMPARE(font.value(QStringLiteral("weight")).toInt(), chosen.weight());

    id = f.dialog<QFontDialog>("chooseFont", {}, [](QFontDialog *d) { d->reject(); });
    a = f.dialogAnswer(id);
    // A cancelled font dialog answers the code alone, with no "font" key.
    QCOMPARE(a, opt({{"code", 0}}));
}

// Checks both directions: the colour and options given must reach the dialog, and the colour
// picked must come back as an rgba text, where the final 1 means opaque.
void tst_RCTQUIManager::colorDialog()
{
    UiFixture f;
    QColor initial;
    bool noButtons = false;
    QVariant id = f.dialog<QColorDialog>(
        "chooseColor", opt({{"color", "#ff0000"}, {"options", int(QColorDialog::NoButtons)}}), [&](QColorDialog *d) {
            initial = d->currentColor();
            noButtons = d->testOption(QColorDialog::NoButtons);
            d->setCurrentColor(QColor(0, 128, 255));
            d->accept();
        });
    QCOMPARE(f.dialogAnswer(id), opt({{"code", 1}, {"color", "rgba(0,128,255,1)"}}));
    // "#ff0000" was parsed and set before the dialog was shown.
    QCOMPARE(initial, QColor(Qt::red));
    QVERIFY(noButtons);

    // A cancel answers code 0 and still a colour.
    id = f.dialog<QColorDialog>("chooseColor", {}, [](QColorDialog *d) { d->reject(); });
    const QVariantMap a = f.dialogAnswer(id);
    QCOMPARE(a.value(QStringLiteral("code")).toInt(), 0);
    QVERIFY(a.contains(QStringLiteral("color")));
}

// Only http, https and mailto pass. The remaining rows would start a local file, a script or a
// program, or name nothing at all.
void tst_RCTQUIManager::openUrlAllowList_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    // The space checks that an address typed loosely is still accepted; the test parses it in
    // tolerant mode as well to get the same QUrl.
    QTest::newRow("https") << QStringLiteral("https://example.com/a b") << true;
    // QUrl turns the scheme into lower case, so the capitals must not cause a refusal.
    QTest::newRow("http, upper case") << QStringLiteral("HTTP://EXAMPLE.COM/") << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:teacher@example.com") << true;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("no scheme") << QStringLiteral("/usr/bin/xterm") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_RCTQUIManager::openUrlAllowList()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    VoTestLog log;
    UiFixture f;
    UrlRecorder recorder;
    QCOMPARE(f.answer("openUrl", {url}), QVariantList{opened});
    // Checks the effect as well as the answer: a refused address must not reach a handler.
    QCOMPARE(recorder.opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(recorder.opened.first(), QUrl(url, QUrl::TolerantMode));
    else
        QCOMPARE(log.count(2, Quimgr, QStringLiteral("openUrl refused scheme")), 1);
}

// Takes a path, not an address, so a file can be opened here although openUrl refuses the "file"
// scheme.
void tst_RCTQUIManager::openFile()
{
    QTemporaryDir dir;
    UiFixture f;
    UrlRecorder recorder;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    // The file does not exist; the answer reflects that the address was handed over, not that
    // something could be read.
    QCOMPARE(f.answer("openFile", {path}), QVariantList{true});
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(f.answer("openFile", {QString()}), QVariantList{false});
    // The empty path was turned down before the handler, so the count stays at 1.
    QCOMPARE(recorder.opened.size(), 1);
}

void tst_RCTQUIManager::reveal()
{
    VoTestLog log;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lesson.pdf"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    QVERIFY(QFile::link(file, link));
    // The temporary folder may itself lie behind a link, so the expected path is resolved in full
    // instead of being taken from dir.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    UiFixture f;
    UrlRecorder recorder;
    FakeReveal fake;
    // The platform keeps a pointer to this local object, so it has to be reset before the test
    // returns.
    VoPlatform::setFileReveal(&fake);
    // Links are resolved; the file manager shows the file itself.
    QCOMPARE(f.answer("showInGraphicalShell", {link}), QVariantList{true});
    QCOMPARE(fake.asked, QStringList{canonical});
    // A file that does not exist is not shown, and the answer says so.
    QCOMPARE(f.answer("showInGraphicalShell", {dir.filePath(QStringLiteral("gone.pdf"))}), QVariantList{false});
    QCOMPARE(f.answer("showInGraphicalShell", {QString()}), QVariantList{false});
    // Still only the first request: the missing file and the empty path were stopped before the
    // file manager was asked.
    QCOMPARE(fake.asked.size(), 1);
    QCOMPARE(log.count(2, Quimgr, QStringLiteral("showInGraphicalShell error: no such file")), 2);
    // Without a file manager the folder opens instead.
    fake.works = false;
    // The answer stays true because the fallback worked, though the failed reveal is still logged
    // with the resolved path.
    QCOMPARE(f.answer("showInGraphicalShell", {file}), QVariantList{true});
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(canonical).canonicalPath())});
    QCOMPARE(log.count(2, Quimgr, QStringLiteral("showInGraphicalShell error: ") + canonical), 1);
    VoPlatform::setFileReveal(nullptr);
}

void tst_RCTQUIManager::autoRunAndKeepScreenOn()
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The start entry is written below this folder, so pointing it at a temporary one keeps the
    // test out of the user's real settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    UiFixture f;
    const QString app = QStringLiteral("/opt/palvo/palvo");
    QCOMPARE(f.answer("isAutoRunWithSystem", {QStringLiteral("Palvo"), app}), QVariantList{false});
    QCOMPARE(f.answer("setAutoRunWithSystem", {QStringLiteral("Palvo"), app, true}), QVariantList{true});
    QCOMPARE(f.answer("isAutoRunWithSystem", {QStringLiteral("Palvo"), app}), QVariantList{true});
    // The answer tells whether the change was made, not the new state, so switching off also gives
    // true.
    QCOMPARE(f.answer("setAutoRunWithSystem", {QStringLiteral("Palvo"), app, false}), QVariantList{true});
    QCOMPARE(f.answer("isAutoRunWithSystem", {QStringLiteral("Palvo"), app}), QVariantList{false});
    // No path, no entry.
    QCOMPARE(f.answer("setAutoRunWithSystem", {QStringLiteral("Palvo"), QVariant(), true}), QVariantList{false});
    // A null value means the variable was not set at all; it is then removed again instead of
    // being left behind as an empty one.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);

    FakeInhibitor fake;
    VoPlatform::setPowerInhibitor(&fake);
    QCOMPARE(f.answer("setKeepScreenOn", {true}), QVariantList{true});
    QCOMPARE(f.answer("setKeepScreenOn", {true}), QVariantList{true});
    // The fake adds 1 per inhibit, so 1 after two requests shows that the second was not passed
    // on.
    QCOMPARE(fake.held, 1);
    QCOMPARE(f.answer("setKeepScreenOn", {false}), QVariantList{true});
    // One release is enough, however often the hold was requested.
    QCOMPARE(fake.held, 0);
    // The fake lives on the stack, so the platform must let go of it before the test ends.
    VoPlatform::setPowerInhibitor(nullptr);
}

QTEST_MAIN(tst_RCTQUIManager)
#include "tst_rctquimanager.moc"
