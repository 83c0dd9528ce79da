// Settings writes at names others may touch, in wexa-host as a user runs
// it: another user's link planted at the file's name in a folder all may
// write (and one swapped in and out while the writes run), or at a folder
// on the way to it, a folder that
// refuses removals (chattr +a), a lock that a writer who is gone left
// where the user cannot remove it, a file of the user's or of another
// user's with its owner, group, mode and ACL, writers of other programs
// taking the file's lock in turns. Run by root, which plants the scenes
// and runs the host as nobody (and as root).
#include "rnsettingshost.h"
#include "votestacl.h"
#include "votestplanted.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QLockFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <cstdio>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace VoTest;
using RNSettingsHost::runCalls;
using RNSettingsHost::syncError;

namespace {

const QByteArray Written("[General]\nk=v\n");
const QByteArray WriteK("[[\"write\", 1, {\"k\": \"v\"}]]");

bool writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The pid of a process that has ended.
qint64 goneProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A lock file as QLockFile writes it, of a writer that is gone.
QByteArray goneWritersLock()
{
    return QByteArray::number(goneProcess()) + "\nwexa-host\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}

// What this program does when started as a second program (see main()):
//   --take-turns LOCK MS  takes LOCK as QSettings takes a file's lock
//       (QLockFile), holds it TurnMs, leaves it a moment, again and again
//       for MS; prints the longest time it held it, in ms;
//   --write-keys FILE MS  writes FILE with a plain QSettings, a key
//       ("qN", N from 0) a sync, for MS; prints how many it wrote, or
//       "status S" for a sync that failed;
//   --append-on-open FILE LINE  prints "ready", waits for another program
//       to open FILE, then, holding FILE.lock as QSettings writers do,
//       reads FILE and puts it anew with LINE after its text; prints
//       "appended".
constexpr int TurnMs = 20;

int takeTurns(const QString &lock, int spanMs)
{
    QLockFile file(lock);
    QElapsedTimer span;
    span.start();
    qint64 longest = 0;
    while (span.elapsed() < spanMs) {
        QElapsedTimer held; // from before the lock is taken: never less than held
        held.start();
        if (file.tryLock(0)) {
            QThread::msleep(TurnMs);
            file.unlock();
            longest = qMax(longest, held.elapsed());
            QThread::msleep(2);
        } else {
            QThread::usleep(200);
        }
    }
    std::printf("%lld\n", longest);
    return 0;
}

int writeKeys(const QString &name, int spanMs)
{
    QSettings settings(name, QSettings::IniFormat);
    QElapsedTimer span;
    span.start();
    int written = 0;
    while (span.elapsed() < spanMs) {
        settings.setValue(QStringLiteral("q%1").arg(written), written);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            std::printf("status %d\n", int(settings.status()));
            return 1;
        }
        ++written;
        QThread::msleep(1);
    }
    std::printf("%d\n", written);
    return 0;
}

int appendOnOpen(const QString &name, const QByteArray &line)
{
    const QByteArray path = QFile::encodeName(name);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, path.constData(), IN_OPEN) < 0)
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    char event[4096];
    if (::read(watch, event, sizeof event) <= 0)
        return 3;
    QLockFile lock(name + QStringLiteral(".lock"));
    if (!lock.tryLock(120000))
        return 4;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return 5;
    const QByteArray text = file.readAll() + line + '\n';
    file.close();
    QFile next(name + QStringLiteral(".next"));
    if (!next.open(QIODevice::WriteOnly) || next.write(text) != text.size() || !next.flush())
        return 6;
    next.close();
    if (::rename(QFile::encodeName(next.fileName()).constData(), path.constData()) != 0)
        return 7;
    lock.unlock();
    std::printf("appended\n");
    return 0;
}

// This program started as a second one, with args.
QProcess *startSecond(const QStringList &args)
{
    auto *second = new QProcess;
    second->start(QCoreApplication::applicationFilePath(), args);
    return second;
}

