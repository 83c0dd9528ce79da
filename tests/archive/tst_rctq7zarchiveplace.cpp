// Where an extracted file's data goes: a stop in the middle of an item
// leaves neither the part written nor its temporary file, and a folder that
// takes no new entries still has its writable files written, in place.
// (tst_rctq7zarchiveowner: the same as a user without root's rights, and
// files of other users.)

#include "archivetestutil.h"

#include <rctq7zarchive.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace ArchiveTest;

namespace {

// The large item: a sparse file, so that the tarball stays small and the
// extraction writes its size in zeros. Far more than a stop needs to come.
const qint64 kLargeSize = qint64(4) << 30;
// Below the size the kit hands over to its pass thread: the data comes in
// chunks the extracting thread writes.
const int kChunkedSize = 700 * 1024;

struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// The size of the first hidden entry of folder whose name starts with
// prefix, or -1.
qint64 hiddenSize(const QByteArray &folder, const QByteArray &prefix)
{
    qint64 size = -1;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
                continue;
            struct stat info;
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                size = info.st_size;
            break;
        }
        ::closedir(dir);
    }
    return size;
}

// Runs work on a thread of its own without the capabilities that let root
// pass over permission bits: a folder without write permission then refuses
// new entries to root too. Capabilities are the calling thread's (the raw
// system call; the C library's wrappers would change all threads). False
// when they could not be dropped.
bool runWithoutOverride(const std::function<void()> &work)
{
    bool dropped = false;
    std::thread thread([&] {
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[cap / 32].effective &= ~(1u << (cap % 32));
        if (::syscall(SYS_capset, &header, data) != 0)
            return;
        dropped = true;
        work();
    });
    thread.join();
    return dropped;
}

} // namespace

class tst_RCTQ7zArchivePlace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void stopWithinItem_data();
    void stopWithinItem();
    void folderWithoutWrite_data();
    void folderWithoutWrite();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }

    QTemporaryDir m_dir;
    QString m_largeTar; // big.bin (kLargeSize, sparse), then after.txt
    QString m_chunkedTar; // chunk.bin (kChunkedSize), then after.txt
    QString m_folderTar; // ro/w.txt, ro/l.txt (a second name of it), ro/n.txt
    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchivePlace::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("tar")).isEmpty())
        QFAIL("tar is not installed (scripts/packages.txt lists it)");
    const QString source = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(source + "/ro"));
    QFile large(source + "/big.bin");
    QVERIFY(large.open(QIODevice::WriteOnly));
    QVERIFY(large.resize(kLargeSize));
    large.close();
    QVERIFY(writeFile(source + "/chunk.bin", QByteArray(kChunkedSize, 'c')));
    QVERIFY(writeFile(source + "/after.txt", "after\n"));
    QVERIFY(writeFile(source + "/ro/w.txt", "new w\n"));
    QVERIFY(writeFile(source + "/ro/n.txt", "new n\n"));
    QCOMPARE(::link(QFile::encodeName(source + "/ro/w.txt").constData(),
                    QFile::encodeName(source + "/ro/l.txt").constData()), 0);
    m_largeTar = m_dir.filePath(QStringLiteral("large.tar"));
    m_chunkedTar = m_dir.filePath(QStringLiteral("chunked.tar"));
    m_folderTar = m_dir.filePath(QStringLiteral("folder.tar"));
    QVERIFY(run("tar", {"--sparse", "-cf", m_largeTar, "-C", source, "big.bin", "after.txt"}));
    QVERIFY(run("tar", {"-cf", m_chunkedTar, "-C", source, "chunk.bin", "after.txt"}));
    // Files only: the folder's own entry would give it a mode of its own.
    QVERIFY(run("tar", {"-cf", m_folderTar, "-C", source, "ro/w.txt", "ro/l.txt", "ro/n.txt"}));
}

void tst_RCTQ7zArchivePlace::init()
{
    m_work.reset(new QTemporaryDir(m_dir.filePath(QStringLiteral("work-XXXXXX"))));
    QVERIFY(m_work->isValid());
}

void tst_RCTQ7zArchivePlace::cleanup()
{
    // A folder left without write permission would keep its files.
    ::chmod(QFile::encodeName(path("out/ro")).constData(), 0755);
    m_work.reset();
}

void tst_RCTQ7zArchivePlace::stopWithinItem_data()
{
    QTest::addColumn<QString>("which"); // "large" or "chunked"
    // When the stop comes: "start", as the item begins (before any of its
    // data); "middle", once part of it is written.
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("replacing"); // a file of the item's name is there
    QTest::newRow("large, at its start") << "large" << "start" << false;
    QTest::newRow("large, in the middle") << "large" << "middle" << false;
    QTest::newRow("large, in the middle, replacing") << "large" << "middle" << true;
    QTest::newRow("chunked, at its start, replacing") << "chunked" << "start" << true;
}

