// Child processes of the process module: real programs (/bin/sh scripts,
// sleep, cat, head) started, followed, killed and detached.

#include "rnheldbodyserver.h"

#include "services/vomodentry.h"
#include "services/rnprocess.h"
#include "services/rnprocessmanager.h"
#include "services/rnprocessmanager_p.h"
#include "vomodulefixture.h"

#include <wexahttp.h>

#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Bound of every wait for a state that must come; the waits end as soon as
// it is there. 32 MB of output read and dropped on a loaded machine under
// the sanitizers took longer than 20 s.
constexpr int Timeout = 60000;
const QString Sh = QStringLiteral("/bin/sh");

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// The process group of pid (-1 when it is gone) and whether it still runs
// (a zombie does not), from /proc/PID/stat: "PID (NAME) STATE PPID PGRP ...".
qint64 processGroup(qint64 pid, bool *live = nullptr)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 3)
        return -1;
    if (live)
        *live = fields.at(0) != "Z" && fields.at(0) != "X";
    return fields.at(2).toLongLong();
}

// The processes of a group that still run.
QList<qint64> groupMembers(qint64 group)
{
    QList<qint64> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        bool live = false;
        if (ok && processGroup(pid, &live) == group && live)
            members.append(pid);
    }
    return members;
}

// The descriptors process pid has open.
QSet<int> openDescriptors(qint64 pid)
{
    QSet<int> open;
    const QStringList entries = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries)
        open.insert(entry.toInt());
    return open;
}

// The descriptor limit that leaves free descriptors beside those open: the
// number of the free-th unused one (0 first).
int limitLeaving(const QSet<int> &open, int free)
{
    for (int fd = 0;; ++fd) {
        if (!open.contains(fd) && free-- == 0)
            return fd;
    }
}

// The processes and threads of user uid (zombies included: each holds its
// place under the user's process limit), and the processes among them.
int tasksOf(uid_t uid, QList<qint64> *processes)
{
    int tasks = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile file(QStringLiteral("/proc/%1/status").arg(entry));
        if (!ok || !file.open(QIODevice::ReadOnly))
            continue;
        bool mine = false;
        int threads = 0;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Uid:"))
                mine = line.mid(4).simplified().split(' ').value(0).toUInt() == uid;
            else if (line.startsWith("Threads:"))
                threads = line.mid(8).trimmed().toInt();
        }
        if (mine) {
            tasks += threads;
            processes->append(pid);
        }
    }
    return tasks;
}

// The descriptors `ls -l /proc/self/fd` listed into file, with where each
// leads ("lr-x------ 1 root root 64 DATE 3 -> /proc/PID/fd").
QMap<int, QByteArray> listedDescriptors(const QString &file)
{
    QMap<int, QByteArray> listed;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return listed;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const int arrow = line.indexOf(" -> ");
        if (arrow >= 0)
            listed.insert(line.left(arrow).split(' ').last().toInt(), line.mid(arrow + 4));
    }
    return listed;
}

// A process started with the standard three alone of the test's
// descriptors: what the test itself was given (a harness's pipes) is not
// the started program's to pass on.
class ProcessWithoutTestDescriptors : public QProcess
{
public:
    ProcessWithoutTestDescriptors() : m_last(int(qBound<long>(3, ::sysconf(_SC_OPEN_MAX), 65536))) {}

protected:
    void setupChildProcess() override
    {
        for (int fd = 3; fd < m_last; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }

private:
    const int m_last;
};

// What of listed a program did not open itself (the folder of its own
// listing) beyond the standard three and the descriptors it was given.
QStringList foreignDescriptors(const QMap<int, QByteArray> &listed, const QMap<int, QByteArray> &given = {})
{
    QStringList foreign;
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        const bool own = it.value().startsWith("/proc/") && it.value().endsWith("/fd");
        if (it.key() > 2 && !own && given.value(it.key()) != it.value())
            foreign << QStringLiteral("%1 -> %2").arg(it.key()).arg(QString::fromUtf8(it.value()));
    }
    return foreign;
}

} // namespace

class tst_RNProcessManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void constantsAndEvents();
    void childEnds_data();
    void childEnds();
    void crashReportsErrorThenEnd();
    void startFailure_data();
    void startFailure();
    void noListenersNoEvents();
    void muchOutputIsDropped();
    void argumentsAreNotParsedByAShell_data();
    void argumentsAreNotParsedByAShell();
    void killProcessEndsChildSilently();
    void unknownIdsAreIgnored();
    void reusedIdKeepsNewChild();
    void showWindow();
    void detached_data();
    void detached();
    void detachedNameIsLookedUpOnThePath_data();
    void detachedNameIsLookedUpOnThePath();
    void detachedUnderLoad();
    void programsGetNoDescriptors_data();
    void programsGetNoDescriptors();
    void programsOfARunGetOnlyWhatItWasGiven();
    void invalidateKillsChildren();
    void endOfRunStopsGroups_data();
    void endOfRunStopsGroups();
    void adoptedChildrenAreReaped();
    void pendingAtDestruction();
    void processIdRange_data();
    void processIdRange();
    void startRefusedForWantOfDescriptors_data();
    void startRefusedForWantOfDescriptors();
    void startRefusedForWantOfProcesses_data();
    void startRefusedForWantOfProcesses();

