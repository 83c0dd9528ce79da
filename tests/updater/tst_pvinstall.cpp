// The install worker in a temporary install root, with packages made at
// test time. Each installation runs in a child process: this test program,
// linked into the root as the running version's executable and started
// with "--install-child", so that the running version directory is what
// QCoreApplication::applicationDirPath() gives, as in the field. The child
// drives PvInstall on a work thread the way the update dialog does and
// prints its progress and result; the test checks the disk.
//
// The read-only and the full install roots are mounts (a read-only bind, a
// small tmpfs) in the test's own mount namespace, so that they bind even
// for root and vanish with the test process.

#include "pvinstall.h"

#include "archivetestutil.h"
#include "pvtestsync.h"
#include "votestuser.h"

#include <wexautils.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ArchiveTest;

namespace {

const char kChildSwitch[] = "--install-child";
bool g_privateMounts = false;

// The running version's own program, as the child is started under it.
const char kProgram[] = "pvupdate";

// Child: installs args[2] as version args[3] beside the running version.
// Options: --stop-at N (the GUI thread stops the installation when item N
// begins), --hang-at N (the work thread stops dead at item N, to be
// killed), --target PATH and --staging PATH (instead of the dialog's),
// --fail-sync CALLS (a comma list: syncfs and fsync fail with EIO, fsync on
// folders; exchange refuses renameat2's RENAME_EXCHANGE with EINVAL).
int runInstallChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString package = args.value(2);
    const QString version = args.value(3);
    int stopAt = -1;
    int hangAt = -1;
    int failing = PvTestSync::None;
    QDir root(QCoreApplication::applicationDirPath());
    root.cdUp();
    QString target = root.absoluteFilePath(version);
    QString staging = root.absoluteFilePath(QStringLiteral("tmp_") + version);
    for (int i = 4; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--stop-at"))
            stopAt = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--hang-at"))
            hangAt = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--target"))
            target = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--staging"))
            staging = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--fail-sync")) {
            const QStringList calls = args.at(i + 1).split(QLatin1Char(','));
            if (calls.contains(QLatin1String("syncfs")))
                failing |= PvTestSync::SyncFs;
            if (calls.contains(QLatin1String("fsync")))
                failing |= PvTestSync::FsyncFolder;
            if (calls.contains(QLatin1String("exchange")))
                failing |= PvTestSync::Exchange;
        }
    }
    const PvTestSync::Failure failure(failing);

    QThread workThread;
    workThread.start();
    PvInstall *install = new PvInstall;
    QSemaphore stopped;
    QObject::connect(install, &PvInstall::installProgress, install, [&](int extracted, int total) {
        std::printf("progress %d %d\n", extracted, total);
        std::fflush(stdout);
        if (extracted == hangAt) {
            std::printf("hang\n");
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        }
        if (extracted == stopAt) {
            // As at the updater's exit: the GUI thread asks for the stop
            // while the work thread extracts.
            QMetaObject::invokeMethod(&app, [&] { install->stopInstall(); stopped.release(); },
                                      Qt::QueuedConnection);
            stopped.acquire();
        }
    }, Qt::DirectConnection);
    QObject::connect(install, &PvInstall::installFinished, &app, [&](bool result) {
        std::printf("finished %d\n", result ? 1 : 0);
        std::printf("error %s\n", install->lastError().toUtf8().constData());
        std::fflush(stdout);
        app.quit();
    });
    install->setWorkThread(&workThread);
    install->startInstall(package, target, staging);
    const int code = app.exec();
    workThread.quit();
    workThread.wait();
    delete install;
    return code;
}

// Mounts made here live in this process's own namespace only.
void enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return;
    g_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

class MountGuard
{
public:
    ~MountGuard()
    {
        if (!m_path.isEmpty())
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool bindReadOnly(const QString &path)
    {
        const QByteArray p = QFile::encodeName(path);
        if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_path = p;
        return ::mount(nullptr, p.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    bool tmpfs(const QString &path, qint64 bytes)
    {
        const QByteArray p = QFile::encodeName(path);
        const QByteArray options = "size=" + QByteArray::number(bytes / 1024) + "k";
        if (::mount("tmpfs", p.constData(), "tmpfs", 0, options.constData()) != 0)
            return false;
        m_path = p;
        return true;
    }

private:
    QByteArray m_path;
};

struct ChildResult
{
    bool ran = false;
    bool finished = false;
    bool result = false;
    QString error;
    QList<QPair<int, int>> progress;
    QByteArray log; // the child's standard error: its log lines
};

ChildResult parseChild(const QByteArray &output)
{
    ChildResult r;
    r.ran = true;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("progress ")) {
            const QList<QByteArray> parts = line.split(' ');
            r.progress << qMakePair(parts.value(1).toInt(), parts.value(2).toInt());
        } else if (line.startsWith("finished ")) {
            r.finished = true;
            r.result = line.endsWith('1');
        } else if (line.startsWith("error ")) {
            r.error = QString::fromUtf8(line.mid(6));
        }
    }
    return r;
}

// Total bytes of the files below root, rounded up to whole pages.
qint64 pagesOf(const QString &root)
{
    qint64 total = 0;
    for (const QString &entry : listTree(root)) {
        if (!entry.endsWith(QLatin1Char('/')))
            total += (QFileInfo(root + QLatin1Char('/') + entry).size() + 4095) / 4096 * 4096;
    }
    return total;
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = char(seed >> 24);
    }
    return data;
}

} // namespace

class tst_PvInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void fullInstall_data();
    void fullInstall();
    void secondInstall();
    void programsRun_data();
    void programsRun();
    void emptyPackage();
    void refusedPaths_data();
    void refusedPaths();
    void stopInMiddle();
    void corruptPackage_data();
    void corruptPackage();
    void cutPackageOverInstalled_data();
    void cutPackageOverInstalled();
    void readOnlyRoot();
    void diskFull_data();
    void diskFull();
    void hostileNames_data();
    void hostileNames();
    void killedMidExtraction_data();
    void killedMidExtraction();
    void interruptedSwap_data();
    void interruptedSwap();
    void failingSync_data();
    void failingSync();
    void concurrentInstalls_data();
    void concurrentInstalls();
    void killedHolder_data();
    void killedHolder();
    void hostileLockFiles_data();
    void hostileLockFiles();
    void lockOfAnotherUser();

