// The descendants of this process as the ends of a run see them: a tree of
// real programs (sh, sleep) with a child, an orphan this process adopted, an
// orphan that leads a group of its own, an adopted child that has ended, and
// one that left the session on purpose; listed from the children lists and
// from the process table alike, stopped at an orderly end (what is outside
// this process's group) or whole.

#include <wexadescendants.h>

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Process = WEXADescendants::Process;
using Source = WEXADescendants::Source;

// Bound of every wait for a state that must come.
constexpr int Timeout = 60000;

// The tree: the program (leading a group of its own and kept, as the process
// module's programs are, or a fork that stays in this process's group) runs
// a child; an orphan, an orphan leading a group of its own (timeout makes
// one) and a child that ends once it has come to this process (given as $1;
// ended before its subshell, it would be reaped by the subshell's own wait
// for its mv; it gives up after a minute), all left by subshells that end at
// once;
// and, in a session of its own, a program with a child of its own. Each writes its process id to a file of
// its name.
const char TreeScript[] =
    "put() { echo \"$2\" > \"$0/$1.tmp\" && mv \"$0/$1.tmp\" \"$0/$1\"; }\n"
    "sleep 300 & put child $!\n"
    "(sleep 300 & put orphan $!)\n"
    "(timeout 300 sleep 300 & put leader $!)\n"
    "(sh -c 'i=0; while [ \"$(cut -d \" \" -f4 /proc/$$/stat)\" != \"$0\" ] && [ $i -lt 1200 ]; do i=$((i + 1)); sleep 0.05; done'"
    " \"$1\" & put short $!)\n"
    "setsid sh -c 'sleep 300 & echo $! > \"$0/under.tmp\" && mv \"$0/under.tmp\" \"$0/under\"; exec sleep 300' \"$0\" &\n"
    "put left $!\n"
    "put program $$\n"
    "exec sleep 300\n";

const QStringList TreeNames{"program", "child", "orphan", "leader", "short", "left", "under"};

// One field of /proc/PID/stat after the name (0: the state), empty when the
// process is gone.
QByteArray statField(pid_t pid, int field)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray text = file.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ').value(field);
}

bool running(pid_t pid)
{
    const QByteArray state = statField(pid, 0);
    return !state.isEmpty() && state != "Z" && state != "X";
}