private:
    // Starts a tracked child and gives its process id from the answer.
    qint64 start(int procId, const QString &program, const QStringList &arguments);
    QList<QVariantMap> events(const QString &name, int procId) const;
    QStringList eventNames(int procId) const;
    bool waitForEvent(const QString &name, int procId)
    {
        return WexaTestKit::waitFor([&] { return !events(name, procId).isEmpty(); }, Timeout);
    }
    bool waitRemoved(int procId)
    {
        return WexaTestKit::waitFor([&] { return !m_fx.module()->findProcess(procId); }, Timeout);
    }
    // The limit a start is tried under, in wexa-host.
    enum class Limit { Descriptors, Processes };
    void limitedStart(Limit limit, const QByteArray &method, int spare, const QString &reason);

    VoModuleFixture<RNProcessManager> m_fx;
};

void tst_RNProcessManager::init()
{
    QVERIFY(m_fx.load(&wexa_load_module));
    m_fx.module()->setListenerCount(1);
}

void tst_RNProcessManager::cleanup()
{
    m_fx.reset();
    // Every process object has gone with the module at the latest.
    QCOMPARE(WEXAObject::liveCount("RNProcess"), 0);
}

qint64 tst_RNProcessManager::start(int procId, const QString &program, const QStringList &arguments)
{
    const WexaAnswer a = m_fx.callAndWait("startProcess", {procId, program, arguments});
    if (!a.answered || a.args.size() != 1 || a.args.first().type() != QVariant::String)
        return -1;
    bool ok = false;
    const qint64 pid = a.args.first().toString().toLongLong(&ok);
    return ok ? pid : -1;
}

QList<QVariantMap> tst_RNProcessManager::events(const QString &name, int procId) const
{
    QList<QVariantMap> out;
    const QList<WexaRecord> records = m_fx->records(WEXABridge::ModuleEvent, name);
    for (const WexaRecord &r : records) {
        const QVariantMap body = r.body.toMap();
        if (r.module == QLatin1String("RNProcessManager") && body.value(QStringLiteral("procId")) == procId)
            out.append(body);
    }
    return out;
}

QStringList tst_RNProcessManager::eventNames(int procId) const
{
    QStringList out;
    const QList<WexaRecord> records = m_fx->records(WEXABridge::ModuleEvent);
    for (const WexaRecord &r : records) {
        if (r.body.toMap().value(QStringLiteral("procId")) == procId)
            out.append(r.name);
    }
    return out;
}

void tst_RNProcessManager::constantsAndEvents()
{
    const QVariantMap constants = m_fx.module()->getConstants().toMap();
    QCOMPARE(constants.keys(), QStringList({"APPLICATION_PID"}));
    QCOMPARE(constants.value("APPLICATION_PID").toLongLong(), QCoreApplication::applicationPid());
    QCOMPARE(m_fx.module()->supportedEvents(), QStringList({"procError", "procFinished", "procStarted"}));
}

void tst_RNProcessManager::childEnds_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("exit 0") << "exit 0" << 0;
    QTest::newRow("exit 3") << "exit 3" << 3;
    QTest::newRow("exit 255") << "echo out; echo err >&2; exit 255" << 255;
}

void tst_RNProcessManager::childEnds()
{
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    const qint64 pid = start(12, Sh, {QStringLiteral("-c"), script});
    QVERIFY(pid > 0);
    QVERIFY(waitForEvent(QStringLiteral("procFinished"), 12));
    QVERIFY(waitRemoved(12));
    QCOMPARE(eventNames(12), QStringList({"procStarted", "procFinished"}));
    QCOMPARE(events(QStringLiteral("procStarted"), 12).first(), (QVariantMap{{"procId", 12}}));
    QCOMPARE(events(QStringLiteral("procFinished"), 12).first(),
             (QVariantMap{{"procId", 12}, {"exitCode", exitCode}, {"exitStatus", 0}}));
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("procmgr"), QStringLiteral("remove process: 12")), 1);
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNProcess") == 0; }, Timeout));
}

void tst_RNProcessManager::crashReportsErrorThenEnd()
{
    QVERIFY(start(4, Sh, {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}) > 0);
    QVERIFY(waitForEvent(QStringLiteral("procFinished"), 4));
    QCOMPARE(eventNames(4), QStringList({"procStarted", "procError", "procFinished"}));
    QCOMPARE(events(QStringLiteral("procError"), 4).first(), (QVariantMap{{"procId", 4}, {"error", 1}}));
    QCOMPARE(events(QStringLiteral("procFinished"), 4).first().value("exitStatus"), QVariant(1));
    QVERIFY(waitRemoved(4));
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNProcess") == 0; }, Timeout));
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("procmgr"), QStringLiteral("remove process: 4")), 1);
}

void tst_RNProcessManager::startFailure_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("missing") << "/nonexistent/program";
    QTest::newRow("empty") << "";
    QTest::newRow("not executable") << "/etc/passwd";
}

void tst_RNProcessManager::startFailure()
{
    QFETCH(QString, program);
    WexaTestKit::clearLogs();
    // The answer is a process id text all the same (possibly "0").
    QVERIFY(start(-3, program, {}) >= 0);
    QVERIFY(waitForEvent(QStringLiteral("procError"), -3));
    QVERIFY(waitRemoved(-3));
    m_fx->drain();
    QCOMPARE(eventNames(-3), QStringList({"procError"}));
    QCOMPARE(events(QStringLiteral("procError"), -3).first(), (QVariantMap{{"procId", -3}, {"error", 0}}));
    // A program that cannot be run is the script's to hear of, not the
    // log's (the system refusing a start is: startRefusedForWantOf*).
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("procmgr")), 0);
}

