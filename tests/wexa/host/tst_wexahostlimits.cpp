// The ends the system gives a run of wexa-host, run as a user runs it: the
// terminal it was started from closes (SIGHUP, twice when a shell ran the
// host as its job), the CPU time limit is reached (SIGXCPU, also where the
// hard limit is the soft one), a write goes past the file size limit
// (EFBIG, never SIGXFSZ), the process limit leaves the host no thread,
// SIGINT then SIGTERM come to a run whose threads are busy, and a signal
// comes to one thread of the host only.
// This process gives those signals their default actions, as a shell
// leaves them to a program it starts: what the host does with them is its
// own doing.
#include "votestprocesslimit.h"
#include "wexahostproc.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDirIterator>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using VoTest::leftIn;
using VoTest::processesOf;

namespace {

// Bound of every wait for a state that must come.
constexpr int Timeout = 120000;

// args: MARK MODE. Starts a program (a sleep of MARK seconds, which the
// orderly end stops) and, once it runs, prints "running"; with MODE "spin"
// the script then keeps its thread busy for good, with "wait" it ends with
// 7 once the file GO (its third argument) is there, with "exit" it ends with
// 7 at once. With "deaf" the program ignores SIGTERM (the end kills it 2 s
// later) and the script waits. Else it waits.
const char Started[] =
    "const pm = NativeModules.RNProcessManager;\n"
    "const fm = NativeModules.RNFileManager;\n"
    "const [mark, mode, go] = wexa.args;\n"
    "new NativeEventEmitter(pm).addListener('procStarted', () => {\n"
    "    console.log('running');\n"
    "    if (mode === 'spin')\n"
    "        for (;;) {\n"
    "        }\n"
    "    if (mode === 'exit')\n"
    "        wexa.exit(7);\n"
    "    if (mode === 'wait') {\n"
    "        const wait = () => fm.existsSync(go) ? wexa.exit(7) : setTimeout(wait, 20);\n"
    "        wait();\n"
    "    }\n"
    "});\n"
    "if (mode === 'deaf')\n"
    "    pm.startProcess(1, 'sh', ['-c', 'trap \\'\\' TERM; exec sleep ' + mark], () => {});\n"
    "else\n"
    "    pm.startProcess(1, 'sleep', [mark], () => {});\n"
    "setTimeout(() => wexa.exit(3), 100000);\n";

// Calls itself 100 000 times deep, then without end: the engine's bound of
// nested calls throws a RangeError each time. Prints what it caught and
// ends with 5.
const char Recursion[] =
    "function deep(n) { return n ? deep(n - 1) + 1 : 0; }\n"
    "try { console.log('depth ' + deep(100000)); } catch (e) { console.log('caught ' + e.name); }\n"
    "let calls = 0;\n"
    "function endless() { ++calls; endless(); }\n"
    "try { endless(); } catch (e) { console.log('caught ' + e.name + ' after ' + calls); }\n"
    "wexa.exit(5);\n";

// args: WAY SOURCE TARGET. Writes 2 MiB at TARGET: with writeFileSync,
// by copying SOURCE, or by extracting the archive SOURCE into the folder
// TARGET; prints what the write answered and ends with 5.
const char WriteLarge[] =
    "const fm = NativeModules.RNFileManager;\n"
    "const [way, source, target] = wexa.args;\n"
    "if (way === 'write') {\n"
    "    console.log('answer ' + JSON.stringify(fm.writeFileSync(target, new Uint8Array(2 << 20).fill(120))));\n"
    "    wexa.exit(5);\n"
    "} else if (way === 'copy') {\n"
    "    fm.copy(source, target, false, false);\n"
    "    fm.exists(target, there => {\n"
    "        console.log('copied ' + there);\n"
    "        wexa.exit(5);\n"
    "    });\n"
    "} else {\n"
    "    DeviceEventEmitter.addListener('extract_events', e => {\n"
    "        if (e.event !== 'finished' && e.event !== 'error')\n"
    "            return;\n"
    "        console.log('extraction ' + e.event + ' ' + e.result + ' ' + (e.errorString || ''));\n"
    "        wexa.exit(5);\n"
    "    });\n"
    "    fm.extract(1, source, target, true);\n"
    "}\n";

// args: FOLDER ARCHIVE [MARK]. Keeps the host's threads busy: files written
// one after the other through the writers' thread, the archive extracted
// again and again, rows inserted into an SQLite file, settings written again
// and again, and the script's own thread busy in turns; with MARK, a program
// that ignores SIGTERM runs too (a sleep of MARK seconds), which holds the
// run's end for the 2 s after which the end kills it. Prints "running" once
// all of them are under way.
const char Busy[] =
    "const fm = NativeModules.RNFileManager;\n"
    "const db = NativeModules.SQLite;\n"
    "const [folder, archive, mark] = wexa.args;\n"
    "const data = new Uint8Array(1 << 20).fill(65);\n"
    "let going = 0;\n"
    "const under = () => { if (++going === (mark ? 5 : 4)) console.log('running'); };\n"
    "let written = 0;\n"
    "const write = () => fm.writeFile(folder + '/w' + (written++ % 4), data).then(write, write);\n"
    "write();\n"
    "let task = 0;\n"
    "DeviceEventEmitter.addListener('extract_events', e => {\n"
    "    if (e.event === 'finished' || e.event === 'error') {\n"
    "        if (task === 1) under();\n"
    "        fm.extract(++task, archive, folder + '/x', true);\n"
    "    }\n"
    "});\n"
    "fm.extract(++task, archive, folder + '/x', true);\n"
    "const name = folder + '/busy.sqlite';\n"
    "let inserted = 0;\n"
    "const insert = () => db.backgroundExecuteSql({dbargs: {dbname: name},\n"
    "    ex: {sql: 'INSERT INTO t VALUES (?)', params: ['row ' + inserted]}}, () => {\n"
    "        if (++inserted === 1) under();\n"
    "        insert();\n"
    "    }, insert);\n"
    "db.open({name: name}, () => db.executeSql({dbargs: {dbname: name}, ex: {sql: 'CREATE TABLE t(x)', params: []}},\n"
    "    insert, insert), () => {});\n"
    "const settings = NativeModules.RNSettings;\n"
    "let stored = 0;\n"
    "const store = () => settings.write(folder + '/busy.ini', 1, 'run', {count: stored, text: 'x'.repeat(4096)},\n"
    "    () => {\n"
    "        if (++stored === 1) under();\n"
    "        store();\n"
    "    });\n"
    "store();\n"
    "if (mark) {\n"
    "    const pm = NativeModules.RNProcessManager;\n"
    "    new NativeEventEmitter(pm).addListener('procStarted', under);\n"
    "    pm.startProcess(1, 'sh', ['-c', 'trap \\'\\' TERM; exec sleep ' + mark], () => {});\n"
    "}\n"
    "setTimeout(under, 0);\n"
    "setInterval(() => { const end = Date.now() + 20; while (Date.now() < end) {} }, 25);\n"
    "setTimeout(() => wexa.exit(3), 100000);\n";

// args: LIST GO. Once the file GO is there, writes a byte into each
// descriptor whose number the file LIST holds (one a line), through its
// name /dev/fd/N, prints "written" and waits.
const char IntoDescriptors[] =
    "const fm = NativeModules.RNFileManager;\n"
    "const [list, go] = wexa.args;\n"
    "console.log('ready');\n"
    "const wait = () => {\n"
    "    if (!fm.existsSync(go))\n"
    "        return setTimeout(wait, 20);\n"
    "    const numbers = new TextDecoder().decode(fm.readFileSync(list).data).split('\\n').filter(n => n);\n"
    "    for (const n of numbers)\n"
    "        fm.writeFileSync('/dev/fd/' + n, new Uint8Array([120]));\n"
    "    console.log('written');\n"
    "};\n"
    "wait();\n"
    "setTimeout(() => wexa.exit(3), 100000);\n";

// Starts bash, which runs prefix (a limit, a trap) and then becomes the
// host: the host then runs as from a shell that set them.
void startInShell(QProcess *shell, const QString &prefix, const QStringList &host)
{
    shell->start(QStringLiteral("bash"),
                 QStringList{QStringLiteral("-c"), prefix + QStringLiteral(" exec \"$@\""), QStringLiteral("bash")} + host);
}

// A number no other test's sleep is given: this run's mark.
QByteArray newMark()
{
    static int count = 0;
    return QByteArray::number(300) + '.' + QByteArray::number(QCoreApplication::applicationPid())
           + QByteArray::number(++count);
}

// The environment of a host whose temporary folder goes into temp.
QProcessEnvironment hostEnvironment(const QString &temp)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp);
    return environment;
}