// What a second program printed as it ended (within a generous bound).
QByteArray endOf(QProcess *second)
{
    if (!second->waitForFinished(180000)) {
        second->kill();
        second->waitForFinished();
    }
    const QByteArray out = second->readAllStandardOutput().trimmed();
    delete second;
    return out;
}

bool chattr(const QString &flag, const QString &path)
{
    QProcess run;
    run.start(QStringLiteral("chattr"), {flag, path});
    return run.waitForFinished(30000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

} // namespace

class tst_RNSettingsNames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void links_data();
    void links();
    void linkSwappedDuringWrites();
    void folderLinks_data();
    void folderLinks();
    void appendOnlyFolder_data();
    void appendOnlyFolder();
    void staleLockOfAnotherUser();
    void keptAttributes_data();
    void keptAttributes();
    void lockTakenInTurns();
    void plainWriterBeside();
    void writerDuringRead();

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_temp;
};

void tst_RNSettingsNames::initTestCase()
{
    VOTEST_PLANTING_READY();
}

void tst_RNSettingsNames::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Open to the user the host may run as.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("scene"))));
    m_temp = m_dir->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(m_temp));
    QVERIFY(QFile::setPermissions(m_temp, QFileDevice::Permissions(0x7777)));
}

void tst_RNSettingsNames::cleanup()
{
    m_dir.reset();
}

void tst_RNSettingsNames::links_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<bool>("sticky");     // the shared folder 1777, else 0777
    QTest::addColumn<bool>("asNobody");   // else root
    QTest::addColumn<bool>("dangling");   // the link leads to no file
    QTest::addColumn<bool>("followed");   // the victim gets the keys
    // QSettings' QSaveFile resolved any link and replaced the file it named.
    QTest::newRow("another user's link, 0777 folder") << Planted::OthersLink << false << true << false << false;
    QTest::newRow("another user's link, sticky folder") << Planted::OthersLink << true << true << false << false;
    QTest::newRow("another user's link, run by root") << Planted::OthersLink << false << false << false << false;
    QTest::newRow("another user's link to no file") << Planted::OthersLink << false << true << true << false;
    QTest::newRow("the folder owner's link") << Planted::FolderOwnersLink << false << true << false << true;
    QTest::newRow("the user's own link") << Planted::OwnLink << false << true << false << true;
    QTest::newRow("the user's own link to no file") << Planted::OwnLink << false << true << true << true;
    QTest::newRow("nothing there") << Planted::Nothing << false << true << false << false;
}

void tst_RNSettingsNames::links()
{
    QFETCH(Planted, planted);
    QFETCH(bool, sticky);
    QFETCH(bool, asNobody);
    QFETCH(bool, dangling);
    QFETCH(bool, followed);
    PlantedScene scene;
    QVERIFY(scene.make(m_dir->filePath(QStringLiteral("scene")), planted, QStringLiteral("app.ini")));
    QVERIFY(::chmod(QFile::encodeName(scene.folder()).constData(), sticky ? 01777 : 0777) == 0);
    // The user's other file is a settings file too: a write through the
    // link reads it and answers true.
    const QByteArray victimIni("[General]\nold=1\n");
    QVERIFY(dangling ? QFile::remove(scene.victim()) : writeFile(scene.victim(), victimIni));
    const RNSettingsHost::Run run = runCalls(scene.target(), WriteK, asNobody, m_temp);
    QVERIFY2(run.ended && run.code == 0, run.context().constData());

    const bool refused = planted == Planted::OthersLink;
    QCOMPARE(run.answers(), QList<QByteArray>{refused ? "write false" : "write true"});
    QVERIFY2(run.err.contains(syncError(scene.target(), "Permission denied")) == refused, run.context().constData());
    if (planted != Planted::Nothing)
        QVERIFY(PlantedScene::isLink(scene.planted()));
    const QByteArray victimAfter = !followed ? (dangling ? QByteArrayLiteral("<missing>") : victimIni)
                                   : dangling ? Written
                                              : QByteArrayLiteral("[General]\nk=v\nold=1\n");
    QCOMPARE(PlantedScene::content(scene.victim()), victimAfter);
    if (planted == Planted::Nothing)
        QCOMPARE(PlantedScene::content(scene.target()), Written);
    // Nothing left beside it: no lock, no new file.
    QCOMPARE(scene.entries(), QStringList{QStringLiteral("app.ini")});
}

