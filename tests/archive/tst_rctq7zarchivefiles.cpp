// What the files of an extraction carry besides their bytes, and what a
// full disk says. A file an item replaces keeps its owner, group and ACL
// (and its mode, where the item records none), as an edit in place would;
// a group the user may not give fails the item. A new file is made with
// the item's mode (0666 where it records none), and the umask, or the
// default ACL of its folder, decides what is left of it, as for any file a
// program makes there; a folder item in a shared folder keeps the
// set-group-ID bit that folder passes on. A write that fails on a full
// disk fails its item with the system's reason, and the file there stays
// whole. As root, and as a user without root's rights (a child as "nobody"
// when the tests run as root).

#include "archivetestutil.h"
#include "votestacl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ArchiveTest;
using namespace VoTest;

namespace {

const gid_t kWwwData = 33; // a group neither root's nor nobody's own
const QByteArray kOld("the old content\n");
const QByteArray kNew("the item's content\n");

bool setfacl(const QStringList &args)
{
    return run(QStringLiteral("setfacl"), args);
}

int modeOf(const QString &path)
{
    return int(statOf(path).st_mode & 07777);
}

// What a plain open(O_CREAT) with mode (a folder: mkdir) makes in folder
// with umask 022: the mode the folder's default ACL, or the umask, leaves.
int plainMode(const QString &folder, mode_t mode, bool isDir)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/plain-probe"));
    const mode_t saved = ::umask(022);
    const int fd = isDir ? ::mkdir(probe.constData(), mode) : ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    ::umask(saved);
    if (fd < 0)
        return -1;
    if (!isDir)
        ::close(fd);
    const int made = modeOf(QFile::decodeName(probe));
    isDir ? ::rmdir(probe.constData()) : ::unlink(probe.constData());
    return made;
}

// A file system of size bytes mounted on folder while it lives, in this
// process's private mount namespace (initTestCase), which its children
// share; the mount dies with the process at the latest.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, qint64 size)
        : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(size / 1024) + "k";
        m_mounted = QDir().mkpath(folder) && ::mount("small", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool ok() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace

class tst_RCTQ7zArchiveFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void replacedFile_data();
    void replacedFile();
    void newFileModes_data();
    void newFileModes();
    void sharedFolderItems_data();
    void sharedFolderItems();
    void fullDisk_data();
    void fullDisk();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }

    QTemporaryDir m_dir;
    QScopedPointer<QTemporaryDir> m_work;
    bool m_privateMounts = false;
};

void tst_RCTQ7zArchiveFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *tool : {"setfacl", "getfacl"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is not installed (scripts/packages.txt lists acl)").arg(QLatin1String(tool))));
    }
    // The child's user reaches the work folders and reads the archives.
    QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    QVERIFY(writeFile(m_dir.filePath("probe"), "probe"));
    if (!setfacl({"-m", "u:" + QString::number(kWwwData) + ":r", m_dir.filePath("probe")}))
        QSKIP(qPrintable("the file system of the test folder keeps no ACLs: " + m_dir.path()));
    const ChildRun probe = runAsUser([&] { return QByteArray(QFile::exists(m_dir.filePath("probe")) ? "seen" : "unseen"); });
    if (probe.report != "seen")
        QSKIP(qPrintable("the test folder is out of the child's reach: " + m_dir.path()));
    // Mounts of this process (and of its children) are its own.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        m_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void tst_RCTQ7zArchiveFiles::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), 0755), 0);
}