private:
    QString work(const QString &name) const { return m_work->filePath(name); }
    QString root(const QString &name) const { return m_root + QLatin1Char('/') + name; }
    // The running version "1.0" under root, with its marker and program, and
    // a snapshot of it in the work folder.
    void makeRunning(const QString &installRoot, bool marker = true);
    // A complete version directory name under the root: the running
    // version with extra content; its snapshot goes to the work folder.
    void makeVersion(const QString &name);
    // A package of a generated tree; tree receives the tree's folder.
    QString makePackage(const QString &name, int seed, QString *tree = nullptr);
    // The running version with tree laid over it, with the marker.
    QString expectedVersion(const QString &tree);
    ChildResult install(const QString &package, const QString &version,
                        const QStringList &options = QStringList());
    // install() in two steps: the child starts, then the test waits for its
    // end and reads its report.
    void startInstall(QProcess *child, const QString &package, const QString &version,
                      const QStringList &options = QStringList());
    ChildResult finishInstall(QProcess *child);
    // Starts a child that hangs holding the install root's lock, with the
    // staging directory of version half made, and waits until it hangs.
    void startHangingHolder(QProcess *child, const QString &package, const QString &version);
    void verifyUntouched(const QString &version);

    QTemporaryDir m_dir;
    QScopedPointer<QTemporaryDir> m_work;
    QString m_root;
    int m_expected = 0;
};

void tst_PvInstall::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!g_privateMounts)
        qWarning("no private mount namespace: the read-only and full root tests are skipped");
}

void tst_PvInstall::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
    m_root = work(QStringLiteral("root"));
    QVERIFY(QDir().mkpath(m_root));
}

void tst_PvInstall::makeRunning(const QString &installRoot, bool marker)
{
    const QString running = installRoot + QStringLiteral("/1.0");
    makeTree(running, 12, 1);
    QVERIFY(writeFile(running + QStringLiteral("/only-old.txt"), "kept from the running version\n"));
    if (marker)
        QVERIFY(writeFile(running + QStringLiteral("/palvo"), QByteArray()));
    const QString program = running + QLatin1Char('/') + QLatin1String(kProgram);
    const QString self = QCoreApplication::applicationFilePath();
    if (::link(QFile::encodeName(self).constData(), QFile::encodeName(program).constData()) != 0) {
        QVERIFY(QFile::copy(self, program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(self)));
    }
    const QString snapshot = work(QStringLiteral("snapshot-1.0"));
    ZUDDeleteRecursively(snapshot);
    QVERIFY(ZUDCopyRecursively(running, snapshot, true));
}

void tst_PvInstall::makeVersion(const QString &name)
{
    QVERIFY(ZUDCopyRecursively(work(QStringLiteral("snapshot-1.0")), root(name), true));
    QVERIFY(writeFile(root(name) + QStringLiteral("/version.txt"), name.toUtf8()));
    QVERIFY(writeFile(root(name) + QStringLiteral("/palvo"), QByteArray()));
    QVERIFY(ZUDCopyRecursively(root(name), work(QStringLiteral("snapshot-") + name), true));
}

QString tst_PvInstall::makePackage(const QString &name, int seed, QString *tree)
{
    const QString source = work(QStringLiteral("tree-") + name);
    makeTree(source, 16, seed, 20000);
    writeFile(source + QStringLiteral("/new/added.txt"), "added by " + name.toUtf8());
    const QString archive = work(name);
    const QString type = QStringLiteral("-t") + QFileInfo(name).suffix();
    if (!run(sevenZip(), {QStringLiteral("a"), QStringLiteral("-bd"), type, archive, QStringLiteral(".")}, source))
        return QString();
    if (tree)
        *tree = source;
    return archive;
}

QString tst_PvInstall::expectedVersion(const QString &tree)
{
    const QString expected = work(QStringLiteral("expected-%1").arg(++m_expected));
    if (!ZUDCopyRecursively(work(QStringLiteral("snapshot-1.0")), expected, true)
        || !ZUDCopyRecursively(tree, expected, true))
        return QString();
    if (!QFileInfo(expected + QStringLiteral("/palvo")).isFile())
        writeFile(expected + QStringLiteral("/palvo"), QByteArray());
    return expected;
}

ChildResult tst_PvInstall::install(const QString &package, const QString &version,
                                   const QStringList &options)
{
    QProcess child;
    startInstall(&child, package, version, options);
    return finishInstall(&child);
}

void tst_PvInstall::startInstall(QProcess *child, const QString &package, const QString &version,
                                 const QStringList &options)
{
    child->start(root(QStringLiteral("1.0/")) + QLatin1String(kProgram),
                 QStringList{QLatin1String(kChildSwitch), package, version} + options);
}

ChildResult tst_PvInstall::finishInstall(QProcess *child)
{
    const bool ended = child->waitForFinished(120000);
    // The child's log lines stay in the test's output.
    const QByteArray log = child->readAllStandardError();
    std::fwrite(log.constData(), 1, size_t(log.size()), stderr);
    if (!ended || child->exitStatus() != QProcess::NormalExit || child->exitCode() != 0) {
        qWarning() << "install child failed:" << child->exitStatus() << child->exitCode();
        child->kill();
        child->waitForFinished();
        return ChildResult();
    }
    ChildResult r = parseChild(child->readAllStandardOutput());
    r.log = log;
    return r;
}