// Another user swaps the name between a link to the user's file and a
// file of its own as fast as the system lets it, while the user's run
// writes the settings again and again: each write reaches the name or
// fails, and the user's file is never written. QSaveFile resolves a link
// by itself after the module looked at the name.
void tst_RNSettingsNames::linkSwappedDuringWrites()
{
    PlantedScene scene;
    QVERIFY(scene.make(m_dir->filePath(QStringLiteral("scene")), Planted::OthersLink, QStringLiteral("app.ini"),
                       QStringLiteral("spare")));
    QVERIFY(::chmod(QFile::encodeName(scene.folder()).constData(), 0777) == 0);
    QVERIFY(writeFile(scene.target(), "[General]\nother=1\n"));
    QVERIFY(giveTo(scene.target(), OtherUid, 0666));
    const QByteArray name = QFile::encodeName(scene.target());
    const QByteArray spare = QFile::encodeName(scene.planted());
    const pid_t swapper = ::fork();
    QVERIFY(swapper >= 0);
    if (swapper == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(OtherUid, OtherUid, OtherUid) != 0
            || ::setresuid(OtherUid, OtherUid, OtherUid) != 0)
            ::_exit(3);
        for (;;)
            ::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, spare.constData(), RENAME_EXCHANGE);
    }
    const auto stop = qScopeGuard([swapper] {
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
    });
    const RNSettingsHost::Run run =
        runCalls(scene.target(), "[[\"repeat\", 400, [\"write\", 1, {\"k\": \"v\"}]]]", true, m_temp, 120);
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers().size(), 1);
    QVERIFY2(run.answers().first().startsWith("repeat "), run.context().constData());
    qInfo("%s", run.answers().first().constData()); // how many reached the name
    QCOMPARE(PlantedScene::content(scene.victim()), PlantedScene::victimData());
    QCOMPARE(PlantedScene::status(scene.victim()).st_uid, childUid());
}