void tst_RNProcessManager::noListenersNoEvents()
{
    m_fx.module()->setListenerCount(0);
    QVERIFY(start(9, Sh, {QStringLiteral("-c"), QStringLiteral("exit 2")}) > 0);
    QVERIFY(waitRemoved(9));
    QVERIFY(start(10, QStringLiteral("/nonexistent/program"), {}) >= 0);
    QVERIFY(waitRemoved(10));
    m_fx->drain();
    QVERIFY(m_fx->records(WEXABridge::ModuleEvent).isEmpty());
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("procmgr"), QStringLiteral("remove process: 9")), 1);
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("procmgr"), QStringLiteral("remove process: 10")), 1);
}

void tst_RNProcessManager::muchOutputIsDropped()
{
    // 16 MB on each channel: far beyond any pipe buffer.
    const QString script = QStringLiteral("head -c 16000000 /dev/zero; head -c 16000000 /dev/zero >&2; exit 7");
    QVERIFY(start(1, Sh, {QStringLiteral("-c"), script}) > 0);
    QVERIFY(waitForEvent(QStringLiteral("procFinished"), 1));
    QCOMPARE(events(QStringLiteral("procFinished"), 1).first().value("exitCode"), QVariant(7));
}

void tst_RNProcessManager::argumentsAreNotParsedByAShell_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("startProcess") << QByteArray("startProcess");
    QTest::newRow("startDetached") << QByteArray("startDetached");
    QTest::newRow("startElevated") << QByteArray("startElevated");
}

void tst_RNProcessManager::argumentsAreNotParsedByAShell()
{
    QFETCH(QByteArray, method);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString injected = dir.filePath(QStringLiteral("injected"));
    const QString text = QStringLiteral("a b; touch %1 $(touch %1) `touch %1` | \"q\" 'x'").arg(injected);
    // The script writes its first argument to the file named by the second.
    const QStringList args{QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\""),
                           QStringLiteral("sh"), text, out};
    QVariantList callArgs{Sh, args};
    if (method == "startProcess")
        callArgs.prepend(2);
    const WexaAnswer a = m_fx.callAndWait(method.constData(), callArgs);
    QVERIFY(a.answered);
    if (method != "startProcess")
        QCOMPARE(a.args, QVariantList{true});
    QVERIFY(WexaTestKit::waitFor([&] { return QFile::exists(out); }, Timeout));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), text);
    QVERIFY(!QFile::exists(injected));
}

void tst_RNProcessManager::killProcessEndsChildSilently()
{
    const qint64 pid = start(5, QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(pid > 0);
    QVERIFY(waitForEvent(QStringLiteral("procStarted"), 5));
    QVERIFY(processAlive(pid));
    m_fx.call("killProcess", {5});
    // Deleted at once; the child has been killed and reaped.
    QVERIFY(!m_fx.module()->findProcess(5));
    QCOMPARE(WEXAObject::liveCount("RNProcess"), 0);
    QVERIFY(!processAlive(pid));
    m_fx->drain();
    QCOMPARE(eventNames(5), QStringList({"procStarted"}));
}

void tst_RNProcessManager::unknownIdsAreIgnored()
{
    const qint64 pid = start(6, QStringLiteral("cat"), {});
    QVERIFY(pid > 0);
    WexaTestKit::clearLogs();
    m_fx.call("killProcess", {7});
    m_fx.call("killProcess", {QStringLiteral("six")});
    m_fx.call("showWindow", {7, true});
    m_fx->drain();
    for (int level = 1; level <= 4; ++level)
        QCOMPARE(WexaTestKit::logCount(level, QStringLiteral("procmgr")), 0);
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("utils"), QStringLiteral("show process window")), 0);
    QVERIFY(m_fx.module()->findProcess(6));
    QVERIFY(processAlive(pid));
}

void tst_RNProcessManager::reusedIdKeepsNewChild()
{
    // The first child under id 3 ends when its input closes.
    QVERIFY(start(3, QStringLiteral("cat"), {}) > 0);
    RNProcess *first = m_fx.module()->findProcess(3);
    QVERIFY(first);
    const qint64 pid = start(3, QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(pid > 0);
    RNProcess *second = m_fx.module()->findProcess(3);
    QVERIFY(second && second != first);
    QVERIFY(WexaTestKit::waitFor([&] { return events(QStringLiteral("procStarted"), 3).size() == 2; }, Timeout));

    first->closeWriteChannel();
    QVERIFY(waitForEvent(QStringLiteral("procFinished"), 3));
    // The earlier child's end leaves the newer one running and filed.
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNProcess") == 1; }, Timeout));
    QCOMPARE(m_fx.module()->findProcess(3), second);
    QVERIFY(processAlive(pid));
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("procmgr"), QStringLiteral("remove process: 3")), 0);

    m_fx.call("killProcess", {3});
    QVERIFY(!processAlive(pid));
    QCOMPARE(WEXAObject::liveCount("RNProcess"), 0);
}

void tst_RNProcessManager::showWindow()
{
    const qint64 pid = start(8, QStringLiteral("cat"), {});
    QVERIFY(pid > 0);
    m_fx.call("showWindow", {8, true});
    m_fx.call("showWindow", {8, QVariant()});
    const QString line = QStringLiteral("show process window: %1: %2");
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("utils"), line.arg(pid).arg(1)), 1);
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("utils"), line.arg(pid).arg(0)), 1);
}