void tst_PvInstall::startHangingHolder(QProcess *child, const QString &package, const QString &version)
{
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startInstall(child, package, version, {QStringLiteral("--hang-at"), QStringLiteral("3")});
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains("hang\n") && timer.elapsed() < 120000 && child->state() != QProcess::NotRunning) {
        child->waitForReadyRead(1000);
        output += child->readAllStandardOutput();
    }
    QVERIFY2(output.contains("hang\n"), output.constData());
}

// The version directory is exactly as it was made.
void tst_PvInstall::verifyUntouched(const QString &version)
{
    QCOMPARE(compareTrees(work(QStringLiteral("snapshot-") + version), root(version)), QStringList());
}

void tst_PvInstall::fullInstall_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("runningMarker");
    QTest::newRow("zip") << "full.zip" << true;
    QTest::newRow("7z") << "full.7z" << true;
    QTest::newRow("running version without marker") << "full.zip" << false;
}

// The new version is the running one with the package laid over it; the
// running version, plain files and folders without the marker stay.
void tst_PvInstall::fullInstall()
{
    QFETCH(QString, package);
    QFETCH(bool, runningMarker);
    makeRunning(m_root, runningMarker);
    QString tree;
    const QString archive = makePackage(package, 2, &tree);
    QVERIFY(!archive.isEmpty());
    const QString expected = expectedVersion(tree);
    QVERIFY(writeFile(root("notes.txt"), "a plain file"));
    QVERIFY(writeFile(root("data/palvo.txt"), "no marker"));
    QVERIFY(QDir().mkpath(root("odd/palvo")));

    const ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY(r.ran);
    QVERIFY(r.finished);
    QVERIFY2(r.result, qPrintable(r.error));
    QCOMPARE(compareTrees(expected, root("2.0")), QStringList());
    verifyUntouched(QStringLiteral("1.0"));
    QVERIFY(!QFileInfo::exists(root("tmp_2.0")));
    QVERIFY(QFileInfo(root("2.0/palvo")).isFile());
    // The copied program keeps its permissions: the new version can run.
    QVERIFY(QFileInfo(root("2.0/") + QLatin1String(kProgram)).isExecutable());
    QVERIFY(QFileInfo::exists(root("notes.txt")));
    QVERIFY(QFileInfo::exists(root("data/palvo.txt")));
    QVERIFY(QFileInfo::exists(root("odd/palvo")));

    // One report per item, then (count, count).
    QVERIFY(r.progress.size() > 2);
    const int total = r.progress.first().second;
    for (int i = 0; i < r.progress.size(); ++i)
        QCOMPARE(r.progress.at(i), qMakePair(i, total));
    QCOMPARE(r.progress.last(), qMakePair(total, total));
}

// A second installation keeps the running version, replaces nothing but
// its own target, and deletes the version the first one made, with other
// leftovers that carry the marker. Installing a version again replaces it
// whole.
void tst_PvInstall::secondInstall()
{
    makeRunning(m_root);
    makeVersion(QStringLiteral("0.9"));
    QVERIFY(ZUDCopyRecursively(work("snapshot-1.0"), root("tmp_1.5"), true));
    QString tree2, tree3, tree3b;
    const QString first = makePackage(QStringLiteral("v2.zip"), 2, &tree2);
    const QString second = makePackage(QStringLiteral("v3.7z"), 3, &tree3);
    const QString again = makePackage(QStringLiteral("v3b.zip"), 4, &tree3b);

    ChildResult r = install(first, QStringLiteral("2.0"));
    QVERIFY2(r.result, qPrintable(r.error));
    QVERIFY(!QFileInfo::exists(root("0.9")));
    QVERIFY(!QFileInfo::exists(root("tmp_1.5")));

    r = install(second, QStringLiteral("3.0"));
    QVERIFY2(r.result, qPrintable(r.error));
    QCOMPARE(compareTrees(expectedVersion(tree3), root("3.0")), QStringList());
    QVERIFY(!QFileInfo::exists(root("2.0")));
    verifyUntouched(QStringLiteral("1.0"));

    QVERIFY(writeFile(root("3.0/user-added.txt"), "gone after a reinstall"));
    r = install(again, QStringLiteral("3.0"));
    QVERIFY2(r.result, qPrintable(r.error));
    QCOMPARE(compareTrees(expectedVersion(tree3b), root("3.0")), QStringList());
    verifyUntouched(QStringLiteral("1.0"));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"1.0", "3.0"}));
}

void tst_PvInstall::programsRun_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("zip") << "programs.zip";
    QTest::newRow("7z") << "programs.7z";
}

// The programs a package carries can run in the new version: a new one, and
// one that replaces a file of the running version that could not.
void tst_PvInstall::programsRun()
{
    QFETCH(QString, package);
    makeRunning(m_root);
    QVERIFY(writeFile(root("1.0/tool.sh"), "#!/bin/sh\necho old\n"));
    QVERIFY(QFile::setPermissions(root("1.0/tool.sh"), QFile::ReadOwner | QFile::WriteOwner));
    const QString tree = work("programs");
    QVERIFY(writeFile(tree + "/bin/classroom", "#!/bin/sh\necho classroom 2.0\n"));
    QVERIFY(writeFile(tree + "/tool.sh", "#!/bin/sh\necho tool 2.0\n"));
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(tree + "/bin/classroom", executable));
    QVERIFY(QFile::setPermissions(tree + "/tool.sh", executable));
    const QString archive = work(package);
    QVERIFY(run(sevenZip(), {"a", "-bd", "-t" + QFileInfo(package).suffix(), archive, "."}, tree));

    const ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY(r.finished);
    QVERIFY2(r.result, qPrintable(r.error));
    const QList<QPair<QString, QByteArray>> programs{{"bin/classroom", "classroom 2.0\n"}, {"tool.sh", "tool 2.0\n"}};
    for (const auto &program : programs) {
        QProcess child;
        child.start(root("2.0/") + program.first, QStringList());
        QVERIFY2(child.waitForFinished(30000), qPrintable(program.first + ": " + child.errorString()));
        QCOMPARE(child.readAllStandardOutput(), program.second);
    }
}