// A run of started.js: a folder with the script, the host's temporary
// folder (its "tmp", or the folder itself) and the run's mark.
struct StartedRun
{
    QTemporaryDir dir;
    QString script;
    QString temp;
    QByteArray mark = newMark();

    // False when a step fails.
    bool make(bool tempOfItsOwn = true)
    {
        if (!dir.isValid())
            return false;
        script = writeScript(dir, "started.js", Started);
        if (script.isEmpty())
            return false;
        temp = tempOfItsOwn ? dir.filePath(QStringLiteral("tmp")) : dir.path();
        return !tempOfItsOwn || QDir().mkdir(temp);
    }

    // The host's arguments for the script, its mark and then what.
    QStringList arguments(const QStringList &what) const
    {
        return hostArguments(script, QStringList{QString::fromLatin1(mark)} + what);
    }
};

// For a host run as uid: dir and its folder "tmp" (into *temp) made the
// user's, and the environment of such a run, its home in dir. False when a
// step fails.
bool userRun(const QTemporaryDir &dir, uid_t uid, QString *temp, QProcessEnvironment *environment)
{
    *temp = dir.filePath(QStringLiteral("tmp"));
    if (!QDir().mkdir(*temp))
        return false;
    for (const QString &path : {dir.path(), *temp}) {
        if (::chown(QFile::encodeName(path).constData(), uid, uid) != 0)
            return false;
    }
    *environment = hostEnvironment(*temp);
    environment->insert(QStringLiteral("HOME"), dir.path());
    return true;
}

// Waits until no process but host has mark among its arguments.
bool markGone(const QByteArray &mark, qint64 host)
{
    return QTest::qWaitFor([&] { return processesWith(mark, host, false).isEmpty(); }, Timeout);
}

// The name of pid's thread tid ("wexa-js"), empty when there is none.
QByteArray threadName(qint64 pid, qint64 tid)
{
    QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// The id of pid's thread called name, 0 when there is none.
qint64 threadCalled(qint64 pid, const QByteArray &name)
{
    const QStringList ids = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        if (threadName(pid, id.toLongLong()) == name)
            return id.toLongLong();
    }
    return 0;
}

// text as one word of a shell's command line.
QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// What is wrong with the files the Busy script left in folder, empty when
// nothing is: a name it does not write (an SQLite journal, a settings lock,
// a writer's temporary file), a written file that is not whole, settings
// cut, a database that fails SQLite's own check.
QString busyFilesFault(const QString &folder)
{
    const QHash<QString, QByteArray> whole{{QStringLiteral("w0"), QByteArray(1 << 20, 'A')},
                                           {QStringLiteral("w1"), QByteArray(1 << 20, 'A')},
                                           {QStringLiteral("w2"), QByteArray(1 << 20, 'A')},
                                           {QStringLiteral("w3"), QByteArray(1 << 20, 'A')},
                                           {QStringLiteral("x/large.bin"), QByteArray(2 << 20, 'y')}};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        QFile file(path);
        if (whole.contains(name)) {
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != whole.value(name))
                return name + QStringLiteral(" is not whole");
        } else if (name == QLatin1String("busy.ini")) {
            const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (!text.startsWith("[run]\n") || !text.contains("\ntext=" + QByteArray(4096, 'x') + '\n'))
                return QStringLiteral("busy.ini is cut: ") + QString::fromUtf8(text.left(100));
        } else if (name == QLatin1String("busy.sqlite")) {
            const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
            if (sqlite.isEmpty())
                continue;
            QProcess check;
            check.start(sqlite, {QStringLiteral("-readonly"), path, QStringLiteral("PRAGMA integrity_check")});
            if (!check.waitForFinished(Timeout) || check.readAllStandardOutput() != "ok\n")
                return QStringLiteral("busy.sqlite fails its check: ") + QString::fromUtf8(check.readAllStandardError());
        } else if (name != QLatin1String("x")) {
            return QStringLiteral("left: ") + name;
        }
    }
    return QString();
}

