// Files written in place, and files of other users, extracted as a user
// without root's rights (a child process as "nobody" when the tests run as
// root): an item that fails leaves a file written in place as it was, and a
// file of another user at an item's place is never written, whoever may
// write it.

#include "archivetestutil.h"

#include <rctq7zarchive.h>
#include <wexatempfiles.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ArchiveTest;
using namespace VoTest;

namespace {

const uid_t kOtherUser = 4242; // owns the files of "another user"
const uid_t kFolderOwner = 4243; // owns the folders that are not ours
const QByteArray kGood("the user's good copy, longer than a cut item's first part\n");
// The in-place item: large enough for the codec to write part of it before
// it finds the damage.
const int kItemSize = 200000;
// The large item, sparse in its tarball: far more than a stop needs.
const qint64 kLargeSize = qint64(4) << 30;
// The temporary file's size at which the stop, or the forced end, comes.
const qint64 kSeenSize = qint64(16) << 20;

// The size of the largest entry of folder, or -1 when it has none.
qint64 largestEntry(const QString &folder)
{
    qint64 size = -1;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries)
        size = qMax(size, entry.size());
    return size;
}

QStringList g_warnings; // of the child process

void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

// The item of the temporary folder's cases, a name no other test uses: a
// file of it left in /tmp would show.
const QString kTempItem = QStringLiteral("tmpdir-case.txt");

QByteArray itemData()
{
    return numbersCsv(kItemSize, 7);
}

// What an extraction as the child's user gave.
struct Outcome
{
    int exitCode = -1;
    bool result = false;
    QString error;
    QStringList warnings;
};

// How the child extracts.
struct Options
{
    // "" runs to the end; "stop" stops, and "forced end" ends the process
    // as wexa-host's watchdog does (exit code 125), once the temporary
    // folder holds kSeenSize of the item.
    QString end;
    // The temporary folder ($TMPDIR): null for the work folder's "tmp",
    // "unset" for none.
    QByteArray tmpDir;
    bool byName = false; // without openat2(), as on a kernel that lacks it
    bool asRoot = false; // in this process, as root, instead of the child's user
};

} // namespace

class tst_RCTQ7zArchiveOwner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void failedItemInPlace_data();
    void failedItemInPlace();
    void anotherUsersFile_data();
    void anotherUsersFile();
    void otherNames_data();
    void otherNames();
    void archiveItself_data();
    void archiveItself();
    void temporaryFolder_data();
    void temporaryFolder();
    void linkAtPlace_data();
    void linkAtPlace();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }
    // Extracts archive into out as childUid(), as options say.
    Outcome extractAsUser(const QString &archive, const QString &out, const Options &options = Options());

    QTemporaryDir m_dir;
    QMap<QString, QString> m_archives; // by the data rows' names
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveOwner::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("tar")).isEmpty())
        QFAIL("tar is not installed (scripts/packages.txt lists it)");
    // The child's user reads the archives and reaches the work folders.
    QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    const QString source = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(source + "/ro/w.txt", itemData()));
    QVERIFY(writeFile(source + "/ro/n.txt", "new n\n"));
    QCOMPARE(::link(QFile::encodeName(source + "/ro/w.txt").constData(),
                    QFile::encodeName(source + "/ro/l.txt").constData()), 0);
    const QString large = m_dir.filePath(QStringLiteral("large"));
    QVERIFY(QDir().mkpath(large + "/ro"));
    QFile big(large + "/ro/w.txt");
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(kLargeSize));
    big.close();

    auto archive = [this](const QString &name) { return m_dir.filePath(name); };
    // Stored, so that the damaged data is decoded as it stands and only
    // the checksum finds it.
    QVERIFY(run(sevenZip(), {"a", "-bd", "-tzip", "-mx=0", archive("good.zip"), "ro/w.txt"}, source));
    QVERIFY(run(sevenZip(), {"a", "-bd", "-pSecret", archive("enc.7z"), "ro/w.txt"}, source));
    QVERIFY(run("tar", {"--sparse", "-cf", archive("large.tar"), "-C", large, "ro/w.txt"}));
    QVERIFY(run("tar", {"-cf", archive("names.tar"), "-C", source, "ro/w.txt", "ro/l.txt", "ro/n.txt"}));
    QByteArray zip = readFile(archive("good.zip"));
    const int data = zip.indexOf(itemData().left(64));
    QVERIFY(data > 0);
    QByteArray damaged = zip;
    damaged[data + kItemSize / 2] = damaged.at(data + kItemSize / 2) ^ 0x20;
    QVERIFY(writeFile(archive("damaged.zip"), damaged));
    QVERIFY(writeFile(archive("cut.zip"), zip.left(data + kItemSize / 5)));
    // A private temporary folder (TMPDIR) would keep the child out.
    const ChildRun probe = runAsUser([&] { return QByteArray(QFile::exists(archive("good.zip")) ? "seen" : "unseen"); });
    if (probe.report != "seen")
        QSKIP(qPrintable("the test folder is out of the child's reach: " + m_dir.path()));
    m_archives = {{"good", archive("good.zip")},
                  {"damaged", archive("damaged.zip")},
                  {"cut short", archive("cut.zip")},
                  {"password", archive("enc.7z")},
                  {"large", archive("large.tar")},
                  {"names", archive("names.tar")},
                  {"separate", archive("separate.tar")},
                  {"temporary", archive("temporary.tar")},
                  {"link", archive("link.tar")}};
    // Two items of their own, for two names of one file on disk.
    QVERIFY(writeFile(archive("separate.tar"), tarArchive({{"ro/w.txt", "new w\n"}, {"ro/l.txt", "new l\n"},
                                                          {"ro/n.txt", "new n\n"}})));
    QVERIFY(writeFile(archive("temporary.tar"), tarArchive({{"ro/" + kTempItem, "new\n"}})));
    QVERIFY(writeFile(archive("link.tar"), tarArchive({{"ro/x", "new x\n", '0', QString()}})));
}

