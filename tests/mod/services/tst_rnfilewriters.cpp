// The file manager's writers at a name that another user may have planted
// in a shared folder (1777, as /tmp): writeFileSync, writeFile, copy of a
// file and of a tree, and download (its .pvd file and its target). Each runs
// as a user without root's rights, in a child process with a runtime of its
// own; the root parent planted the names and checks what became of them and
// of the user's other file that the planted links and names point to.

#include "rnheldbodyserver.h"
#include "rntestevents.h"

#include "services/vomodentry.h"
#include "services/rnfilemanager.h"
#include "votestplanted.h"
#include "vomodulefixture.h"
#include <wexatesthttpserver.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace VoTest;

namespace {

constexpr int Timeout = 60000;
constexpr qint64 DownloadSize = 100000;
const QByteArray NewData("the new content\n");

QByteArray generated(qint64 size)
{
    QByteArray data(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[int(i)] = WexaTestHttpServer::generatedByte(i);
    return data;
}

// Runs work with a runtime that holds the file manager, as the other user;
// answers what work said, then the warnings logged, one per line.
ChildRun asUser(const std::function<QByteArray(VoModuleFixture<RNFileManager> &)> &work)
{
    return runAsUser([&] {
        ::umask(022);
        VoModuleFixture<RNFileManager> fx;
        if (!fx.load(&wexa_load_module))
            return QByteArrayLiteral("<no file manager>");
        QByteArray said = work(fx);
        fx.reset();
        for (const WexaLogLine &line : WexaTestKit::logs()) {
            if (line.level <= 2)
                said += '\n' + line.tag.toUtf8() + ": " + line.text.toUtf8();
        }
        return said;
    });
}

// The target's state after the write: "new", "old", "link" or "missing".
QString targetState(const QString &target, const QByteArray &newData)
{
    if (PlantedScene::isLink(target))
        return QStringLiteral("link");
    const QByteArray content = PlantedScene::content(target);
    if (content == newData)
        return QStringLiteral("new");
    if (content == PlantedScene::oldData())
        return QStringLiteral("old");
    if (!QFileInfo::exists(target))
        return QStringLiteral("missing");
    return QString::fromUtf8(content.left(40));
}

} // namespace

class tst_RNFileWriters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writeAndCopy_data();
    void writeAndCopy();
    void download_data();
    void download();
    void keptDownloadStaysPrivate_data();
    void keptDownloadStaysPrivate();

private:
    void checkVictim(const PlantedScene &scene, bool written, const QByteArray &newData);

    bool m_privateMounts = false;
};