// A package without items gives an exact copy of the running version.
void tst_PvInstall::emptyPackage()
{
    makeRunning(m_root);
    const QString archive = work("empty.zip");
    QVERIFY(writeFile(archive, zipArchive({})));
    const ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY2(r.result, qPrintable(r.error));
    QCOMPARE(r.progress, (QList<QPair<int, int>>{{0, 0}}));
    QCOMPARE(compareTrees(work("snapshot-1.0"), root("2.0")), QStringList());
}

void tst_PvInstall::refusedPaths_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("target");  // relative to the work folder; empty: the dialog's
    QTest::addColumn<QString>("staging");
    QTest::addColumn<QString>("error");
    QTest::newRow("target is the running version") << "1.0" << "" << "" << "Cannot replace the running version";
    QTest::newRow("staging outside the root") << "2.0" << "" << "elsewhere" << "Invalid install directory";
    QTest::newRow("target outside the root") << "2.0" << "elsewhere" << "" << "Invalid install directory";
    QTest::newRow("staging is the running version") << "2.0" << "" << "root/1.0" << "Invalid install directory";
    QTest::newRow("staging is the target") << "2.0" << "root/2.0" << "root/2.0" << "Invalid install directory";
    QTest::newRow("not clean") << "2.0" << "root/x/../2.0" << "" << "Invalid install directory";
}

// Paths that would replace the running version or delete something outside
// the install root are refused before anything is written.
void tst_PvInstall::refusedPaths()
{
    QFETCH(QString, version);
    QFETCH(QString, target);
    QFETCH(QString, staging);
    QFETCH(QString, error);
    makeRunning(m_root);
    QVERIFY(writeFile(work("elsewhere/keep.txt"), "not the updater's"));
    const QString archive = makePackage(QStringLiteral("p.zip"), 2);
    QStringList options;
    if (!target.isEmpty())
        options << QStringLiteral("--target") << m_work->path() + QLatin1Char('/') + target;
    if (!staging.isEmpty())
        options << QStringLiteral("--staging") << m_work->path() + QLatin1Char('/') + staging;

    const ChildResult r = install(archive, version, options);
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    QCOMPARE(r.error, error);
    QVERIFY(r.progress.isEmpty());
    verifyUntouched(QStringLiteral("1.0"));
    QCOMPARE(readFile(work("elsewhere/keep.txt")), QByteArray("not the updater's"));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"1.0"}));
}

// A stop during the extraction fails the installation with "stopped"; the
// running and the installed versions stay whole and the staging goes.
void tst_PvInstall::stopInMiddle()
{
    makeRunning(m_root);
    makeVersion(QStringLiteral("2.0"));
    const QString archive = makePackage(QStringLiteral("v3.7z"), 3);
    const ChildResult r = install(archive, QStringLiteral("3.0"), {QStringLiteral("--stop-at"), QStringLiteral("3")});
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    QCOMPARE(r.error, QStringLiteral("stopped"));
    QCOMPARE(r.progress.last().first, 3);
    QVERIFY(r.progress.last().first < r.progress.last().second);
    verifyUntouched(QStringLiteral("1.0"));
    verifyUntouched(QStringLiteral("2.0"));
    QVERIFY(!QFileInfo::exists(root("3.0")));
    QVERIFY(!QFileInfo::exists(root("tmp_3.0")));
}

void tst_PvInstall::corruptPackage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not an archive") << "noise";
    QTest::newRow("truncated 7z") << "truncated";
    QTest::newRow("damaged zip data") << "damaged";
    QTest::newRow("zip entry renamed in its directory") << "renamed";
    QTest::newRow("missing file") << "missing";
}

// A package that does not open or extract fails the installation; the
// version it was to replace stays whole.
void tst_PvInstall::corruptPackage()
{
    QFETCH(QString, kind);
    makeRunning(m_root);
    makeVersion(QStringLiteral("2.0"));
    QString archive;
    if (kind == QLatin1String("noise")) {
        archive = work("noise.zip");
        QVERIFY(writeFile(archive, noise(50000, 7)));
    } else if (kind == QLatin1String("truncated")) {
        archive = makePackage(QStringLiteral("whole.7z"), 3);
        QByteArray data = readFile(archive);
        data.truncate(data.size() / 2);
        archive = work("truncated.7z");
        QVERIFY(writeFile(archive, data));
    } else if (kind == QLatin1String("damaged")) {
        const QByteArray payload = noise(30000, 9);
        QByteArray data = zipArchive({{"first.txt", "fine"}, {"second.bin", payload}, {"third.txt", "never"}});
        const int at = data.indexOf(payload) + 1000;
        data[at] = char(data.at(at) ^ 0x5a);
        archive = work("damaged.zip");
        QVERIFY(writeFile(archive, data));
    } else if (kind == QLatin1String("renamed")) {
        // Two entries of one name: the directory's second name has one byte
        // changed, the data and its checksums are intact.
        const QString source = work("renamed-src");
        QVERIFY(QDir().mkpath(source));
        QVERIFY(writeFile(source + "/a1.txt", "first file"));
        QVERIFY(writeFile(source + "/a2.txt", "second file, longer"));
        archive = work("renamed.zip");
        QVERIFY(run(sevenZip(), {"a", "-bd", "-tzip", archive, "a1.txt", "a2.txt"}, source));
        QByteArray data = readFile(archive);
        const QByteArray central("PK\x01\x02", 4);
        const int second = data.indexOf(central, data.indexOf(central) + 4);
        QVERIFY(second > 0);
        QCOMPARE(data.mid(second + 46, 6), QByteArray("a2.txt"));
        data[second + 47] = '1';
        QVERIFY(writeFile(archive, data));
    } else {
        archive = work("missing.zip");
    }

    const ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    QVERIFY(!r.error.isEmpty());
    verifyUntouched(QStringLiteral("1.0"));
    verifyUntouched(QStringLiteral("2.0"));
    QVERIFY(!QFileInfo::exists(root("tmp_2.0")));
    QVERIFY(!QFileInfo::exists(root("tmp_2.0.old")));
}