void tst_RCTQ7zArchiveOwner::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), 0755), 0);
    QVERIFY(QDir().mkpath(path("tmp")));
    QVERIFY(giveTo(path("tmp"), childUid(), 0700));
}

void tst_RCTQ7zArchiveOwner::cleanup()
{
    // Folders left without write permission would keep their files.
    for (const char *folder : {"out/ro", "out/victim"})
        ::chmod(QFile::encodeName(path(QLatin1String(folder))).constData(), 0755);
    m_work.reset();
}

Outcome tst_RCTQ7zArchiveOwner::extractAsUser(const QString &archive, const QString &out, const Options &options)
{
    const QString tmp = options.tmpDir.isNull() ? path("tmp") : QFile::decodeName(options.tmpDir);
    const QString &end = options.end;
    const auto work = [&]() -> QByteArray {
        if (options.tmpDir == "unset")
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", QFile::encodeName(tmp));
        if (options.byName && !withoutOpenat2())
            return "false\nopenat2 not refused";
        g_warnings.clear();
        qInstallMessageHandler(collectWarning);
        RCTQ7zArchive object(archive);
        if (!object.open())
            return "false\nopen: " + object.lastError().toUtf8();
        std::atomic<bool> done{false};
        bool result = false;
        std::thread extraction([&] {
            result = object.extract(out, true);
            done = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (!end.isEmpty() && !done && waited.elapsed() < 60000) {
            if (largestEntry(tmp) >= kSeenSize) {
                if (end == QLatin1String("stop")) {
                    object.stopExtract();
                    break;
                }
                wexa_remove_temp_files();
                ::_exit(125);
            }
            ::usleep(1000);
        }
        extraction.join();
        return QByteArray(result ? "true" : "false") + '\n' + object.lastError().toUtf8() + '\n'
            + g_warnings.join(QLatin1Char('\n')).toUtf8();
    };
    ChildRun child;
    if (options.asRoot) {
        const QByteArray tmpBefore = qgetenv("TMPDIR");
        const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        child.report = work();
        child.exitCode = 0;
        qInstallMessageHandler(previous);
        if (tmpBefore.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpBefore);
    } else {
        child = runAsUser(work);
    }
    Outcome outcome;
    outcome.exitCode = child.exitCode;
    const QStringList lines = QString::fromUtf8(child.report).split(QLatin1Char('\n'));
    outcome.result = lines.value(0) == QLatin1String("true");
    outcome.error = lines.value(1);
    outcome.warnings = lines.mid(2);
    outcome.warnings.removeAll(QString());
    return outcome;
}

void tst_RCTQ7zArchiveOwner::failedItemInPlace_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("end"); // see Options
    QTest::addColumn<QString>("error"); // the run's last error; empty: it succeeds
    QTest::newRow("whole item") << "good" << "" << "";
    QTest::newRow("damaged item") << "damaged" << "" << "extract item error: CRC failed";
    QTest::newRow("archive cut short") << "cut short" << "" << "extract item error";
    QTest::newRow("no password") << "password" << "" << "extract item error: Need password";
    QTest::newRow("stopped in the item") << "large" << "stop" << "stopped";
    QTest::newRow("forced end in the item") << "large" << "forced end" << "";
}

// A folder that takes no new entries, holding a file of the user's own that
// may be written: the item is decoded aside, in the temporary folder, and
// copied into the file only once whole. A damaged, cut, locked, stopped or
// force-ended item leaves the file byte for byte as it was, the same file,
// and nothing in the temporary folder.
void tst_RCTQ7zArchiveOwner::failedItemInPlace()
{
    QFETCH(QString, archive);
    QFETCH(QString, end);
    QFETCH(QString, error);
    const QString folder = path("out/ro");
    const QString file = folder + "/w.txt";
    QVERIFY(writeFile(file, kGood));
    QVERIFY(giveTo(file, childUid(), 0644));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const struct stat before = statOf(file);

    const Outcome outcome = extractAsUser(m_archives.value(archive), path("out"), Options{end, QByteArray()});
    QCOMPARE(listTree(path("tmp")), QStringList());
    QCOMPARE(listTree(path("out")), QStringList({"ro/", "ro/w.txt"}));
    QCOMPARE(statOf(file).st_ino, before.st_ino);
    QCOMPARE(statOf(file).st_uid, childUid());
    if (end == QLatin1String("forced end")) {
        QCOMPARE(outcome.exitCode, 125);
        QCOMPARE(readFile(file), kGood);
        return;
    }
    QCOMPARE(outcome.exitCode, 0);
    if (error.isEmpty()) {
        QVERIFY2(outcome.result, qPrintable(outcome.error));
        QCOMPARE(readFile(file), itemData());
        QCOMPARE(int(statOf(file).st_mode & 0777), int(statOf(m_dir.filePath("src/ro/w.txt")).st_mode & 0777));
        // The item's time, as far as a zip keeps it (two seconds).
        QVERIFY(qAbs(statOf(file).st_mtim.tv_sec - statOf(m_dir.filePath("src/ro/w.txt")).st_mtim.tv_sec) <= 2);
        return;
    }
    QVERIFY(!outcome.result);
    QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
    QCOMPARE(readFile(file), kGood);
    QCOMPARE(statOf(file).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

void tst_RCTQ7zArchiveOwner::anotherUsersFile_data()
{
    // "sticky": ro is a sticky folder anyone may write (as /tmp);
    // "no write": ro is the folder owner's, without write permission;
    // "own": ro is the extracting user's own.
    QTest::addColumn<QString>("folder");
    // What stands in ro, each of another user and writable by anyone:
    // "w" w.txt, "l" l.txt (the archive's second name of w.txt), "w l"
    // both; "w=victim" w.txt as a second name of victim/v.txt, "w->victim"
    // w.txt as a symbolic link to it (victim a sticky folder).
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("asRoot"); // root extracts, whom the system lets replace anything
    QTest::addColumn<QString>("failing"); // the item the run ends at
    QTest::addColumn<QString>("warning"); // its warning, less the path and cause
    QTest::addColumn<QString>("error"); // the run's last error
    const QString denied = QStringLiteral("Permission denied");
    QTest::newRow("sticky, file") << "sticky" << "w" << false << "w.txt" << "open file error" << denied;
    QTest::newRow("sticky, files") << "sticky" << "w l" << false << "w.txt" << "open file error" << denied;
    QTest::newRow("sticky, second name") << "sticky" << "l" << false << "l.txt" << "extract item error"
                                         << "extract item error: " + denied;
    QTest::newRow("sticky, link to a file") << "sticky" << "w->victim" << false << "w.txt" << "open file error"
                                            << denied;
    QTest::newRow("no write, file") << "no write" << "w" << false << "w.txt" << "open file error" << denied;
    QTest::newRow("no write, second name of a file") << "no write" << "w=victim" << false << "w.txt"
                                                     << "open file error" << denied;
    QTest::newRow("own folder, file") << "own" << "w" << false << "w.txt" << "open file error" << denied;
    QTest::newRow("sticky, file, as root") << "sticky" << "w" << true << "w.txt" << "open file error" << denied;
}

// Another user's file at an item's place is never written nor replaced,
// even where its mode lets anyone write it, and where the folder would let
// a rename replace it (the user's own folder; any folder, for root): the
// item fails "Permission denied" and the file stays as it was, that
// user's, with nothing left hidden. It is the owner of the file opened
// that counts, whatever name led to it.
void tst_RCTQ7zArchiveOwner::anotherUsersFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, before);
    QFETCH(bool, asRoot);
    QFETCH(QString, failing);
    QFETCH(QString, warning);
    QFETCH(QString, error);
    if (::geteuid() != 0)
        QSKIP("files of another user are made as root only");
    const QString ro = path("out/ro");
    const QString victim = path("out/victim");
    QVERIFY(QDir().mkpath(ro));
    QVERIFY(QDir().mkpath(victim));
    QStringList others; // files of another user, by their path below out
    if (before.contains(QLatin1String("victim"))) {
        QVERIFY(writeFile(victim + "/v.txt", "the other user's secret\n"));
        QVERIFY(giveTo(victim + "/v.txt", kOtherUser, 0666));
        QVERIFY(giveTo(victim, kFolderOwner, 01777));
        const QByteArray from = QFile::encodeName(victim + "/v.txt");
        const QByteArray to = QFile::encodeName(ro + "/w.txt");
        QCOMPARE(before.contains(QLatin1Char('=')) ? ::link(from.constData(), to.constData())
                                                   : ::symlink("../victim/v.txt", to.constData()), 0);
        others << "victim/v.txt";
    } else {
        for (const QString &name : before.split(QLatin1Char(' '))) {
            const QString file = "ro/" + name + ".txt";
            QVERIFY(writeFile(path("out/" + file), "the other user's " + name.toUtf8() + "\n"));
            QVERIFY(giveTo(path("out/" + file), kOtherUser, 0666));
            others << file;
        }
    }
    if (folder == QLatin1String("own"))
        QVERIFY(giveTo(ro, asRoot ? 0 : childUid(), 0755));
    else
        QVERIFY(giveTo(ro, kFolderOwner, folder == QLatin1String("sticky") ? 01777 : 0555));
    QHash<QString, QByteArray> data;
    QHash<QString, ino_t> inodes;
    for (const QString &file : qAsConst(others)) {
        data.insert(file, readFile(path("out/" + file)));
        inodes.insert(file, statOf(path("out/" + file)).st_ino);
    }

    Options options;
    options.asRoot = asRoot;
    const Outcome outcome = extractAsUser(m_archives.value("names"), path("out"), options);
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.warnings, QStringList{warning + ": " + ro + '/' + failing + " Permission denied"});
    for (const QString &file : qAsConst(others)) {
        const struct stat info = statOf(path("out/" + file));
        QCOMPARE(readFile(path("out/" + file)), data.value(file));
        QCOMPARE(info.st_uid, kOtherUser);
        QCOMPARE(info.st_ino, inodes.value(file));
    }
    QCOMPARE(hiddenEntries(path("out")), QStringList());
    QCOMPARE(listTree(path("tmp")), QStringList());
}