void tst_RNProcessManager::detached_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("started");
    QTest::newRow("detached") << QByteArray("startDetached") << Sh << true;
    QTest::newRow("elevated") << QByteArray("startElevated") << Sh << true;
    QTest::newRow("detached missing") << QByteArray("startDetached") << "/nonexistent/program" << false;
    QTest::newRow("elevated missing") << QByteArray("startElevated") << "/nonexistent/program" << false;
    // A name without a path is looked for on the PATH.
    QTest::newRow("detached by name") << QByteArray("startDetached") << "sh" << true;
    QTest::newRow("detached missing name") << QByteArray("startDetached") << "no-such-program-here" << false;
    QTest::newRow("detached folder") << QByteArray("startDetached") << "/tmp" << false;
    QTest::newRow("detached empty") << QByteArray("startDetached") << "" << false;
}

void tst_RNProcessManager::detached()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, program);
    QFETCH(bool, started);
    WexaTestKit::clearLogs();
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    // The program writes its working folder and its session.
    const QString script = QStringLiteral("{ pwd; cut -d' ' -f6 /proc/$$/stat; } > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"");
    const WexaAnswer a = m_fx->callAndWait(m_fx.module(), method.constData(),
                                           {program, QStringList{QStringLiteral("-c"), script, marker}});
    QVERIFY(a.answered);
    QCOMPARE(a.args, QVariantList{started});
    if (started) {
        QVERIFY(WexaTestKit::waitFor([&] { return QFile::exists(marker); }, Timeout));
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The application's working folder, in a session of its own.
        QCOMPARE(QFileInfo(lines.at(0)).canonicalFilePath(), QFileInfo(QDir::currentPath()).canonicalFilePath());
        QVERIFY(lines.at(1).toLongLong() > 0);
        QVERIFY(lines.at(1).toLongLong() != qint64(::getsid(0)));
    }
    // Neither tracked nor reported; a program that cannot be run is not
    // logged either.
    QCOMPARE(WEXAObject::liveCount("RNProcess"), 0);
    m_fx->drain();
    QVERIFY(m_fx->records(WEXABridge::ModuleEvent).isEmpty());
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("procmgr")), 0);
}

void tst_RNProcessManager::detachedNameIsLookedUpOnThePath_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("pathFront"); // put before the PATH; "FOLDER" is the program's folder
    QTest::addColumn<bool>("started");
    QTest::newRow("bare name") << "cwdprog" << QString() << false;
    QTest::newRow("bare name, empty PATH element") << "cwdprog" << ":" << false;
    QTest::newRow("bare name, PATH element \".\"") << "cwdprog" << ".:" << true;
    QTest::newRow("bare name on the PATH") << "cwdprog" << "FOLDER:" << true;
    QTest::newRow("path from the working folder") << "./cwdprog" << QString() << true;
    QTest::newRow("path into a subfolder") << "sub/cwdprog" << QString() << true;
}

void tst_RNProcessManager::detachedNameIsLookedUpOnThePath()
{
    // A program in the working folder, not on the PATH: a name without a
    // slash is looked for on the PATH only (as startProcess does), a name
    // with one is a path.
    QFETCH(QString, program);
    QFETCH(QString, pathFront);
    QFETCH(bool, started);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString marker = dir.filePath(QStringLiteral("ran"));
    for (const QString &name : {QStringLiteral("cwdprog"), QStringLiteral("sub/cwdprog")}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("#!/bin/sh\necho ran > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n") > 0);
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
    }
    const QString oldCurrent = QDir::currentPath();
    const QByteArray oldPath = qgetenv("PATH");
    QVERIFY(QDir::setCurrent(dir.path()));
    QByteArray front = pathFront.toLocal8Bit();
    front.replace("FOLDER", QFile::encodeName(dir.path()));
    qputenv("PATH", front + oldPath);
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        QDir::setCurrent(oldCurrent);
    });

    const WexaAnswer a = m_fx->callAndWait(m_fx.module(), "startDetached", {program, QStringList{marker}});
    QVERIFY(a.answered);
    QCOMPARE(a.args, QVariantList{started});
    // What the PATH search and startProcess answer for the same name.
    if (!program.contains(QLatin1Char('/')))
        QCOMPARE(!QStandardPaths::findExecutable(program).isEmpty(), started);
    if (!started) {
        QVERIFY(start(5, program, {marker}) >= 0);
        QVERIFY(waitForEvent(QStringLiteral("procError"), 5));
        QCOMPARE(events(QStringLiteral("procError"), 5).first(), (QVariantMap{{"procId", 5}, {"error", 0}}));
        QVERIFY(waitRemoved(5));
        // A start known to run ends after any that would have: the program
        // named was never run.
        const QString later = dir.filePath(QStringLiteral("later"));
        const WexaAnswer b = m_fx->callAndWait(m_fx.module(), "startDetached",
                                               {dir.filePath(QStringLiteral("cwdprog")), QStringList{later}});
        QCOMPARE(b.args, QVariantList{true});
        QVERIFY(WexaTestKit::waitFor([&] { return QFile::exists(later); }, Timeout));
    } else {
        QVERIFY(WexaTestKit::waitFor([&] { return QFile::exists(marker); }, Timeout));
    }
    QCOMPARE(QFile::exists(marker), started);
}

