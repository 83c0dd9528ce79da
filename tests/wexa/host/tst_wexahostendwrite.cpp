// A forced end of wexa-host (the time-out, or a second SIGTERM) while a
// script's writeFileSync replaces a large file: the writer's new file beside
// it (.NAME.XXXXXX) is removed with the process, and the old file stays
// whole. The write is caught in the middle: once its new file is there, the
// script's thread is held (ptrace) at its next system call's end, its new
// file still there, until the end comes; the host's other threads go on.
#include "wexahostproc.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <algorithm>

#include <csignal>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The id of pid's thread named name, or 0.
pid_t threadOf(qint64 pid, const QByteArray &name)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        QFile comm(tasks + QLatin1Char('/') + id + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return pid_t(id.toInt());
    }
    return 0;
}

// Holds a thread of a child process in a ptrace stop. Its process's end
// is told to the parent only once the tracer has taken the thread's end
// (reap()); a test that fails first ends the process (SIGKILL) and takes it.
class HeldThread
{
public:
    explicit HeldThread(qint64 pid)
        : m_pid(pid_t(pid))
    {
    }
    ~HeldThread()
    {
        if (m_tid <= 0)
            return;
        ::syscall(SYS_tgkill, m_pid, m_tid, SIGKILL);
        int status = 0;
        while (::waitpid(m_tid, &status, __WALL) == m_tid && !WIFEXITED(status) && !WIFSIGNALED(status))
            ::ptrace(PTRACE_CONT, m_tid, nullptr, nullptr);
    }
    // Stops tid at its next system call's end (or where it runs in user
    // space); false when it could not be.
    bool hold(pid_t tid)
    {
        if (m_tid <= 0) {
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
                return false;
            m_tid = tid;
        }
        int status = 0;
        return ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 && ::waitpid(tid, &status, __WALL) == tid
               && WIFSTOPPED(status);
    }
    bool release() { return ::ptrace(PTRACE_CONT, m_tid, nullptr, nullptr) == 0; }
    // Takes the thread's end, should it have come (the process's end).
    void reap()
    {
        int status = 0;
        if (m_tid > 0 && ::waitpid(m_tid, &status, __WALL | WNOHANG) == m_tid
            && (WIFEXITED(status) || WIFSIGNALED(status)))
            m_tid = 0;
    }

private:
    pid_t m_pid;
    pid_t m_tid = 0;
};

} // namespace

class tst_WexaHostEndWrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forcedEndDuringWrite_data();
    void forcedEndDuringWrite();
};

void tst_WexaHostEndWrite::forcedEndDuringWrite_data()
{
    QTest::addColumn<bool>("timeout");
    QTest::newRow("time-out") << true;
    QTest::newRow("two SIGTERMs") << false;
}

void tst_WexaHostEndWrite::forcedEndDuringWrite()
{
    QFETCH(bool, timeout);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("out"))));
    const QString target = dir.filePath(QStringLiteral("out/big.bin"));
    const QByteArray old("the old content\n");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(old.size()));
    }
    QFile script(dir.filePath(QStringLiteral("write.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("const data = new Uint8Array(64 << 20).fill(110);\n"
                 "for (let i = 0; i < 100; ++i)\n"
                 "    NativeModules.RNFileManager.writeFileSync(wexa.args[0], data);\n");
    script.close();

    // The time-out leaves room for a slow start (the sanitizer build under
    // load); the write is held until it comes.
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--timeout"),
                timeout ? QStringLiteral("30") : QStringLiteral("300"), script.fileName(), target});
    QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));
    const qint64 pid = host.processId();
    const QDir out(dir.filePath(QStringLiteral("out")));
    // Its data on the way: the new file is made and recorded for a forced
    // end to remove before its first byte is written. (A thread held
    // between the two, which only a debugger can do, would leave it.)
    const auto writing = [&] {
        const QFileInfoList files = out.entryInfoList({QStringLiteral(".big.bin.*")}, QDir::Files | QDir::Hidden);
        return std::any_of(files.cbegin(), files.cend(), [](const QFileInfo &file) { return file.size() > 0; });
    };
    // The script's thread held while its new file is there: a hold that
    // comes after the rename lets it go on to the next write.
    HeldThread held(pid);
    bool holding = false;
    for (int tries = 0; tries < 20 && !holding; ++tries) {
        QVERIFY2(QTest::qWaitFor([&] { return writing() || host.state() != QProcess::Running; }, 120000) && writing(),
                 host.readAllStandardError().constData());
        const pid_t tid = threadOf(pid, "wexa-js");
        QVERIFY(tid > 0);
        if (!held.hold(tid)) {
            if (errno == EPERM)
                QSKIP("ptrace is not allowed here (kernel.yama.ptrace_scope)");
            QFAIL(qPrintable(qt_error_string(errno)));
        }
        holding = writing();
        if (!holding)
            QVERIFY(held.release());
    }
    QVERIFY(holding);
    if (!timeout) {
        for (int i = 0; i < 2; ++i) {
            // The second once the first has been taken: two pending are one.
            QVERIFY(QTest::qWaitFor([pid] { return !signalIn(pid, "SigPnd", SIGTERM) && !signalIn(pid, "ShdPnd", SIGTERM); },
                                    60000));
            QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        }
    }
    QByteArray err;
    const bool ended = QTest::qWaitFor([&] {
        held.reap();
        err += host.readAllStandardError();
        return host.state() == QProcess::NotRunning;
    }, 120000);
    if (!ended) {
        host.kill();
        host.waitForFinished();
    }
    err += host.readAllStandardError();
    QVERIFY2(ended, err.constData());
    QVERIFY2(err.contains(timeout ? "wexa-host: the run did not stop; exiting\n" : "wexa-host: SIGTERM again; exiting\n"),
             err.constData());
    // The old file whole, and nothing beside it.
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    const QStringList left = out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(left == QStringList{QStringLiteral("big.bin")}, qPrintable(left.join(QLatin1Char(' ')) + QLatin1Char('\n') + err));
}

QTEST_GUILESS_MAIN(tst_WexaHostEndWrite)
#include "tst_wexahostendwrite.moc"