void tst_PvInstall::cutPackageOverInstalled_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("zip") << "v.zip";
    QTest::newRow("tar") << "v.tar";
}

// A version installed from a package, then a copy of the package cut in
// the middle installed as the same version: the failure is reported and the
// installed version stays as it was, byte for byte, with no temporary or
// half-written file anywhere below the install root.
void tst_PvInstall::cutPackageOverInstalled()
{
    QFETCH(QString, package);
    makeRunning(m_root);
    QString tree;
    const QString archive = makePackage(package, 3, &tree);
    QVERIFY(!archive.isEmpty());
    ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY2(r.result, qPrintable(r.error));
    QCOMPARE(compareTrees(expectedVersion(tree), root("2.0")), QStringList());
    QVERIFY(ZUDCopyRecursively(root("2.0"), work(QStringLiteral("snapshot-2.0")), true));

    const QByteArray data = readFile(archive);
    const QString cut = work(QStringLiteral("cut-") + package);
    QVERIFY(writeFile(cut, data.left(data.size() / 2)));
    r = install(cut, QStringLiteral("2.0"));
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!r.progress.isEmpty());
    verifyUntouched(QStringLiteral("2.0"));
    verifyUntouched(QStringLiteral("1.0"));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"1.0", "2.0"}));
    for (const QString &entry : listTree(m_root))
        QVERIFY2(!entry.contains(QLatin1String("/.")), qPrintable(entry));
}

// An install root that cannot be written fails at its first write, the
// lock's file.
void tst_PvInstall::readOnlyRoot()
{
    if (!g_privateMounts && ::geteuid() == 0)
        QSKIP("needs a private mount namespace: root writes through permission bits");
    makeRunning(m_root);
    makeVersion(QStringLiteral("2.0"));
    const QString archive = makePackage(QStringLiteral("v3.zip"), 3);
    MountGuard mount;
    if (g_privateMounts)
        QVERIFY(mount.bindReadOnly(m_root));
    else
        QVERIFY(QFile::setPermissions(m_root, QFile::ReadOwner | QFile::ExeOwner));
    const ChildResult r = install(archive, QStringLiteral("3.0"));
    if (!g_privateMounts)
        QFile::setPermissions(m_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    // The step and the system's reason.
    QCOMPARE(r.error, QStringLiteral("Cannot lock the installation: ")
                              + QString::fromLocal8Bit(std::strerror(g_privateMounts ? EROFS : EACCES)));
    verifyUntouched(QStringLiteral("1.0"));
    verifyUntouched(QStringLiteral("2.0"));
    QVERIFY(!QFileInfo::exists(root("3.0")));
}

void tst_PvInstall::diskFull_data()
{
    QTest::addColumn<bool>("duringCopy");
    QTest::newRow("during the copy") << true;
    QTest::newRow("during the extraction") << false;
}

// A full disk fails the installation; the staging is removed, so the space
// it took is free again.
void tst_PvInstall::diskFull()
{
    QFETCH(bool, duringCopy);
    if (!g_privateMounts)
        QSKIP("needs a private mount namespace for a small tmpfs");
    // Measure the running version on the ordinary disk first.
    makeRunning(work("measure"));
    const qint64 running = pagesOf(work("measure/1.0"));
    const qint64 size = duringCopy ? running + 256 * 1024 : 2 * running + 256 * 1024;
    MountGuard mount;
    QVERIFY(mount.tmpfs(m_root, size));
    makeRunning(m_root);
    const QString tree = work("big");
    QVERIFY(writeFile(tree + QStringLiteral("/small.txt"), "small"));
    QVERIFY(writeFile(tree + QStringLiteral("/large.bin"), noise(1024 * 1024, 3)));
    QVERIFY(writeFile(tree + QStringLiteral("/larger.bin"), noise(2 * 1024 * 1024, 4)));
    const QString archive = work("big.7z");
    QVERIFY(run(sevenZip(), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-t7z"), archive, QStringLiteral(".")}, tree));

    const ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    QVERIFY(!r.error.isEmpty());
    // The error names the system's reason, after the step that failed.
    QVERIFY2(r.error.endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(r.error));
    if (duringCopy) {
        QCOMPARE(r.error, QStringLiteral("Copy file error: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)));
        QVERIFY(r.progress.isEmpty());
        // The log names the reason.
        QVERIFY2(r.log.contains("copyRecursively error: ") && r.log.contains(std::strerror(ENOSPC)),
                 r.log.constData());
    } else {
        QVERIFY(!r.progress.isEmpty());
    }
    verifyUntouched(QStringLiteral("1.0"));
    QVERIFY(!QFileInfo::exists(root("2.0")));
    QVERIFY(!QFileInfo::exists(root("tmp_2.0")));
}

void tst_PvInstall::hostileNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("zip") << "zip";
    QTest::newRow("tar") << "tar";
}

// Items that would land outside the staging directory are refused; the
// others are installed.
void tst_PvInstall::hostileNames()
{
    QFETCH(QString, kind);
    makeRunning(m_root);
    const QStringList hostile{"../escape1.txt", "a/../../escape2.txt", "../../escape3.txt",
                              "../1.0/escape4.txt", "..\\escape5.txt"};
    QString archive;
    if (kind == QLatin1String("zip")) {
        QList<QPair<QString, QByteArray>> entries;
        for (const QString &name : hostile)
            entries << qMakePair(name, QByteArray("outside"));
        entries << qMakePair(QStringLiteral("ok.txt"), QByteArray("inside"))
                << qMakePair(QStringLiteral("a/ok2.txt"), QByteArray("inside too"));
        archive = work("hostile.zip");
        QVERIFY(writeFile(archive, zipArchive(entries)));
    } else {
        QList<TarEntry> entries;
        for (const QString &name : hostile)
            entries << TarEntry{name, "outside", '0', QString()};
        entries << TarEntry{QStringLiteral("ok.txt"), "inside", '0', QString()}
                << TarEntry{QStringLiteral("a/ok2.txt"), "inside too", '0', QString()};
        archive = work("hostile.tar");
        QVERIFY(writeFile(archive, tarArchive(entries)));
    }

    const ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY2(r.result, qPrintable(r.error));
    QCOMPARE(readFile(root("2.0/ok.txt")), QByteArray("inside"));
    QCOMPARE(readFile(root("2.0/a/ok2.txt")), QByteArray("inside too"));
    verifyUntouched(QStringLiteral("1.0"));
    for (const QString &entry : listTree(m_dir.path()))
        QVERIFY2(!entry.contains(QLatin1String("escape")) || entry.contains(QLatin1String("2.0/")), qPrintable(entry));
}

void tst_PvInstall::killedMidExtraction_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("new version") << "3.0";
    QTest::newRow("version installed before") << "2.0";
}

// A child killed during the extraction leaves the running version and the
// installed one whole; the next run clears the staging directory first,
// so nothing of the killed run reaches the new version.
void tst_PvInstall::killedMidExtraction()
{
    QFETCH(QString, version);
    makeRunning(m_root);
    makeVersion(QStringLiteral("2.0"));
    QString tree;
    const QString archive = makePackage(QStringLiteral("v.7z"), 3, &tree);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(root(QStringLiteral("1.0/")) + QLatin1String(kProgram),
                {QLatin1String(kChildSwitch), archive, version, QStringLiteral("--hang-at"), QStringLiteral("5")});
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains("hang\n") && timer.elapsed() < 120000 && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    QVERIFY2(output.contains("hang\n"), output.constData());
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    verifyUntouched(QStringLiteral("1.0"));
    verifyUntouched(QStringLiteral("2.0"));
    if (version != QLatin1String("2.0"))
        QVERIFY(!QFileInfo::exists(root(version)));
    const QString staging = root(QStringLiteral("tmp_") + version);
    QVERIFY(QFileInfo(staging).isDir());
    QVERIFY(writeFile(staging + QStringLiteral("/stale.txt"), "left by the killed run"));

    const ChildResult r = install(archive, version);
    QVERIFY2(r.result, qPrintable(r.error));
    QCOMPARE(compareTrees(expectedVersion(tree), root(version)), QStringList());
    QVERIFY(!QFileInfo::exists(staging));
    verifyUntouched(QStringLiteral("1.0"));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"1.0", version}));
}