// Runs the host on a terminal of its own, as a shell in a terminal window
// does: the host leads a new session whose controlling terminal is a
// pseudo-terminal, on its standard input and output (and standard error,
// unless errFile names a file for it). Closing the terminal's other side
// is what closing the window does.
class TerminalRun
{
public:
    ~TerminalRun()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool start(const QStringList &arguments, const QProcessEnvironment &environment, const QString &errFile)
    {
        // Everything the child needs is made before the fork: it calls only
        // what is safe in the child of a threaded process.
        QList<QByteArray> args;
        for (const QString &argument : arguments)
            args.append(QFile::encodeName(argument));
        QList<QByteArray> env;
        const QStringList pairs = environment.toStringList();
        for (const QString &pair : pairs)
            env.append(pair.toLocal8Bit());
        QVector<char *> argv;
        for (QByteArray &arg : args)
            argv.append(arg.data());
        argv.append(nullptr);
        QVector<char *> envp;
        for (QByteArray &pair : env)
            envp.append(pair.data());
        envp.append(nullptr);
        const QByteArray err = QFile::encodeName(errFile);
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            if (!err.isEmpty()) {
                const int fd = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0 || ::dup2(fd, 2) < 0)
                    ::_exit(126);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return m_pid > 0;
    }
    pid_t pid() const { return m_pid; }
    // Types text on the terminal, as a user at its keyboard.
    bool type(const QByteArray &text)
    {
        return ::write(m_master, text.constData(), size_t(text.size())) == text.size();
    }
    // Waits until the terminal shows text.
    bool waitForOutput(const QByteArray &text)
    {
        QDeadlineTimer deadline(Timeout);
        while (!m_out.contains(text) && !deadline.hasExpired()) {
            pollfd fd = {m_master, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            m_out.append(buffer, int(got));
        }
        return m_out.contains(text);
    }
    // Closes the terminal: the kernel hangs it up.
    void close()
    {
        ::close(m_master);
        m_master = -1;
    }
    // Waits for the end and answers the wait status; -1 when the host did
    // not end in time (it is killed then).
    int waitForEnd()
    {
        int status = 0;
        const bool ended = QTest::qWaitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, Timeout);
        m_reaped = ended;
        return ended ? status : -1;
    }
    const QByteArray &out() const { return m_out; }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    bool m_reaped = false;
    QByteArray m_out;
};

// Gives signal its default action, unblocked, in this process and so in
// the programs it starts: whatever this test was started with (a session
// started with SIGHUP ignored, say), the host gets them as from a shell.
bool setDefault(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    return ::sigaction(signal, &action, nullptr) == 0 && ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr) == 0;
}

} // namespace

class tst_WexaHostLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void terminalCloses_data();
    void terminalCloses();
    void terminalClosesUnderShell();
    void hangUpThenSignal_data();
    void hangUpThenSignal();
    void hangupIgnored();
    void endOnStarvedProcessor();
    void cpuTimeLimit_data();
    void cpuTimeLimit();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void processLimit_data();
    void processLimit();
    void twoSignalsOnBusyRun();
    void signalAfterWritesIntoPipes();
    void signalToOneThread_data();
    void signalToOneThread();
    void endAfterRefusedPoolThread_data();
    void endAfterRefusedPoolThread();
    void stackLimit_data();
    void stackLimit();
    void recursionUnderStackLimit();
    void descriptorLimit();

private:
    QTemporaryDir m_files;
    QString m_archive; // a zip with a 2 MiB file
    QString m_large;   // a file of 2 MiB
};

void tst_WexaHostLimits::initTestCase()
{
    for (int signal : {SIGHUP, SIGXCPU, SIGXFSZ, SIGINT, SIGTERM})
        QVERIFY2(setDefault(signal), ::strsignal(signal));
    QVERIFY(m_files.isValid());
    m_large = m_files.filePath(QStringLiteral("large.bin"));
    QFile large(m_large);
    QVERIFY(large.open(QIODevice::WriteOnly));
    QCOMPARE(large.write(QByteArray(2 << 20, 'y')), qint64(2 << 20));
    large.close();
    m_archive = m_files.filePath(QStringLiteral("large.zip"));
    QProcess zip;
    zip.setWorkingDirectory(m_files.path());
    zip.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"), m_archive,
                                     QStringLiteral("large.bin")});
    QVERIFY2(zip.waitForFinished(Timeout) && zip.exitCode() == 0, zip.readAllStandardError().constData());
}

void tst_WexaHostLimits::terminalCloses_data()
{
    QTest::addColumn<bool>("errToFile");
    QTest::newRow("every stream on the terminal") << false;
    QTest::newRow("standard error in a file") << true;
}

// The terminal a run was started from closes: the host ends in order with
// 129, the program it started is stopped and its temporary folder goes.
void tst_WexaHostLimits::terminalCloses()
{
    QFETCH(bool, errToFile);
    StartedRun started;
    QVERIFY(started.make());
    const QString errFile = errToFile ? started.dir.filePath(QStringLiteral("err")) : QString();
    TerminalRun run;
    QVERIFY(run.start(started.arguments({QStringLiteral("idle")}), hostEnvironment(started.temp), errFile));
    QVERIFY2(run.waitForOutput("running"), run.out().constData());
    QVERIFY(!processesWith(started.mark, run.pid()).isEmpty());
    run.close();
    const int status = run.waitForEnd();
    QByteArray err;
    if (errToFile) {
        QFile file(errFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        err = file.readAll();
    }
    QVERIFY2(status != -1, "the host did not end");
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 129,
             qPrintable(QStringLiteral("status %1: ").arg(status) + QString::fromUtf8(err)));
    QVERIFY2(markGone(started.mark, run.pid()), "the started program runs on");
    QVERIFY2(leftIn(started.temp).isEmpty(), qPrintable(leftIn(started.temp)));
    if (errToFile) {
        QVERIFY2(err.contains("wexa-host: SIGHUP; ending the run\n"), err.constData());
        QVERIFY2(!err.contains("the run did not stop"), err.constData());
    }
}