// The system's own guard against links in sticky folders off (as some
// systems have it) for the scope, when it is on and may be changed: the
// module's check must hold without it.
class KernelLinkGuardOff
{
public:
    KernelLinkGuardOff() : m_was(read())
    {
        if (m_was == "1")
            write("0");
    }
    ~KernelLinkGuardOff()
    {
        if (m_was == "1")
            write(m_was);
    }

private:
    static QByteArray read()
    {
        QFile f(QStringLiteral("/proc/sys/fs/protected_symlinks"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    static void write(const QByteArray &value)
    {
        QFile f(QStringLiteral("/proc/sys/fs/protected_symlinks"));
        if (f.open(QIODevice::WriteOnly))
            f.write(value + '\n');
    }
    QByteArray m_was;
};

void tst_RNSettingsNames::folderLinks_data()
{
    QTest::addColumn<uint>("sharedMode"); // the folder that holds the link
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("written"); // the name the script writes
    QTest::addColumn<bool>("asNobody");   // else root
    QTest::addColumn<bool>("followed");   // the user's private file gets the key
    const uint user = childUid();
    // The name's last folder is the link: the system followed it (its own
    // guard off), and QSettings wrote the user's private file through it.
    QTest::newRow("another user's link, sticky folder")
        << 01777u << uint(OtherUid) << "../home/private" << "shared/conf/app.ini" << true << false;
    QTest::newRow("another user's link, 0777 folder")
        << 0777u << uint(OtherUid) << "../home/private" << "shared/conf/app.ini" << true << false;
    QTest::newRow("another user's link, run by root")
        << 01777u << uint(OtherUid) << "../home/private" << "shared/conf/app.ini" << false << false;
    QTest::newRow("another user's link higher up")
        << 01777u << uint(OtherUid) << "../home" << "shared/conf/private/app.ini" << true << false;
    // The user's own link (root's folder, not checked) leads into the
    // shared folder, where another user's link leads on.
    QTest::newRow("another user's link behind the user's own")
        << 01777u << uint(OtherUid) << "../home/private" << "mine/conf/app.ini" << true << false;
    QTest::newRow("the user's own link") << 0777u << user << "../home/private" << "shared/conf/app.ini" << true << true;
    QTest::newRow("the folder owner's link")
        << 01777u << uint(FolderOwnerUid) << "../home/private" << "shared/conf/app.ini" << true << true;
    // Only the folder's owner may put an entry there: any link is followed.
    QTest::newRow("another user's link, folder only its owner writes")
        << 0755u << uint(OtherUid) << "../home/private" << "shared/conf/app.ini" << true << true;
}

// A folder on the way to the settings file that is a link in a folder
// others may write is followed only when it is the user's own or the
// folder owner's, as a link at the file's name: another user's link to the
// user's private folder never gets the user's file written (nor a lock
// made beside it), whatever the system's own guard for sticky folders.
void tst_RNSettingsNames::folderLinks()
{
    QFETCH(uint, sharedMode);
    QFETCH(uint, linkOwner);
    QFETCH(QString, linkText);
    QFETCH(QString, written);
    QFETCH(bool, asNobody);
    QFETCH(bool, followed);
    const QString base = m_dir->filePath(QStringLiteral("scene"));
    const QString shared = base + QStringLiteral("/shared");
    const QString privateFolder = base + QStringLiteral("/home/private");
    const QString file = privateFolder + QStringLiteral("/app.ini");
    const QByteArray old("[General]\nold=1\n");
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(privateFolder));
    QVERIFY(writeFile(file, old));
    QVERIFY(giveTo(privateFolder, childUid(), 0700) && giveTo(file, childUid(), 0600));
    QVERIFY(giveTo(shared, FolderOwnerUid, sharedMode));
    const QByteArray conf = QFile::encodeName(shared + QStringLiteral("/conf"));
    QVERIFY(::symlink(QFile::encodeName(linkText).constData(), conf.constData()) == 0);
    QVERIFY(::lchown(conf.constData(), linkOwner, linkOwner) == 0);
    const QByteArray mine = QFile::encodeName(base + QStringLiteral("/mine"));
    QVERIFY(::symlink("shared", mine.constData()) == 0 && ::lchown(mine.constData(), childUid(), childUid()) == 0);

    const KernelLinkGuardOff guardOff;
    const QString name = base + QLatin1Char('/') + written;
    const RNSettingsHost::Run run = runCalls(name, WriteK, asNobody, m_temp);
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), QList<QByteArray>{followed ? "write true" : "write false"});
    QVERIFY2(run.err.contains(syncError(name, "Permission denied")) == !followed, run.context().constData());
    QCOMPARE(PlantedScene::content(file), followed ? QByteArray("[General]\nk=v\nold=1\n") : old);
    QCOMPARE(QDir(privateFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("app.ini")});
    QCOMPARE(PlantedScene::status(file).st_uid, childUid());
}

void tst_RNSettingsNames::appendOnlyFolder_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("staleLock"); // a lock an earlier run left there
    QTest::newRow("as nobody") << true << false;
    QTest::newRow("as root") << false << false;
    QTest::newRow("a lock an earlier run left") << true << true;
}

