// The window module's capture methods under Xvfb (no window manager), over
// the test's own windows at known places: grabWindow's codes, scaling, file
// formats and pixels; takeScreenShot through the real capture overlay driven
// by synthetic input, with the clipboard, files, a second capture, hidden
// windows and windows removed while the overlay is open.
#include "winfixture.h"

#include "core/platform/voplatform.h"
#include "core/windows/rctqcaptureoverlay.h"
#include "whiteboard/screenshot/qscreenshot.h"

#include <wexautils.h>

#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

namespace {

// Stands in for the screen: records what a grab asked for and answers a
// plain picture of a given size (null when the size is empty).
class FakeGrabber : public VoWindowGrabber
{
public:
    // The request is recorded before the size is looked at, so a grab that answers a null picture
    // still counts as one call; the "null picture" row relies on that.
    QPixmap grabWindow(QScreen *screen, WId window, int x, int y, int width, int height) override
    {
        ++calls;
        lastScreen = screen;
        lastWindow = quint64(window);
        lastArea = {x, y, width, height};
        // A default QSize is (-1, -1), which is empty just like a size with a zero side, so a row
        // asks for a failed grab by giving QSize().
        if (size.isEmpty())
            return QPixmap();
        QPixmap p(size);
        p.fill(QColor(10, 120, 200));
        return p;
    }
    int calls = 0;
    QScreen *lastScreen = nullptr;
    quint64 lastWindow = 0;
    QList<int> lastArea;
    // Used by the tests that look at arguments or file formats and do not care how large the
    // picture is.
    QSize size{64, 48};
};

// Ties the installed grabber to a scope. Declare it after the grabber it installs: locals are
// destroyed in reverse order, so the platform lets go of the pointer before the grabber itself is
// gone, also when a failed check returns early.
struct GrabberInstall
{
    explicit GrabberInstall(VoWindowGrabber *g) { VoPlatform::setWindowGrabber(g); }
    ~GrabberInstall() { VoPlatform::setWindowGrabber(nullptr); }
};

// Both colours are compared exactly, which works because the pixel checks read PNG files, a
// lossless format, or the clipboard image.
const QColor Painted(200, 30, 40);
const QColor Inset(30, 180, 60);

// Delivers one mouse event straight to the widget and returns when it has been handled. p is in
// the widget's own coordinates; the global position follows from where the widget stands at that
// moment.
void send(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons buttons)
{
    // A move is caused by no button, so the button held during a move would be told by buttons
    // alone.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The move comes first so that the widget knows the pointer is at p before the press. The release
// passes no buttons because Qt reports the state after the event, when the left one is already up.
void click(QWidget *w, const QPoint &p)
{
    send(w, QEvent::MouseMove, p, Qt::NoButton);
    send(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// Runs step once on the capture overlay when it covers the desktop (its
// first paint moves it there), from inside the capture's nested loop.
void whenOverlayOpen(std::function<void(QScreenShot *)> step)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        auto *shot = qobject_cast<QScreenShot *>(QApplication::activeModalWidget());
        // Comparing the geometry matters for the clicks: as long as the overlay has not reached
        // its final place, a point inside it stands for another point of the screen.
        if (!shot || !shot->isVisible() || shot->geometry() != QGuiApplication::primaryScreen()->virtualGeometry())
            return;
        // Stopped before the step runs, because a step may spin the event loop itself, as the one
        // in secondCaptureIsPending does, and a timer still running would start the step again.
        timer->stop();
        // Deleted later and not here, since this code is running inside the timer's own signal.
        timer->deleteLater();
        step(shot);
    });
    timer->start(20);
}

// Stands in for the save dialog: answers saveAnswer.
QString saveAnswer;

QString answerSave(const QString &, const QString &, const QString &)
{
    return saveAnswer;
}

// Lets a table row write its options in braces with values of mixed types. A key given twice keeps
// its last value.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap m;
    for (const auto &e : entries)
        m.insert(e.first, e.second);
    return m;
}

} // namespace