// The terminal closes while bash, the terminal's shell, runs the host as
// its job: the host is hung up twice, by bash passing its SIGHUP on to its
// jobs and by the kernel as bash ends (most often the first is taken before
// the second comes), and the repeat is the same hang-up: the run ends in
// order with 129, no forced end, the started program stopped and the
// temporary folder gone. Five runs meet the ways the two come.
void tst_WexaHostLimits::terminalClosesUnderShell()
{
    // The host's end comes to this process once bash has gone: it adopts
    // what is orphaned below it.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    qint64 host = 0;
    bool reaped = true;
    const auto cleanUp = qScopeGuard([&] {
        if (!reaped) {
            ::kill(pid_t(host), SIGKILL);
            ::waitpid(pid_t(host), nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    });
    const int runs = 5;
    for (int i = 0; i < runs; ++i) {
        StartedRun started;
        QVERIFY(started.make());
        const QString errFile = started.dir.filePath(QStringLiteral("err"));
        QProcessEnvironment environment = hostEnvironment(started.temp);
        environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        environment.insert(QStringLiteral("HISTFILE"), QStringLiteral("/dev/null"));
        TerminalRun shell;
        QVERIFY(shell.start({QStringLiteral("/bin/bash"), QStringLiteral("--norc"), QStringLiteral("--noprofile"),
                             QStringLiteral("-i")},
                            environment, QString()));
        QStringList words;
        const QStringList arguments = started.arguments({QStringLiteral("idle")});
        for (const QString &argument : arguments)
            words.append(quoted(argument));
        QVERIFY(shell.type(words.join(QLatin1Char(' ')).toLocal8Bit() + " 2>" + quoted(errFile).toLocal8Bit() + '\n'));
        QVERIFY2(shell.waitForOutput("running\r\n"), shell.out().constData());
        host = 0;
        const QList<qint64> marked = processesWith(started.mark);
        for (qint64 pid : marked) {
            if (threadName(pid, pid) == "wexa-host")
                host = pid;
        }
        QVERIFY2(host > 0, shell.out().constData());
        reaped = false;
        QVERIFY(processesWith(started.mark, host).size() == 1);
        shell.close();
        int status = 0;
        reaped = QTest::qWaitFor([&] { return ::waitpid(pid_t(host), &status, WNOHANG) == pid_t(host); }, Timeout);
        QVERIFY2(reaped, "the host did not end");
        QVERIFY(shell.waitForEnd() != -1);
        QFile file(errFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray err = file.readAll();
        const QString what = QStringLiteral("run %1, status %2:\n").arg(i + 1).arg(status) + QString::fromUtf8(err);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 129, qPrintable(what));
        QVERIFY2(err.contains("wexa-host: SIGHUP; ending the run\n"), qPrintable(what));
        QVERIFY2(!err.contains("again; exiting") && !err.contains("the run did not stop"), qPrintable(what));
        QVERIFY2(markGone(started.mark, host), "the started program runs on");
        QVERIFY2(leftIn(started.temp).isEmpty(), qPrintable(leftIn(started.temp)));
    }
}

void tst_WexaHostLimits::hangUpThenSignal_data()
{
    QTest::addColumn<int>("second");
    // When the second signal comes: once the host's line says it took the
    // first, else 50 ms after the first (as a terminal's two hang-ups come,
    // and faster than the run's end).
    QTest::addColumn<bool>("afterLine");
    QTest::addColumn<int>("runs");
    QTest::newRow("SIGHUP, SIGHUP 50 ms later") << int(SIGHUP) << false << 5;
    QTest::newRow("SIGHUP, SIGHUP once the first is taken") << int(SIGHUP) << true << 3;
    QTest::newRow("SIGHUP, SIGINT 50 ms later") << int(SIGINT) << false << 3;
    QTest::newRow("SIGHUP, SIGTERM once the first is taken") << int(SIGTERM) << true << 3;
}

// SIGHUP and then a second signal to a busy run whose end a program holds
// for 2 s (it ignores SIGTERM). A repeated SIGHUP is the same hang-up: the
// run ends in order (129, its line and no other, every file whole, the
// settings' lock and SQLite's journal gone). Another signal still forces
// the end at once, and 129 stays the code.
void tst_WexaHostLimits::hangUpThenSignal()
{
    QFETCH(int, second);
    QFETCH(bool, afterLine);
    QFETCH(int, runs);
    const QByteArray name = second == SIGHUP ? "SIGHUP" : second == SIGINT ? "SIGINT" : "SIGTERM";
    int unheld = 0;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString script = writeScript(dir, "busy.js", Busy);
        QVERIFY(!script.isEmpty());
        const QString temp = dir.filePath(QStringLiteral("tmp"));
        const QString work = dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkdir(temp) && QDir().mkdir(work));
        const QByteArray mark = newMark();
        QProcess host;
        QStringList arguments = hostArguments(script, {work, m_archive, QString::fromLatin1(mark)});
        host.setProcessEnvironment(hostEnvironment(temp));
        host.start(arguments.takeFirst(), arguments);
        QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
        QByteArray out;
        QByteArray err;
        QVERIFY2(waitForOutput(host, &out, "running\n", Timeout), (out + host.readAllStandardError()).constData());
        const pid_t pid = pid_t(host.processId());
        QCOMPARE(::kill(pid, SIGHUP), 0);
        if (afterLine) {
            QVERIFY(QTest::qWaitFor([&] {
                err += host.readAllStandardError();
                return err.contains("SIGHUP; ending the run\n") || host.state() != QProcess::Running;
            }, Timeout));
        } else {
            QThread::msleep(50);
        }
        QCOMPARE(::kill(pid, second), 0);
        // The program that holds the end still runs: the host had not ended
        // when the second signal came. Else (a test thread held past the
        // end's 2 s) the run shows nothing, and another takes its place.
        const bool held = !processesWith(mark, pid, false).isEmpty();
        QVERIFY(endedInTime(host, Timeout));
        err += host.readAllStandardError();
        QVERIFY2(markGone(mark, pid), "the started program runs on");
        if (!held) {
            QVERIFY2(++unheld < 5, "the end was never held when the second signal came");
            --i;
            continue;
        }
        const QString what = QStringLiteral("run %1:\n").arg(i + 1) + QString::fromUtf8(err);
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 129,
                 qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + what));
        QVERIFY2(err.contains("wexa-host: SIGHUP; ending the run\n"), qPrintable(what));
        QVERIFY2(!err.contains("the run did not stop"), qPrintable(what));
        if (second == SIGHUP) {
            QVERIFY2(!err.contains("again; exiting"), qPrintable(what));
            const QString fault = busyFilesFault(work);
            QVERIFY2(fault.isEmpty(), qPrintable(fault + QLatin1Char('\n') + what));
        } else {
            QVERIFY2(err.contains("wexa-host: " + name + " again; exiting\n"), qPrintable(what));
        }
        QVERIFY2(leftIn(temp).isEmpty(), qPrintable(leftIn(temp)));
    }
}

// A run asked to end while two programs of a higher priority take its one
// processor for 10 s: its threads stand ready and get next to nothing, for
// longer than the grace period of 5 s. The grace counts the run's own time,
// so the run still ends in order once the processor is free again, with the
// signal's code and not the watchdog's forced end.
void tst_WexaHostLimits::endOnStarvedProcessor()
{
    if (::geteuid() != 0)
        QSKIP("a program of a higher priority needs root's rights");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    QCOMPARE(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    QVERIFY(cpu < CPU_SETSIZE);
    const QString onCpu = QString::number(cpu);
    StartedRun started;
    QVERIFY(started.make());
    QProcess host;
    host.setProcessEnvironment(hostEnvironment(started.temp));
    host.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), onCpu} + started.arguments({QStringLiteral("idle")}));
    QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
    QByteArray out;
    QVERIFY2(waitForOutput(host, &out, "running\n", Timeout), (out + host.readAllStandardError()).constData());
    // Every thread of the host at nice 19 from here to the busy loops' end:
    // started so, it would wait for its start on a busy machine too.
    const auto niceThreads = [&host](int nice) {
        QDirIterator threads(QStringLiteral("/proc/%1/task").arg(host.processId()), QDir::Dirs | QDir::NoDotAndDotDot);
        while (threads.hasNext())
            ::setpriority(PRIO_PROCESS, id_t(threads.next().section(QLatin1Char('/'), -1).toInt()), nice);
    };
    niceThreads(19);
    QProcess hogs[2];
    const auto stopHogs = qScopeGuard([&hogs] {
        for (QProcess &hog : hogs)
            endedInTime(hog, 0);
    });
    for (QProcess &hog : hogs) {
        hog.start(QStringLiteral("taskset"),
                  {QStringLiteral("-c"), onCpu, QStringLiteral("nice"), QStringLiteral("-n"), QStringLiteral("-10"),
                   QStringLiteral("bash"), QStringLiteral("-c"), QStringLiteral("while [ $SECONDS -lt 10 ]; do :; done")});
        QVERIFY2(hog.waitForStarted(Timeout), qPrintable(hog.errorString()));
    }
    QCOMPARE(::kill(pid_t(host.processId()), SIGTERM), 0);
    // The processor is the busy loops' for their 10 s, far past the end's
    // 5 s. Then the host runs at the priority of the machine's other work,
    // as a run does once what starved it is gone: at nice 19 on a machine
    // whose every processor is busy it would wait past any bound.
    for (QProcess &hog : hogs)
        QVERIFY(endedInTime(hog, Timeout));
    niceThreads(0);
    QVERIFY(endedInTime(host, Timeout));
    checkOrderlyEnd(host, host.readAllStandardError(), SIGTERM, QStringLiteral("starved run"));
    QVERIFY(markGone(started.mark, host.processId()));
}