void tst_RCTQ7zArchiveFiles::replacedFile_data()
{
    QTest::addColumn<bool>("asUser"); // as childUid(), else as root
    QTest::addColumn<bool>("wwwGroup"); // the file's group is www-data, else the user's own
    QTest::addColumn<bool>("acl"); // the file has an ACL entry that lets www-data read it
    QTest::addColumn<int>("itemMode"); // the item's own mode; -1: it records none
    QTest::addColumn<bool>("writableFolder"); // else the item is copied into the file
    QTest::addColumn<int>("mode"); // the file's mode after
    QTest::addColumn<QStringList>("aclAfter"); // getfacl's lines after, less the user's group
    QTest::addColumn<QString>("error"); // empty: the run succeeds
    const QStringList plain{"user::rw-", "group::r--", "other::---"};
    const QStringList www{"user::rw-", "user:33:r--", "group::r--", "mask::r--", "other::---"};
    QTest::newRow("group www-data, as root") << false << true << false << -1 << true << 0640 << plain << "";
    QTest::newRow("ACL, as root") << false << false << true << -1 << true << 0640 << www << "";
    QTest::newRow("ACL, item's own mode, as root")
        << false << false << true << 0664 << true << 0644
        << QStringList{"user::rw-", "user:33:r--", "group::r--", "mask::r--", "other::r--"} << "";
    QTest::newRow("ACL, as the user") << true << false << true << -1 << true << 0640 << www << "";
    QTest::newRow("ACL, copied into the file, as the user") << true << false << true << -1 << false << 0640 << www << "";
    QTest::newRow("group not the user's, as the user") << true << true << false << -1 << true << 0640 << plain
                                                       << "Operation not permitted";
}

// root replaces its own root:www-data 0640 file, and a file whose ACL lets
// www-data read it: the new file takes the old one's group and ACL before
// it takes its name, and its mode where the item records none (the item's
// own mode, as made, where it does). The same as a user without root's
// rights, whose own file has another group: that group is not the user's
// to give, and the item fails "Operation not permitted", the file as it was.
// A file that gets the item copied in (its folder takes no new entries)
// stays itself, with all it had.
void tst_RCTQ7zArchiveFiles::replacedFile()
{
    QFETCH(bool, asUser);
    QFETCH(bool, wwwGroup);
    QFETCH(bool, acl);
    QFETCH(int, itemMode);
    QFETCH(bool, writableFolder);
    QFETCH(int, mode);
    QFETCH(QStringList, aclAfter);
    QFETCH(QString, error);
    if (::geteuid() != 0)
        QSKIP("a group of another user is given as root only");
    const uid_t user = asUser ? childUid() : 0;
    const QString folder = path("out");
    const QString file = folder + "/f.txt";
    QVERIFY(writeFile(file, kOld));
    QVERIFY(giveTo(file, user, 0640));
    QVERIFY(giveTo(folder, user, writableFolder ? 0755 : 0555));
    QCOMPARE(::lchown(QFile::encodeName(file).constData(), uid_t(-1), wwwGroup ? kWwwData : user), 0);
    if (acl)
        QVERIFY(setfacl({"-m", "u:" + QString::number(kWwwData) + ":r", file}));
    const struct stat before = statOf(file);
    const QStringList aclBefore = aclOf(file);
    // A zip entry without Unix attributes records no mode.
    const QString archive = path(itemMode < 0 ? "item.zip" : "item.tar");
    QVERIFY(writeFile(archive, itemMode < 0 ? zipArchive({{"f.txt", kNew}}) : tarArchive({{"f.txt", kNew, '0', QString(), itemMode}})));
    QVERIFY(giveTo(archive, 0, 0644));

    const Extracted extracted = extractArchive(archive, folder, asUser);
    QCOMPARE(extracted.exitCode, 0);
    QCOMPARE(hiddenEntries(folder), QStringList());
    const struct stat after = statOf(file);
    QCOMPARE(after.st_uid, user);
    if (!error.isEmpty()) {
        QVERIFY(!extracted.result);
        QCOMPARE(extracted.error, error);
        QCOMPARE(extracted.warnings, QStringList{"open file error: " + file + ' ' + error});
        QCOMPARE(readFile(file), kOld);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(aclOf(file), aclBefore);
        return;
    }
    QVERIFY2(extracted.result, qPrintable(extracted.error));
    QCOMPARE(readFile(file), kNew);
    QCOMPARE(after.st_ino == before.st_ino, !writableFolder);
    QCOMPARE(after.st_gid, wwwGroup ? kWwwData : user);
    QCOMPARE(modeOf(file), mode);
    QCOMPARE(aclOf(file), aclAfter);
}

