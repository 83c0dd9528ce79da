// The reaper of what this process adopts: children that lead groups of
// their own and end are reaped as they end; Qt's (kept) children and the
// forks of this process's own group are left to whoever waits for them,
// also while one of those stays ended before the others; other libraries'
// SIGCHLD handlers set later are called, Qt's with them, and the reaper goes
// on.

#include <wexadescendants.h>
#include <wexareaper.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Bound of every wait for a state that must come.
constexpr int Timeout = 60000;

// A child that leads a group of its own (as an orphan that came to this
// process does, as far as the reaper can tell) or stays in this process's
// group, and ends at once.
pid_t endingChild(bool ownGroup)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup)
            ::setpgid(0, 0);
        ::_exit(3);
    }
    if (pid > 0 && ownGroup)
        ::setpgid(pid, pid);
    return pid;
}

QByteArray stateOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = file.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1);
}

bool reaped(pid_t pid)
{
    return QTest::qWaitFor([pid] { return stateOf(pid).isEmpty(); }, Timeout);
}

// Ended, and still there for its parent to reap.
bool waitsForItsParent(pid_t pid)
{
    return QTest::qWaitFor([pid] { return stateOf(pid) == "Z"; }, Timeout);
}

std::atomic<int> otherHandlerCalls{0};

void otherHandler(int)
{
    ++otherHandlerCalls;
}

// Handlers set later, as libraries set theirs: each calls only the one it
// replaced, or none.
struct sigaction replacedByFirst, replacedBySecond;
std::atomic<int> firstCalls{0}, secondCalls{0}, thirdCalls{0};

void callReplaced(const struct sigaction &replaced, int signal, siginfo_t *info, void *context)
{
    if (replaced.sa_flags & SA_SIGINFO) {
        if (replaced.sa_sigaction)
            replaced.sa_sigaction(signal, info, context);
    } else if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN) {
        replaced.sa_handler(signal);
    }
}

void firstHandler(int signal, siginfo_t *info, void *context)
{
    ++firstCalls;
    callReplaced(replacedByFirst, signal, info, context);
}

void secondHandler(int signal)
{
    ++secondCalls;
    callReplaced(replacedBySecond, signal, nullptr, nullptr);
}

void thirdHandler(int)
{
    ++thirdCalls;
}

// The function the SIGCHLD handler in place calls.
void *currentHandler()
{
    struct sigaction current;
    if (::sigaction(SIGCHLD, nullptr, &current) != 0)
        return nullptr;
    return (current.sa_flags & SA_SIGINFO) ? reinterpret_cast<void *>(current.sa_sigaction)
                                           : reinterpret_cast<void *>(current.sa_handler);
}

// Sets action, recording what it replaces in replaced (when given), and
// waits until the reaper has put its own handler back over it.
bool setAndWaitForReaper(struct sigaction action, struct sigaction *replaced, void *reaperHandler)
{
    sigemptyset(&action.sa_mask);
    if (replaced && ::sigaction(SIGCHLD, nullptr, replaced) != 0)
        return false;
    return ::sigaction(SIGCHLD, &action, nullptr) == 0
           && QTest::qWaitFor([reaperHandler] { return currentHandler() == reaperHandler; }, Timeout);
}

// A QProcess that Qt forks and reaps in its SIGCHLD handler, as the
// process module's: Qt 5.15 does so for a class that may run code in the
// child (a plain QProcess is reaped through a pidfd where the kernel has
// them).
class ForkedProcess : public QProcess
{
protected:
    void setupChildProcess() override {}
};

// Starts `sh -c "exit code"` and answers whether it finished with code.
bool finishesWith(int code)
{
    ForkedProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit %1").arg(code)});
    if (!process.waitForFinished(Timeout)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == code;
}

} // namespace

class tst_WexaReaper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reapsWhatEnds();
    void leavesQtsOwn();
    void otherHandlerLater();
    void laterHandlersKeepQts();
};

void tst_WexaReaper::initTestCase()
{
    QVERIFY(WEXAReaper::start());
    QVERIFY(WEXAReaper::isRunning());
    QVERIFY(WEXAReaper::start());
}

void tst_WexaReaper::reapsWhatEnds()
{
    QList<pid_t> children;
    for (int i = 0; i < 50; ++i)
        children.append(endingChild(true));
    for (pid_t pid : qAsConst(children))
        QVERIFY2(reaped(pid), qPrintable(QString::number(pid)));
}