void tst_RCTQ7zArchiveOwner::otherNames_data()
{
    QTest::addColumn<QString>("folder"); // "no write": ro refuses new entries; "sticky": as /tmp
    // "beside": ro/w.txt and ro/l.txt are one file; "outside": ro/w.txt is
    // a second name of outside.txt, outside the target.
    QTest::addColumn<QString>("names");
    QTest::newRow("no write, second name beside") << "no write" << "beside";
    QTest::newRow("no write, second name outside") << "no write" << "outside";
    QTest::newRow("sticky, second name beside") << "sticky" << "beside";
}

// A file of the user's own that has other names is not written in place:
// its other names would change with it, outside the target too, and a
// later item of one of them would write over the earlier one's data. The
// item fails "file has other names" and every name keeps its data. Where
// the item's file can be renamed over it (a sticky folder), each name gets
// its own item.
void tst_RCTQ7zArchiveOwner::otherNames()
{
    QFETCH(QString, folder);
    QFETCH(QString, names);
    const QString ro = path("out/ro");
    const QString first = names == QLatin1String("beside") ? ro + "/w.txt" : path("outside.txt");
    const QString second = names == QLatin1String("beside") ? ro + "/l.txt" : ro + "/w.txt";
    QVERIFY(QDir().mkpath(ro));
    QVERIFY(writeFile(first, kGood));
    QVERIFY(giveTo(first, childUid(), 0644));
    QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);
    const bool sticky = folder == QLatin1String("sticky");
    QVERIFY(sticky ? giveTo(ro, 0, 01777) : giveTo(ro, childUid(), 0555));
    const ino_t file = statOf(first).st_ino;

    const Outcome outcome = extractAsUser(m_archives.value("separate"), path("out"));
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(listTree(path("tmp")), QStringList());
    QCOMPARE(hiddenEntries(path("out")), QStringList());
    if (sticky) {
        QVERIFY2(outcome.result, qPrintable(outcome.error));
        QCOMPARE(readFile(ro + "/w.txt"), QByteArray("new w\n"));
        QCOMPARE(readFile(ro + "/l.txt"), QByteArray("new l\n"));
        return;
    }
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.error, QString("file has other names"));
    QCOMPARE(outcome.warnings, QStringList{"open file error: " + ro + "/w.txt file has other names"});
    for (const QString &name : {first, second}) {
        QCOMPARE(readFile(name), kGood);
        QCOMPARE(statOf(name).st_ino, file);
    }
    QCOMPARE(int(statOf(first).st_nlink), 2);
    QVERIFY(!QFile::exists(ro + "/n.txt"));
}