// A folder that refuses removals (chattr +a) takes new files but lets none
// go: QSettings made its lock and its new file there, could not rename the
// file into place, nor remove either, and waited without bound for the
// lock it held itself. The write fails at once with the system's reason,
// nothing is made, and a later run fails alike.
void tst_RNSettingsNames::appendOnlyFolder()
{
    QFETCH(bool, asNobody);
    QFETCH(bool, staleLock);
    const QString folder = m_dir->filePath(QStringLiteral("appending"));
    const QString file = folder + QStringLiteral("/app.ini");
    const QByteArray old("[General]\nold=1\n");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writeFile(file, old));
    if (staleLock)
        QVERIFY(writeFile(file + QStringLiteral(".lock"), goneWritersLock()));
    QVERIFY(giveTo(folder, childUid(), 0755) && giveTo(file, childUid(), 0644));
    if (!chattr(QStringLiteral("+a"), folder))
        QSKIP("the file system takes no append-only attribute here");
    const auto unlock = qScopeGuard([folder] { chattr(QStringLiteral("-a"), folder); });
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    for (int round = 0; round < 2; ++round) {
        const RNSettingsHost::Run run = runCalls(file, WriteK, asNobody, m_temp);
        QVERIFY2(run.ended && run.code == 0, run.context().constData());
        QCOMPARE(run.answers(), QList<QByteArray>{"write false"});
        QVERIFY2(run.err.contains(syncError(file, "Operation not permitted")), run.context().constData());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QCOMPARE(PlantedScene::content(file), old);
    }
}

// A lock left by another user's run that is gone, in a sticky folder
// (/tmp): nobody holds it and the user may not remove it. QSettings
// waited a second and answered "settings file locked"; the reason is the
// system's.
void tst_RNSettingsNames::staleLockOfAnotherUser()
{
    const QString folder = m_dir->filePath(QStringLiteral("sticky"));
    const QString file = folder + QStringLiteral("/app.ini");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(giveTo(folder, FolderOwnerUid, 01777));
    QVERIFY(writeFile(file, "[General]\nold=1\n") && giveTo(file, childUid(), 0644));
    QVERIFY(writeFile(file + QStringLiteral(".lock"), goneWritersLock()) && giveTo(file + QStringLiteral(".lock"), OtherUid, 0644));
    const RNSettingsHost::Run run = runCalls(file, WriteK, true, m_temp);
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), QList<QByteArray>{"write false"});
    QVERIFY2(run.err.contains(syncError(file, "Operation not permitted")), run.context().constData());
    QVERIFY2(!run.err.contains("settings file locked"), run.context().constData());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"app.ini", "app.ini.lock"}));
}

void tst_RNSettingsNames::keptAttributes_data()
{
    QTest::addColumn<bool>("asNobody"); // else root
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("acl");        // for setfacl -m; empty: none
    QTest::addColumn<QString>("defaultAcl"); // the folder's, for setfacl -d -m
    QTest::addColumn<QByteArray>("reason");  // empty: written
    const uint user = childUid();
    // The new file had the permission bits alone: no entry for daemon,
    // and its group got the mask's rights (group::rw-).
    QTest::newRow("the user's own 0600 file with an entry for daemon")
        << true << user << user << 0600u << QStringLiteral("u:1:rw-") << QString() << QByteArray();
    // The new file was root's.
    QTest::newRow("root writes a user's 0640 file") << false << user << user << 0640u << QString() << QString()
                                                    << QByteArray();
    QTest::newRow("root writes a user's file with an ACL")
        << false << user << uint(OtherUid) << 0640u << QStringLiteral("g:1:r--") << QString() << QByteArray();
    // The new file got the folder's default ACL.
    QTest::newRow("a file without an ACL under a default ACL")
        << true << user << user << 0640u << QString() << QStringLiteral("u::rwx,g::rx,o::-,u:1:rwx") << QByteArray();
    // Neither can be kept: the file is not replaced (the new file was the
    // user's, of the user's group).
    QTest::newRow("the user's own file of another group") << true << user << uint(OtherUid) << 0660u << QString()
                                                          << QString() << QByteArray("Operation not permitted");
    QTest::newRow("another user's file the user may write") << true << uint(OtherUid) << uint(OtherUid) << 0666u
                                                            << QString() << QString() << QByteArray("Operation not permitted");
}