// A kept child and a fork of this process's group that have ended stay for
// their parent (here: the test) while the ones that ended after them are
// reaped, first by looking again, then one child at a time.
void tst_WexaReaper::leavesQtsOwn()
{
    const pid_t ownGroup = endingChild(false);
    QVERIFY(waitsForItsParent(ownGroup));
    // Not the test's handler (inherited, and not safe in a fork): SIGTERM
    // ends the child, and waits, blocked, until the child has let it do so.
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &term, &before);
    const pid_t kept = ::fork();
    if (kept == 0) {
        ::signal(SIGTERM, SIG_DFL);
        ::setpgid(0, 0);
        ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
        ::pause();
        ::_exit(0);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    QVERIFY(kept > 0);
    ::setpgid(kept, kept);
    QVERIFY(WEXADescendants::keep(kept));
    QCOMPARE(::kill(kept, SIGTERM), 0);
    QVERIFY(waitsForItsParent(kept));
    QList<pid_t> children;
    for (int i = 0; i < 20; ++i)
        children.append(endingChild(true));
    for (pid_t pid : qAsConst(children))
        QVERIFY2(reaped(pid), qPrintable(QString::number(pid)));
    QCOMPARE(stateOf(ownGroup), QByteArray("Z"));
    QCOMPARE(stateOf(kept), QByteArray("Z"));
    QCOMPARE(::waitpid(ownGroup, nullptr, 0), ownGroup);
    QCOMPARE(::waitpid(kept, nullptr, 0), kept);
    WEXADescendants::release(kept);
}

// A handler set after the reaper's: within a second the reaper's is back in
// place and calls it.
void tst_WexaReaper::otherHandlerLater()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = otherHandler;
    sigemptyset(&action.sa_mask);
    QCOMPARE(::sigaction(SIGCHLD, &action, nullptr), 0);
    const int before = otherHandlerCalls;
    QList<pid_t> children;
    for (int i = 0; i < 10; ++i)
        children.append(endingChild(true));
    for (pid_t pid : qAsConst(children))
        QVERIFY2(reaped(pid), qPrintable(QString::number(pid)));
    QVERIFY(otherHandlerCalls > before);
    const pid_t after = endingChild(true);
    QVERIFY(reaped(after));
    struct sigaction current;
    QCOMPARE(::sigaction(SIGCHLD, nullptr, &current), 0);
    QVERIFY(current.sa_handler != otherHandler);
}

// Qt's handler (set at its first forked start, after the reaper's) and
// handlers set after it one by one, each once the reaper's is back in place:
// two that call only the one they replaced and one that calls none. Qt's
// stays called (its programs finish), and each of the others runs once for
// each signal.
void tst_WexaReaper::laterHandlersKeepQts()
{
    void *const reaperHandler = currentHandler();
    QVERIFY(finishesWith(3));
    QVERIFY(QTest::qWaitFor([reaperHandler] { return currentHandler() == reaperHandler; }, Timeout));
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = firstHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    QVERIFY(setAndWaitForReaper(action, &replacedByFirst, reaperHandler));
    memset(&action, 0, sizeof action);
    action.sa_handler = secondHandler;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    QVERIFY(setAndWaitForReaper(action, &replacedBySecond, reaperHandler));
    memset(&action, 0, sizeof action);
    action.sa_handler = thirdHandler;
    action.sa_flags = SA_NOCLDSTOP;
    QVERIFY(setAndWaitForReaper(action, nullptr, reaperHandler));

    firstCalls = secondCalls = thirdCalls = 0;
    for (int code = 1; code <= 10; ++code)
        QVERIFY2(finishesWith(code), qPrintable(QString::number(code)));
    QList<pid_t> children;
    for (int i = 0; i < 10; ++i)
        children.append(endingChild(true));
    for (pid_t pid : qAsConst(children))
        QVERIFY2(reaped(pid), qPrintable(QString::number(pid)));
    QVERIFY(firstCalls > 0);
    // A handler may be running on another thread as they are read.
    QVERIFY(QTest::qWaitFor([] { return firstCalls == secondCalls && secondCalls == thirdCalls; }, Timeout));
}

QTEST_GUILESS_MAIN(tst_WexaReaper)
#include "tst_wexareaper.moc"
