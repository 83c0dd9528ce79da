// The pictures the capture methods save at a name that another user may have
// planted in a shared folder (1777, as /tmp): grabWindow's, takeScreenShot's
// `path` and the capture tool's own save. Each runs as a user without root's
// rights in a child process (offscreen: a stand-in grabber, capture and
// desktop); another user's file or link is never written, the user's own
// link is followed.

#include "winfixture.h"

#include "core/platform/voplatform.h"
#include "core/windows/rctqcaptureoverlay.h"
#include "whiteboard/screenshot/qscreenshot.h"
#include "votestplanted.h"

#include <wexautils.h>

#include <QtCore/QTemporaryDir>

using namespace VoTest;

namespace {

// Milliseconds, the upper bound for the capture tool to cover the desktop and for each module call
// to answer.
constexpr int Timeout = 60000;
const QSize PictureSize(64, 48);

QImage picture()
{
    QImage image(PictureSize, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    return image;
}

// Ignores the screen, window and rectangle it is asked for and returns the fixed picture, so a
// failing grabWindow row points to the save and not to the grab.
class Grabber : public VoWindowGrabber
{
public:
    QPixmap grabWindow(QScreen *, WId, int, int, int, int) override { return QPixmap::fromImage(picture()); }
};

// The capture as the user finishing a selection gives it.
QImage finishedCapture(QWidget *, const QString &, int, RCTQCaptureOverlay::Outcome *outcome, QString *)
{
    // The outcome pointer may be null, so it is written only when given.
    if (outcome)
        *outcome = RCTQCaptureOverlay::Finished;
    return picture();
}

// The dialog hook is given a plain function, which cannot capture the scene, so the path travels
// through this variable. It must be set before save() runs.
QString savedTo; // what the save dialog answers; the child's own
QString answerSave(const QString &, const QString &, const QString &) { return savedTo; }

// The warnings logged so far, one per line after a line break.
QByteArray warnings()
{
    // Each line starts with its break, so the result can be appended straight to an answer:
    // "Saved" without warnings stays "Saved", and with one it becomes two lines that saves()
    // splits again.
    QByteArray lines;
    for (const WexaLogLine &line : WexaTestKit::logs()) {
        if (line.level <= 2)
            lines += '\n' + line.tag.toUtf8() + ": " + line.text.toUtf8();
    }
    return lines;
}

} // namespace

class tst_RCTQCaptureOwner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void saves_data();
    void saves();
};

void tst_RCTQCaptureOwner::initTestCase()
{
    VOTEST_PLANTING_READY();
}

void tst_RCTQCaptureOwner::saves_data()
{
    QTest::addColumn<QString>("writer"); // "grabWindow", "takeScreenShot", "tool"
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("warning"); // how the one warning starts; empty: none
    QTest::addColumn<QString>("target");  // "new", "old", "link"
    QTest::addColumn<bool>("victimWritten");
    // What each writer answers when it saves and when it is refused, and how its warning starts.
    // "path" is a marker, not a literal answer: saves() replaces it with the target's full path,
    // known only once the scene exists.
    const struct
    {
        const char *writer;
        const char *saved;
        const char *refused;
        const char *warning;
    } writers[] = {
        {"grabWindow", "0", "-4", "winmgr: grabWindow save failed: 5: "},
        {"takeScreenShot", "path", "save error", "winmgr: save screenshot error: "},
        {"tool", "Saved", "SaveFailed", "scshot: save screenshot error: "},
    };
    for (const auto &w : writers) {
        // Starts a row and fills its first column. It returns a pointer so that the caller can
        // stream the other five columns into the same row, in the order in which they were added
        // above.
        auto row = [&w](const char *planted) {
            const QString tag = QStringLiteral("%1, %2").arg(QLatin1String(w.writer), QLatin1String(planted));
            return &(QTest::newRow(qPrintable(tag)) << QString::fromLatin1(w.writer));
        };
        *row("nothing") << Planted::Nothing << w.saved << "" << "new" << false;
        *row("own file") << Planted::OwnFile << w.saved << "" << "new" << false;
        *row("another user's file") << Planted::OthersFile << w.refused << w.warning << "old" << false;
        *row("another user's link") << Planted::OthersLink << w.refused << w.warning << "link" << false;
        *row("own link") << Planted::OwnLink << w.saved << "" << "link" << true;
        *row("folder owner's link") << Planted::FolderOwnersLink << w.saved << "" << "link" << true;
        *row("second name") << Planted::SecondName << w.saved << "" << "new" << false;
        *row("folder taking no new entries") << Planted::LockedFolder << w.refused << w.warning << "old" << false;
    }
}