// Errors and warnings logged so far; the overlay's board notes its viewport
// at debug level.
static int warningCount()
{
    int n = 0;
    for (const WexaLogLine &line : WexaTestKit::logs())
        n += line.level <= 2;
    return n;
}

class tst_RCTQWinCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void grabFailures_data();
    void grabFailures();
    void grabScalesDown_data();
    void grabScalesDown();
    void grabArguments_data();
    void grabArguments();
    void grabFormatAndDigest();
    void grabPixelsOfAWindow();

    void captureToClipboardAndFile();
    void captureCancelled();
    void captureSaveFailsClipboardStays();
    void captureWithNowhereToPut();
    void captureSavedFromTheTool();
    void secondCaptureIsPending();
    void hiddenWindowRestored_data();
    void hiddenWindowRestored();
    void windowsRemovedDuringCapture();
    void unknownWindowsWarn();

private:
    // A registered window painted in Painted with an Inset square at
    // (20, 10), at a known place, shown and exposed.
    QWidget *paintedWindow(WinFixture &f, int winId, const QRect &geometry);
    // Needs whenOverlayOpen() armed beforehand, with a step that closes the overlay; otherwise
    // nobody ends the capture and the wait runs to its limit.
    WexaAnswer capture(WinFixture &f, int winId, const QVariantMap &option);

    // One folder for the whole run, so the tests use file names of their own. captureCancelled,
    // for one, checks that its file does not exist and would fail if another test had written it.
    QTemporaryDir m_dir;
};

// The capture tool as the library's entry hands it to the window module.
static QImage takeCapture(QWidget *parent, const QString &defaultPath, int delayMs,
                          RCTQCaptureOverlay::Outcome *outcome, QString *savedPath)
{
    // Starts as a cancel, so the outcome has a defined value whatever the tool does with it.
    QScreenShot::Outcome how = QScreenShot::Cancelled;
    const QImage image = QScreenShot::takeScreenShot(parent, defaultPath, delayMs, &how, savedPath);
    // The enumerations are converted by number, so both must give the same values to the same
    // outcomes; reordering one of them would silently change what the module reads. A null outcome
    // means the caller does not want it.
    if (outcome)
        *outcome = RCTQCaptureOverlay::Outcome(how);
    return image;
}

void tst_RCTQWinCapture::initTestCase()
{
    // The pixel tests read back what a real X server shows. A failure here, in initTestCase, makes
    // Qt Test skip the test functions.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_dir.isValid());
    RCTQCaptureOverlay::setTakeFunction(takeCapture);
}

void tst_RCTQWinCapture::init() { WexaTestKit::clearLogs(); }

// Runs after each function and each data row, also after a failed check. grabFailures sets the
// no-screen switch and does not put it back itself, so without this its last setting would carry
// over to the next test.
void tst_RCTQWinCapture::cleanup()
{
    ZUDSetNoScreenForTest(false);
    VoPlatform::setWindowGrabber(nullptr);
}

// Answers null when the window could not be shown, so callers check the result. The inset covers x
// 20 to 49 and y 10 to 39 of the window, both ends included; the pixel checks below are built on
// these edges.
QWidget *tst_RCTQWinCapture::paintedWindow(WinFixture &f, int winId, const QRect &geometry)
{
    QWidget *w = static_cast<RCTQWinBase *>(f.window(winId))->window();
    // Without a frame the window's own coordinates are also those of the grabbed picture. Changing
    // the flags hides a window, so this is done before it is shown.
    w->setWindowFlags(w->windowFlags() | Qt::FramelessWindowHint);
    QPalette palette;
    palette.setColor(QPalette::Window, Painted);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
    auto *inset = new QWidget(w);
    QPalette insetPalette;
    insetPalette.setColor(QPalette::Window, Inset);
    inset->setPalette(insetPalette);
    // A child widget does not fill its background by itself; without this the square would show
    // the parent's colour and the Inset checks would fail.
    inset->setAutoFillBackground(true);
    inset->setGeometry(20, 10, 30, 30);
    w->setGeometry(geometry);
    if (!showAll({w}))
        return nullptr;
    // Being exposed does not mean that the painted content has reached the screen yet, and the
    // grabs read the screen.
    QTest::qWait(100);
    return w;
}

