// The records of temporary files that a forced end removes: recorded names
// go, forgotten ones stay, the room is bounded, and threads that record and
// forget at once all find room. A name is recorded before its file is
// made: the removal waits for a file being made under a recorded name and
// removes it, and once it began no name is reserved.

#include <wexatempfiles.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// What the folder holds, hidden entries too.
QStringList entriesOf(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class tst_WexaTempFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reserveAndMake();
    void removalWaitsForMaking();
    void writerPutAside_data();
    void writerPutAside();
    void writerHeld_data();
    void writerHeld();
    void recordAndRemove();
    void recordAfterRemoval();
    void wholeWrites();
};

// Before any removal: a reserved name whose file was not made is free
// again, one made is held until forgotten.
void tst_WexaTempFiles::reserveAndMake()
{
    QCOMPARE(wexa_reserve_temp_file(nullptr), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(wexa_reserve_temp_file(""), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(wexa_reserve_temp_file(QByteArray(PATH_MAX, 'x').constData()), -1);
    QCOMPARE(errno, EINVAL);
    errno = EEXIST;
    wexa_made_temp_file(-1, 1);
    wexa_made_temp_file(1 << 20, 0);
    QCOMPARE(errno, EEXIST);

    // The room is shared with the records; a name whose file was not made
    // gives its room back, and so does a made one once forgotten.
    std::vector<int> records;
    for (int record = 0; (record = wexa_reserve_temp_file("/nonexistent/room")) >= 0;)
        records.push_back(record);
    QCOMPARE(errno, EBUSY);
    QVERIFY(records.size() >= 16);
    QCOMPARE(wexa_record_temp_file("/nonexistent/room"), -1);
    errno = EEXIST;
    wexa_made_temp_file(records.back(), 0);
    QCOMPARE(errno, EEXIST); // kept for the caller's report
    const int again = wexa_reserve_temp_file("/nonexistent/room");
    QCOMPARE(again, records.back());
    wexa_made_temp_file(again, 1);
    QCOMPARE(wexa_reserve_temp_file("/nonexistent/room"), -1);
    wexa_forget_temp_file(again);
    QCOMPARE(wexa_reserve_temp_file("/nonexistent/room"), again);
    for (int record : records)
        wexa_made_temp_file(record, 0);
}

// A forced end whose removal comes while a writer makes its file under a
// reserved name (between the reservation and its answer): the removal waits
// for the answer and removes the file. From then on no name is reserved
// (ECANCELED: the writer makes nothing), and a file that is there already
// goes as its name is recorded. In a child process: the removal is the
// last thing a process does. Repeated, each time with the removal at
// another moment of the making.
void tst_WexaTempFiles::removalWaitsForMaking()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int run = 0; run < 10; ++run) {
        const QByteArray made = QFile::encodeName(dir.filePath(QStringLiteral(".made.%1").arg(run)));
        const QByteArray late = QFile::encodeName(dir.filePath(QStringLiteral(".late.%1").arg(run)));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            std::atomic<bool> reserved{false};
            std::atomic<bool> removing{false};
            int answer = 0;
            std::thread writer([&] {
                const int record = wexa_reserve_temp_file(made.constData());
                reserved = true;
                while (!removing)
                    std::this_thread::yield();
                // Made while the removal runs: as late as the run says.
                std::this_thread::sleep_for(std::chrono::milliseconds(run * 5));
                const int fd = ::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                wexa_made_temp_file(record, fd >= 0);
                if (record < 0 || fd < 0)
                    answer = 2;
                ::close(fd);
            });
            while (!reserved)
                std::this_thread::yield();
            removing = true;
            wexa_remove_temp_files();
            writer.join();
            if (wexa_reserve_temp_file("/nonexistent/late") != -1 || errno != ECANCELED)
                answer = 3;
            const int fd = ::open(late.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ::close(fd);
            if (fd < 0 || wexa_record_temp_file(late.constData()) != -1)
                answer = 4;
            ::_exit(answer);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(entriesOf(dir), QStringList());
    }
}

void tst_WexaTempFiles::writerPutAside_data()
{
    QTest::addColumn<bool>("madeFirst"); // put aside once its file is made, before it says so
    QTest::newRow("before the making") << false;
    QTest::newRow("before the answer") << true;
}

// A writer that the scheduler puts aside for long between the reservation
// and its answer (a busy machine): the removal waits for it as long as it
// stands ready to run, and its file goes; the forced end leaves none. The
// writer here stays ready to run all along, for longer than a writer that
// does not run is waited for. In a child process that ends as the removal
// returns, the writer still on its way.
void tst_WexaTempFiles::writerPutAside()
{
    QFETCH(bool, madeFirst);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray made = QFile::encodeName(dir.filePath(QStringLiteral(".made.abc123")));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::atomic<bool> reserved{false};
        std::atomic<bool> removing{false};
        std::atomic<int> answer{0};
        std::thread writer([&] {
            const int record = wexa_reserve_temp_file(made.constData());
            const auto make = [&made] { return ::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); };
            int fd = madeFirst ? make() : -1;
            if (record < 0 || (madeFirst && fd < 0))
                answer = 2;
            reserved = true;
            while (!removing) {
            }
            const auto from = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - from < std::chrono::seconds(3)) {
            }
            if (!madeFirst)
                fd = make();
            wexa_made_temp_file(record, fd >= 0);
        });
        while (!reserved)
            std::this_thread::yield();
        removing = true;
        wexa_remove_temp_files();
        ::_exit(answer);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(entriesOf(dir), QStringList());
}