void tst_RNProcessManager::detachedUnderLoad()
{
    // Starts on the GUI thread while the script thread allocates: a child
    // forked while another thread held a lock (the allocator's, one of Qt's)
    // must not wait for it, or it never reaches exec, its start is never
    // answered and the run never ends. A long PATH makes the search for a
    // program named without a path long: done in the child, it allocates
    // there again and again.
    const int count = 100;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList path;
    for (int i = 0; i < 300; ++i)
        path.append(dir.filePath(QStringLiteral("missing/bin%1").arg(i)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    path.append(env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    QProcess host;
    host.setProcessEnvironment(env);
    // A start that never ends shows as the run's time-out. The bound is far
    // past the half minute the run takes on a sanitizer build at load 30.
    host.start(QStringLiteral(WEXA_HOST_PROGRAM), {"--load", "vomod", "--timeout", "180",
                                                   QStringLiteral(SERVICES_SCRIPTS "/detached_load.js"),
                                                   QString::number(count), dir.path()});
    QVERIFY(host.waitForFinished(240000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(out + err));
    // Every 50th names a missing program.
    const int refused = count / 50;
    QCOMPARE(out.trimmed(),
             QStringLiteral("answered %1: started %2, refused %3").arg(count).arg(count - refused).arg(refused));
    // Each program that started ran with its arguments.
    QVERIFY(WexaTestKit::waitFor(
        [&] { return QDir(dir.path()).entryList(QDir::Files).size() == count - refused; }, Timeout));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("49"))));
}

void tst_RNProcessManager::programsGetNoDescriptors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("startProcess") << QByteArray("startProcess");
    QTest::newRow("startDetached") << QByteArray("startDetached");
}

// A program started while a transfer runs (libcurl's sockets open, which it
// makes without close-on-exec) holds none of the application's
// descriptors: it lists what it has open, and above 2 there is nothing but
// the folder its listing opened itself.
void tst_RNProcessManager::programsGetNoDescriptors()
{
    QFETCH(QByteArray, method);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HeldBodyServer server(QByteArray(1 << 20, 'x'), 1 << 10);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const auto release = qScopeGuard([&] { server.release(); });
    WEXAHttpClient client;
    WEXAHttpReply *reply = client.get(QNetworkRequest(server.url()));
    QVERIFY(WexaTestKit::waitFor([&] { return reply->bytesAvailable() > 0 || reply->isFinished(); }, Timeout));
    QVERIFY(!reply->isFinished());

    const QString listing = dir.filePath(QStringLiteral("listing"));
    // The shell's own descriptors, as the program got them, reach ls.
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("ls -l /proc/self/fd > \"$0.tmp\" && mv \"$0.tmp\" \"$0\""),
                                listing};
    if (method == "startProcess") {
        QVERIFY(start(1, Sh, arguments) > 0);
        QVERIFY(waitForEvent(QStringLiteral("procFinished"), 1));
    } else {
        const WexaAnswer a = m_fx->callAndWait(m_fx.module(), method.constData(), {Sh, arguments});
        QVERIFY(a.answered);
        QCOMPARE(a.args, QVariantList{true});
    }
    QVERIFY(WexaTestKit::waitFor([&] { return QFile::exists(listing); }, Timeout));
    QVERIFY(!reply->isFinished());
    const QMap<int, QByteArray> listed = listedDescriptors(listing);
    QVERIFY(listed.contains(0) && listed.contains(1) && listed.contains(2));
    const QStringList foreign = foreignDescriptors(listed);
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QLatin1Char('\n'))));
}

// The same in wexa-host, started with a descriptor of its own (a shell's
// `3> FILE`): started while a download runs, the programs have the standard
// three and descriptor 3, which the host was given, and none of the host's
// own (the transfer's connection, libcurl's other sockets, Qt's).
void tst_RNProcessManager::programsOfARunGetOnlyWhatItWasGiven()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HeldBodyServer server(QByteArray(1 << 20, 'x'), 1 << 10);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString given = dir.filePath(QStringLiteral("given"));
    ProcessWithoutTestDescriptors host;
    host.start(Sh, {QStringLiteral("-c"), QStringLiteral("exec 3>\"$0\" && exec \"$@\""), given,
                    QStringLiteral(WEXA_HOST_PROGRAM), "--load", "vomod", "--timeout", "120",
                    QStringLiteral(SERVICES_SCRIPTS "/list_descriptors.js"), server.url().toString(), dir.path()});
    const auto stop = qScopeGuard([&] {
        server.release();
        host.kill();
        host.waitForFinished();
    });
    QVERIFY(WexaTestKit::waitFor([&] { return host.state() == QProcess::NotRunning; }, 120000));
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, host.readAllStandardError().constData());
    const QMap<int, QByteArray> givenTo{{3, QFile::encodeName(QFileInfo(given).canonicalFilePath())}};
    for (const QString &name : {QStringLiteral("tracked"), QStringLiteral("detached")}) {
        const QMap<int, QByteArray> listed = listedDescriptors(dir.filePath(name));
        QVERIFY2(listed.contains(2), qPrintable(name));
        QCOMPARE(listed.value(3), givenTo.value(3));
        const QStringList foreign = foreignDescriptors(listed, givenTo);
        QVERIFY2(foreign.isEmpty(), qPrintable(name + QLatin1String(": ") + foreign.join(QLatin1String(", "))));
    }
}