// The last argument is the limit of the wait, which must cover the delay before the overlay, the
// step and the answer.
WexaAnswer tst_RCTQWinCapture::capture(WinFixture &f, int winId, const QVariantMap &option)
{
    return f.kit.callAndWait(f.manager, "takeScreenShot", {winId, option}, 15000);
}

// The codes follow the order in which the conditions are met: screen -1, path -2, picture -3, file
// -4. The grabs column shows where that order stops: 0 for the first two, which end before the
// screen is read, 1 for the rest. In each row one thing is wrong and the others are in order, so
// the code can have no other cause.
void tst_RCTQWinCapture::grabFailures_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<bool>("noScreen");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("grabs");
    // The folder itself is missing, so writing fails whatever rights the test process has.
    const QString bad = QStringLiteral("/nonexistent-folder/sub/x.png");
    const QString good = m_dir.filePath(QStringLiteral("failures.png"));
    QTest::newRow("no screen") << map({{"path", good}}) << true << QSize(8, 8) << -1
                               << "grabWindow no screen: 5" << 0;
    QTest::newRow("no path") << QVariantMap() << false << QSize(8, 8) << -2 << "grabWindow no path: 5" << 0;
    QTest::newRow("null picture") << map({{"path", good}}) << false << QSize() << -3
                                  << "grabWindow grab failed: 5" << 1;
    QTest::newRow("save fails") << map({{"path", bad}}) << false << QSize(8, 8) << -4
                                << "grabWindow save failed: 5: " + bad << 1;
    // The digest follows only a file that was written.
    QTest::newRow("save fails, md5") << map({{"path", bad}, {"md5", true}}) << false << QSize(8, 8) << -4
                                     << "grabWindow save failed: 5: " + bad << 1;
    // The path is one that can be written, so the failure comes from the format alone: Qt has no
    // image writer of that name.
    QTest::newRow("unknown format") << map({{"path", good}, {"format", "no-such-format"}}) << false << QSize(8, 8)
                                    << -4 << "grabWindow save failed: 5: " + good << 1;
}

void tst_RCTQWinCapture::grabFailures()
{
    QFETCH(QVariantMap, options);
    QFETCH(bool, noScreen);
    QFETCH(QSize, picture);
    QFETCH(int, code);
    QFETCH(QString, log);
    QFETCH(int, grabs);
    WinFixture f;
    f.window(5);
    FakeGrabber grabber;
    grabber.size = picture;
    GrabberInstall install(&grabber);
    ZUDSetNoScreenForTest(noScreen);
    const WexaAnswer a = f.kit.callAndWait(f.manager, "grabWindow", {5, options});
    QVERIFY(a.answered);
    // A failure answers the code and nothing else, neither path nor digest, even when md5 was
    // asked for.
    QCOMPARE(a.args, QVariantList{code});
    QCOMPARE(grabber.calls, grabs);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), log), 1);
}

void tst_RCTQWinCapture::grabScalesDown_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QVariantMap>("box");
    QTest::addColumn<QSize>("saved");
    QTest::newRow("into the box") << QSize(1920, 1080) << map({{"out_width", 480}, {"out_height", 480}})
                                  << QSize(480, 270);
    QTest::newRow("tall into the box") << QSize(300, 900) << map({{"out_width", 480}, {"out_height", 300}})
                                       << QSize(100, 300);
    QTest::newRow("height zero") << QSize(1920, 1080) << map({{"out_width", 480}, {"out_height", 0}})
                                 << QSize(1920, 1080);
    QTest::newRow("height absent") << QSize(1920, 1080) << map({{"out_width", 480}}) << QSize(1920, 1080);
    QTest::newRow("never enlarged") << QSize(400, 300) << map({{"out_width", 800}, {"out_height", 600}})
                                    << QSize(400, 300);
}