void tst_WexaTempFiles::writerHeld_data()
{
    QTest::addColumn<bool>("traced"); // stopped by a debugger; else blocked
    QTest::newRow("blocked") << false;
    QTest::newRow("stopped by a debugger") << true;
}

// A writer held between the reservation and the making where it does not
// run (blocked, or stopped by a debugger, ptrace's stop): the removal waits
// for it a second of that time, not for ever, and the forced end ends.
// Nothing is made. In a child process; the removal's time is told by its
// exit code, within a generous bound.
void tst_WexaTempFiles::writerHeld()
{
    QFETCH(bool, traced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray made = QFile::encodeName(dir.filePath(QStringLiteral(".made.abc123")));
    int tidPipe[2], goPipe[2], holdPipe[2];
    QVERIFY(::pipe2(tidPipe, O_CLOEXEC) == 0 && ::pipe2(goPipe, O_CLOEXEC) == 0 && ::pipe2(holdPipe, O_CLOEXEC) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::thread writer([&] {
            const int record = wexa_reserve_temp_file(made.constData());
            const pid_t tid = record >= 0 ? pid_t(::syscall(SYS_gettid)) : 0;
            if (::write(tidPipe[1], &tid, sizeof tid) != sizeof tid)
                ::_exit(2);
            // Nothing is ever written into this pipe.
            char byte;
            while (::read(holdPipe[0], &byte, 1) != 0) {
            }
            const int fd = ::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            wexa_made_temp_file(record, fd >= 0);
        });
        char go;
        if (::read(goPipe[0], &go, 1) != 1)
            ::_exit(3);
        const auto from = std::chrono::steady_clock::now();
        wexa_remove_temp_files();
        ::_exit(std::chrono::steady_clock::now() - from < std::chrono::seconds(30) ? 0 : 4);
    }
    ::close(tidPipe[1]);
    ::close(goPipe[0]);
    pid_t tid = 0;
    QCOMPARE(::read(tidPipe[0], &tid, sizeof tid), ssize_t(sizeof tid));
    QVERIFY(tid > 0);
    if (traced) {
        if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
            const int error = errno;
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            QSKIP(qPrintable(QStringLiteral("no debugger's stop here: ptrace: ") + qt_error_string(error)));
        }
        QVERIFY(::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0);
        int stop = 0;
        QCOMPARE(::waitpid(tid, &stop, __WALL), tid);
        QVERIFY(WIFSTOPPED(stop));
    }
    QCOMPARE(::write(goPipe[1], "g", 1), ssize_t(1));
    // The child ends. A stopped thread of it is reaped by its tracer (this
    // thread) before the child's own end is told.
    int status = 0;
    bool ended = false;
    const auto end = [&] {
        if (traced && tid > 0 && ::waitpid(tid, nullptr, __WALL | WNOHANG) == tid)
            tid = 0;
        if (!ended && (!traced || tid == 0))
            ended = ::waitpid(child, &status, WNOHANG) == child;
        return ended;
    };
    QTRY_VERIFY_WITH_TIMEOUT(end(), 120000);
    for (int fd : {tidPipe[0], goPipe[1], holdPipe[0], holdPipe[1]})
        ::close(fd);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(entriesOf(dir), QStringList());
}