void tst_RNProcessManager::invalidateKillsChildren()
{
    const qint64 a = start(1, QStringLiteral("sleep"), {QStringLiteral("60")});
    const qint64 b = start(2, QStringLiteral("cat"), {});
    QVERIFY(a > 0 && b > 0);
    m_fx.module()->invalidate();
    QVERIFY(!m_fx.module()->findProcess(1) && !m_fx.module()->findProcess(2));
    QCOMPARE(WEXAObject::liveCount("RNProcess"), 0);
    QVERIFY(!processAlive(a) && !processAlive(b));
    m_fx->drain();
    QVERIFY(m_fx->records(WEXABridge::ModuleEvent, QStringLiteral("procError")).isEmpty());
    QVERIFY(m_fx->records(WEXABridge::ModuleEvent, QStringLiteral("procFinished")).isEmpty());
    // The runtime's own teardown finds nothing left.
    m_fx.reset();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("procmgr")), 0);
}

void tst_RNProcessManager::endOfRunStopsGroups_data()
{
    // What a program starts stays in the program's group; the end of the run
    // stops the group, whether its leader still runs or not, with SIGTERM
    // and then, after a grace, with SIGKILL.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("before"); // what becomes of the leader before the end
    QTest::addColumn<bool>("teardown");  // the module's destruction, else invalidate()
    // Sleeps far longer than any wait for their end (a failed test kills
    // them itself).
    const QString two = QStringLiteral("sleep 300 & sleep 300");
    const QString one = QStringLiteral("sleep 300 & exit 0");
    const QString deaf = QStringLiteral("trap '' TERM; ");
    QTest::newRow("leader runs") << two << "runs" << false;
    QTest::newRow("leader runs, teardown") << two << "runs" << true;
    QTest::newRow("leader ended") << one << "ends" << true;
    QTest::newRow("leader ended, SIGTERM ignored") << deaf + one << "ends" << false;
    QTest::newRow("leader runs, SIGTERM ignored") << deaf + two << "runs" << true;
    QTest::newRow("leader killed by killProcess") << two << "killed" << false;
}

void tst_RNProcessManager::endOfRunStopsGroups()
{
    QFETCH(QString, script);
    QFETCH(QString, before);
    QFETCH(bool, teardown);
    const qint64 pid = start(7, Sh, {QStringLiteral("-c"), script});
    QVERIFY(pid > 0);
    QVERIFY(waitForEvent(QStringLiteral("procStarted"), 7));
    // A group of its own, named by the program's id (a program that has
    // ended shows it by the child it left there, below).
    QVERIFY(qint64(::getpgrp()) != pid);
    if (before != QLatin1String("ends")) {
        QCOMPARE(processGroup(pid), pid);
        // The shell has started its background child (the last command may
        // replace the shell itself).
        QVERIFY(WexaTestKit::waitFor([&] { return groupMembers(pid).size() >= 2; }, Timeout));
    }

    if (before == QLatin1String("ends")) {
        QVERIFY(waitForEvent(QStringLiteral("procFinished"), 7));
        QVERIFY(waitRemoved(7));
        QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNProcess") == 0; }, Timeout));
    } else if (before == QLatin1String("killed")) {
        // A script's own kill ends the program alone, as it always has.
        m_fx.call("killProcess", {7});
        QVERIFY(!processAlive(pid));
    }
    const QList<qint64> members = groupMembers(pid);
    const auto cleanup = qScopeGuard([&] {
        for (qint64 member : members) {
            if (processGroup(member) == pid)
                ::kill(pid_t(member), SIGKILL);
        }
    });
    QVERIFY(!members.isEmpty());
    QCOMPARE(members.contains(pid), before == QLatin1String("runs"));
    m_fx->drain();
    const QStringList names = eventNames(7);

    if (teardown) {
        m_fx.reset();
    } else {
        m_fx.module()->invalidate();
        // Stopped without a word to the scripts.
        m_fx->drain();
        QCOMPARE(eventNames(7), names);
    }
    QVERIFY(WexaTestKit::waitFor([&] { return groupMembers(pid).isEmpty(); }, Timeout));
}