void tst_RCTQWinCapture::grabScalesDown()
{
    QFETCH(QSize, picture);
    QFETCH(QVariantMap, box);
    QFETCH(QSize, saved);
    WinFixture f;
    FakeGrabber grabber;
    grabber.size = picture;
    GrabberInstall install(&grabber);
    const QString path = m_dir.filePath(QStringLiteral("scaled.png"));
    box.insert(QStringLiteral("path"), path);
    // An id the module does not know grabs from the primary screen.
    const WexaAnswer a = f.kit.callAndWait(f.manager, "grabWindow", {42, box});
    QCOMPARE(a.args, (QVariantList{0, path}));
    QCOMPARE(grabber.lastScreen, QGuiApplication::primaryScreen());
    // The size is read from the written file, so the check covers the scaling and the saving
    // together.
    QCOMPARE(QImage(path).size(), saved);
    // An unknown id is not worth a warning here, whereas takeScreenShot logs one for it; see
    // unknownWindowsWarn.
    QCOMPARE(warningCount(), 0);
}

// In the area, a width and height of -1 stand for everything up to the edges, and window 0 for the
// root window. The big id, 4294967297, is 2^32 + 1: cut to 32 bits it would become 1, a different
// window.
void tst_RCTQWinCapture::grabArguments_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<quint64>("window");
    QTest::addColumn<QList<int>>("area");
    QTest::newRow("defaults: all of the root") << QVariantMap() << quint64(0) << QList<int>{0, 0, -1, -1};
    QTest::newRow("from x, y to the edges") << map({{"x", 10}, {"y", 20}}) << quint64(0)
                                            << QList<int>{10, 20, -1, -1};
    QTest::newRow("area") << map({{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}) << quint64(0)
                          << QList<int>{1, 2, 3, 4};
    // Creation answers the native id as decimal text: all of it counts.
    QTest::newRow("id text above 32 bits") << map({{"window", "4294967297"}}) << quint64(4294967297ULL)
                                           << QList<int>{0, 0, -1, -1};
    QTest::newRow("id number above 32 bits") << map({{"window", 4294967297.0}}) << quint64(4294967297ULL)
                                             << QList<int>{0, 0, -1, -1};
    // -2 widened to 64 bits keeps its sign, which gives all ones but the last bit.
    QTest::newRow("negative id sign-extended") << map({{"window", -2}}) << quint64(0xfffffffffffffffeULL)
                                               << QList<int>{0, 0, -1, -1};
    QTest::newRow("no number") << map({{"window", "abc"}, {"x", "abc"}}) << quint64(0)
                               << QList<int>{0, 0, -1, -1};
    // Numbers out of range are treated in two ways: a coordinate stops at the nearest int limit,
    // while a window id falls back to 0.
    QTest::newRow("huge numbers") << map({{"window", 1e308}, {"x", 1e308}, {"y", -1e308}}) << quint64(0)
                                  << QList<int>{INT_MAX, INT_MIN, -1, -1};
}

void tst_RCTQWinCapture::grabArguments()
{
    QFETCH(QVariantMap, options);
    QFETCH(quint64, window);
    QFETCH(QList<int>, area);
    WinFixture f;
    FakeGrabber grabber;
    GrabberInstall install(&grabber);
    options.insert(QStringLiteral("path"), m_dir.filePath(QStringLiteral("args.png")));
    const WexaAnswer a = f.kit.callAndWait(f.manager, "grabWindow", {0, options});
    // value() answers an invalid variant for an empty list, so a missing answer fails the
    // comparison instead of reading past the end.
    QCOMPARE(a.args.value(0), QVariant(0));
    QCOMPARE(grabber.lastWindow, window);
    QCOMPARE(grabber.lastArea, area);
}