// A tree of programs started by a fork of this process, as QProcess starts
// them; its program is this process's child and is reaped here.
class Tree
{
public:
    ~Tree()
    {
        // Those left running, each checked to be the one started (by its
        // start time): an id may be another process's by now.
        // The group leader's group goes whole, with the sleep that timeout
        // runs, which would else hold standard output to its end.
        const pid_t leader = pid("leader");
        for (auto it = m_starts.cbegin(); it != m_starts.cend(); ++it) {
            if (statField(it.key(), 19) == it.value())
                ::kill(it.key() == leader ? -leader : it.key(), SIGKILL);
        }
        if (m_program > 0) {
            ::waitpid(m_program, nullptr, 0);
            WEXADescendants::release(m_program);
        }
    }
    // With ownGroup the program leads a group of its own and is kept, else it
    // stays in this process's group.
    bool start(const QString &dir, bool ownGroup = true)
    {
        const QByteArray folder = QFile::encodeName(dir);
        const QByteArray parent = QByteArray::number(::getpid());
        m_program = ::fork();
        if (m_program == 0) {
            if (ownGroup)
                ::setpgid(0, 0);
            ::execl("/bin/sh", "sh", "-c", TreeScript, folder.constData(), parent.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (m_program < 0)
            return false;
        if (ownGroup) {
            ::setpgid(m_program, m_program);
            WEXADescendants::keep(m_program);
        }
        // Every process has told its id, the orphan has come to this
        // process, and the short one has ended as its zombie.
        const bool ready = QTest::qWaitFor([&] {
            for (const QString &name : TreeNames) {
                QFile file(dir + QLatin1Char('/') + name);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const pid_t pid = pid_t(file.readAll().trimmed().toInt());
                m_pids.insert(name, pid);
                if (!m_starts.contains(pid))
                    m_starts.insert(pid, statField(pid, 19));
            }
            return statField(pid("orphan"), 1).toInt() == ::getpid() && statField(pid("leader"), 1).toInt() == ::getpid()
                   && statField(pid("short"), 0) == "Z";
        }, Timeout);
        return ready && m_pids.value(QStringLiteral("program")) == m_program;
    }
    pid_t pid(const char *name) const { return m_pids.value(QLatin1String(name)); }
    pid_t program() const { return m_program; }
    // Whether the program is still there to reap (it has not been taken
    // from its parent) once it has ended.
    bool programReaped()
    {
        const bool reaped = QTest::qWaitFor([&] { return statField(m_program, 0) == "Z"; }, Timeout)
                            && ::waitpid(m_program, nullptr, 0) == m_program;
        if (reaped) {
            WEXADescendants::release(m_program);
            m_program = 0;
        }
        return reaped;
    }

private:
    pid_t m_program = 0;
    QHash<QString, pid_t> m_pids;
    QHash<pid_t, QByteArray> m_starts;
};

int indexOf(const Process *processes, int count, pid_t pid)
{
    for (int i = 0; i < count; ++i) {
        if (processes[i].pid == pid)
            return i;
    }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(WEXADescendants::Source)

class tst_WexaDescendants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void list_data();
    void list();
    void stop_data();
    void stop();
    void stopOnSmallStacks_data();
    void stopOnSmallStacks();
};

void tst_WexaDescendants::initTestCase()
{
    QVERIFY(WEXADescendants::becomeSubreaper());
}

void tst_WexaDescendants::list_data()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("automatic") << Source::Automatic;
    QTest::newRow("children lists") << Source::ChildrenLists;
    QTest::newRow("process table") << Source::ProcessTable;
}

void tst_WexaDescendants::list()
{
    QFETCH(Source, source);
    if (source == Source::ChildrenLists && !WEXADescendants::hasChildrenLists())
        QSKIP("the kernel has no children lists (CONFIG_PROC_CHILDREN)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Tree tree;
    QVERIFY(tree.start(dir.path()));

    Process processes[WEXADescendants::Capacity];
    const int count = WEXADescendants::list(processes, WEXADescendants::Capacity, source);
    QVERIFY(count < WEXADescendants::Capacity);
    const int program = indexOf(processes, count, tree.program());
    const int child = indexOf(processes, count, tree.pid("child"));
    const int orphan = indexOf(processes, count, tree.pid("orphan"));
    const int leader = indexOf(processes, count, tree.pid("leader"));
    const int ended = indexOf(processes, count, tree.pid("short"));
    const int left = indexOf(processes, count, tree.pid("left"));
    QVERIFY(program >= 0 && child >= 0 && orphan >= 0 && leader >= 0 && ended >= 0 && left >= 0);
    // What left the session is listed, what it started is not looked for.
    QCOMPARE(indexOf(processes, count, tree.pid("under")), -1);

    QCOMPARE(processes[program].parent, -1);
    QCOMPARE(processes[program].group, tree.program());
    QCOMPARE(processes[program].session, ::getsid(0));
    QVERIFY(processes[program].live);
    QCOMPARE(processes[child].parent, program);
    QCOMPARE(processes[child].group, tree.program());
    QCOMPARE(processes[left].parent, program);
    QCOMPARE(processes[left].session, tree.pid("left"));
    QCOMPARE(processes[orphan].parent, -1);
    QCOMPARE(processes[leader].parent, -1);
    QCOMPARE(processes[leader].group, tree.pid("leader"));
    QCOMPARE(processes[ended].parent, -1);
    QVERIFY(processes[orphan].live);
    QVERIFY(!processes[ended].live);
    // A parent comes before its children.
    for (int i = 0; i < count; ++i)
        QVERIFY(processes[i].parent < i);

    // Every child but the kept program (QProcess's, here) and those of this
    // process's group counts as adopted, group leaders too.
    QVERIFY(WEXADescendants::isKept(tree.program()));
    QVERIFY(!WEXADescendants::isAdopted(processes[program]));
    QVERIFY(!WEXADescendants::isAdopted(processes[child]));
    QVERIFY(WEXADescendants::isAdopted(processes[orphan]));
    QVERIFY(WEXADescendants::isAdopted(processes[leader]));
    QVERIFY(WEXADescendants::isAdopted(processes[ended]));
    Process ownGroup = processes[program];
    ownGroup.group = ::getpgrp();
    WEXADescendants::release(tree.program());
    QVERIFY(!WEXADescendants::isAdopted(ownGroup));
    QVERIFY(WEXADescendants::isAdopted(processes[program]));
    QVERIFY(WEXADescendants::keep(tree.program()));
    QVERIFY(!WEXADescendants::reapAdopted(processes[orphan]));
    QVERIFY(!WEXADescendants::reapAdopted(processes[program]));
    QVERIFY(WEXADescendants::reapAdopted(processes[ended]));
    QVERIFY(statField(tree.pid("short"), 0).isEmpty());
}

void tst_WexaDescendants::stop_data()
{
    QTest::addColumn<bool>("orderly");
    QTest::addColumn<bool>("deaf"); // the program's processes ignore SIGTERM
    QTest::newRow("orderly") << true << false;
    QTest::newRow("orderly, SIGTERM ignored") << true << true;
    QTest::newRow("whole") << false << false;
    QTest::newRow("whole, SIGTERM ignored") << false << true;
}

// The orderly end stops every child outside this process's group (a kept
// program, the adopted ones, group leaders among them) and what descends
// from them; another tree started in this process's group, and its orphan
// in that group, run on. The forced end stops both. What left the session runs on in both.
// The program is left for its parent to reap, the adopted ones are reaped.
void tst_WexaDescendants::stop()
{
    QFETCH(bool, orderly);
    QFETCH(bool, deaf);
    QTemporaryDir dir, otherDir;
    QVERIFY(dir.isValid() && otherDir.isValid());
    Tree tree, other;
    QVERIFY(other.start(otherDir.path(), false));
    if (deaf) {
        // Inherited by what the program starts from then on.
        const sighandler_t before = ::signal(SIGTERM, SIG_IGN);
        const auto restore = qScopeGuard([before] { ::signal(SIGTERM, before); });
        QVERIFY(tree.start(dir.path()));
    } else {
        QVERIFY(tree.start(dir.path()));
    }
    const int signalled = WEXADescendants::stop(orderly ? WEXADescendants::Scope::OutsideOwnGroup
                                                        : WEXADescendants::Scope::Everything,
                                                std::chrono::milliseconds(200));
    QVERIFY(signalled >= 4);
    for (const char *name : {"child", "orphan", "leader"})
        QVERIFY2(QTest::qWaitFor([&] { return !running(tree.pid(name)); }, Timeout), name);
    QVERIFY(tree.programReaped());
    // The adopted ones are reaped.
    QVERIFY(statField(tree.pid("orphan"), 0).isEmpty());
    QVERIFY(statField(tree.pid("leader"), 0).isEmpty());
    QVERIFY(running(tree.pid("left")) && running(tree.pid("under")));
    if (orderly) {
        // But for its orphan that leads a group of its own.
        QVERIFY(QTest::qWaitFor([&] { return statField(other.pid("leader"), 0).isEmpty(); }, Timeout));
        for (const char *name : {"program", "child", "orphan", "left", "under"})
            QVERIFY2(running(other.pid(name)), name);
    } else {
        for (const char *name : {"child", "orphan", "leader"})
            QVERIFY2(QTest::qWaitFor([&] { return !running(other.pid(name)); }, Timeout), name);
        QVERIFY(other.programReaped());
        QVERIFY(running(other.pid("left")) && running(other.pid("under")));
    }
}

void tst_WexaDescendants::stopOnSmallStacks_data()
{
    QTest::addColumn<int>("callers");
    QTest::newRow("one") << 1;
    // The orderly end and the forced one may stop at once; a third caller
    // meanwhile works on its own stack.
    QTest::newRow("three at once") << 3;
}

// stop() on threads with small stacks (64 KiB, a thread's stack under
// `ulimit -s 64`; the GUI thread's is the limit itself): no frame of its own
// is large. Several at once stop the tree whole; what left the session runs
// on. The tree's processes ignore SIGTERM: each stop lasts until SIGKILL.
void tst_WexaDescendants::stopOnSmallStacks()
{
    QFETCH(int, callers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Tree tree;
    {
        const sighandler_t before = ::signal(SIGTERM, SIG_IGN);
        const auto restore = qScopeGuard([before] { ::signal(SIGTERM, before); });
        QVERIFY(tree.start(dir.path()));
    }
    struct Caller
    {
        pthread_t thread;
        int signalled = -1;
    };
    QVector<Caller> stops(callers);
    pthread_attr_t attributes;
    QCOMPARE(::pthread_attr_init(&attributes), 0);
    QCOMPARE(::pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
    for (Caller &caller : stops) {
        QCOMPARE(::pthread_create(&caller.thread, &attributes, [](void *argument) -> void * {
            static_cast<Caller *>(argument)->signalled =
                WEXADescendants::stop(WEXADescendants::Scope::Everything, std::chrono::milliseconds(200));
            return nullptr;
        }, &caller), 0);
    }
    ::pthread_attr_destroy(&attributes);
    int signalled = 0;
    for (Caller &caller : stops) {
        QCOMPARE(::pthread_join(caller.thread, nullptr), 0);
        QVERIFY(caller.signalled >= 0);
        signalled += caller.signalled;
    }
    QVERIFY(signalled >= 4);
    for (const char *name : {"child", "orphan", "leader"})
        QVERIFY2(QTest::qWaitFor([&] { return !running(tree.pid(name)); }, Timeout), name);
    QVERIFY(tree.programReaped());
    QVERIFY(statField(tree.pid("orphan"), 0).isEmpty());
    QVERIFY(statField(tree.pid("leader"), 0).isEmpty());
    QVERIFY(running(tree.pid("left")) && running(tree.pid("under")));
}

QTEST_GUILESS_MAIN(tst_WexaDescendants)
#include "tst_wexadescendants.moc"