// What a program leaves when it ends becomes this process's child (the
// module makes it the subreaper) and is reaped once it ends, while QProcess
// goes on reaping the programs themselves: their exit codes still arrive.
void tst_RNProcessManager::adoptedChildrenAreReaped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int count = 20;
    // Each program leaves a child, tells its id and ends with a code of its own.
    for (int i = 0; i < count; ++i) {
        const QString script = QStringLiteral("sleep 300 & echo $! > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"; exit %1").arg(i + 1);
        QVERIFY(start(100 + i, Sh, {QStringLiteral("-c"), script, dir.filePath(QString::number(i))}) > 0);
    }
    QList<qint64> left;
    const auto cleanup = qScopeGuard([&] {
        for (qint64 pid : qAsConst(left)) {
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    });
    for (int i = 0; i < count; ++i) {
        QVERIFY(waitForEvent(QStringLiteral("procFinished"), 100 + i));
        QCOMPARE(events(QStringLiteral("procFinished"), 100 + i).first(),
                 (QVariantMap{{"procId", 100 + i}, {"exitCode", i + 1}, {"exitStatus", 0}}));
        QFile file(dir.filePath(QString::number(i)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        left.append(file.readAll().trimmed().toLongLong());
    }
    // Their children are this process's now.
    for (qint64 pid : qAsConst(left)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QVERIFY(stat.open(QIODevice::ReadOnly));
        const QByteArray text = stat.readAll();
        QCOMPARE(text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong(),
                 QCoreApplication::applicationPid());
    }
    const auto reaped = [](qint64 pid) {
        return WexaTestKit::waitFor([pid] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, Timeout);
    };
    // Half of them end while nothing else happens: reaped as they end, no
    // zombie left. The programs' ends have been handled by then.
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("RNProcess") == 0; }, Timeout));
    for (int i = 0; i < count / 2; ++i)
        QCOMPARE(::kill(pid_t(left.at(i)), SIGTERM), 0);
    for (int i = 0; i < count / 2; ++i)
        QVERIFY(reaped(left.at(i)));
    // The others end while more programs run and end.
    for (int i = 0; i < count; ++i) {
        const QString script = QStringLiteral("sleep 0.%1; exit %2").arg(i % 5).arg(i + 50);
        QVERIFY(start(200 + i, Sh, {QStringLiteral("-c"), script}) > 0);
    }
    for (int i = count / 2; i < count; ++i)
        QCOMPARE(::kill(pid_t(left.at(i)), SIGTERM), 0);
    for (int i = 0; i < count; ++i) {
        QVERIFY(waitForEvent(QStringLiteral("procFinished"), 200 + i));
        QCOMPARE(events(QStringLiteral("procFinished"), 200 + i).first(),
                 (QVariantMap{{"procId", 200 + i}, {"exitCode", i + 50}, {"exitStatus", 0}}));
        QCOMPARE(eventNames(200 + i), QStringList({"procStarted", "procFinished"}));
    }
    for (int i = count / 2; i < count; ++i)
        QVERIFY(reaped(left.at(i)));
}

void tst_RNProcessManager::pendingAtDestruction()
{
    // A module left with running children warns and kills them.
    qint64 pid = 0;
    {
        RNProcessManager mgr;
        mgr.startProcess(11, QStringLiteral("sleep"), QStringList{QStringLiteral("60")}, QVariant());
        mgr.startProcess(12, QStringLiteral("cat"), QStringList(), QVariant());
        QVERIFY(mgr.findProcess(11));
        pid = mgr.findProcess(11)->processId();
        QVERIFY(processAlive(pid));
    }
    QVERIFY(!processAlive(pid));
    QCOMPARE(WEXAObject::liveCount("RNProcess"), 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("procmgr"), QStringLiteral("2 pending process!!!")), 1);
}

void tst_RNProcessManager::processIdRange_data()
{
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<bool>("outOfRange");
    QTest::newRow("0") << qint64(0) << false;
    QTest::newRow("10^15") << Q_INT64_C(1000000000000000) << false;
    QTest::newRow("10^15 + 1") << Q_INT64_C(1000000000000001) << true;
    QTest::newRow("-1") << qint64(-1) << true;
}

void tst_RNProcessManager::processIdRange()
{
    QFETCH(qint64, pid);
    QFETCH(bool, outOfRange);
    QCOMPARE(RNProcessManagerPrivate::processIdOutOfRange(pid), outOfRange);
}