void tst_RCTQWinCapture::grabFormatAndDigest()
{
    WinFixture f;
    FakeGrabber grabber;
    GrabberInstall install(&grabber);
    // The suffix decides when no format is given.
    const QString jpg = m_dir.filePath(QStringLiteral("digest.jpg"));
    WexaAnswer a = f.kit.callAndWait(f.manager, "grabWindow", {0, map({{"path", jpg}, {"md5", true}})});
    // Code, path and digest: the third value is there because md5 was asked for. The second grab
    // below does not ask and gets two.
    QCOMPARE(a.args.size(), 3);
    QCOMPARE(a.args.value(0), QVariant(0));
    QCOMPARE(a.args.value(1).toString(), jpg);
    QFile file(jpg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The bytes that open a JPEG file, so the check looks at the content and not at the name.
    QVERIFY(data.startsWith("\xff\xd8\xff"));
    // The digest is that of the file's bytes, as lower-case hex text, not of the picture in
    // memory.
    QCOMPARE(a.args.value(2).toByteArray(), QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    // A format given wins over the suffix; an existing file is overwritten.
    a = f.kit.callAndWait(f.manager, "grabWindow", {0, map({{"path", jpg}, {"format", "png"}})});
    QCOMPARE(a.args, (QVariantList{0, jpg}));
    // Opening a QFile that is already open fails, so it is closed first; opening it anew also
    // starts reading at the beginning of the new content.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The hex escape ends before the P, which is no hex digit, so this is the byte 0x89 followed
    // by PNG: the start of a PNG file, here under a .jpg name.
    QVERIFY(file.readAll().startsWith("\x89PNG"));
}

void tst_RCTQWinCapture::grabPixelsOfAWindow()
{
    WinFixture f;
    QWidget *w = paintedWindow(f, 3, QRect(220, 140, 160, 120));
    QVERIFY(w);
    // The window by its native id, as creation gives it to the script.
    const QString byId = m_dir.filePath(QStringLiteral("window.png"));
    WexaAnswer a = f.kit.callAndWait(
        f.manager, "grabWindow", {3, map({{"window", QString::number(w->winId())}, {"path", byId}})});
    QCOMPARE(a.args, (QVariantList{0, byId}));
    QImage image(byId);
    QCOMPARE(image.size(), QSize(160, 120));
    QCOMPARE(image.pixelColor(0, 0), Painted);
    // The last pixel of 160 x 120, which shows that the grab reaches the window's far corner.
    QCOMPARE(image.pixelColor(159, 119), Painted);
    QCOMPARE(image.pixelColor(20, 10), Inset);
    QCOMPARE(image.pixelColor(49, 39), Inset);
    // One step beyond the inset's last pixel, (49, 39), in both directions.
    QCOMPARE(image.pixelColor(50, 40), Painted);

    // An area of the root window where the window stands.
    const QString byArea = m_dir.filePath(QStringLiteral("area.png"));
    a = f.kit.callAndWait(f.manager, "grabWindow",
                          {3, map({{"x", 230}, {"y", 140}, {"width", 50}, {"height", 40}, {"path", byArea}})});
    QCOMPARE(a.args, (QVariantList{0, byArea}));
    image = QImage(byArea);
    QCOMPARE(image.size(), QSize(50, 40));
    // The area starts 10 to the right of the window's left edge and level with its top. The inset,
    // at x 20 to 49 in the window, is therefore at x 10 to 39 here, with y unchanged, and (40, 39)
    // is the first pixel to its right.
    QCOMPARE(image.pixelColor(0, 0), Painted);
    QCOMPARE(image.pixelColor(10, 10), Inset);
    QCOMPARE(image.pixelColor(39, 39), Inset);
    QCOMPARE(image.pixelColor(40, 39), Painted);
}

void tst_RCTQWinCapture::captureToClipboardAndFile()
{
    WinFixture f;
    const QRect where(200, 150, 300, 200);
    QVERIFY(paintedWindow(f, 1, where));
    const QString path = m_dir.filePath(QStringLiteral("capture.png"));
    whenOverlayOpen([where](QScreenShot *shot) {
        // The centre is (349, 249), which is (149, 99) inside the window and so outside the inset.
        // The saved size checked below shows that the window was taken, not the child.
        click(shot, where.center()); // snaps to the window
        QTest::keyClick(shot, Qt::Key_Return);
    });
    const WexaAnswer a = capture(f, 1, map({{"clipboard", true}, {"path", path}}));
    QVERIFY(a.answered);
    QCOMPARE(a.args, (QVariantList{map({{"clipboard", true}, {"path", path}})}));
    const QImage saved(path);
    QCOMPARE(saved.size(), where.size());
    QCOMPARE(saved.pixelColor(0, 0), Painted);
    QCOMPARE(saved.pixelColor(299, 199), Painted);
    QCOMPARE(saved.pixelColor(25, 15), Inset);
    const QImage clip = QGuiApplication::clipboard()->image();
    QCOMPARE(clip.size(), where.size());
    QCOMPARE(clip.pixelColor(25, 15), Inset);
    QCOMPARE(warningCount(), 0);
}

void tst_RCTQWinCapture::captureCancelled()
{
    WinFixture f;
    // A known text in the clipboard shows afterwards whether the capture touched it.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    const QString path = m_dir.filePath(QStringLiteral("cancelled.png"));
    whenOverlayOpen([](QScreenShot *shot) {
        // Makes a selection first, so the cancel has something to give up.
        click(shot, QPoint(600, 500));
        QTest::keyClick(shot, Qt::Key_Escape);
    });
    const WexaAnswer a = capture(f, 0, map({{"clipboard", true}, {"path", path}}));
    QVERIFY(a.answered);
    // A list holding one empty map, which is not the same as an empty list: a cancel does answer
    // the script.
    QCOMPARE(a.args, QVariantList{QVariantMap()});
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

void tst_RCTQWinCapture::captureSaveFailsClipboardStays()
{
    WinFixture f;
    const QString bad = QStringLiteral("/nonexistent-folder/sub/x.png");
    whenOverlayOpen([](QScreenShot *shot) {
        click(shot, QPoint(600, 500)); // the whole screen
        QTest::keyClick(shot, Qt::Key_Return);
    });
    const WexaAnswer a = capture(f, 0, map({{"clipboard", true}, {"path", bad}}));
    // The two targets are independent: the clipboard is reported as done although the file failed,
    // and the error takes the place of the path.
    QCOMPARE(a.args, (QVariantList{map({{"clipboard", true}, {"error", "save error"}})}));
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QGuiApplication::primaryScreen()->size());
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), "save screenshot error: " + bad), 1);
}

