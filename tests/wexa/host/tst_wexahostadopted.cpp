// What the host adopts while a run goes on: the processes that programs
// leave become the host's children (it is their subreaper) and must be
// reaped as they end, whatever their group or session, without the host
// holding anything per process. Each case runs a script of the process
// module in a real wexa-host and reads the host's children from the kernel.
#include "wexahostproc.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bound of every wait for a state that must come.
constexpr int Timeout = 60000;
// The user the process-limit case runs as: used by no other test, so that
// the limit counts this run's processes only.
constexpr int LimitedUid = 4251;

// args: WAY MARK FILE. Prints "ready" once the processes of WAY have been
// left (and, for "limit", the refusals), then waits for the test to end it
// (SIGTERM) unless WAY ends it itself.
const char Script[] =
    "const pm = NativeModules.RNProcessManager;\n"
    "const fm = NativeModules.RNFileManager;\n"
    "const [way, mark, file] = wexa.args;\n"
    "const events = new NativeEventEmitter(pm);\n"
    "function afterPrograms(count, then) {\n"
    "    let finished = 0;\n"
    "    events.addListener('procFinished', () => { if (++finished === count) then(); });\n"
    "}\n"
    "function ready() { console.log('ready'); }\n"
    "if (way === 'detached') {\n"
    "    let started = 0;\n"
    "    for (let i = 0; i < 50; ++i)\n"
    "        pm.startDetached('sh', ['-c', 'exit 0', mark], ok => { if (ok && ++started === 50) ready(); });\n"
    "} else if (way === 'limit') {\n"
    "    let i = 0, refused = 0;\n"
    "    const next = () => {\n"
    "        if (i++ === 300) { console.log('refused ' + refused); wexa.exit(0); return; }\n"
    "        pm.startDetached('sh', ['-c', 'exit 0', mark], ok => { if (!ok) ++refused; next(); });\n"
    "    };\n"
    "    next();\n"
    "} else if (way === 'daemons') {\n"
    "    afterPrograms(20, ready);\n"
    "    for (let i = 1; i <= 20; ++i)\n"
    "        pm.startProcess(i, 'setsid', ['-f', 'sh', '-c', 'exit 0', mark], () => {});\n"
    "} else if (way === 'forks') {\n"
    // The program runs on while the children it leaves end.
    "    pm.startProcess(1, 'sh', ['-c', 'i=0; while [ $i -lt 200 ]; do (sh -c \"exit 0\" \"$0\" &); i=$((i+1)); done;"
    " echo > \"$1\"; exec sleep 300', mark, file], () => {});\n"
    "    const wait = () => { if (fm.existsSync(file)) ready(); else setTimeout(wait, 20); };\n"
    "    wait();\n"
    "} else if (way === 'leaders') {\n"
    // Leftovers that lead groups of their own, in the host's session.
    "    afterPrograms(2, () => { ready(); wexa.exit(0); });\n"
    "    pm.startProcess(1, 'sh', ['-c', 'timeout 600 sleep \"$0\" & exit 0', mark], () => {});\n"
    "    pm.startProcess(2, 'bash', ['-c', 'set -m; sleep \"$0\" & exit 0', mark], () => {});\n"
    "} else if (way === 'descriptors') {\n"
    // More sleeping leftovers than the host may open descriptors.
    // Two more programs after it, each once the one before has ended: the
    // host has handled the first one's end by then.
    "    afterPrograms(3, () => {\n"
    "        const written = fm.writeFileSync(file, 'written');\n"
    "        const read = fm.readFileSync(file);\n"
    "        console.log(written.error || read.error || 'read ' + new TextDecoder().decode(read.data));\n"
    "        ready();\n"
    "        wexa.exit(0);\n"
    "    });\n"
    "    events.addListener('procFinished', e => { if (e.procId < 3) pm.startProcess(e.procId + 1, 'true', [], () => {}); });\n"
    "    pm.startProcess(1, 'sh', ['-c', 'i=0; while [ $i -lt 1100 ]; do sleep \"$0\" & i=$((i+1)); done; exit 0', mark],"
    " () => {});\n"
    "}\n";