// A settings file replaced by a write keeps its owner, group, mode and
// ACL, as writeFileSync keeps them; one whose owner or group the user may
// not give is left as it was.
void tst_RNSettingsNames::keptAttributes()
{
    QFETCH(bool, asNobody);
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    QFETCH(QString, acl);
    QFETCH(QString, defaultAcl);
    QFETCH(QByteArray, reason);
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        QSKIP("setfacl (package acl) is needed");
    const QString folder = m_dir->filePath(QStringLiteral("home"));
    const QString file = folder + QStringLiteral("/app.ini");
    const QByteArray old("[General]\nold=1\n");
    QVERIFY(QDir().mkdir(folder) && giveTo(folder, childUid(), 0755));
    QVERIFY(writeFile(file, old));
    if (!VoTest::setAcl({QStringLiteral("-m"), QStringLiteral("u:1:r"), file}))
        QSKIP("the file system of the temporary folder keeps no ACLs");
    QVERIFY(VoTest::setAcl({QStringLiteral("-b"), file}));
    if (!defaultAcl.isEmpty())
        QVERIFY(VoTest::setAcl({QStringLiteral("-d"), QStringLiteral("-m"), defaultAcl, folder}));
    const QByteArray name = QFile::encodeName(file);
    QVERIFY(::chown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0);
    if (!acl.isEmpty())
        QVERIFY(VoTest::setAcl({QStringLiteral("-m"), acl, file}));
    const struct stat before = PlantedScene::status(file);
    const QStringList aclBefore = VoTest::aclOf(file);

    const RNSettingsHost::Run run = runCalls(file, WriteK, asNobody, m_temp);
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), QList<QByteArray>{reason.isEmpty() ? "write true" : "write false"});
    const struct stat after = PlantedScene::status(file);
    if (reason.isEmpty()) {
        QCOMPARE(PlantedScene::content(file), QByteArray("[General]\nk=v\nold=1\n"));
        QVERIFY(after.st_ino != before.st_ino); // replaced, not written in place
    } else {
        QVERIFY2(run.err.contains(syncError(file, reason)), run.context().constData());
        QCOMPARE(PlantedScene::content(file), old);
        QCOMPARE(after.st_ino, before.st_ino);
    }
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(uint(after.st_mode & 07777), uint(before.st_mode & 07777));
    QCOMPARE(VoTest::aclOf(file), aclBefore);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("app.ini")});
}

// Three other programs take the file's lock in turns for six seconds, as
// writers of one file do, each for a moment (20 ms): a write waits for its
// turn and answers true. It looked at the lock only at 0, 100, 300 and 700
// ms and at a second (QLockFile's steps), found one writer's lock or
// another's each time, and answered false, "settings file locked", though
// none had held it for a second. "Locked" only where one did (a run under
// such load that the scheduler put a writer aside for a second).
void tst_RNSettingsNames::lockTakenInTurns()
{
    const QString file = m_dir->filePath(QStringLiteral("app.ini"));
    const QString lock = file + QStringLiteral(".lock");
    QVERIFY(writeFile(file, "[General]\nold=1\n"));
    QList<QProcess *> writers;
    for (int i = 0; i < 3; ++i)
        writers.append(startSecond({QStringLiteral("--take-turns"), lock, QStringLiteral("6000")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 60000);
    const RNSettingsHost::Run run =
        runCalls(file, "[[\"repeat\", 20, [\"write\", 1, {\"k\": \"v\"}]]]", false, m_temp, 120);
    qint64 longest = 0;
    for (QProcess *writer : qAsConst(writers)) {
        const QByteArray held = endOf(writer);
        bool ok = false;
        longest = qMax(longest, held.toLongLong(&ok));
        QVERIFY2(ok, held.constData());
    }
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    qInfo("a writer held the lock %lld ms at most", longest);
    const bool heldLong = longest >= 1000;
    QVERIFY2(run.answers() == QList<QByteArray>{"repeat 20 true 0 false"} || heldLong, run.context().constData());
    QVERIFY2(!run.err.contains("settings file locked") || heldLong, run.context().constData());
    QCOMPARE(PlantedScene::content(file), QByteArray("[General]\nk=v\nold=1\n"));
}

// A plain QSettings writer of another program writes the same file at the
// same time, a key a sync: every key of both is in the file.
void tst_RNSettingsNames::plainWriterBeside()
{
    const QString file = m_dir->filePath(QStringLiteral("app.ini"));
    QProcess *plain = startSecond({QStringLiteral("--write-keys"), file, QStringLiteral("4000")});
    QByteArray calls = "[";
    for (int i = 0; i < 200; ++i)
        calls += QByteArray(i ? "," : "") + "[\"write\", 1, {\"m" + QByteArray::number(i) + "\": \"v\"}]";
    calls += ']';
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 60000);
    const RNSettingsHost::Run run = runCalls(file, calls, false, m_temp, 120);
    const QByteArray out = endOf(plain);
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), QVector<QByteArray>(200, "write true").toList());
    bool ok = false;
    const int written = out.toInt(&ok);
    QVERIFY2(ok && written > 0, out.constData());
    QSettings settings(file, QSettings::IniFormat);
    QStringList missing;
    for (int i = 0; i < written; ++i) {
        if (settings.value(QStringLiteral("q%1").arg(i)) != QVariant(QString::number(i)))
            missing.append(QStringLiteral("q%1").arg(i));
    }
    for (int i = 0; i < 200; ++i) {
        if (settings.value(QStringLiteral("m%1").arg(i)) != QVariant(QStringLiteral("v")))
            missing.append(QStringLiteral("m%1").arg(i));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 written; missing: %2\n").arg(written).arg(missing.join(QLatin1Char(' ')))
                                           + QString::fromUtf8(run.context())));
}