void tst_RCTQ7zArchiveOwner::archiveItself_data()
{
    QTest::addColumn<int>("mode"); // of ro, the user's folder that holds the archive
    QTest::newRow("folder with write") << 0755;
    QTest::newRow("folder without write") << 0555;
}

// An item whose place holds the archive being read is refused, whether its
// file would be renamed over it or written in place: the archive stays as
// it was, and the run ends there.
void tst_RCTQ7zArchiveOwner::archiveItself()
{
    QFETCH(int, mode);
    const QString ro = path("out/ro");
    const QString archive = ro + "/a.tar";
    const QByteArray data = tarArchive({{"ro/a.tar", "not an archive\n"}, {"ro/n.txt", "new n\n"}});
    QVERIFY(writeFile(archive, data));
    QVERIFY(giveTo(archive, childUid(), 0644));
    QVERIFY(giveTo(ro, childUid(), mode_t(mode)));
    const ino_t file = statOf(archive).st_ino;

    const Outcome outcome = extractAsUser(archive, path("out"));
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(!outcome.result);
    const QString cause = QStringLiteral("file is the archive being extracted");
    QCOMPARE(outcome.error, cause);
    QCOMPARE(outcome.warnings, QStringList{"open file error: " + archive + ' ' + cause});
    QCOMPARE(readFile(archive), data);
    QCOMPARE(statOf(archive).st_ino, file);
    QCOMPARE(listTree(path("out")), (QStringList{"ro/", "ro/a.tar"}));
    QCOMPARE(listTree(path("tmp")), QStringList());
}