void tst_RCTQ7zArchiveFiles::newFileModes_data()
{
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<bool>("defaultAcl"); // the folder's default ACL gives the group rwx
    QTest::addColumn<int>("itemMode"); // -1: the item records none
    QTest::addColumn<bool>("isDir"); // the item is a folder
    QTest::addColumn<int>("mode"); // what it comes out with
    for (const bool asUser : {false, true}) {
        const char *who = asUser ? ", as the user" : ", as root";
        QTest::addRow("no mode, default ACL%s", who) << asUser << true << -1 << false << 0664;
        QTest::addRow("mode 0664, default ACL%s", who) << asUser << true << 0664 << false << 0664;
        QTest::addRow("mode 0640, default ACL%s", who) << asUser << true << 0640 << false << 0640;
        QTest::addRow("folder 0775, default ACL%s", who) << asUser << true << 0775 << true << 0775;
        QTest::addRow("no mode, no ACL%s", who) << asUser << false << -1 << false << 0644;
        QTest::addRow("mode 0664, no ACL%s", who) << asUser << false << 0664 << false << 0644;
    }
}

// A new file in a folder whose default ACL gives the group rwx, umask 022:
// made as a plain open makes one there (0664 for an item without a mode,
// as touch makes), the item's own mode given to the system as it is made
// and cut by the default ACL, not the umask; a folder item likewise, as
// mkdir makes one. Without a default ACL the umask takes its bits off.
void tst_RCTQ7zArchiveFiles::newFileModes()
{
    QFETCH(bool, asUser);
    QFETCH(bool, defaultAcl);
    QFETCH(int, itemMode);
    QFETCH(bool, isDir);
    QFETCH(int, mode);
    const QString folder = path("out");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(giveTo(folder, asUser ? childUid() : ::geteuid(), 0755));
    if (defaultAcl)
        QVERIFY(setfacl({"-d", "-m", "g::rwx", folder}));
    const QString archive = path(itemMode < 0 ? "item.zip" : "item.tar");
    QByteArray data;
    if (itemMode < 0)
        data = zipArchive({{"f", kNew}});
    else if (isDir)
        data = tarArchive({{"f", QByteArray(), '5', QString(), itemMode}, {"f/inner.txt", kNew, '0', QString()}});
    else
        data = tarArchive({{"f", kNew, '0', QString(), itemMode}});
    QVERIFY(writeFile(archive, data));
    QVERIFY(giveTo(archive, 0, 0644));

    const Extracted extracted = extractArchive(archive, folder, asUser, 022);
    QCOMPARE(extracted.exitCode, 0);
    QVERIFY2(extracted.result, qPrintable(extracted.error));
    QCOMPARE(modeOf(folder + "/f"), plainMode(folder, itemMode < 0 ? 0666 : mode_t(itemMode), isDir));
    QCOMPARE(modeOf(folder + "/f"), mode);
    QCOMPARE(readFile(folder + (isDir ? "/f/inner.txt" : "/f")), kNew);
}