void tst_RNFileWriters::initTestCase()
{
    VOTEST_PLANTING_READY();
    // The mounts made here are this process's own (and its children's):
    // none outlives a test that ends early.
    if (::unshare(CLONE_NEWNS) == 0)
        m_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void tst_RNFileWriters::checkVictim(const PlantedScene &scene, bool written, const QByteArray &newData)
{
    QCOMPARE(PlantedScene::content(scene.victim()), written ? newData : PlantedScene::victimData());
    QCOMPARE(PlantedScene::status(scene.victim()).st_uid, childUid());
}

void tst_RNFileWriters::writeAndCopy_data()
{
    QTest::addColumn<QString>("method"); // "writeFileSync", "writeFile", "copy", "copy tree"
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("answer");  // the write's error text; empty: written
    QTest::addColumn<QString>("warning"); // how the one warning starts; empty: none
    QTest::addColumn<QString>("reason");  // and ends
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("victimWritten");

    const QString denied = QStringLiteral(": Permission denied");
    // The system's rule for a sticky folder that is not the user's: another
    // user's link there cannot be replaced as a name.
    const QString notPermitted = QStringLiteral(": Operation not permitted");
    for (const char *method : {"writeFileSync", "writeFile", "copy", "copy tree"}) {
        const bool writes = QByteArray(method).startsWith("write");
        const bool tree = QByteArray(method) == "copy tree";
        const QString refused = writes ? QStringLiteral("open file error") : QString();
        const QString warning = writes ? QStringLiteral("open file error: ")
                                : tree ? QStringLiteral("copy recursively error: ")
                                       : QStringLiteral("copy error: ");
        auto row = [method](const char *planted) {
            const QString tag = QStringLiteral("%1, %2").arg(QLatin1String(method), QLatin1String(planted));
            return &(QTest::newRow(qPrintable(tag)) << QString::fromLatin1(method));
        };
        *row("nothing") << Planted::Nothing << "" << "" << "" << "new" << false;
        *row("own file") << Planted::OwnFile << "" << "" << "" << "new" << false;
        *row("another user's file") << Planted::OthersFile << refused << warning << denied << "old" << false;
        // Neither followed nor replaced as a name, whoever may replace it.
        *row("another user's link") << Planted::OthersLink << refused << warning << denied << "link" << false;
        if (writes) {
            *row("own link") << Planted::OwnLink << "" << "" << "" << "link" << true;
            *row("folder owner's link") << Planted::FolderOwnersLink << "" << "" << "" << "link" << true;
        } else {
            // Replaced as a name, where the sticky folder lets the user.
            *row("own link") << Planted::OwnLink << "" << "" << "" << "new" << false;
            *row("folder owner's link") << Planted::FolderOwnersLink << "" << warning << notPermitted << "link"
                                        << false;
        }
        *row("second name") << Planted::SecondName << "" << "" << "" << "new" << false;
        *row("folder taking no new entries") << Planted::LockedFolder << refused << warning << denied << "old"
                                             << false;
    }
}

void tst_RNFileWriters::writeAndCopy()
{
    QFETCH(QString, method);
    QFETCH(Planted, planted);
    QFETCH(QString, answer);
    QFETCH(QString, warning);
    QFETCH(QString, reason);
    QFETCH(QString, target);
    QFETCH(bool, victimWritten);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PlantedScene scene;
    QVERIFY(scene.make(dir.path(), planted));
    // The copies' source: a file of root's that all may read.
    const QString tree = dir.filePath(QStringLiteral("tree"));
    const QString source = tree + QStringLiteral("/target");
    QVERIFY(QDir().mkpath(tree));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(NewData) == NewData.size());
    file.close();
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0644) == 0);

    const ChildRun child = asUser([&](VoModuleFixture<RNFileManager> &fx) -> QByteArray {
        if (method == QLatin1String("writeFileSync"))
            return fx.call("writeFileSync", {scene.target(), NewData}).result.toMap().value("error").toString().toUtf8();
        if (method == QLatin1String("writeFile")) {
            const WexaAnswer a = fx.callAndWait("writeFile", {scene.target(), NewData}, Timeout);
            return a.index == 0 ? QByteArray() : a.args.value(0).toString().toUtf8();
        }
        if (method == QLatin1String("copy"))
            fx.call("copy", {source, scene.target(), false, true});
        else
            fx.call("copy", {tree, scene.folder(), true, true});
        // Answered after the copy: the calls run in order.
        fx.callAndWait("exists", {scene.target()}, Timeout);
        return QByteArray();
    });
    QCOMPARE(child.exitCode, 0);
    QStringList lines = QString::fromUtf8(child.report).split(QLatin1Char('\n'));
    QCOMPARE(lines.takeFirst(), answer);
    const QStringList warnings = lines.filter(QStringLiteral("filemgr: "));
    if (warning.isEmpty()) {
        QCOMPARE(warnings, QStringList());
    } else {
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QStringLiteral("filemgr: ") + warning), qPrintable(warnings.first()));
        QVERIFY2(warnings.first().endsWith(reason), qPrintable(warnings.first()));
    }
    checkVictim(scene, victimWritten, NewData);
    QCOMPARE(targetState(scene.target(), NewData), target);
    // No new file is left beside the name.
    QVERIFY2(scene.entries().filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty(),
             qPrintable(scene.entries().join(QLatin1Char(' '))));
}

void tst_RNFileWriters::download_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<bool>("atTemporary"); // planted at target.pvd, else at the target
    QTest::addColumn<QString>("outcome");  // "finished 0", "finished -2: TEXT", "error -1"
    QTest::addColumn<QString>("warning");  // the end of the warning; empty: none
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("temporaryLeft"); // the .pvd name holds something after

    const QString ok = QStringLiteral("finished 0");
    const QString notOpened = QStringLiteral("error -1");
    const QString denied = QStringLiteral("target.pvd: Permission denied");
    // The .pvd name: never through a link or a second name; only a leftover
    // file of the user's own is replaced.
    QTest::newRow(".pvd: nothing") << Planted::Nothing << true << ok << "" << "new" << false;
    QTest::newRow(".pvd: own leftover") << Planted::OwnFile << true << ok << "" << "new" << false;
    QTest::newRow(".pvd: another user's file") << Planted::OthersFile << true << notOpened << denied << "missing"
                                               << true;
    QTest::newRow(".pvd: another user's link") << Planted::OthersLink << true << notOpened << denied << "missing"
                                               << true;
    QTest::newRow(".pvd: own link") << Planted::OwnLink << true << notOpened << denied << "missing" << true;
    QTest::newRow(".pvd: folder owner's link") << Planted::FolderOwnersLink << true << notOpened << denied
                                               << "missing" << true;
    QTest::newRow(".pvd: second name of the user's file") << Planted::SecondName << true << notOpened << denied
                                                          << "missing" << true;
    QTest::newRow(".pvd: folder taking no new entries") << Planted::LockedFolder << true << notOpened << denied
                                                        << "old" << false;
    // The target: replaced by a rename, as a name; never another user's file.
    QTest::newRow("target: own file") << Planted::OwnFile << false << ok << "" << "new" << false;
    QTest::newRow("target: another user's file")
        << Planted::OthersFile << false << "finished -2: rename file error: Permission denied"
        << "target: Permission denied" << "old" << true;
    QTest::newRow("target: another user's link")
        << Planted::OthersLink << false << "finished -2: rename file error: Permission denied"
        << "target: Permission denied" << "link" << true;
    QTest::newRow("target: own link") << Planted::OwnLink << false << ok << "" << "new" << false;
    QTest::newRow("target: second name of the user's file") << Planted::SecondName << false << ok << "" << "new"
                                                            << false;
}