void tst_RCTQ7zArchiveOwner::temporaryFolder_data()
{
    // $TMPDIR: "unset", or a path below the work folder: "none" names
    // nothing, "file" a file, "closed" a folder the user may not write.
    QTest::addColumn<QString>("tmpDir");
    QTest::addColumn<QString>("error"); // empty: the run succeeds
    QTest::newRow("unset") << "unset" << "";
    QTest::newRow("missing") << "none" << "";
    QTest::newRow("a file") << "file" << "";
    QTest::newRow("not writable") << "closed" << "temporary folder %1: Permission denied";
}

// A file written in place is decoded first in the temporary folder:
// $TMPDIR when that is a folder, else /tmp. One the user may not write
// fails the item, and the error names it; the file stays as it was.
void tst_RCTQ7zArchiveOwner::temporaryFolder()
{
    QFETCH(QString, tmpDir);
    QFETCH(QString, error);
    const QString ro = path("out/ro");
    const QString file = ro + '/' + kTempItem;
    QVERIFY(writeFile(file, kGood));
    QVERIFY(giveTo(file, childUid(), 0644));
    QVERIFY(giveTo(ro, childUid(), 0555));
    QVERIFY(writeFile(path("file"), "a file\n"));
    QVERIFY(QDir().mkpath(path("closed")));
    QCOMPARE(::chmod(QFile::encodeName(path("closed")).constData(), 0755), 0);
    // What /tmp holds of the item: decoded aside (hidden), or its old
    // content kept aside. Both land in /tmp itself: its own entries are
    // looked at, not the trees of other programs below it, whose size
    // (hundreds of thousands of files where the whole suite runs) is no
    // part of the test.
    const auto inTmp = [] {
        return QDir(QStringLiteral("/tmp")).entryList({"*" + kTempItem + "*"}, QDir::Files | QDir::Hidden | QDir::System);
    };
    const QStringList tmpBefore = inTmp();

    Options options;
    options.tmpDir = tmpDir == QLatin1String("unset") ? QByteArray("unset") : QFile::encodeName(path(tmpDir));
    const Outcome outcome = extractAsUser(m_archives.value("temporary"), path("out"), options);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(listTree(path("out")), (QStringList{"ro/", "ro/" + kTempItem}));
    QCOMPARE(listTree(path("closed")), QStringList());
    QStringList left;
    for (const QString &entry : inTmp()) {
        if (!tmpBefore.contains(entry))
            left << entry;
    }
    QCOMPARE(left, QStringList());
    if (error.isEmpty()) {
        QVERIFY2(outcome.result, qPrintable(outcome.error));
        QCOMPARE(readFile(file), QByteArray("new\n"));
        return;
    }
    const QString text = error.arg(path(tmpDir));
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.error, text);
    QCOMPARE(outcome.warnings, QStringList{"open file error: " + file + ' ' + text});
    QCOMPARE(readFile(file), kGood);
}