// Another program writes the file while a read of the run reads it (a
// writer that takes FILE.lock, reads the file and puts it anew with one
// more line), and the run then writes a key: the file holds both. QSettings
// read the file without the lock and noted its size and time once it had
// read it, the new file's beside the old keys: the write found the file as
// noted, read it no more, and stored the old keys and its own, the other
// program's key lost.
void tst_RNSettingsNames::writerDuringRead()
{
    const QString file = m_dir->filePath(QStringLiteral("app.ini"));
    // Large enough that the read lasts well past the other's write.
    QByteArray text("[General]\n");
    for (int i = 0; i < 200000; ++i)
        text += "k" + QByteArray::number(i).rightJustified(6, '0') + "=value\n";
    QVERIFY(writeFile(file, text));
    QProcess *other = startSecond({QStringLiteral("--append-on-open"), file, QStringLiteral("other=2")});
    QVERIFY2(other->waitForReadyRead(60000), other->readAllStandardError().constData());
    QCOMPARE(other->readLine().trimmed(), QByteArray("ready"));
    const RNSettingsHost::Run run = runCalls(
        file, "[[\"read\", 1, {\"k000001\": \"d\"}], [\"write\", 1, {\"mine\": \"v\"}]]", false, m_temp, 120);
    QCOMPARE(endOf(other), QByteArray("appended"));
    QVERIFY2(run.ended && run.code == 0, run.context().constData());
    QCOMPARE(run.answers(), (QList<QByteArray>{"read {\"k000001\":\"value\"}", "write true"}));
    QSettings settings(file, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("other")), QVariant(QStringLiteral("2")));
    QCOMPARE(settings.value(QStringLiteral("mine")), QVariant(QStringLiteral("v")));
    QCOMPARE(settings.value(QStringLiteral("k199999")), QVariant(QStringLiteral("value")));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--take-turns"))
        return takeTurns(args.at(2), args.at(3).toInt());
    if (args.size() == 4 && args.at(1) == QLatin1String("--write-keys"))
        return writeKeys(args.at(2), args.at(3).toInt());
    if (args.size() == 4 && args.at(1) == QLatin1String("--append-on-open"))
        return appendOnOpen(args.at(2), args.at(3).toUtf8());
    tst_RNSettingsNames test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_rnsettingsnames.moc"