// Started with SIGHUP ignored (nohup), the host keeps it ignored: a hang-up
// changes nothing, and the run ends as its script asks.
void tst_WexaHostLimits::hangupIgnored()
{
    StartedRun started;
    QVERIFY(started.make(false));
    const QString go = started.dir.filePath(QStringLiteral("go"));
    QProcess shell;
    shell.setProcessEnvironment(hostEnvironment(started.dir.path()));
    startInShell(&shell, QStringLiteral("trap '' HUP;"), started.arguments({QStringLiteral("wait"), go}));
    QVERIFY2(shell.waitForStarted(Timeout), qPrintable(shell.errorString()));
    QByteArray out;
    QVERIFY2(waitForOutput(shell, &out, "running\n", Timeout), out.constData());
    QVERIFY(signalIn(shell.processId(), "SigIgn", SIGHUP));
    QCOMPARE(::kill(pid_t(shell.processId()), SIGHUP), 0);
    // An ignored signal is dropped as it is sent: nothing is pending now.
    QVERIFY(!signalIn(shell.processId(), "ShdPnd", SIGHUP));
    QFile(go).open(QIODevice::WriteOnly);
    QVERIFY(endedInTime(shell, Timeout));
    const QByteArray err = shell.readAllStandardError();
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 7, err.constData());
    QVERIFY2(!err.contains("SIGHUP"), err.constData());
    QVERIFY(markGone(started.mark, shell.processId()));
}

void tst_WexaHostLimits::cpuTimeLimit_data()
{
    // The shell's command that sets the limit.
    QTest::addColumn<QString>("limit");
    // Whether the script surely runs before the end: the limit counts the
    // host's own CPU time from its start, its loading included; 2 s leave
    // it time to reach the script. A sanitizer build's start takes more than
    // a second of CPU time on a loaded machine, its orderly end more than
    // half a second: there every limit is three times as long.
    QTest::addColumn<bool>("scriptRuns");
#if defined(__SANITIZE_ADDRESS__)
    const int scale = 3;
#else
    const int scale = 1;
#endif
    const auto row = [](const char *name, const QString &command, bool scriptRuns) {
        QTest::addRow("%s: %s", name, qPrintable(command)) << command << scriptRuns;
    };
    row("soft limit", QStringLiteral("ulimit -S -t %1").arg(2 * scale), true);
    // The soft and the hard limit together, as bash sets them: the kernel
    // would send SIGKILL at the limit, with no SIGXCPU before it.
    row("both limits", QStringLiteral("ulimit -t %1").arg(2 * scale), true);
    row("both limits, the shortest", QStringLiteral("ulimit -t %1").arg(scale), false);
}

// Under a CPU time limit a busy run ends in order with 152 before the
// limit ends it, its program stopped and its temporary folder gone; so too
// where the hard limit is the soft one.
void tst_WexaHostLimits::cpuTimeLimit()
{
    QFETCH(QString, limit);
    QFETCH(bool, scriptRuns);
    StartedRun started;
    QVERIFY(started.make());
    QProcess shell;
    shell.setProcessEnvironment(hostEnvironment(started.temp));
    startInShell(&shell, limit + QStringLiteral(" &&"), started.arguments({QStringLiteral("spin")}));
    QVERIFY2(shell.waitForStarted(Timeout), qPrintable(shell.errorString()));
    QVERIFY(endedInTime(shell, Timeout));
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    QVERIFY2(!scriptRuns || out.contains("running\n"), (out + err).constData());
    checkOrderlyEnd(shell, err, SIGXCPU, QStringLiteral("CPU time limit"));
    QVERIFY2(markGone(started.mark, shell.processId()), "the started program runs on");
    QVERIFY2(leftIn(started.temp).isEmpty(), qPrintable(leftIn(started.temp)));
}

void tst_WexaHostLimits::fileSizeLimit_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("warning");
    QTest::newRow("writeFileSync") << "write" << QByteArray("answer {\"error\":\"write file error\"}\n")
                                   << QByteArray(": File too large\n");
    QTest::newRow("copy") << "copy" << QByteArray("copied false\n") << QByteArray(": File too large\n");
    QTest::newRow("extraction") << "extract"
                                << QByteArray("extraction finished false extract item error: File too large\n")
                                << QByteArray();
}

// Under a file size limit (`ulimit -f 1024`, 1 MiB) a write of 2 MiB fails
// "File too large" instead of ending the host by SIGXFSZ: the script gets
// the failure and goes on, and nothing of the file is left.
void tst_WexaHostLimits::fileSizeLimit()
{
    QFETCH(QString, way);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, warning);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "large.js", WriteLarge);
    QVERIFY(!script.isEmpty());
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkdir(temp) && QDir().mkdir(target));
    const QString source = way == QLatin1String("extract") ? m_archive : m_large;
    const QString file = way == QLatin1String("extract") ? target : target + QStringLiteral("/large.bin");
    QProcess shell;
    shell.setProcessEnvironment(hostEnvironment(temp));
    startInShell(&shell, QStringLiteral("ulimit -f 1024 &&"), hostArguments(script, {way, source, file}));
    QVERIFY2(shell.waitForStarted(Timeout), qPrintable(shell.errorString()));
    QVERIFY(endedInTime(shell, Timeout));
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    const QString context = QString::fromUtf8(out + err);
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 5, qPrintable(context));
    QVERIFY2(out.contains(answer), qPrintable(context));
    QVERIFY2(err.contains(warning), qPrintable(context));
    QVERIFY2(leftIn(target).isEmpty(), qPrintable(leftIn(target)));
    QVERIFY2(leftIn(temp).isEmpty(), qPrintable(leftIn(temp)));
}