void tst_PvInstall::interruptedSwap_data()
{
    QTest::addColumn<bool>("targetPresent");
    QTest::addColumn<bool>("goodPackage");
    QTest::newRow("killed before the new version was in place") << false << false;
    QTest::newRow("killed after the new version was in place") << true << true;
}

// A swap cut short (the old target parked beside the staging directory) is
// undone or completed before the next installation: the parked version
// comes back when the target is missing, and goes when it is there.
void tst_PvInstall::interruptedSwap()
{
    QFETCH(bool, targetPresent);
    QFETCH(bool, goodPackage);
    makeRunning(m_root);
    makeVersion(QStringLiteral("2.0"));
    const QString parked = PvInstall::parkedPath(root("tmp_2.0"));
    QCOMPARE(parked, root("tmp_2.0.old"));
    QVERIFY(ZUDCopyRecursively(root("2.0"), parked, true));
    if (!targetPresent)
        QVERIFY(ZUDDeleteRecursively(root("2.0")));
    QString tree;
    QString archive = makePackage(QStringLiteral("v.zip"), 3, &tree);
    if (!goodPackage) {
        archive = work("bad.zip");
        QVERIFY(writeFile(archive, noise(1000, 1)));
    }

    const ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY(r.finished);
    QCOMPARE(r.result, goodPackage);
    QVERIFY(!QFileInfo::exists(parked));
    QVERIFY(!QFileInfo::exists(root("tmp_2.0")));
    if (goodPackage)
        QCOMPARE(compareTrees(expectedVersion(tree), root("2.0")), QStringList());
    else
        verifyUntouched(QStringLiteral("2.0"));
    verifyUntouched(QStringLiteral("1.0"));
}

void tst_PvInstall::failingSync_data()
{
    QTest::addColumn<QString>("calls");
    QTest::addColumn<bool>("installed"); // the target version is there before
    QTest::newRow("syncfs of the new version") << "syncfs" << false;
    QTest::newRow("syncfs of the new version over an installed one") << "syncfs" << true;
    QTest::newRow("fsync of the install root") << "fsync" << false;
    QTest::newRow("fsync of the install root over an installed version") << "fsync" << true;
    QTest::newRow("fsync of the install root over an installed version, no exchange")
            << "fsync,exchange" << true;
}

// A sync that fails, as a write-back error makes it fail, fails the
// installation with the system's reason. The new version's syncfs comes
// before the rename: nothing is put in place, the staging goes and every
// version stays whole. The install root's fsync comes after it: the new
// version stays in place and the older versions stay, the one it replaced
// too, whole, under the name the swap left it at (the staging name after
// an exchange, the parked name where the file system has no exchange),
// since the rename may not have reached the disk.
void tst_PvInstall::failingSync()
{
    QFETCH(QString, calls);
    QFETCH(bool, installed);
    makeRunning(m_root);
    makeVersion(QStringLiteral("0.9"));
    if (installed)
        makeVersion(QStringLiteral("2.0"));
    QString tree;
    const QString archive = makePackage(QStringLiteral("v.zip"), 3, &tree);

    const ChildResult r = install(archive, QStringLiteral("2.0"), {QStringLiteral("--fail-sync"), calls});
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    QCOMPARE(r.error, QString::fromLocal8Bit(std::strerror(EIO)));
    // The whole package was extracted first.
    QVERIFY(!r.progress.isEmpty());
    QCOMPARE(r.progress.last().first, r.progress.last().second);
    verifyUntouched(QStringLiteral("1.0"));
    verifyUntouched(QStringLiteral("0.9"));
    const bool inPlace = calls.startsWith(QLatin1String("fsync"));
    if (inPlace)
        QCOMPARE(compareTrees(expectedVersion(tree), root("2.0")), QStringList());
    else if (installed)
        verifyUntouched(QStringLiteral("2.0"));
    QStringList left{"0.9", "1.0"};
    if (inPlace || installed)
        left << "2.0";
    if (inPlace && installed) {
        const QString kept = calls.contains(QLatin1String("exchange")) ? QStringLiteral("tmp_2.0.old")
                                                                        : QStringLiteral("tmp_2.0");
        QCOMPARE(compareTrees(work(QStringLiteral("snapshot-2.0")), root(kept)), QStringList());
        left << kept;
    }
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), left);
}