void tst_RCTQWinCapture::captureWithNowhereToPut()
{
    WinFixture f;
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    whenOverlayOpen([](QScreenShot *shot) {
        click(shot, QPoint(600, 500));
        QTest::keyClick(shot, Qt::Key_Return);
    });
    const WexaAnswer a = capture(f, 0, QVariantMap());
    // The capture is finished with Return, not cancelled, yet the answer is the same empty map
    // because no target was given.
    QCOMPARE(a.args, QVariantList{QVariantMap()});
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

void tst_RCTQWinCapture::captureSavedFromTheTool()
{
    WinFixture f;
    const QRect where(200, 150, 300, 200);
    QVERIFY(paintedWindow(f, 1, where));
    const QString chosen = m_dir.filePath(QStringLiteral("chosen.png"));
    saveAnswer = chosen;
    QScreenShot::setSaveDialogForTest(answerSave);
    whenOverlayOpen([where](QScreenShot *shot) {
        click(shot, where.center());
        QTest::keyClick(shot, Qt::Key_S, Qt::ControlModifier);
    });
    const WexaAnswer a = capture(f, 1, map({{"prefix", m_dir.path() + "/shot-"}}));
    // Put back before the comparisons, since a failing one returns from the function and would
    // leave the replaced dialog to later tests.
    QScreenShot::setSaveDialogForTest(nullptr);
    // Not the empty answer of a cancel: the script learns where it went.
    QCOMPARE(a.args, (QVariantList{map({{"saved", chosen}})}));
    // The file went to the name the dialog gave, not to one built from the prefix.
    QCOMPARE(QImage(chosen).size(), where.size());
    QCOMPARE(QImage(chosen).pixelColor(25, 15), Inset);
}

void tst_RCTQWinCapture::secondCaptureIsPending()
{
    WinFixture f;
    QWidget *w = paintedWindow(f, 2, QRect(100, 100, 200, 150));
    QVERIFY(w);
    WexaCall second;
    // Both flags start with the value that fails the test, so a step that never ran cannot pass
    // for a success.
    bool answeredAtOnce = false;
    bool minimizedMeanwhile = true;
    whenOverlayOpen([&](QScreenShot *shot) {
        // From here the log belongs to the second call, which is what the warning count below is
        // about.
        WexaTestKit::clearLogs();
        second = f.kit.call(f.manager, "takeScreenShot", {0, map({{"hide", 2}, {"clipboard", true}})});
        // This wait runs the event loop while the first overlay stays open; its visibility shows
        // that the answer did not come from the first capture ending.
        answeredAtOnce = f.kit.waitAnswer(second, 5000).answered && shot->isVisible();
        // The second call asked to hide window 2. It must be refused before that happens, or the
        // window would be minimized with no capture to bring it back.
        minimizedMeanwhile = w->isMinimized();
        QTest::keyClick(shot, Qt::Key_Escape);
    });
    const WexaAnswer first = capture(f, 0, map({{"clipboard", true}}));
    QVERIFY(first.answered);
    QCOMPARE(first.args, QVariantList{QVariantMap()});
    QVERIFY(answeredAtOnce);
    QVERIFY(!minimizedMeanwhile);
    // Looked at after the first capture has ended, to show that its end brings no further answer
    // to the second call.
    const QList<WexaRecord> answers = f.kit.answersOf(second);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().args, QVariantList{map({{"error", "pending screenshot"}})});
    QCOMPARE(warningCount(), 0);
    // The flag is clear again.
    whenOverlayOpen([](QScreenShot *shot) { QTest::keyClick(shot, Qt::Key_Escape); });
    // A flag left set would answer the pending error here in place of a cancel's empty map.
    QCOMPARE(capture(f, 0, QVariantMap()).args, QVariantList{QVariantMap()});
}