void tst_WexaHostLimits::processLimit_data()
{
    // The user's process limit (`prlimit --nproc`, `ulimit -u`); the user
    // runs nothing else.
    QTest::addColumn<int>("limit");
    // The host's last line; empty for a run that runs its script.
    QTest::addColumn<QByteArray>("line");
    const QByteArray threads = "wexa-host: cannot start its threads: Resource temporarily unavailable\n";
    QTest::newRow("1: no watchdog") << 1 << threads;
    QTest::newRow("2: no signal thread") << 2 << threads;
    QTest::newRow("3: no script thread") << 3 << QByteArray("wexa-host: the script thread does not run\n");
    QTest::newRow("16: room") << 16 << QByteArray();
}

// Under a process limit that leaves the host no room for its own threads,
// it runs no script and says why with the system's reason, exit code 1,
// leaving nothing behind; with room it runs.
void tst_WexaHostLimits::processLimit()
{
    QFETCH(int, limit);
    QFETCH(QByteArray, line);
    if (::geteuid() != 0)
        QSKIP("needs root to run the host as another user");
    // A limit binds users other than root and counts all of the user's
    // processes: the host runs as a user of its own, with no other process.
    const uid_t uid = VoTest::ownUid(60000);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "ran.js", "console.log('ran');\nwexa.exit(5);\n");
    QVERIFY(!script.isEmpty());
    QString temp;
    QProcessEnvironment environment;
    QVERIFY(userRun(dir, uid, &temp, &environment));
    QVERIFY(processesOf(uid).isEmpty());
    QProcess host;
    host.setProcessEnvironment(environment);
    const QStringList command = VoTest::underProcessLimit(uid, limit, hostArguments(script, {}));
    host.start(command.first(), command.mid(1));
    QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
    QVERIFY(endedInTime(host, Timeout));
    const QByteArray out = host.readAllStandardOutput();
    const QByteArray err = host.readAllStandardError();
    const QString context = QString::fromUtf8(out + err);
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    if (line.isEmpty()) {
        QVERIFY2(host.exitCode() == 5 && out == "ran\n", qPrintable(context));
    } else {
        QVERIFY2(host.exitCode() == 1 && out.isEmpty(), qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + context));
        QVERIFY2(err.endsWith(line) && err.contains("Resource temporarily unavailable"), qPrintable(context));
    }
    QVERIFY2(QTest::qWaitFor([uid] { return processesOf(uid).isEmpty(); }, Timeout), "a process is left");
    QVERIFY2(leftIn(temp).isEmpty(), qPrintable(leftIn(temp)));
}

// SIGINT and then SIGTERM, each sent once the one before was sent, to a run
// whose threads are busy: SIGINT gives the code (130) and its line every
// time, SIGTERM only hastens the end.
void tst_WexaHostLimits::twoSignalsOnBusyRun()
{
    const int runs = 25;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString script = writeScript(dir, "busy.js", Busy);
        QVERIFY(!script.isEmpty());
        QProcess host;
        QStringList arguments = hostArguments(script, {dir.path(), m_archive});
        host.setProcessEnvironment(hostEnvironment(dir.path()));
        host.start(arguments.takeFirst(), arguments);
        QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
        QByteArray out;
        QVERIFY2(waitForOutput(host, &out, "running\n", Timeout), (out + host.readAllStandardError()).constData());
        const pid_t pid = pid_t(host.processId());
        QCOMPARE(::kill(pid, SIGINT), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY(endedInTime(host, Timeout));
        const QByteArray err = host.readAllStandardError();
        const QString what = QStringLiteral("run %1:\n").arg(i + 1) + QString::fromUtf8(err);
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 130,
                 qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + what));
        QVERIFY2(err.contains("wexa-host: SIGINT; ending the run\n") && !err.contains("SIGTERM;"), qPrintable(what));
    }
}

// A script that writes into the host's own pipes (through /dev/fd/N, which
// reaches every descriptor of the process) does not take the signals'
// ends from the run: SIGTERM still ends it in order.
void tst_WexaHostLimits::signalAfterWritesIntoPipes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "into.js", IntoDescriptors);
    QVERIFY(!script.isEmpty());
    const QString list = dir.filePath(QStringLiteral("list"));
    const QString go = dir.filePath(QStringLiteral("go"));
    QProcess host;
    QStringList arguments = hostArguments(script, {list, go});
    host.start(arguments.takeFirst(), arguments);
    QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
    QByteArray out;
    QVERIFY2(waitForOutput(host, &out, "ready\n", Timeout), out.constData());
    QByteArray numbers;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(host.processId()));
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.toInt() > 2 && QFile::symLinkTarget(fds.filePath(entry)).contains(QLatin1String("pipe:")))
            numbers += entry.toLatin1() + '\n';
    }
    QVERIFY(!numbers.isEmpty());
    QFile listFile(list);
    QVERIFY(listFile.open(QIODevice::WriteOnly) && listFile.write(numbers) == numbers.size());
    listFile.close();
    QVERIFY(QFile(go).open(QIODevice::WriteOnly));
    QVERIFY2(waitForOutput(host, &out, "written\n", Timeout), out.constData());
    QCOMPARE(::kill(pid_t(host.processId()), SIGTERM), 0);
    QVERIFY(endedInTime(host, Timeout));
    checkOrderlyEnd(host, host.readAllStandardError(), SIGTERM, QString::fromLatin1(numbers));
}

void tst_WexaHostLimits::signalToOneThread_data()
{
    QTest::addColumn<QByteArray>("thread");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the GUI thread") << QByteArray("wexa-host") << false;
    QTest::newRow("the script thread") << QByteArray("wexa-js") << false;
    QTest::newRow("the watchdog") << QByteArray("wexa-watchdog") << false;
    QTest::newRow("the thread that takes the signals") << QByteArray("wexa-signals") << true;
}

// SIGTERM sent to one thread of the host (tgkill), not to the process: the
// thread that takes the signals takes it, and the run ends in order. Every
// other thread holds it blocked, pending on that thread for good: the run
// goes on, and ends as its script asks.
void tst_WexaHostLimits::signalToOneThread()
{
    QFETCH(QByteArray, thread);
    QFETCH(bool, taken);
    StartedRun started;
    QVERIFY(started.make(false));
    const QString go = started.dir.filePath(QStringLiteral("go"));
    QProcess host;
    QStringList arguments = started.arguments({QStringLiteral("wait"), go});
    host.setProcessEnvironment(hostEnvironment(started.dir.path()));
    host.start(arguments.takeFirst(), arguments);
    QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
    QByteArray out;
    QVERIFY2(waitForOutput(host, &out, "running\n", Timeout), (out + host.readAllStandardError()).constData());
    const qint64 pid = host.processId();
    // The GUI thread is the process's first.
    const qint64 tid = thread == "wexa-host" ? pid : threadCalled(pid, thread);
    QVERIFY2(tid > 0 && threadName(pid, tid) == thread, thread.constData());
    QCOMPARE(::syscall(SYS_tgkill, pid_t(pid), pid_t(tid), SIGTERM), 0L);
    if (!taken) {
        // The kernel keeps it pending on that thread, and for no other.
        QVERIFY(QTest::qWaitFor([tid] { return signalIn(tid, "SigPnd", SIGTERM); }, Timeout));
        QVERIFY(!signalIn(pid, "ShdPnd", SIGTERM));
        QCOMPARE(host.state(), QProcess::Running);
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
    }
    QVERIFY(endedInTime(host, Timeout));
    const QByteArray err = host.readAllStandardError();
    if (taken) {
        checkOrderlyEnd(host, err, SIGTERM, QString::fromLatin1(thread));
    } else {
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 7, err.constData());
        QVERIFY2(!err.contains("SIGTERM"), err.constData());
    }
    QVERIFY2(markGone(started.mark, pid), "the started program runs on");
}