QByteArray statOf(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The children of pid that have ended and are not reaped.
int zombieChildren(qint64 pid)
{
    int zombies = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        QFile file(tasks.filePath(id + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> children = file.readAll().simplified().split(' ');
        for (const QByteArray &child : children) {
            const QByteArray stat = statOf(QString::fromLatin1(child));
            if (stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z")
                ++zombies;
        }
    }
    return zombies;
}

// A run of the host: killed, with what is left of its mark, when the test
// ends.
struct HostRun
{
    explicit HostRun(const QByteArray &mark) : mark(mark) {}
    ~HostRun()
    {
        host.kill();
        host.waitForFinished();
        for (qint64 pid : processesWith(mark, host.processId()))
            ::kill(pid_t(pid), SIGKILL);
    }
    // What runs of the mark.
    QList<qint64> running() const { return processesWith(mark, host.processId(), false); }

    const QByteArray mark;
    QProcess host;
};

} // namespace

class tst_WexaHostAdopted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reapedAsTheyEnd_data();
    void reapedAsTheyEnd();
    void processLimit();
    void leadersAtTheEnd();
    void descriptorsBounded();

private:
    // Runs the host with the script; prefix (a program and its arguments)
    // runs it.
    void startHost(QProcess *host, const QString &way, const QByteArray &mark, const QString &file,
                   const QStringList &prefix = {});

    // Holds the script, readable by every user.
    QTemporaryDir m_scriptDir;
    QString m_script;
};

void tst_WexaHostAdopted::initTestCase()
{
    QVERIFY(m_scriptDir.isValid());
    QVERIFY(QFile::setPermissions(m_scriptDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                          | QFile::ExeGroup));
    m_script = m_scriptDir.filePath(QStringLiteral("adopted.js"));
    QFile script(m_script);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(Script);
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
}

void tst_WexaHostAdopted::startHost(QProcess *host, const QString &way, const QByteArray &mark, const QString &file,
                                    const QStringList &prefix)
{
    QStringList arguments = prefix;
    arguments << QStringLiteral(WEXA_HOST_PROGRAM) << QStringLiteral("--load") << QStringLiteral("vomod")
              << QStringLiteral("--timeout") << QStringLiteral("300") << m_script << way << QString::fromLatin1(mark)
              << file;
    host->setProcessChannelMode(QProcess::SeparateChannels);
    host->start(arguments.takeFirst(), arguments);
    QVERIFY2(host->waitForStarted(), qPrintable(host->errorString()));
}

void tst_WexaHostAdopted::reapedAsTheyEnd_data()
{
    QTest::addColumn<QString>("way");
    // 50 detached programs (each in a session of its own) that end at once.
    QTest::newRow("detached programs") << "detached";
    // 20 daemons made with setsid -f, which double-fork, that end.
    QTest::newRow("setsid -f") << "daemons";
    // A running program that leaves 200 children that end at once.
    QTest::newRow("a program's short children") << "forks";
}

// Once the processes have ended the host holds none of them as zombies,
// while the run goes on.
void tst_WexaHostAdopted::reapedAsTheyEnd()
{
    QFETCH(QString, way);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HostRun run("wexa-adopted-" + QByteArray::number(QCoreApplication::applicationPid()) + '-' + way.toLatin1());
    QProcess &host = run.host;
    startHost(&host, way, run.mark, dir.filePath(QStringLiteral("done")));
    QVERIFY(QTest::qWaitFor([&] { return host.readAllStandardOutput().contains("ready\n") || host.state() == QProcess::NotRunning; },
                            Timeout));
    QCOMPARE(host.state(), QProcess::Running);
    // What the programs left has ended (nothing with the mark runs), and
    // none of it is left unreaped.
    QVERIFY(QTest::qWaitFor([&] { return run.running().isEmpty(); }, Timeout));
    int zombies = -1;
    QVERIFY2(QTest::qWaitFor([&] { return (zombies = zombieChildren(host.processId())) == 0; }, Timeout),
             qPrintable(QStringLiteral("%1 zombies under the host").arg(zombies)));
    QCOMPARE(host.state(), QProcess::Running);
}

// As a user with a process limit, 300 detached programs started one at a
// time are all started: the ended ones no longer count against the limit.
void tst_WexaHostAdopted::processLimit()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run the host as another user");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(::chown(QFile::encodeName(home.path()).constData(), LimitedUid, LimitedUid) == 0);
    HostRun run("wexa-adopted-limit-" + QByteArray::number(QCoreApplication::applicationPid()));
    QProcess &host = run.host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    host.setProcessEnvironment(environment);
    startHost(&host, QStringLiteral("limit"), run.mark, QString(),
              {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(LimitedUid),
               QStringLiteral("--regid=%1").arg(LimitedUid), QStringLiteral("--clear-groups"), QStringLiteral("prlimit"),
               QStringLiteral("--nproc=150:150"), QStringLiteral("--")});
    QVERIFY(host.waitForFinished(Timeout * 3));
    const QByteArray out = host.readAllStandardOutput();
    const QByteArray err = host.readAllStandardError();
    QVERIFY2(host.exitCode() == 0, err.constData());
    QCOMPARE(out, QByteArray("refused 0\n"));
}

// The orderly end stops what programs left in the host's session, group
// leaders included.
void tst_WexaHostAdopted::leadersAtTheEnd()
{
    HostRun run(QByteArray::number(600) + '.' + QByteArray::number(QCoreApplication::applicationPid()) + "3");
    QProcess &host = run.host;
    startHost(&host, QStringLiteral("leaders"), run.mark, QString());
    QVERIFY(host.waitForFinished(Timeout));
    QCOMPARE(host.exitCode(), 0);
    QVERIFY(host.readAllStandardOutput().contains("ready\n"));
    QList<qint64> left;
    QVERIFY2(QTest::qWaitFor([&] { return (left = run.running()).isEmpty(); }, Timeout),
             qPrintable(QStringLiteral("%1 left").arg(left.size())));
}

// A program that leaves more sleeping processes than the host may open
// descriptors: the host's files still open.
void tst_WexaHostAdopted::descriptorsBounded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HostRun run(QByteArray::number(600) + '.' + QByteArray::number(QCoreApplication::applicationPid()) + "4");
    QProcess &host = run.host;
    startHost(&host, QStringLiteral("descriptors"), run.mark, dir.filePath(QStringLiteral("f.txt")),
              {QStringLiteral("prlimit"), QStringLiteral("--nofile=1024:1024"), QStringLiteral("--")});
    QVERIFY(host.waitForFinished(Timeout * 2));
    const QByteArray out = host.readAllStandardOutput();
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());
    QCOMPARE(out, QByteArray("read written\nready\n"));
    QVERIFY(QTest::qWaitFor([&] { return run.running().isEmpty(); }, Timeout));
}

QTEST_GUILESS_MAIN(tst_WexaHostAdopted)
#include "tst_wexahostadopted.moc"
