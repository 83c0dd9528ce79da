// saveImage of the image view and of the crop view at a name that another
// user may have planted in a shared folder (1777, as /tmp): run as a user
// without root's rights, in a child process with a runtime of its own.
// Another user's file or link is never written; the user's own link is
// followed; a second name of the user's file is replaced as a name.

#include "content/image/rctqimageedit.h"
#include "content/image/rctqimageeditmanager.h"
#include "content/image/rctqimageview.h"
#include "content/image/rctqimageviewmanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"
#include "votestplanted.h"

#include <wexautils.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace VoTest;

namespace {

// Milliseconds. The wait for the load and the wait for the save's answer each get this whole
// amount, one after the other.
constexpr int Timeout = 60000;
// Smaller than the 200 x 200 view and not square. It is also the upper bound that isPicture checks
// a saved file against.
const QSize PictureSize(60, 40);

// Whether file holds a picture of the view's (a crop of it is smaller).
bool isPicture(const QString &file)
{
    // A file that cannot be decoded gives a null image, so other content at that path counts as no
    // picture. The size is bounded from above only, because the crop view writes its selection and
    // not the whole 60 x 40.
    const QImage image(file, "PNG");
    return !image.isNull() && image.width() <= PictureSize.width() && image.height() <= PictureSize.height();
}

} // namespace

// One table-driven test. The parent plants the scene and writes the source picture, the child
// loads that picture and calls saveImage, and the parent then compares the child's report and what
// is left on disk with the row.
class tst_RCTQImageSaveOwner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void saveImage_data();
    void saveImage();
};

void tst_RCTQImageSaveOwner::initTestCase()
{
    VOTEST_PLANTING_READY();
}

void tst_RCTQImageSaveOwner::saveImage_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<bool>("saved");
    // "new" expects a regular file with the picture, owned by the child's user; "old" expects the
    // planted content untouched; "link" expects the name to be a link still.
    QTest::addColumn<QString>("target"); // "new", "old", "link"
    // Whether the scene's victim file ends up holding the picture. That is expected for the user's
    // own link alone, where the save goes through the link.
    QTest::addColumn<bool>("victimWritten");
    // Both views go through the same seven cases, which makes 14 rows.
    for (const char *view : {"RCTQImageView", "RCTQImageEdit"}) {
        // Starts a row with its view column and leaves the other four to the caller, in the order
        // of the addColumn calls. It returns a pointer because a lambda with a deduced return type
        // would return QTestData by value, and that class cannot be copied.
        auto row = [view](const char *planted) {
            const QString tag = QStringLiteral("%1, %2").arg(QLatin1String(view), QLatin1String(planted));
            return &(QTest::newRow(qPrintable(tag)) << QString::fromLatin1(view));
        };
        *row("nothing") << Planted::Nothing << true << "new" << false;
        *row("own file") << Planted::OwnFile << true << "new" << false;
        *row("another user's file") << Planted::OthersFile << false << "old" << false;
        *row("another user's link") << Planted::OthersLink << false << "link" << false;
        *row("own link") << Planted::OwnLink << true << "link" << true;
        *row("second name") << Planted::SecondName << true << "new" << false;
        *row("folder taking no new entries") << Planted::LockedFolder << false << "old" << false;
    }
}