void tst_WexaHostLimits::endAfterRefusedPoolThread_data()
{
    // How the end that hangs is ended: the time-out (before it, the script
    // does not end; 15 s, as a sanitizer build takes several to reach its
    // script on a loaded machine), or SIGTERM once the script has ended
    // with 5.
    QTest::addColumn<bool>("timeout");
    QTest::newRow("time-out") << true;
    QTest::newRow("signal") << false;
}

// The system volume is asked on a thread of Qt's global pool. Under a
// process limit that leaves no room for that thread the pool loses the
// question, counts the thread as busy, and the application's end waits for
// it for good: the host must still end when its time-out passes, or when a
// signal comes, as any end that hangs.
void tst_WexaHostLimits::endAfterRefusedPoolThread()
{
    QFETCH(bool, timeout);
    if (::geteuid() != 0)
        QSKIP("needs root to run the host as another user");
    const uid_t uid = VoTest::ownUid(62000);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // args: MODE. "count" prints "ready" and waits; "ask" asks the volume,
    // prints "asked", and with "exit" ends with 5 at once.
    const QString script = writeScript(dir, "volume.js",
                                       "const [mode, then] = wexa.args;\n"
                                       "if (mode === 'ask')\n"
                                       "    NativeModules.RCTQSoundManager.getSystemVolume(v => console.log('volume ' + v));\n"
                                       "console.log(mode === 'ask' ? 'asked' : 'ready');\n"
                                       "if (then === 'exit')\n"
                                       "    wexa.exit(5);\n"
                                       "else\n"
                                       "    setTimeout(() => wexa.exit(3), 100000);\n");
    QVERIFY(!script.isEmpty());
    QString temp;
    QProcessEnvironment environment;
    QVERIFY(userRun(dir, uid, &temp, &environment));
    QVERIFY(processesOf(uid).isEmpty());
    const QStringList load{QStringLiteral(WEXA_HOST_PROGRAM), QStringLiteral("--load"), QStringLiteral("vogui"),
                           QStringLiteral("--timeout"), timeout ? QStringLiteral("15") : QStringLiteral("120"), script};

    // The threads of a run of this kind when its script runs: the limit
    // leaves the user no more.
    int threads = 0;
    {
        QProcess counted;
        counted.setProcessEnvironment(environment);
        const QStringList command = VoTest::asUser(uid, load + QStringList{QStringLiteral("count")});
        counted.start(command.first(), command.mid(1));
        QVERIFY2(counted.waitForStarted(Timeout), qPrintable(counted.errorString()));
        QByteArray out;
        QVERIFY2(waitForOutput(counted, &out, "ready\n", Timeout), (out + counted.readAllStandardError()).constData());
        threads = QDir(QStringLiteral("/proc/%1/task").arg(counted.processId()))
                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                      .size();
        counted.terminate();
        QVERIFY(endedInTime(counted, Timeout));
    }
    QVERIFY(threads > 1);
    QVERIFY2(QTest::qWaitFor([uid] { return processesOf(uid).isEmpty(); }, Timeout), "a process is left");

    QProcess host;
    host.setProcessEnvironment(environment);
    const QStringList command = VoTest::underProcessLimit(
        uid, threads, load + (timeout ? QStringList{QStringLiteral("ask")} : QStringList{QStringLiteral("ask"), QStringLiteral("exit")}));
    host.start(command.first(), command.mid(1));
    QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
    QByteArray out;
    QVERIFY2(waitForOutput(host, &out, "asked\n", Timeout), (out + host.readAllStandardError()).constData());
    if (!timeout) {
        // The script has ended (its thread is gone): the application's end
        // is what waits now.
        const qint64 pid = host.processId();
        QVERIFY2(QTest::qWaitFor([pid] { return threadCalled(pid, "wexa-js") == 0; }, Timeout), "the script runs on");
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    }
    QVERIFY2(endedInTime(host, Timeout), "the host does not end");
    const QByteArray err = host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    if (timeout) {
        QVERIFY2(host.exitCode() == 124, err.constData());
        QVERIFY2(err.contains("wexa-host: time-out after 15 s"), err.constData());
    } else {
        QVERIFY2(host.exitCode() == 5, err.constData());
    }
    QVERIFY2(QTest::qWaitFor([uid] { return processesOf(uid).isEmpty(); }, Timeout), "a process is left");
    QVERIFY2(leftIn(temp).isEmpty(), qPrintable(leftIn(temp)));
}

void tst_WexaHostLimits::stackLimit_data()
{
    // The stack limit in KiB (`ulimit -s`), from the lowest up.
    QTest::addColumn<int>("limit");
    // How the run ends, once its program runs: the script ends it ("exit"),
    // or SIGTERM comes while the program holds the orderly end (it ignores
    // SIGTERM, and the end waits 2 s to kill it), then SIGTERM again, which
    // forces the end ("signals").
    QTest::addColumn<QString>("end");
    for (int limit : {0, 1, 2, 4, 8, 12, 16, 24, 32, 48, 64, 96, 128, 160, 191})
        QTest::addRow("ulimit -s %d: too low", limit) << limit << QStringLiteral("exit");
    for (int limit : {192, 256, 1024})
        QTest::addRow("ulimit -s %d: the script ends", limit) << limit << QStringLiteral("exit");
    QTest::addRow("ulimit -s 192: a second signal forces the end") << 192 << QStringLiteral("signals");
}

