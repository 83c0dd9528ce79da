// A copy into place (the user's file in a folder that refuses new entries
// gets the item copied in) where the disk's syncs fail, and where the
// temporary folder cannot be read, as a user without root's rights (a
// child as "nobody" when the tests run as root). The file's old content
// is never lost: when the new content cannot be synced, the old one goes
// back; when that cannot be synced either, the copy kept in the temporary
// folder stays there for the user, named in the warning, and a forced end
// of the process leaves it too. A temporary folder the user may write but
// not read (0300) has the whole file system synced for it instead of the
// folder. The failures are a disk's that reports a write-back error (EIO):
// archivetestsync.cpp has fsync() fail for the user's file only, or
// syncfs() fail.

#include "archivetestsync.h"
#include "archivetestutil.h"

#include <wexatempfiles.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ArchiveTest;
using namespace VoTest;

namespace {

// The user's file: a few MiB, kept aside and put back in more than one
// write.
const QByteArray kOld = numbersCsv(3 << 20, 21);
const QByteArray kNew = numbersCsv(2 << 20, 22);
const QString kEio = QStringLiteral("Input/output error");

// $TMPDIR while it lives, for the extraction's child to inherit.
class TempDirSetting
{
public:
    explicit TempDirSetting(const QString &path)
        : m_before(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TempDirSetting()
    {
        if (m_before.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_before);
    }

private:
    const QByteArray m_before;
};

} // namespace

class tst_RCTQ7zArchiveSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void writeOnlyTempFolder_data();
    void writeOnlyTempFolder();
    void newContentNotSynced_data();
    void newContentNotSynced();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }
    // The user's file out/ro/w.txt (kOld) in a folder that refuses new
    // entries, the temporary folder tmp of mode tmpMode, and the item for
    // the file (kNew), all but the item the child's user's.
    bool makeScene(mode_t tmpMode);
    // Extracts the item into out as the child's user, tmp the temporary
    // folder; after runs in the same process once it has ended.
    Extracted extract(const std::function<void()> &after = {});

    QTemporaryDir m_dir;
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveSync::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QFAIL("setpriv is not installed (util-linux has it)");
    // The child's user reaches the work folders and reads the archive.
    QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
}

void tst_RCTQ7zArchiveSync::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), 0755), 0);
}

void tst_RCTQ7zArchiveSync::cleanup()
{
    // Folders left without write or read permission would keep their files
    // from a test that does not run as root.
    ::chmod(QFile::encodeName(path("out/ro")).constData(), 0755);
    ::chmod(QFile::encodeName(path("tmp")).constData(), 0700);
    m_work.reset();
}

bool tst_RCTQ7zArchiveSync::makeScene(mode_t tmpMode)
{
    const QString file = path("out/ro/w.txt");
    return writeFile(file, kOld) && giveTo(file, childUid(), 0644) && giveTo(path("out"), childUid(), 0755)
        && giveTo(path("out/ro"), childUid(), 0555) && QDir().mkpath(path("tmp"))
        && giveTo(path("tmp"), childUid(), tmpMode)
        && writeFile(path("item.tar"), tarArchive({{"ro/w.txt", kNew, '0', QString()}}))
        && giveTo(path("item.tar"), ::geteuid(), 0644);
}

Extracted tst_RCTQ7zArchiveSync::extract(const std::function<void()> &after)
{
    const TempDirSetting tmp(path("tmp"));
    return extractArchive(path("item.tar"), path("out"), true, 022, after);
}

void tst_RCTQ7zArchiveSync::writeOnlyTempFolder_data()
{
    QTest::addColumn<bool>("syncFsFails");
    QTest::addColumn<QString>("error"); // its cause, %1 the temporary folder; empty: the run succeeds
    QTest::newRow("synced") << false << "";
    QTest::newRow("file system not synced") << true << "temporary folder %1: Input/output error";
}