// A stop during an item fails it then, not after its data: the run ends
// "stopped" with neither the item's file nor its temporary file, and a file
// it was to replace is kept.
void tst_RCTQ7zArchivePlace::stopWithinItem()
{
    QFETCH(QString, which);
    QFETCH(QString, when);
    QFETCH(bool, replacing);
    const bool large = which == QLatin1String("large");
    const QString name = large ? QStringLiteral("big.bin") : QStringLiteral("chunk.bin");
    const QString out = path("out");
    if (replacing)
        QVERIFY(writeFile(out + '/' + name, "old\n"));

    RCTQ7zArchive archive(large ? m_largeTar : m_chunkedTar);
    QVERIFY2(archive.open(), qPrintable(archive.lastError()));
    std::atomic<bool> running{true};
    std::atomic<qint64> seen{-1};
    std::thread watcher;
    if (when == QLatin1String("start")) {
        // Emitted on this thread before the item, which then starts.
        connect(&archive, &RCTQ7zArchive::extractProgress, &archive, [&archive](int extracted) {
            if (extracted == 0)
                archive.stopExtract();
        });
    } else {
        const QByteArray folder = QFile::encodeName(out);
        const QByteArray prefix = '.' + QFile::encodeName(name) + '.';
        watcher = std::thread([&, folder, prefix] {
            while (running) {
                const qint64 size = hiddenSize(folder, prefix);
                if (size >= (qint64(16) << 20)) {
                    seen = size;
                    archive.stopExtract();
                    return;
                }
                ::usleep(1000);
            }
        });
    }
    const bool result = archive.extract(out, true, true);
    running = false;
    if (watcher.joinable())
        watcher.join();
    QVERIFY2(!result, "the item ended before the stop");
    QCOMPARE(archive.lastError(), QString("stopped"));
    if (when == QLatin1String("middle"))
        QVERIFY(seen > 0 && seen < kLargeSize);
    QCOMPARE(listTree(out), replacing ? QStringList{name} : QStringList());
    if (replacing)
        QCOMPARE(readFile(out + '/' + name), QByteArray("old\n"));
}

void tst_RCTQ7zArchivePlace::folderWithoutWrite_data()
{
    // In the folder before: "w" ro/w.txt, "w l" also ro/l.txt, "wl" both
    // names of one file.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("wMode"); // of ro/w.txt
    QTest::addColumn<QString>("failing"); // the item the run ends at
    QTest::addColumn<QString>("warning"); // its warning, less the path and cause
    QTest::addColumn<QString>("error"); // the run's last error
    const QString open = QStringLiteral("open file error");
    const QString denied = QStringLiteral("Permission denied");
    QTest::newRow("writable file") << "w" << 0644 << "l.txt" << "extract item error"
                                   << "extract item error: " + denied;
    // Written in place, the other name would change too.
    QTest::newRow("writable file and its second name") << "wl" << 0644 << "w.txt" << open << "file has other names";
    QTest::newRow("writable files") << "w l" << 0644 << "n.txt" << open << denied;
    QTest::newRow("read-only file") << "w" << 0444 << "w.txt" << open << denied;
}

// In a folder without write permission no file can be made beside a file
// and renamed over it: a file of the user's that may be written gets the
// data in place (the same file, the whole item copied in); a second name in
// the archive of such a file gets its data the same way; nothing is left
// hidden. A file that may not be written, and a new file or second name,
// fail as opening them for writing does; a file that has a second name
// already is not written in place, as the other name would change with it.
void tst_RCTQ7zArchivePlace::folderWithoutWrite()
{
    QFETCH(QString, before);
    QFETCH(int, wMode);
    QFETCH(QString, failing);
    QFETCH(QString, warning);
    QFETCH(QString, error);
    const QString folder = path("out/ro");
    QVERIFY(writeFile(folder + "/w.txt", "old w, longer than the new data\n"));
    if (before == QLatin1String("wl"))
        QCOMPARE(::link(QFile::encodeName(folder + "/w.txt").constData(),
                        QFile::encodeName(folder + "/l.txt").constData()), 0);
    else if (before == QLatin1String("w l"))
        QVERIFY(writeFile(folder + "/l.txt", "old l\n"));
    QCOMPARE(::chmod(QFile::encodeName(folder + "/w.txt").constData(), mode_t(wMode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const ino_t wFile = statOf(folder + "/w.txt").st_ino;
    const QStringList entriesBefore = listTree(path("out"));

    RCTQ7zArchive archive(m_folderTar);
    QVERIFY2(archive.open(), qPrintable(archive.lastError()));
    const QString cause = error.section(QStringLiteral(": "), -1);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning + ": " + folder + '/' + failing + ' ' + cause));
    bool result = true;
    bool refused = false;
    QVERIFY(runWithoutOverride([&] {
        // The folder refuses this thread now, or the test proves nothing.
        const QByteArray probe = QFile::encodeName(folder + "/probe");
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        refused = fd < 0 && errno == EACCES;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            return;
        }
        result = archive.extract(path("out"), true);
    }));
    if (!refused)
        QSKIP("the folder's permission bits do not refuse this process");
    QVERIFY(!result);
    QCOMPARE(archive.lastError(), error);
    QCOMPARE(listTree(path("out")), entriesBefore);
    QCOMPARE(statOf(folder + "/w.txt").st_ino, wFile);
    QCOMPARE(int(statOf(folder).st_mode & 07777), 0555);
    if (failing == QLatin1String("w.txt")) {
        QCOMPARE(readFile(folder + "/w.txt"), QByteArray("old w, longer than the new data\n"));
        return;
    }
    QCOMPARE(readFile(folder + "/w.txt"), QByteArray("new w\n"));
    if (before != QLatin1String("w"))
        QCOMPARE(readFile(folder + "/l.txt"), QByteArray("new w\n"));
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchivePlace)
#include "tst_rctq7zarchiveplace.moc"
