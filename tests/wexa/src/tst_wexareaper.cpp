// The reaper of what this process adopts: children that lead groups of
// their own and end are reaped as they end; Qt's (kept) children and the
// forks of this process's own group are left to whoever waits for them,
// also while one of those stays ended before the others; another library's
// SIGCHLD handler set later is called and the reaper goes on.

#include <wexadescendants.h>
#include <wexareaper.h>

#include <QtCore/QFile>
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

} // namespace

class tst_WexaReaper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reapsWhatEnds();
    void leavesQtsOwn();
    void otherHandlerLater();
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

QTEST_GUILESS_MAIN(tst_WexaReaper)
#include "tst_wexareaper.moc"