void tst_RNFileWriters::download()
{
    QFETCH(Planted, planted);
    QFETCH(bool, atTemporary);
    QFETCH(QString, outcome);
    QFETCH(QString, warning);
    QFETCH(QString, target);
    QFETCH(bool, temporaryLeft);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PlantedScene scene;
    QVERIFY(scene.make(dir.path(), planted, QStringLiteral("target"),
                       atTemporary ? QStringLiteral("target.pvd") : QString()));
    const QString temporary = scene.target() + QStringLiteral(".pvd");
    const QByteArray temporaryBefore = PlantedScene::content(temporary);

    const ChildRun child = asUser([&](VoModuleFixture<RNFileManager> &fx) -> QByteArray {
        WexaTestHttpServer server;
        if (!server.listenPlain())
            return "<no server>";
        WexaTestHttpServer::Route route;
        route.generatedSize = DownloadSize;
        server.setRoute("/file", route);
        const RNTestEvents events(fx.kit(), QStringLiteral("trans_events"), Timeout);
        if (!fx.call("download", {7, server.url("/file").toString(), scene.target()}).ok)
            return "<not called>";
        auto ended = [&] {
            return events.names(7).contains(QStringLiteral("finished"))
                   || events.last(7, QStringLiteral("error")).value(QStringLiteral("error")) == -1;
        };
        if (!WexaTestKit::waitFor(ended, Timeout))
            return "<no end>";
        fx->drain();
        const QVariantMap finished = events.last(7, QStringLiteral("finished"));
        if (finished.isEmpty())
            return "error -1";
        QByteArray said = "finished " + QByteArray::number(finished.value(QStringLiteral("error")).toInt());
        if (finished.contains(QStringLiteral("errorString")))
            said += ": " + finished.value(QStringLiteral("errorString")).toString().toUtf8();
        return said;
    });
    QCOMPARE(child.exitCode, 0);
    QStringList lines = QString::fromUtf8(child.report).split(QLatin1Char('\n'));
    QCOMPARE(lines.takeFirst(), outcome);
    const QStringList warnings = lines.filter(QStringLiteral("transtask: "));
    if (warning.isEmpty()) {
        QCOMPARE(warnings, QStringList());
    } else {
        QVERIFY2(warnings.size() >= 1, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(warnings.first().endsWith(warning), qPrintable(warnings.first()));
    }

    checkVictim(scene, false, QByteArray());
    const QByteArray data = generated(DownloadSize);
    QCOMPARE(targetState(scene.target(), data), target);
    if (target == QLatin1String("new")) {
        QCOMPARE(PlantedScene::status(scene.target()).st_uid, childUid());
        // A replaced file of the user's keeps its mode (the second name's
        // file is the victim, 0600).
        uint mode = 0644;
        if (!atTemporary && planted == Planted::OwnFile)
            mode = PlantedScene::OwnFileMode;
        if (!atTemporary && planted == Planted::SecondName)
            mode = 0600;
        QCOMPARE(PlantedScene::mode(scene.target()), mode);
    }
    // What was at the .pvd name stays as it was; a download that could not
    // replace its target keeps its data there.
    const bool present = QFileInfo::exists(temporary) || PlantedScene::isLink(temporary);
    QCOMPARE(present, temporaryLeft);
    if (temporaryLeft && atTemporary)
        QCOMPARE(PlantedScene::content(temporary), temporaryBefore);
    if (temporaryLeft && !atTemporary)
        QCOMPARE(PlantedScene::content(temporary), data);
}

enum class NameRefused { ReadOnlyFolder, MountedOver };
Q_DECLARE_METATYPE(NameRefused)

void tst_RNFileWriters::keptDownloadStaysPrivate_data()
{
    QTest::addColumn<NameRefused>("refused");
    QTest::addColumn<QString>("reason");
    // The file gets the mode of a new file there (0644 under umask 022)
    // before the rename that the folder refuses.
    QTest::newRow("folder made read-only during the transfer") << NameRefused::ReadOnlyFolder
                                                               << "Permission denied";
    // The file gets the mode of the user's file at the name (0644) before
    // the rename over the mount point.
    QTest::newRow("a file mounted over the name") << NameRefused::MountedOver << "Device or resource busy";
}

// A download whose finished file cannot take its name keeps it as
// target.pvd with the data, the user's alone (0600) as it was made, though
// it was given the mode of its name just before.
void tst_RNFileWriters::keptDownloadStaysPrivate()
{
    QFETCH(NameRefused, refused);
    QFETCH(QString, reason);
    if (refused == NameRefused::MountedOver && !m_privateMounts)
        QSKIP("a mount namespace of the test's own takes root on Linux");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const uid_t user = childUid();
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(giveTo(dir.path(), 0, 0755));
    QVERIFY(giveTo(folder, user, 0755));
    const QString target = folder + QStringLiteral("/target");
    const QString pvd = target + QStringLiteral(".pvd");
    const QString mounted = dir.filePath(QStringLiteral("mounted"));
    const QByteArray old("the file at the name\n");
    bool mountMade = false;
    const auto unmount = qScopeGuard([&] {
        if (mountMade)
            ::umount2(QFile::encodeName(target).constData(), MNT_DETACH);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    });
    if (refused == NameRefused::MountedOver) {
        // Both the user's own, 0644: the file at the name may be replaced,
        // only the mount keeps its name.
        for (const QString &file : {target, mounted}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
            f.close();
            QVERIFY(giveTo(file, user, 0644));
        }
        QVERIFY(::mount(QFile::encodeName(mounted).constData(), QFile::encodeName(target).constData(), nullptr,
                        MS_BIND, nullptr)
                == 0);
        mountMade = true;
    }
    const QByteArray body = generated(256 * 1024);
    const int sent = 64 * 1024;

    const ChildRun child = asUser([&](VoModuleFixture<RNFileManager> &fx) -> QByteArray {
        HeldBodyServer server(body, sent);
        if (!server.listen(QHostAddress::LocalHost))
            return "<no server>";
        const RNTestEvents events(fx.kit(), QStringLiteral("trans_events"), Timeout);
        if (!fx.call("download", {7, server.url().toString(), target}).ok)
            return "<not called>";
        // The transfer runs, its first part written, the rest held back.
        if (!WexaTestKit::waitFor([&] { return QFileInfo(pvd).size() == sent; }, Timeout))
            return "<no first part>";
        if (refused == NameRefused::ReadOnlyFolder && ::chmod(QFile::encodeName(folder).constData(), 0555) != 0)
            return "<folder not made read-only>";
        server.release();
        if (!events.waitFor(7, QStringLiteral("finished")))
            return "<no end>";
        fx->drain();
        const QVariantMap finished = events.last(7, QStringLiteral("finished"));
        return "finished " + QByteArray::number(finished.value(QStringLiteral("error")).toInt()) + ": "
               + finished.value(QStringLiteral("errorString")).toString().toUtf8();
    });
    QCOMPARE(child.exitCode, 0);
    QStringList lines = QString::fromUtf8(child.report).split(QLatin1Char('\n'));
    QCOMPARE(lines.takeFirst(), QStringLiteral("finished -2: rename file error: ") + reason);
    const QStringList warnings = lines.filter(QStringLiteral("transtask: rename file error: "));
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().endsWith(reason), qPrintable(warnings.first()));
    // The data stays in the .pvd file, the user's alone; the name keeps
    // what it held.
    QCOMPARE(PlantedScene::content(pvd), body);
    const struct stat kept = statOf(pvd);
    QCOMPARE(kept.st_uid, user);
    QCOMPARE(QString::number(kept.st_mode & 07777, 8), QStringLiteral("600"));
    if (refused == NameRefused::MountedOver)
        QCOMPARE(PlantedScene::content(target), old);
    else
        QVERIFY(!QFileInfo::exists(target));
}

QTEST_MAIN(tst_RNFileWriters)
#include "tst_rnfilewriters.moc"