// Restoring has to work after a cancel and after a finished capture, and has to bring back the
// state the window had, not just show it.
void tst_RCTQWinCapture::hiddenWindowRestored_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("maximized, cancelled") << int(Qt::WindowMaximized) << true;
    QTest::newRow("maximized, finished") << int(Qt::WindowMaximized) << false;
    QTest::newRow("full screen") << int(Qt::WindowFullScreen) << true;
    QTest::newRow("normal") << int(Qt::WindowNoState) << true;
}

void tst_RCTQWinCapture::hiddenWindowRestored()
{
    QFETCH(int, state);
    QFETCH(bool, cancel);
    WinFixture f;
    QWidget *w = paintedWindow(f, 4, QRect(100, 100, 200, 150));
    QVERIFY(w);
    if (state == Qt::WindowMaximized)
        w->showMaximized();
    else if (state == Qt::WindowFullScreen)
        w->showFullScreen();
    // Makes sure the starting state really took hold; otherwise the last check would compare with
    // something that was never there.
    QCOMPARE(int(w->windowState()), state);
    bool minimizedMeanwhile = false;
    QElapsedTimer clock;
    clock.start();
    // Stays -1 if the overlay does not open, which then fails the check of the delay.
    qint64 openedAfter = -1;
    whenOverlayOpen([&](QScreenShot *shot) {
        openedAfter = clock.elapsed();
        minimizedMeanwhile = w->isMinimized();
        if (cancel) {
            QTest::keyClick(shot, Qt::Key_Escape);
        } else {
            click(shot, QPoint(5, 5));
            QTest::keyClick(shot, Qt::Key_Return);
        }
    });
    const WexaAnswer a = capture(f, 0, map({{"hide", 4}}));
    QVERIFY(a.answered);
    QVERIFY(minimizedMeanwhile);
    QVERIFY(openedAfter >= 100); // the tool waits for the window to go
    // An exact comparison, so a minimized bit left over is noticed: maximized is 2, and together
    // with minimized, 1, it would be 3.
    QCOMPARE(int(w->windowState()), state);
}

