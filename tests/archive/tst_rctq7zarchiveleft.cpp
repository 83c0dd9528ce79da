// What an extraction leaves beside its items where it cannot clean up, and
// the reason it gives. A forced end of the process (the runtime's wait for
// copies into place and removal of the temporary files, then _exit(), as
// wexa-host's watchdog ends it) at any moment of a run of many small items,
// in the middle of a temporary file's making too, leaves no temporary file.
// In a folder that refuses removals (chattr +a, as root) the temporary file
// cannot take its place: a new item fails with the reason of the rename
// that failed, "Operation not permitted", and a file of the user's there
// gets the item copied in; the temporary file stays, as the folder keeps it.

#include "archivetestutil.h"

#include <rctq7zarchive.h>
#include <wexatempfiles.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ArchiveTest;

namespace {

constexpr int kItems = 120;

// Sets or clears the append-only flag of the folder at path (chattr +a,
// root only); false when the file system or the user cannot.
bool setAppendOnly(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return set;
}

} // namespace

class tst_RCTQ7zArchiveLeft : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void forcedEndAmidItems_data();
    void forcedEndAmidItems();
    void appendOnlyFolder_data();
    void appendOnlyFolder();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }

    QScopedPointer<QTemporaryDir> m_work;
};

void tst_RCTQ7zArchiveLeft::init()
{
    m_work.reset(new QTemporaryDir);
    QVERIFY(m_work->isValid());
}

void tst_RCTQ7zArchiveLeft::cleanup()
{
    setAppendOnly(path("out/ao"), false);
    m_work.reset();
}

void tst_RCTQ7zArchiveLeft::forcedEndAmidItems_data()
{
    QTest::addColumn<bool>("hardLinks"); // every other item a second name of the one before
    QTest::newRow("files") << false;
    QTest::newRow("files and hard links") << true;
}

// Runs of many small items over files of the same names (each written
// beside its place and renamed over it; a hard link item linked beside its
// place), ended by force once some items are in: whatever item, and
// whatever step of it, the end comes at, no temporary file is left, and
// every file holds its old content or its item's. In a child process, a
// number of times.
void tst_RCTQ7zArchiveLeft::forcedEndAmidItems()
{
    QFETCH(bool, hardLinks);
    QList<TarEntry> entries;
    for (int i = 0; i < kItems; ++i) {
        const QString name = QStringLiteral("d%1/f%2.txt").arg(i % 4).arg(i);
        if (hardLinks && i % 2)
            entries.append({name, QByteArray(), '1', QStringLiteral("d%1/f%2.txt").arg((i - 1) % 4).arg(i - 1)});
        else
            entries.append({name, "item " + QByteArray::number(i) + '\n'});
    }
    const QString archive = path("items.tar");
    QVERIFY(writeFile(archive, tarArchive(entries)));
    // Extractions side by side, each into a folder of its own: one of them
    // is at any moment in the making of a temporary file more often.
    constexpr int Extractions = 6;
    const QString out = path("out");
    const auto fileOf = [&out](int extraction, int i) {
        return out + QStringLiteral("/e%1/d%2/f%3.txt").arg(extraction).arg(i % 4).arg(i);
    };
    // The ends spread over the same stretch of items in every build: each
    // run ends at a later item.
    constexpr int Runs = 8;
    for (int run = 0; run < Runs; ++run) {
        QVERIFY(QDir(out).removeRecursively());
        for (int e = 0; e < Extractions; ++e) {
            for (int i = 0; i < kItems; ++i)
                QVERIFY(writeFile(fileOf(e, i), "old\n"));
        }
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            std::atomic<int> items{0};
            std::atomic<bool> ending{false};
            std::vector<std::thread> extractions;
            for (int e = 0; e < Extractions; ++e) {
                extractions.emplace_back([&, e] {
                    for (;;) {
                        RCTQ7zArchive object(archive);
                        QObject::connect(&object, &RCTQ7zArchive::extractProgress, [&items](int) { ++items; });
                        // Once the end began an item fails (its temporary
                        // file removed, or never made): the process ends
                        // anyway.
                        if ((!object.open() || !object.extract(out + QStringLiteral("/e%1").arg(e), true, true))
                            && !ending)
                            ::_exit(3);
                    }
                });
            }
            while (items < 40 + run * 19)
                std::this_thread::yield();
            ending = true;
            wexa_wait_whole_writes(nullptr);
            wexa_remove_temp_files();
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY2(hiddenEntries(out).isEmpty(), qPrintable(QStringLiteral("run %1: ").arg(run)
                                                          + hiddenEntries(out).join(QLatin1Char(' '))));
        QCOMPARE(listTree(out).size(), Extractions * (5 + kItems));
        for (int e = 0; e < Extractions; ++e) {
            for (int i = 0; i < kItems; ++i) {
                const QByteArray content = readFile(fileOf(e, i));
                const int item = hardLinks && i % 2 ? i - 1 : i;
                QVERIFY2(content == "old\n" || content == "item " + QByteArray::number(item) + '\n',
                         content.constData());
            }
        }
    }
}

void tst_RCTQ7zArchiveLeft::appendOnlyFolder_data()
{
    QTest::addColumn<bool>("fileThere"); // ao/item.txt of the user's before the run
    QTest::addColumn<QString>("error"); // the run's; empty: it succeeds
    QTest::newRow("new item") << false << "Operation not permitted";
    QTest::newRow("file there") << true << "";
}

// The folder of an item refuses removals (append-only): its temporary file
// can be made, but not renamed away. A new item fails with the rename's
// reason, and the warning names the rename; a file there gets the item
// copied in. The temporary file stays beside, as the folder keeps it.
void tst_RCTQ7zArchiveLeft::appendOnlyFolder()
{
    QFETCH(bool, fileThere);
    QFETCH(QString, error);
    if (::geteuid() != 0)
        QSKIP("only root makes a folder append-only (chattr +a)");
    const QString folder = path("out/ao");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/item.txt";
    if (fileThere)
        QVERIFY(writeFile(file, "old\n"));
    if (!setAppendOnly(folder, true))
        QSKIP(qPrintable("the file system of the test folder takes no append-only flag: " + folder));
    QVERIFY(QDir().mkpath(path("tmp")));
    const QString archive = path("item.tar");
    QVERIFY(writeFile(archive, tarArchive({{"ao/item.txt", "the item\n"}})));

    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(path("tmp")));
    const Extracted extracted = extractArchive(archive, path("out"), false);
    if (tmpBefore.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpBefore);
    QCOMPARE(extracted.exitCode, 0);
    const QStringList hidden = hiddenEntries(folder);
    QCOMPARE(hidden.size(), 1);
    QVERIFY2(hidden.first().startsWith(QLatin1String(".item.txt.")), qPrintable(hidden.first()));
    QCOMPARE(listTree(path("tmp")), QStringList());
    if (error.isEmpty()) {
        QVERIFY2(extracted.result, qPrintable(extracted.error));
        QCOMPARE(extracted.warnings, QStringList());
        QCOMPARE(readFile(file), QByteArray("the item\n"));
        return;
    }
    QVERIFY(!extracted.result);
    QCOMPARE(extracted.error, error);
    QCOMPARE(extracted.warnings, QStringList{"rename file error: " + file + ' ' + error});
    QVERIFY(!QFile::exists(file));
}

QTEST_GUILESS_MAIN(tst_RCTQ7zArchiveLeft)
#include "tst_rctq7zarchiveleft.moc"