void tst_RCTQ7zArchiveFiles::sharedFolderItems_data()
{
    QTest::addColumn<bool>("asUser"); // in a 2777 folder, as a user outside its group; else as root in a 2775 one
    QTest::addColumn<QString>("tool"); // what made the archive: "7z" (a zip) or "tar" (GNU tar)
    QTest::addColumn<int>("itemMode"); // the folder item's
    QTest::addColumn<int>("umaskBits");
    QTest::addColumn<bool>("defaultAcl"); // the shared folder's default ACL gives www-data rwx
    QTest::addColumn<int>("mode"); // what the folder item comes out with
    struct Item
    {
        const char *name;
        const char *tool;
        int mode;
    };
    const Item items[] = {{"zip folder 0755", "7z", 0755}, {"GNU tar folder 0755", "tar", 0755},
                          {"folder 1777", "tar", 01777}};
    for (const bool asUser : {false, true}) {
        const char *who = asUser ? "2777, as the user" : "2775, as root";
        for (const Item &item : items) {
            const int sticky = item.mode & 01000;
            QTest::addRow("%s, umask 022, %s", item.name, who) << asUser << item.tool << item.mode << 022 << false
                                                                << (02000 | sticky | (item.mode & 0755));
            QTest::addRow("%s, umask 002, %s", item.name, who) << asUser << item.tool << item.mode << 002 << false
                                                                << (02000 | sticky | (item.mode & 0775));
            // The default ACL's other entry is the folder's own: r-x in the
            // 2775 folder, rwx in the 2777 one.
            QTest::addRow("%s, default ACL, %s", item.name, who)
                << asUser << item.tool << item.mode << 022 << true
                << (02000 | sticky | (item.mode & (asUser ? 0777 : 0775)));
        }
        QTest::addRow("folder 4755, umask 022, %s", who) << asUser << "tar" << 04755 << 022 << false << 02755;
    }
}

// A folder item in a shared folder of group www-data with the
// set-group-ID bit (2775, where root extracts, or 2777, where a user
// outside the group does): it comes out as mkdir() with the item's mode
// makes a folder there, under the same umask or default ACL: of group
// www-data and with the set-group-ID bit the folder passes on, its sticky
// bit kept, never setuid. Its files, and the files made in it later, so
// take the group www-data.
void tst_RCTQ7zArchiveFiles::sharedFolderItems()
{
    QFETCH(bool, asUser);
    QFETCH(QString, tool);
    QFETCH(int, itemMode);
    QFETCH(int, umaskBits);
    QFETCH(bool, defaultAcl);
    QFETCH(int, mode);
    if (::geteuid() != 0)
        QSKIP("a folder of group www-data is made as root only");
    const QString shared = path("shared");
    QVERIFY(QDir().mkpath(shared));
    QCOMPARE(::chown(QFile::encodeName(shared).constData(), 0, kWwwData), 0);
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), asUser ? 02777 : 02775), 0);
    if (defaultAcl)
        QVERIFY(setfacl({"-d", "-m", "g:" + QString::number(kWwwData) + ":rwx", shared}));
    const QString source = path("src");
    QVERIFY(writeFile(source + "/d/inner.txt", kNew));
    QCOMPARE(::chmod(QFile::encodeName(source + "/d").constData(), mode_t(itemMode)), 0);
    const QString archive = path(tool == QLatin1String("7z") ? "item.zip" : "item.tar");
    if (tool == QLatin1String("7z"))
        QVERIFY(run(sevenZip(), {"a", "-bd", "-tzip", archive, "d"}, source));
    else
        QVERIFY(run("tar", {"-cf", archive, "d"}, source));
    QVERIFY(giveTo(archive, 0, 0644));

    const Extracted extracted = extractArchive(archive, shared, asUser, mode_t(umaskBits));
    QCOMPARE(extracted.exitCode, 0);
    QVERIFY2(extracted.result, qPrintable(extracted.error));
    // What mkdir() makes there, and a file made later in the folder, by the
    // same user under the same umask.
    const QString folder = shared + "/d";
    const auto work = [&] {
        const mode_t saved = ::umask(mode_t(umaskBits));
        const bool made = ::mkdir(QFile::encodeName(shared + "/mkdir").constData(), mode_t(itemMode)) == 0
            && writeFile(folder + "/later.txt", kNew);
        ::umask(saved);
        return QByteArray(made ? "made" : "failed");
    };
    QCOMPARE(asUser ? runAsUser(work).report : work(), QByteArray("made"));
    const auto octal = [](int bits) { return QString::number(bits, 8); };
    QCOMPARE(octal(modeOf(folder)), octal(modeOf(shared + "/mkdir")));
    QCOMPARE(octal(modeOf(folder)), octal(mode));
    QCOMPARE(aclOf(folder), aclOf(shared + "/mkdir"));
    QCOMPARE(statOf(folder).st_uid, asUser ? childUid() : 0);
    for (const char *name : {"", "/inner.txt", "/later.txt"})
        QCOMPARE(statOf(folder + QLatin1String(name)).st_gid, kWwwData);
    QCOMPARE(readFile(folder + "/inner.txt"), kNew);
}