void tst_RCTQWinCapture::windowsRemovedDuringCapture()
{
    WinFixture f;
    QVERIFY(paintedWindow(f, 6, QRect(100, 100, 200, 150)));
    QVERIFY(paintedWindow(f, 7, QRect(400, 100, 200, 150)));
    // A script removes the capture's window and the hidden one while the
    // overlay is open; the restore then has nothing to show.
    whenOverlayOpen([&f](QScreenShot *shot) {
        QVERIFY(f.op("removeWindow", {6}));
        QVERIFY(f.op("removeWindow", {7}));
        QTest::keyClick(shot, Qt::Key_Escape);
    });
    // Window 6 is the capture's window and 7 the one to hide. Both are gone when the overlay
    // closes, and the script still gets its answer.
    const WexaAnswer a = capture(f, 6, map({{"hide", 7}}));
    QVERIFY(a.answered);
    QCOMPARE(a.args, QVariantList{QVariantMap()});
    QVERIFY(!f.manager->findWindow(6));
    QVERIFY(!f.manager->findWindow(7));

    // Removed during the delay, before the tool opens: the tool covers the
    // primary screen.
    QVERIFY(paintedWindow(f, 8, QRect(100, 100, 200, 150)));
    // hide brings a wait of at least 100 ms before the overlay, as hiddenWindowRestored checks, so
    // a removal after 20 ms falls into it.
    QTimer::singleShot(20, [&f] { f.op("removeWindow", {8}); });
    whenOverlayOpen([](QScreenShot *shot) { QTest::keyClick(shot, Qt::Key_Escape); });
    QCOMPARE(capture(f, 8, map({{"hide", 8}})).args, QVariantList{QVariantMap()});
}

void tst_RCTQWinCapture::unknownWindowsWarn()
{
    WinFixture f;
    QElapsedTimer clock;
    clock.start();
    qint64 openedAfter = -1;
    whenOverlayOpen([&](QScreenShot *shot) {
        openedAfter = clock.elapsed();
        QTest::keyClick(shot, Qt::Key_Escape);
    });
    const WexaAnswer a = capture(f, 77, map({{"hide", 78}}));
    QCOMPARE(a.args, QVariantList{QVariantMap()});
    // The overlay opens in spite of both unknown ids.
    QVERIFY(openedAfter >= 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid screenshot window: 77")), 1);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("winmgr"), QStringLiteral("invalid hide window: 78")), 1);
    // The two lines above are the whole of it: no further warning comes from the rest of the
    // capture.
    QCOMPARE(warningCount(), 2);
}

QTEST_MAIN(tst_RCTQWinCapture)
#include "tst_rctqwincapture.moc"