void tst_RCTQImageSaveOwner::saveImage()
{
    QFETCH(QString, view);
    QFETCH(Planted, planted);
    QFETCH(bool, saved);
    QFETCH(QString, target);
    QFETCH(bool, victimWritten);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PlantedScene scene;
    QVERIFY(scene.make(dir.path(), planted, QStringLiteral("target.png")));
    const QString source = dir.filePath(QStringLiteral("picture.png"));
    QImage picture(PictureSize, QImage::Format_RGB32);
    picture.fill(QColor(30, 180, 60));
    QVERIFY(picture.save(source));
    // The child reads this file as the unprivileged user, so its read permission must not depend
    // on the parent's umask.
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0644) == 0);

    // The bytes returned come back as child.report. QVERIFY cannot be used in here, since it
    // returns without a value; a failed step returns a bracketed text instead, which matches
    // neither "saved ..." nor "refused" and so fails the parent's comparison while naming the
    // step.
    const ChildRun child = runAsUser([&]() -> QByteArray {
        WexaTestKit kit;
        if (!kit.loadModules(&wexa_load_module))
            return "<no modules>";
        ViewFixture views(view);
        views.showHost();
        WEXAView *made = views.create<WEXAView>(kit, 2, {{"style", QVariantMap{{"width", 200}, {"height", 200}}}});
        if (!made)
            return "<no view>";
        // Both branches are cast to the base class because the conditional operator needs one
        // common type.
        WEXAModule *manager = view == QLatin1String("RCTQImageView")
                                  ? static_cast<WEXAModule *>(kit.module<RCTQImageViewManager>())
                                  : static_cast<WEXAModule *>(kit.module<RCTQImageEditManager>());
        // The view's class is known by name at run time only, hence the string-based signals. The
        // spy has to exist before the update below sets the image, or it could miss the signal.
        QSignalSpy loaded(made->widget(), view == QLatin1String("RCTQImageView")
                                              ? SIGNAL(loadFinished(int, QString))
                                              : SIGNAL(imageChanged(QString)));
        views.update(kit, 2, {{"image", QUrl::fromLocalFile(source).toString()}});
        if (!loaded.wait(Timeout))
            return "<not loaded>";
        const WexaAnswer answer = kit.callAndWait(manager, "saveImage", {2, scene.target()}, Timeout);
        QByteArray said = answer.args.value(0).toBool() ? "saved " + answer.args.value(1).toString().toUtf8()
                                                        : QByteArrayLiteral("refused");
        // Log lines up to level 2 follow the answer, one per line, so the parent can check them as
        // well.
        for (const WexaLogLine &line : WexaTestKit::logs()) {
            if (line.level <= 2)
                said += '\n' + line.tag.toUtf8() + ": " + line.text.toUtf8();
        }
        return said;
    });
    QCOMPARE(child.exitCode, 0);
    QStringList lines = QString::fromUtf8(child.report).split(QLatin1Char('\n'));
    // The first line is the answer and the rest are log lines. split returns at least one element,
    // so takeFirst is valid even for an empty report.
    const QString said = lines.takeFirst();
    if (saved) {
        // The digest answered is the written file's.
        QCOMPARE(said, QStringLiteral("saved ") + QString::fromLatin1(hbFileMd5(scene.target())));
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(said, QStringLiteral("refused"));
        QCOMPARE(lines.size(), 1);
        // The refusal must name the target's path and the system's reason, so a save that failed
        // for some other cause does not pass.
        QVERIFY2(lines.first().contains(QStringLiteral("save image error: ") + scene.target()
                                        + QStringLiteral(": Permission denied")),
                 qPrintable(lines.first()));
    }
    // Checked on every row, including those where the target has nothing to do with the victim.
    if (victimWritten)
        QVERIFY(isPicture(scene.victim()));
    else
        QCOMPARE(PlantedScene::content(scene.victim()), PlantedScene::victimData());
    if (target == QLatin1String("new")) {
        QVERIFY(!PlantedScene::isLink(scene.target()));
        QVERIFY(isPicture(scene.target()));
        QCOMPARE(PlantedScene::status(scene.target()).st_uid, childUid());
    } else if (target == QLatin1String("old")) {
        QCOMPARE(PlantedScene::content(scene.target()), PlantedScene::oldData());
    } else {
        QVERIFY(PlantedScene::isLink(scene.target()));
    }
    // No entry starting with a dot may stay behind in the folder, whether the save succeeded or
    // was refused.
    QVERIFY(scene.entries().filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty());
}

QTEST_MAIN(tst_RCTQImageSaveOwner)
#include "tst_rctqimagesaveowner.moc"