void tst_RCTQCaptureOwner::saves()
{
    QFETCH(QString, writer);
    QFETCH(Planted, planted);
    QFETCH(QString, answer);
    QFETCH(QString, warning);
    QFETCH(QString, target);
    QFETCH(bool, victimWritten);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PlantedScene scene;
    // The scene is planted here in the parent, before the child gives up its rights; the child
    // only does the saving.
    QVERIFY(scene.make(dir.path(), planted, QStringLiteral("target.png")));

    // The child is a separate process, so nothing it assigns reaches the checks below. Everything
    // they need travels in the returned bytes: the answer on the first line, then one line per
    // warning.
    const ChildRun child = runAsUser([&]() -> QByteArray {
        if (writer == QLatin1String("tool")) {
            const WexaTestKit logged; // records the warnings
            const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
            QScreenShotDesktop stand;
            stand.virtualGeometry = desktop;
            stand.screens = {desktop};
            stand.picture = QPixmap::fromImage(picture().scaled(desktop.size()));
            QScreenShot::setDesktopForTest(&stand);
            QScreenShot::setSaveDialogForTest(answerSave);
            savedTo = scene.target();
            QScreenShot shot;
            // The marker returned on failure matches no expected answer, so a tool that never came
            // up shows in the comparison instead of passing as a refusal.
            if (!shot.start(nullptr, QString())
                || !QTest::qWaitFor([&] { return shot.geometry() == desktop; }, Timeout))
                return "<not started>";
            // Nothing chosen: the whole picture is saved.
            shot.save();
            // The outcome travels as its enum key, the "Saved" or "SaveFailed" of the table.
            const QMetaEnum outcomes = QMetaEnum::fromType<QScreenShot::Outcome>();
            return outcomes.valueToKey(shot.outcome()) + warnings();
        }
        WinFixture f;
        if (writer == QLatin1String("grabWindow")) {
            Grabber grabber;
            VoPlatform::setWindowGrabber(&grabber);
            const WexaAnswer a = f.kit.callAndWait(f.manager, "grabWindow", {5, QVariantMap{{"path", scene.target()}}},
                                                   Timeout);
            // The grabber lives on this block's stack, so it is unregistered before it goes out of
            // scope.
            VoPlatform::setWindowGrabber(nullptr);
            return a.args.value(0).toString().toUtf8() + warnings();
        }
        RCTQCaptureOverlay::setTakeFunction(finishedCapture);
        const WexaAnswer a = f.kit.callAndWait(f.manager, "takeScreenShot", {0, QVariantMap{{"path", scene.target()}}},
                                               Timeout);
        const QVariantMap result = a.args.value(0).toMap();
        // A success carries "path" and a failure "error"; whichever is present becomes the first
        // line.
        return result.value(result.contains("path") ? "path" : "error").toString().toUtf8() + warnings();
    });
    QCOMPARE(child.exitCode, 0);
    // Splitting gives at least one element even for an empty report, so takeFirst() has something
    // to take.
    QStringList lines = QString::fromUtf8(child.report).split(QLatin1Char('\n'));
    const QString said = lines.takeFirst();
    QCOMPARE(said, answer == QLatin1String("path") ? scene.target() : answer);
    if (warning.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        // A refusal logs exactly one warning, made of the writer's prefix, the target's path and
        // the system's reason.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), warning + scene.target() + QStringLiteral(": Permission denied"));
    }
    // Where a link is followed, the picture must have arrived in the file behind it; the format is
    // named so that the file's suffix plays no part. In the other rows that file must keep its
    // bytes.
    if (victimWritten)
        QVERIFY(!QImage(scene.victim(), "PNG").isNull());
    else
        QCOMPARE(PlantedScene::content(scene.victim()), PlantedScene::victimData());
    // "new" asks for a readable picture that is no link and belongs to the child's user. In the
    // "second name" row this holds while the victim keeps its old data, so the save must replace
    // the name, not write into the shared file.
    if (target == QLatin1String("new")) {
        QVERIFY(!PlantedScene::isLink(scene.target()));
        QVERIFY(!QImage(scene.target()).isNull());
        QCOMPARE(PlantedScene::status(scene.target()).st_uid, childUid());
    } else if (target == QLatin1String("old")) {
        QCOMPARE(PlantedScene::content(scene.target()), PlantedScene::oldData());
    } else {
        QVERIFY(PlantedScene::isLink(scene.target()));
    }
    // No hidden entry may be left in the folder, whether the save succeeded or was refused.
    QVERIFY(scene.entries().filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty());
}

QTEST_MAIN(tst_RCTQCaptureOwner)
#include "tst_rctqcaptureowner.moc"