void tst_RCTQ7zArchiveFiles::fullDisk_data()
{
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<int>("size"); // of the item
    // Where the item's data fills the disk: "beside" its place, "aside"
    // (its folder takes no new entries: decoded in $TMPDIR, the small
    // disk), "in place" (the same, the file on the small disk and $TMPDIR
    // elsewhere: copied into the file).
    QTest::addColumn<QString>("where");
    QTest::newRow("large item, as root") << false << (2 << 20) << "beside";
    QTest::newRow("small item, as the user") << true << (300 << 10) << "beside";
    QTest::newRow("large item, as the user") << true << (2 << 20) << "beside";
    QTest::newRow("decoded in the temporary folder, as the user") << true << (2 << 20) << "aside";
    QTest::newRow("copied into the file, as the user") << true << (2 << 20) << "in place";
}

// An item whose data fills the disk (a small item, written by the thread
// that extracts, and a large one, by the codec's pass) fails with the
// system's reason, "No space left on device", not the codec library's
// "Write error", also where it is decoded in the temporary folder, and
// where it is copied into the file there: that warning names the write
// that failed, not a rename that was never tried. The file there stays as
// it was, and no temporary file is left.
void tst_RCTQ7zArchiveFiles::fullDisk()
{
    QFETCH(bool, asUser);
    QFETCH(int, size);
    QFETCH(QString, where);
    if (!m_privateMounts)
        QSKIP("a file system is mounted as root only, in a mount namespace of the test's own");
    const QString small = path("small");
    const SmallDisk disk(small, 1 << 20);
    QVERIFY(disk.ok());
    const uid_t user = asUser ? childUid() : 0;
    QVERIFY(giveTo(small, user, 0755));
    // Filled but for less than the item, whatever the file system's own
    // share of it.
    QVERIFY(writeFile(small + "/filler", QByteArray((1 << 20) - (200 << 10), 'f')));
    const QString folder = where == QLatin1String("aside") ? path("out")
                           : where == QLatin1String("in place") ? small + "/ro"
                                                                 : small;
    const QString file = folder + "/old.txt";
    QVERIFY(writeFile(file, kOld));
    QVERIFY(giveTo(file, user, 0644));
    QVERIFY(giveTo(folder, user, where == QLatin1String("beside") ? 0755 : 0555));
    const QString tmp = where == QLatin1String("in place") ? path("tmp") : small;
    QVERIFY(QDir().mkpath(tmp));
    QVERIFY(giveTo(tmp, user, 0755));
    const QString archive = path("item.tar");
    QVERIFY(writeFile(archive, tarArchive({{"old.txt", numbersCsv(size), '0', QString()}})));
    QVERIFY(giveTo(archive, 0, 0644));

    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const Extracted extracted = extractArchive(archive, folder, asUser);
    if (tmpBefore.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpBefore);
    QCOMPARE(extracted.exitCode, 0);
    QVERIFY(!extracted.result);
    const QString full = QStringLiteral("No space left on device");
    QCOMPARE(extracted.error, "extract item error: " + full);
    QCOMPARE(extracted.warnings, QStringList{"extract item error: " + file + ' ' + full});
    QCOMPARE(readFile(file), kOld);
    QCOMPARE(hiddenEntries(folder), QStringList());
    QCOMPARE(hiddenEntries(small), QStringList());
    QCOMPARE(hiddenEntries(tmp), QStringList());
    QCOMPARE(listTree(tmp).filter(QStringLiteral("old-content")), QStringList());
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveFiles)
#include "tst_rctq7zarchivefiles.moc"