namespace {

const char kLockName[] = ".pvupdate.lock";

// The reason of a run that finds the install root taken.
QString busyError()
{
    return QStringLiteral("Another update of this installation is running");
}

// How process pid holds path open: 1 close-on-exec, 0 inherited by the
// programs it starts, -1 not at all.
int heldCloseOnExec(qint64 pid, const QString &path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QString file = QFileInfo(path).canonicalFilePath();
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (file.isEmpty() || QFile::symLinkTarget(fds + QLatin1Char('/') + fd) != file)
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("flags:"))
                return (line.mid(6).trimmed().toInt(nullptr, 8) & O_CLOEXEC) != 0 ? 1 : 0;
        }
        return -1;
    }
    return -1;
}

} // namespace

void tst_PvInstall::concurrentInstalls_data()
{
    QTest::addColumn<QString>("second"); // the version the second run installs
    QTest::newRow("one version") << "2.0";
    QTest::newRow("two versions") << "3.0";
}

// Two installations into one install root at once, again and again: one
// at a time writes it. A run that finds the root taken fails at once with
// that reason; every run that ends well has put its version in place
// whole, and the root then holds the running version and the version
// installed last, nothing else (no staging directory, no lock).
void tst_PvInstall::concurrentInstalls()
{
    QFETCH(QString, second);
    makeRunning(m_root);
    // More files than makeRunning's: each copy takes long enough to meet
    // the other run.
    makeTree(root("1.0/lib"), 200, 5, 20000);
    QVERIFY(ZUDDeleteRecursively(work("snapshot-1.0")));
    QVERIFY(ZUDCopyRecursively(root("1.0"), work("snapshot-1.0"), true));
    QString trees[2];
    const QString packages[2] = {makePackage(QStringLiteral("a.zip"), 2, &trees[0]),
                                 makePackage(QStringLiteral("b.7z"), 3, &trees[1])};
    const QString versions[2] = {QStringLiteral("2.0"), second};
    const QString expected[2] = {expectedVersion(trees[0]), expectedVersion(trees[1])};
    QVERIFY(!packages[0].isEmpty() && !packages[1].isEmpty());

    const int trials = 10;
    int overlapped = 0;
    for (int trial = 0; trial < trials; ++trial) {
        QProcess children[2];
        for (int i = 0; i < 2; ++i)
            startInstall(&children[i], packages[i], versions[i]);
        const ChildResult results[2] = {finishInstall(&children[0]), finishInstall(&children[1])};
        const QString where = QStringLiteral("trial %1: ").arg(trial);
        for (const ChildResult &r : results) {
            QVERIFY2(r.finished, qPrintable(where + QStringLiteral("no result")));
            if (!r.result)
                QCOMPARE(r.error, busyError());
        }
        QVERIFY2(results[0].result || results[1].result, qPrintable(where + QStringLiteral("none installed")));
        if (!results[0].result || !results[1].result)
            ++overlapped;
        verifyUntouched(QStringLiteral("1.0"));
        QStringList left = QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                  | QDir::System);
        QVERIFY2(left.size() == 2 && left.first() == QLatin1String("1.0"),
                 qPrintable(where + left.join(QLatin1Char(' '))));
        // The version in place is whole, as one of the runs that ended
        // well made it.
        bool whole = false;
        for (int i = 0; i < 2; ++i) {
            whole = whole || (results[i].result && versions[i] == left.last()
                              && compareTrees(expected[i], root(left.last())).isEmpty());
        }
        QVERIFY2(whole, qPrintable(where + QStringLiteral("%1 is no version a run installed: %2")
                                   .arg(left.last(), compareTrees(expected[0], root(left.last()))
                                                             .mid(0, 5).join(QLatin1Char(' ')))));
    }
    qDebug("%d of %d trials with a run that found the root taken", overlapped, trials);
}

void tst_PvInstall::killedHolder_data()
{
    QTest::addColumn<QString>("version"); // the version the run during the hang installs
    QTest::newRow("same version") << "2.0";
    QTest::newRow("another version") << "3.0";
}

// A run that holds the install root (here stopped dead in its extraction)
// keeps every other run out: such a run fails at once with the reason and
// leaves the holder's half made staging directory alone. Killed (SIGKILL),
// the holder takes its lock with it: the next run installs, clearing that
// staging directory first, and the lock's file goes at its end. The file
// is the installation owner's alone, and no program the holder starts
// inherits it.
void tst_PvInstall::killedHolder()
{
    QFETCH(QString, version);
    makeRunning(m_root);
    makeVersion(QStringLiteral("2.0"));
    const QString archive = makePackage(QStringLiteral("v.7z"), 3);
    QString tree;
    const QString other = makePackage(QStringLiteral("w.zip"), 4, &tree);
    QProcess holder;
    startHangingHolder(&holder, archive, QStringLiteral("2.0"));
    if (QTest::currentTestFailed())
        return;
    const QString lock = root(QLatin1String(kLockName));
    const QString staging = root(QStringLiteral("tmp_2.0"));
    const QStringList half = listTree(staging);
    QVERIFY(!half.isEmpty());
    const struct stat held = VoTest::statOf(lock);
    QVERIFY(S_ISREG(held.st_mode));
    QCOMPARE(held.st_mode & 07777, mode_t(0600));
    QCOMPARE(held.st_uid, VoTest::statOf(m_root).st_uid);
    QCOMPARE(heldCloseOnExec(holder.processId(), lock), 1);

    ChildResult r = install(other, version);
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    QCOMPARE(r.error, busyError());
    QVERIFY(r.progress.isEmpty());
    QCOMPARE(listTree(staging), half);
    verifyUntouched(QStringLiteral("1.0"));
    verifyUntouched(QStringLiteral("2.0"));
    QVERIFY(!QFileInfo::exists(root("3.0")));

    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
    // Left behind, held by no one.
    QVERIFY(QFileInfo(lock).isFile());
    r = install(other, version);
    QVERIFY2(r.result, qPrintable(r.error));
    QCOMPARE(compareTrees(expectedVersion(tree), root(version)), QStringList());
    verifyUntouched(QStringLiteral("1.0"));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"1.0", version}));
}