// One test: the removal is the last thing a process does, and the records
// it met stay taken.
void tst_WexaTempFiles::recordAndRemove()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(wexa_record_temp_file(nullptr), -1);
    QCOMPARE(wexa_record_temp_file(""), -1);
    QCOMPARE(wexa_record_temp_file(QByteArray(PATH_MAX, 'x').constData()), -1);
    wexa_forget_temp_file(-1);
    wexa_forget_temp_file(1 << 20);

    // The room: a fixed number of names, each free again once forgotten.
    std::vector<int> records;
    for (int record = 0; (record = wexa_record_temp_file("/nonexistent/room")) >= 0;)
        records.push_back(record);
    QVERIFY(records.size() >= 16);
    wexa_forget_temp_file(records.back());
    QCOMPARE(wexa_record_temp_file("/nonexistent/room"), records.back());
    for (int record : records)
        wexa_forget_temp_file(record);

    // Threads that record and forget their own names at once.
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&lost, t] {
            const QByteArray name = "/nonexistent/thread" + QByteArray::number(t);
            for (int i = 0; i < 2000; ++i) {
                const int record = wexa_record_temp_file(name.constData());
                if (record < 0)
                    ++lost;
                wexa_forget_temp_file(record);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(lost.load(), 0);

    const QString kept = dir.filePath(QStringLiteral(".kept.abc123"));
    const QString removed = dir.filePath(QStringLiteral(".removed.abc123"));
    const QString gone = dir.filePath(QStringLiteral(".gone.abc123"));
    QVERIFY(touch(kept) && touch(removed));
    const int keptRecord = wexa_record_temp_file(QFile::encodeName(kept).constData());
    const int removedRecord = wexa_record_temp_file(QFile::encodeName(removed).constData());
    const int goneRecord = wexa_record_temp_file(QFile::encodeName(gone).constData());
    QVERIFY(keptRecord >= 0 && removedRecord >= 0 && goneRecord >= 0);
    wexa_forget_temp_file(keptRecord);
    // A name recorded whose file is gone already costs nothing.
    QCOMPARE(wexa_remove_temp_files(), 2);
    QVERIFY(QFile::exists(kept));
    QVERIFY(!QFile::exists(removed));
    // Taken by the removal: forgetting them now changes nothing.
    wexa_forget_temp_file(removedRecord);
    QCOMPARE(wexa_remove_temp_files(), 0);
}

// The forced end goes on for a while after the removal (children killed
// and reaped, folders removed) while other threads still run: a file whose
// name is recorded from then on, or was being recorded as the removal ran,
// is removed at once and not recorded.
void tst_WexaTempFiles::recordAfterRemoval()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    wexa_remove_temp_files();

    const QString late = dir.filePath(QStringLiteral(".late.abc123"));
    QVERIFY(touch(late));
    QCOMPARE(wexa_record_temp_file(QFile::encodeName(late).constData()), -1);
    QVERIFY(!QFile::exists(late));

    // Writers that keep making files and recording them, as an extraction
    // of many small files does while the end runs.
    std::vector<std::thread> threads;
    std::atomic<int> recorded{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&dir, &recorded, t] {
            for (int i = 0; i < 200; ++i) {
                const QString name = dir.filePath(QStringLiteral(".w%1.%2").arg(t).arg(i));
                if (!touch(name))
                    continue;
                if (wexa_record_temp_file(QFile::encodeName(name).constData()) >= 0)
                    ++recorded;
            }
        });
    }
    wexa_remove_temp_files();
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(recorded.load(), 0);
    QCOMPARE(entriesOf(dir), QStringList());
}