void tst_RCTQ7zArchiveOwner::linkAtPlace_data()
{
    // Who owns the link ro/x -> y: "other" another user, "own" the
    // extracting user, "folder owner" the owner of ro.
    QTest::addColumn<QString>("linkOwner");
    QTest::addColumn<bool>("asRoot");
    QTest::newRow("another user's link, as root") << "other" << true;
    QTest::newRow("another user's link") << "other" << false;
    QTest::newRow("own link") << "own" << false;
    QTest::newRow("folder owner's link") << "folder owner" << false;
}

// A sticky folder anyone may write (as /tmp), where a link x -> y stands at
// the place of the item x, y being the extracting user's own file beside
// it. Another user's link is not followed (the writers' rule, as
// writeFileSync refuses it): the item fails "Permission denied", the run
// ends there, y and the link stay as they were. A link of the user's own,
// or of the folder's owner, is followed: y gets the item.
void tst_RCTQ7zArchiveOwner::linkAtPlace()
{
    QFETCH(QString, linkOwner);
    QFETCH(bool, asRoot);
    if (::geteuid() != 0)
        QSKIP("links of another user are made as root only");
    const uid_t user = asRoot ? 0 : childUid();
    // The folder is root's, as /tmp is, where root extracts; else a third
    // user's.
    const uid_t folderOwner = asRoot ? 0 : kFolderOwner;
    const uid_t owner = linkOwner == QLatin1String("other") ? kOtherUser
        : linkOwner == QLatin1String("own")                 ? user
                                                            : folderOwner;
    const QString ro = path("out/ro");
    QVERIFY(QDir().mkpath(ro));
    const QByteArray y = "the user's own y\n";
    QVERIFY(writeFile(ro + "/y", y));
    QVERIFY(giveTo(ro + "/y", user, 0644));
    const QByteArray x = QFile::encodeName(ro + "/x");
    QCOMPARE(::symlink("y", x.constData()), 0);
    QCOMPARE(::lchown(x.constData(), owner, owner), 0);
    QVERIFY(giveTo(ro, folderOwner, 01777));
    const ino_t file = statOf(ro + "/y").st_ino;

    Options options;
    options.asRoot = asRoot;
    const Outcome outcome = extractAsUser(m_archives.value("link"), path("out"), options);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(hiddenEntries(path("out")), QStringList());
    QCOMPARE(listTree(path("tmp")), QStringList());
    QVERIFY(S_ISLNK(statOf(ro + "/x").st_mode));
    QCOMPARE(statOf(ro + "/x").st_uid, owner);
    if (linkOwner != QLatin1String("other")) {
        QVERIFY2(outcome.result, qPrintable(outcome.error));
        QCOMPARE(readFile(ro + "/y"), QByteArray("new x\n"));
        return;
    }
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.error, QString("Permission denied"));
    QCOMPARE(outcome.warnings, QStringList{"open file error: " + ro + "/x Permission denied"});
    QCOMPARE(readFile(ro + "/y"), y);
    QCOMPARE(statOf(ro + "/y").st_ino, file);
    QCOMPARE(statOf(ro + "/y").st_uid, user);
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveOwner)
#include "tst_rctq7zarchiveowner.moc"