void tst_PvInstall::hostileLockFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString notPlain = QStringLiteral("not a plain file");
    QTest::newRow("link to a file elsewhere") << "link" << notPlain;
    QTest::newRow("link that leads nowhere") << "dangling" << notPlain;
    QTest::newRow("second name of a file elsewhere") << "hardlink" << notPlain;
    QTest::newRow("FIFO") << "fifo" << notPlain;
    QTest::newRow("folder") << "folder" << QString::fromLocal8Bit(std::strerror(EISDIR));
}

// Anything at the lock's name but a plain file of one name refuses the
// installation with the reason, before anything is written: a link is
// never followed, a FIFO never waited on, a file elsewhere never opened
// for writing, made or given to anyone, and the entry stays as it was.
void tst_PvInstall::hostileLockFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    makeRunning(m_root);
    const QString archive = makePackage(QStringLiteral("v.zip"), 3);
    const QString elsewhere = work("elsewhere.txt");
    QVERIFY(writeFile(elsewhere, "not the updater's"));
    QVERIFY(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                 | QFile::ReadOther));
    const QByteArray lock = QFile::encodeName(root(QLatin1String(kLockName)));
    const QByteArray nowhere = QFile::encodeName(work("nowhere.txt"));
    if (kind == QLatin1String("link"))
        QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), lock.constData()), 0);
    else if (kind == QLatin1String("dangling"))
        QCOMPARE(::symlink(nowhere.constData(), lock.constData()), 0);
    else if (kind == QLatin1String("hardlink"))
        QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), lock.constData()), 0);
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
    else
        QCOMPARE(::mkdir(lock.constData(), 0700), 0);
    const struct stat before = VoTest::statOf(QFile::decodeName(lock));
    const struct stat target = VoTest::statOf(elsewhere);

    const ChildResult r = install(archive, QStringLiteral("2.0"));
    QVERIFY(r.finished);
    QVERIFY(!r.result);
    QCOMPARE(r.error, QStringLiteral("Cannot lock the installation: ") + reason);
    QVERIFY(r.progress.isEmpty());
    const struct stat after = VoTest::statOf(QFile::decodeName(lock));
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(readFile(elsewhere), QByteArray("not the updater's"));
    const struct stat targetAfter = VoTest::statOf(elsewhere);
    QCOMPARE(targetAfter.st_mode, target.st_mode);
    QCOMPARE(targetAfter.st_uid, target.st_uid);
    QCOMPARE(targetAfter.st_nlink, target.st_nlink);
    QVERIFY(!QFileInfo::exists(QFile::decodeName(nowhere)));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({QLatin1String(kLockName), "1.0"}));
    verifyUntouched(QStringLiteral("1.0"));
}

// Another user, who may not write the installation, can neither take its
// lock nor hold a run off with it (the file is not theirs to open, held
// or left by a killed run). In an installation of that user's, a run of
// root's that was killed holding the lock leaves them a file they can
// take: their next run is not locked out.
void tst_PvInstall::lockOfAnotherUser()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to run a part of the test as another user");
    // The other user reaches the install root.
    for (const QString &folder : {m_dir.path(), m_work->path(), m_root})
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    makeRunning(m_root);
    const QString archive = makePackage(QStringLiteral("v.7z"), 3);
    const QString lock = root(QLatin1String(kLockName));
    // Opens the lock's file for reading, then for reading and writing, and
    // tries to lock each: the errno of an open that failed, "locked" or
    // "busy".
    const auto takeAsOther = [&lock] {
        return VoTest::runAsUser([&lock]() -> QByteArray {
            QByteArray out;
            for (const int flags : {O_RDONLY, O_RDWR}) {
                const int fd = ::open(QFile::encodeName(lock).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) {
                    out += QByteArray::number(errno) + ' ';
                    continue;
                }
                out += ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? "locked " : "busy ";
                ::close(fd);
            }
            return out;
        }).report;
    };
    const QByteArray denied = QByteArray::number(EACCES) + ' ' + QByteArray::number(EACCES) + ' ';

    QProcess holder;
    startHangingHolder(&holder, archive, QStringLiteral("2.0"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(takeAsOther(), denied);
    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(takeAsOther(), denied);

    // The install root is the other user's now.
    QVERIFY(QFile::remove(lock));
    QCOMPARE(::chown(QFile::encodeName(m_root).constData(), VoTest::childUid(), gid_t(-1)), 0);
    QProcess again;
    startHangingHolder(&again, archive, QStringLiteral("2.0"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(VoTest::statOf(lock).st_uid, VoTest::childUid());
    QCOMPARE(takeAsOther(), QByteArray("busy busy "));
    again.kill();
    QVERIFY(again.waitForFinished(30000));
    QCOMPARE(takeAsOther(), QByteArray("locked locked "));
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kChildSwitch) == 0)
        return runInstallChild(argc, argv);
    // Before any thread exists: the namespace is per thread.
    enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    tst_PvInstall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pvinstall.moc"