// One start in wexa-host (start_limited.js) under a limit set once the host
// is ready: spare descriptors (or processes of its user) are left beyond
// what it holds. With a reason the start fails and the log names that
// reason once, in the start's warning; without one the program starts and
// nothing is logged.
void tst_RNProcessManager::limitedStart(Limit limit, const QByteArray &method, int spare, const QString &reason)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString program = QStringLiteral(WEXA_HOST_PROGRAM);
    QStringList arguments{QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--timeout"),
                          QStringLiteral("60"), QStringLiteral(SERVICES_SCRIPTS "/start_limited.js"),
                          QString::fromLatin1(method), dir.path()};
    // A process limit binds users other than root and counts all the
    // user's processes: the host runs as a user of its own.
    const uid_t uid = 50000 + uid_t(QCoreApplication::applicationPid() % 10000);
    const QStringList asUser{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                             QStringLiteral("--clear-groups")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (limit == Limit::Processes) {
        QVERIFY(::chown(QFile::encodeName(dir.path()).constData(), uid, uid) == 0);
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("TMPDIR"), dir.path());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        arguments = asUser + QStringList{program} + arguments;
        program = QStringLiteral("setpriv");
    }
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(program, arguments);
    const auto stop = qScopeGuard([&] {
        host.kill();
        host.waitForFinished();
    });
    QByteArray out;
    QByteArray err;
    const auto says = [&](const QList<QByteArray> &lines) {
        const auto said = [&] {
            for (const QByteArray &line : lines) {
                if (out.contains(line))
                    return true;
            }
            return false;
        };
        WexaTestKit::waitFor([&] {
            out += host.readAllStandardOutput();
            err += host.readAllStandardError();
            return said() || host.state() == QProcess::NotRunning;
        }, Timeout);
        return said();
    };
    // The host has made each kind of start once (see the script): under
    // the sanitizers, whose check of an object's type reads it through a
    // pipe the first time a call site meets the type, the full table would
    // otherwise have that check report live objects ("invalid vptr") and
    // end the run.
    QVERIFY2(says({"ready\n"}), err.constData());
    const pid_t pid = pid_t(host.processId());

    std::function<bool()> restore;
    if (limit == Limit::Descriptors) {
        struct rlimit old;
        QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, nullptr, &old), 0);
        restore = [pid, old] { return ::prlimit(pid, RLIMIT_NOFILE, &old, nullptr) == 0; };
        // Set from a table that stayed as it was meanwhile: a descriptor
        // open for a moment (the sanitizers' own pipe) would leave more
        // free than asked once closed.
        QVERIFY(WexaTestKit::waitFor([&] {
            const QSet<int> open = openDescriptors(pid);
            const struct rlimit limited = {rlim_t(limitLeaving(open, spare)), old.rlim_max};
            return !open.isEmpty() && ::prlimit(pid, RLIMIT_NOFILE, &limited, nullptr) == 0
                && openDescriptors(pid) == open;
        }, Timeout));
    } else {
        // Only a process of the user may set its limit without the
        // capability.
        const auto setSoft = [asUser, pid](const QString &soft) {
            return QProcess::execute(QStringLiteral("setpriv"),
                                     asUser + QStringList{QStringLiteral("prlimit"), QStringLiteral("--pid"),
                                                          QString::number(pid), QStringLiteral("--nproc=%1:").arg(soft)})
                == 0;
        };
        // What the host started has ended and is reaped: its threads are
        // all the user has.
        int tasks = 0;
        QList<qint64> processes;
        QVERIFY(WexaTestKit::waitFor([&] {
            processes.clear();
            tasks = tasksOf(uid, &processes);
            return processes == QList<qint64>{pid};
        }, Timeout));
        QVERIFY(setSoft(QString::number(tasks + spare)));
        // The host was started with this process's limit.
        struct rlimit own;
        QCOMPARE(::getrlimit(RLIMIT_NPROC, &own), 0);
        const QString old = own.rlim_cur == RLIM_INFINITY ? QStringLiteral("unlimited") : QString::number(own.rlim_cur);
        restore = [setSoft, old] { return setSoft(old); };
    }
    QFile go(dir.filePath(QStringLiteral("go")));
    QVERIFY(go.open(QIODevice::WriteOnly));
    QVERIFY2(says({"started\n", "failed\n"}), err.constData());
    QVERIFY(restore());
    QFile end(dir.filePath(QStringLiteral("end")));
    QVERIFY(end.open(QIODevice::WriteOnly));
    QVERIFY(host.waitForFinished(Timeout));
    err += host.readAllStandardError();
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, err.constData());

    const QByteArray prefix = "W/procmgr: start error: /bin/sh: ";
    int warnings = 0;
    int named = 0;
    for (const QByteArray &line : err.split('\n')) {
        if (line.startsWith(prefix)) {
            ++warnings;
            named += !reason.isEmpty() && line.endsWith(": " + reason.toUtf8()) ? 1 : 0;
        }
    }
    QCOMPARE(out.contains("started\n"), reason.isEmpty());
    QVERIFY2(warnings == (reason.isEmpty() ? 0 : 1) && named == warnings, err.constData());
}

void tst_RNProcessManager::startRefusedForWantOfDescriptors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("free");
    QTest::addColumn<QString>("reason"); // none: the program starts
    const QString full = QStringLiteral("Too many open files");
    const QByteArray tracked = "startProcess";
    const QByteArray detached = "startDetached";
    // Qt's start takes a pipe for each channel and one for the child's
    // word on its exec (8 descriptors), then forkfd's pipe and eventfd (3).
    QTest::newRow("startProcess, none free") << tracked << 0 << full;
    QTest::newRow("startProcess, no room for the last pipe") << tracked << 7 << full;
    QTest::newRow("startProcess, no room for forkfd's pipe") << tracked << 8 << full;
    QTest::newRow("startProcess, no room for forkfd's eventfd") << tracked << 10 << full;
    QTest::newRow("startProcess, room") << tracked << 11 << QString();
    // The detached start takes its report pipe; its forks take none.
    QTest::newRow("startDetached, none free") << detached << 0 << full;
    QTest::newRow("startDetached, no room for the report pipe") << detached << 1 << full;
    QTest::newRow("startDetached, room") << detached << 2 << QString();
}

// A start the system refuses for want of descriptors logs the system's
// reason, whichever call ran out; the script hears only that it failed.
void tst_RNProcessManager::startRefusedForWantOfDescriptors()
{
    QFETCH(QByteArray, method);
    QFETCH(int, free);
    QFETCH(QString, reason);
    limitedStart(Limit::Descriptors, method, free, reason);
}

void tst_RNProcessManager::startRefusedForWantOfProcesses_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("spare");
    QTest::addColumn<QString>("reason"); // none: the program starts
    const QString busy = QStringLiteral("Resource temporarily unavailable");
    QTest::newRow("startProcess, no process") << QByteArray("startProcess") << 0 << busy;
    QTest::newRow("startProcess, one process") << QByteArray("startProcess") << 1 << QString();
    QTest::newRow("startDetached, no process") << QByteArray("startDetached") << 0 << busy;
    // The middle process is made; its own fork, the program's, is refused.
    QTest::newRow("startDetached, one process") << QByteArray("startDetached") << 1 << busy;
    QTest::newRow("startDetached, two processes") << QByteArray("startDetached") << 2 << QString();
}

// A fork refused for the user's process limit logs its reason as well,
// the detached start's second fork (in the middle process) included.
void tst_RNProcessManager::startRefusedForWantOfProcesses()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run the host as a user of its own");
    QFETCH(QByteArray, method);
    QFETCH(int, spare);
    QFETCH(QString, reason);
    limitedStart(Limit::Processes, method, spare, reason);
}

QTEST_MAIN(tst_RNProcessManager)
#include "tst_rnprocessmanager.moc"