// The temporary folder is the user's, mode 0300: the user makes and
// removes files in it but cannot open it to sync it. The names made in it
// reach the disk with its whole file system (syncfs() of the kept copy),
// and the item is copied in. Should that sync fail, the item fails with
// the temporary folder's error, before the file is touched.
void tst_RCTQ7zArchiveSync::writeOnlyTempFolder()
{
    QFETCH(bool, syncFsFails);
    QFETCH(QString, error);
    QVERIFY(makeScene(0300));
    const QString tmp = path("tmp");
    // The folder refuses the user a read, or the test proves nothing.
    const ChildRun probe = runAsUser([&] {
        const int fd = ::open(QFile::encodeName(tmp).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return QByteArray(fd < 0 && errno == EACCES ? "refused" : "read");
    });
    if (probe.report == "read")
        QSKIP("the folder's permission bits do not refuse the child's user");
    QCOMPARE(probe.report, QByteArray("refused"));
    const QString file = path("out/ro/w.txt");
    const struct stat before = statOf(file);

    Extracted extracted;
    {
        std::unique_ptr<ArchiveTestSync::SyncFsFailure> failure;
        if (syncFsFails)
            failure.reset(new ArchiveTestSync::SyncFsFailure);
        extracted = extract();
    }
    QCOMPARE(extracted.exitCode, 0);
    QCOMPARE(statOf(file).st_ino, before.st_ino);
    QCOMPARE(int(statOf(tmp).st_mode & 07777), 0300);
    QCOMPARE(listTree(path("out")), (QStringList{"ro/", "ro/w.txt"}));
    if (::geteuid() == 0)
        QCOMPARE(listTree(tmp), QStringList());
    if (error.isEmpty()) {
        QVERIFY2(extracted.result, qPrintable(extracted.error));
        QCOMPARE(extracted.warnings, QStringList());
        QCOMPARE(readFile(file), kNew);
        return;
    }
    const QString text = error.arg(tmp);
    QVERIFY(!extracted.result);
    // The step that failed is the copy into the file, not a rename.
    QCOMPARE(extracted.error, "extract item error: " + text);
    QCOMPARE(extracted.warnings, QStringList{"extract item error: " + file + ' ' + text});
    QCOMPARE(readFile(file), kOld);
}

void tst_RCTQ7zArchiveSync::newContentNotSynced_data()
{
    // How many fsync() calls of the user's file fail (-1: all): the new
    // content's, then the old content's as it goes back.
    QTest::addColumn<int>("failures");
    QTest::newRow("old content synced back") << 1;
    QTest::newRow("old content not synced back") << -1;
}

// The item's data is in the file but cannot be synced: the item fails
// with the system's reason, and the old content goes back. Synced, it is
// the file's again, time and all, and its kept copy goes. Where that sync
// fails too, the file may be left part-written: the kept copy stays in
// the temporary folder, whole and the user's own, with the file's path in
// its user attribute, and the warning names both; a forced end of the
// process that follows leaves it too (it is no temporary file of the run
// any more). Copied back, as the user copies it, it gives the file its old
// content.
void tst_RCTQ7zArchiveSync::newContentNotSynced()
{
    QFETCH(int, failures);
    QVERIFY(makeScene(0700));
    const QString file = path("out/ro/w.txt");
    const struct stat before = statOf(file);

    Extracted extracted;
    {
        const ArchiveTestSync::FileFailure failure(file, failures);
        QVERIFY(failure.ok());
        extracted = extract([] { wexa_remove_temp_files(); });
    }
    QCOMPARE(extracted.exitCode, 0);
    QVERIFY(!extracted.result);
    QCOMPARE(extracted.error, "extract item error: " + kEio);
    QCOMPARE(statOf(file).st_ino, before.st_ino);
    QCOMPARE(listTree(path("out")), (QStringList{"ro/", "ro/w.txt"}));
    const QString failed = "extract item error: " + file + ' ' + kEio;
    const QStringList tmp = listTree(path("tmp"));
    if (failures > 0) {
        QCOMPARE(extracted.warnings, QStringList{failed});
        QCOMPARE(readFile(file), kOld);
        const struct stat after = statOf(file);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(tmp, QStringList());
        return;
    }

    QCOMPARE(tmp.size(), 1);
    static const QRegularExpression keptName(QStringLiteral("^w\\.txt\\.old-content\\.[A-Za-z0-9]{6}$"));
    QVERIFY2(keptName.match(tmp.first()).hasMatch(), qPrintable(tmp.first()));
    const QString kept = path("tmp/" + tmp.first());
    QCOMPARE(extracted.warnings,
             (QStringList{"extract item error: " + file + " may be left part-written; its old content is kept in " + kept,
                          failed}));
    QCOMPARE(readFile(kept), kOld);
    const struct stat keptInfo = statOf(kept);
    QCOMPARE(keptInfo.st_uid, childUid());
    QCOMPARE(int(keptInfo.st_mode & 07777), 0600);
    char from[PATH_MAX];
    const ssize_t size = ::getxattr(QFile::encodeName(kept).constData(), "user.old-content-of", from, sizeof(from));
    if (size >= 0 || errno != ENOTSUP)
        QCOMPARE(QByteArray(from, int(qMax<ssize_t>(size, 0))), QFile::encodeName(file));

    // The file as the failing disk may have left it: cut. The user puts the
    // old content back from the kept copy.
    QCOMPARE(::truncate(QFile::encodeName(file).constData(), 0), 0);
    const QStringList cp{"cp", kept, file};
    const QStringList copy = ::geteuid() == 0 ? asChildUser(cp) : cp;
    QVERIFY(run(copy.first(), copy.mid(1)));
    QCOMPARE(readFile(file), kOld);
    QCOMPARE(statOf(file).st_ino, before.st_ino);
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveSync)
#include "tst_rctq7zarchivesync.moc"