namespace {

QStringList g_reported; // by the forced end's wait, on the waiting thread

void reportWrite(const char *path)
{
    g_reported << QString::fromUtf8(path);
}

} // namespace

// Writes that must end whole: marked while they run; the forced end's
// wait tells each running one, returns once they have ended, and from then
// on none begins. One test: the wait is the last thing a process does.
void tst_WexaTempFiles::wholeWrites()
{
    QCOMPARE(wexa_begin_whole_write(nullptr), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(wexa_begin_whole_write(""), -1);
    QCOMPARE(wexa_begin_whole_write(QByteArray(PATH_MAX, 'x').constData()), -1);
    wexa_end_whole_write(-1);
    wexa_end_whole_write(1 << 20);

    // The room: a fixed number of writes, each free again once ended.
    std::vector<int> marks;
    for (int mark = 0; (mark = wexa_begin_whole_write("/nonexistent/room")) >= 0;)
        marks.push_back(mark);
    QCOMPARE(errno, EBUSY);
    QVERIFY(marks.size() >= 16);
    wexa_end_whole_write(marks.back());
    QCOMPARE(wexa_begin_whole_write("/nonexistent/room"), marks.back());
    for (int mark : marks)
        wexa_end_whole_write(mark);

    // Writers that keep beginning and ending writes while the wait comes:
    // when it returns, none is inside a write, and none begins again.
    constexpr int kWriters = 8;
    std::atomic<bool> inside[kWriters];
    std::atomic<int> began{0};
    std::atomic<int> refusedOtherwise{0};
    std::atomic<bool> running{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
        inside[t] = false;
        writers.emplace_back([&, t] {
            const QByteArray name = "/nonexistent/write" + QByteArray::number(t);
            while (running) {
                const int mark = wexa_begin_whole_write(name.constData());
                if (mark < 0) {
                    if (errno != ECANCELED)
                        ++refusedOtherwise;
                    continue;
                }
                ++began;
                inside[t] = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(t));
                inside[t] = false;
                wexa_end_whole_write(mark);
            }
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(began > 200, 60000);
    const int waited = wexa_wait_whole_writes(reportWrite);
    bool anyInside = false;
    for (const std::atomic<bool> &writer : inside)
        anyInside = anyInside || writer;
    const int beganAtWait = began;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int beganLater = began;
    running = false;
    for (std::thread &writer : writers)
        writer.join();
    QVERIFY(!anyInside);
    QCOMPARE(beganLater, beganAtWait);
    QCOMPARE(refusedOtherwise.load(), 0);
    QCOMPARE(g_reported.size(), waited);
    for (const QString &path : qAsConst(g_reported))
        QVERIFY2(path.startsWith(QLatin1String("/nonexistent/write")), qPrintable(path));
    QCOMPARE(wexa_begin_whole_write("/nonexistent/late"), -1);
    QCOMPARE(errno, ECANCELED);
    QCOMPARE(wexa_wait_whole_writes(nullptr), 0);
}

QTEST_GUILESS_MAIN(tst_WexaTempFiles)
#include "tst_wexatempfiles.moc"