// Under a stack limit too low for the GUI thread the host runs nothing: it
// says so and ends with 1 (at a few KiB the system cannot start the program
// at all: its loader or a sanitizer's start-up runs out of stack before the
// host's code, SIGSEGV). Under any limit it runs under, its end, orderly or
// forced, stops the program the script started and leaves nothing behind.
void tst_WexaHostLimits::stackLimit()
{
    QFETCH(int, limit);
    QFETCH(QString, end);
    const bool forced = end == QLatin1String("signals");
    // A run whose second signal came only once the end was over (this
    // thread held past the end's 2 s) shows no forced end: another takes
    // its place.
    for (int unheld = 0;; ++unheld) {
        QVERIFY2(unheld < 5, "the end was never under way when the second signal came");
        StartedRun started;
        QVERIFY(started.make());
        QProcess shell;
        shell.setProcessEnvironment(hostEnvironment(started.temp));
        startInShell(&shell, QStringLiteral("ulimit -s %1 &&").arg(limit),
                     started.arguments({forced ? QStringLiteral("deaf") : end}));
        QVERIFY2(shell.waitForStarted(Timeout), qPrintable(shell.errorString()));
        const qint64 pid = shell.processId();
        QByteArray out;
        QByteArray err;
        bool held = true;
        if (forced) {
            QVERIFY2(waitForOutput(shell, &out, "running\n", Timeout), (out + shell.readAllStandardError()).constData());
            QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
            QVERIFY(QTest::qWaitFor([&] {
                err += shell.readAllStandardError();
                return err.contains("SIGTERM; ending the run\n") || shell.state() != QProcess::Running;
            }, Timeout));
            // The program holds the orderly end for 2 s.
            held = !processesWith(started.mark, pid, false).isEmpty();
            ::kill(pid_t(pid), SIGTERM);
        }
        QVERIFY(endedInTime(shell, Timeout));
        out += shell.readAllStandardOutput();
        err += shell.readAllStandardError();
        const QString what = QStringLiteral("ulimit -s %1: %2 %3\n").arg(limit).arg(shell.exitStatus()).arg(shell.exitCode())
                             + QString::fromUtf8(out + err);
        QVERIFY2(markGone(started.mark, pid), qPrintable(QStringLiteral("the started program runs on; ") + what));
        QVERIFY2(leftIn(started.temp).isEmpty(), qPrintable(leftIn(started.temp)));
        if (limit < 192) {
            const QByteArray line =
                QStringLiteral("wexa-host: the stack limit is too low (ulimit -s %1; a run needs 192)\n").arg(limit).toUtf8();
            const bool refused = shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 1 && out.isEmpty()
                                 && err == line;
            // The room the loader needs grows with the environment's size
            // and a sanitizer's start-up.
            const bool notStarted = limit < 32 && shell.exitStatus() == QProcess::CrashExit
                                    && shell.exitCode() == SIGSEGV && out.isEmpty() && !err.contains("wexa-host");
            QVERIFY2(refused || notStarted, qPrintable(what));
        } else if (!forced) {
            QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 7 && out == "running\n",
                     qPrintable(what));
        } else {
            QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 143, qPrintable(what));
            if (!held)
                continue;
            QVERIFY2(err.contains("wexa-host: SIGTERM again; exiting\n"), qPrintable(what));
        }
        break;
    }
}

// Under a stack limit the host runs under, a script deep in recursion gets
// the engine's RangeError, as under the usual limit: the script thread's
// stack is not the limit.
void tst_WexaHostLimits::recursionUnderStackLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "recursion.js", Recursion);
    QVERIFY(!script.isEmpty());
    QProcess shell;
    shell.setProcessEnvironment(hostEnvironment(dir.path()));
    startInShell(&shell, QStringLiteral("ulimit -s 192 &&"), hostArguments(script, {}));
    QVERIFY2(shell.waitForStarted(Timeout), qPrintable(shell.errorString()));
    QVERIFY(endedInTime(shell, Timeout));
    const QByteArray out = shell.readAllStandardOutput();
    const QString what = QStringLiteral("%1 %2\n").arg(shell.exitStatus()).arg(shell.exitCode())
                         + QString::fromUtf8(out + shell.readAllStandardError());
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 5, qPrintable(what));
    QVERIFY2(out.startsWith("caught RangeError\ncaught RangeError after "), qPrintable(what));
}

// From the lowest descriptor limit (`ulimit -n`) up to those a run works
// under, every run ends with a clear line and a documented code, never an
// abort: while the descriptors the host is started with fill the limit (3
// and below, the standard three), the system's loader cannot open the
// host's libraries (127, its line naming error 24, "Too many open files"); above
// that the host says the limit is too low and what a run needs (1) until
// the limit leaves a run that; from there the script runs (the libraries
// a user's run loads), and its end stops its program.
void tst_WexaHostLimits::descriptorLimit()
{
    StartedRun started;
    QVERIFY(started.make());
    const QRegularExpression refusal(QStringLiteral(
        "^wexa-host: the descriptor limit is too low: Too many open files \\(ulimit -n (\\d+); a run needs (\\d+)\\)\n$"));
    int firstRun = -1;
    int needed = 0;
    for (int limit = 0; limit < 256 && (firstRun < 0 || limit < firstRun + 3); ++limit) {
        // A mark of each run's own.
        const QByteArray mark = newMark();
        QProcess shell;
        shell.setProcessEnvironment(hostEnvironment(started.temp));
        startInShell(&shell, QStringLiteral("ulimit -n %1 &&").arg(limit),
                     {QStringLiteral(WEXA_HOST_PROGRAM), QStringLiteral("--timeout"), QStringLiteral("120"), started.script,
                      QString::fromLatin1(mark), QStringLiteral("exit")});
        QVERIFY2(shell.waitForStarted(Timeout), qPrintable(shell.errorString()));
        QVERIFY(endedInTime(shell, Timeout));
        const QByteArray out = shell.readAllStandardOutput();
        const QByteArray err = shell.readAllStandardError();
        const QString what = QStringLiteral("ulimit -n %1: %2 %3\n").arg(limit).arg(shell.exitStatus()).arg(shell.exitCode())
                             + QString::fromUtf8(out + err);
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit, qPrintable(what));
        if (shell.exitCode() == 127) {
            // Only below every limit the host's code runs under: the
            // standard three and what the host inherits (from ctest, say)
            // fill it.
            QVERIFY2(firstRun < 0 && needed == 0, qPrintable(what));
            QVERIFY2(err.contains("error while loading shared libraries") && err.contains("Error 24"), qPrintable(what));
        } else if (shell.exitCode() == 1) {
            const QRegularExpressionMatch match = refusal.match(QString::fromUtf8(err));
            QVERIFY2(firstRun < 0 && out.isEmpty() && match.hasMatch() && match.captured(1).toInt() == limit,
                     qPrintable(what));
            needed = match.captured(2).toInt();
            QVERIFY2(needed > limit, qPrintable(what));
        } else {
            QVERIFY2(shell.exitCode() == 7 && out == "running\n", qPrintable(what));
            if (firstRun < 0) {
                firstRun = limit;
                // It runs under the limit its last refusal named.
                QVERIFY2(needed > 0 && limit <= needed, qPrintable(what));
            }
        }
        QVERIFY2(markGone(mark, shell.processId()), qPrintable(QStringLiteral("the started program runs on; ") + what));
        QVERIFY2(leftIn(started.temp).isEmpty(), qPrintable(leftIn(started.temp)));
    }
    QVERIFY(firstRun > 0);
}

QTEST_GUILESS_MAIN(tst_WexaHostLimits)
#include "tst_wexahostlimits.moc"
