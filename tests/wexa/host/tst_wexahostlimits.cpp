// The ends the system gives a run of wexa-host, run as a user runs it: the
// terminal it was started from closes (SIGHUP), the CPU time limit is
// reached (SIGXCPU), a write goes past the file size limit (EFBIG, never
// SIGXFSZ), and SIGINT then SIGTERM come to a run whose threads are busy.
// This process gives those signals their default actions, as a shell
// leaves them to a program it starts: what the host does with them is its
// own doing.
#include "wexahostproc.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Bound of every wait for a state that must come.
constexpr int Timeout = 120000;

// args: MARK MODE. Starts a program (a sleep of MARK seconds, which the
// orderly end stops) and, once it runs, prints "running"; with MODE "spin"
// the script then keeps its thread busy for good, with "wait" it ends with
// 7 once the file GO (its third argument) is there. Else it waits.
const char Started[] =
    "const pm = NativeModules.RNProcessManager;\n"
    "const fm = NativeModules.RNFileManager;\n"
    "const [mark, mode, go] = wexa.args;\n"
    "new NativeEventEmitter(pm).addListener('procStarted', () => {\n"
    "    console.log('running');\n"
    "    if (mode === 'spin')\n"
    "        for (;;) {\n"
    "        }\n"
    "    if (mode === 'wait') {\n"
    "        const wait = () => fm.existsSync(go) ? wexa.exit(7) : setTimeout(wait, 20);\n"
    "        wait();\n"
    "    }\n"
    "});\n"
    "pm.startProcess(1, 'sleep', [mark], () => {});\n"
    "setTimeout(() => wexa.exit(3), 100000);\n";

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

// args: FOLDER ARCHIVE. Keeps the host's threads busy: files written one
// after the other through the writers' thread, the archive extracted again
// and again, rows inserted into an SQLite file, and the script's own thread
// busy in turns; prints "running" once all of them are under way.
const char Busy[] =
    "const fm = NativeModules.RNFileManager;\n"
    "const db = NativeModules.SQLite;\n"
    "const [folder, archive] = wexa.args;\n"
    "const data = new Uint8Array(1 << 20).fill(65);\n"
    "let going = 0;\n"
    "const under = () => { if (++going === 3) console.log('running'); };\n"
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

// What is left in folder, for a message; empty when nothing is.
QString leftIn(const QString &folder)
{
    QStringList left;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left.append(it.next());
    return left.join(QLatin1Char(' '));
}

// Waits until no process but host has mark among its arguments.
bool markGone(const QByteArray &mark, qint64 host)
{
    return QTest::qWaitFor([&] { return processesWith(mark, host, false).isEmpty(); }, Timeout);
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
    void hangupIgnored();
    void cpuTimeLimit();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void twoSignalsOnBusyRun();
    void signalAfterWritesIntoPipes();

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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "started.js", Started);
    QVERIFY(!script.isEmpty());
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(temp));
    const QString errFile = errToFile ? dir.filePath(QStringLiteral("err")) : QString();
    const QByteArray mark = newMark();
    TerminalRun run;
    QVERIFY(run.start(hostArguments(script, {QString::fromLatin1(mark), QStringLiteral("idle")}), hostEnvironment(temp),
                      errFile));
    QVERIFY2(run.waitForOutput("running"), run.out().constData());
    QVERIFY(!processesWith(mark, run.pid()).isEmpty());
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
    QVERIFY2(markGone(mark, run.pid()), "the started program runs on");
    QVERIFY2(leftIn(temp).isEmpty(), qPrintable(leftIn(temp)));
    if (errToFile) {
        QVERIFY2(err.contains("wexa-host: SIGHUP; ending the run\n"), err.constData());
        QVERIFY2(!err.contains("the run did not stop"), err.constData());
    }
}

// Started with SIGHUP ignored (nohup), the host keeps it ignored: a hang-up
// changes nothing, and the run ends as its script asks.
void tst_WexaHostLimits::hangupIgnored()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "started.js", Started);
    QVERIFY(!script.isEmpty());
    const QString go = dir.filePath(QStringLiteral("go"));
    const QByteArray mark = newMark();
    QProcess shell;
    shell.setProcessEnvironment(hostEnvironment(dir.path()));
    startInShell(&shell, QStringLiteral("trap '' HUP;"),
                 hostArguments(script, {QString::fromLatin1(mark), QStringLiteral("wait"), go}));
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
    QVERIFY(markGone(mark, shell.processId()));
}

// Under a CPU time limit (`ulimit -S -t 2`) a busy run ends in order with
// 152 when the limit is reached, its program stopped.
void tst_WexaHostLimits::cpuTimeLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "started.js", Started);
    QVERIFY(!script.isEmpty());
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(temp));
    const QByteArray mark = newMark();
    QProcess shell;
    shell.setProcessEnvironment(hostEnvironment(temp));
    // The limit counts the host's own CPU time from its start, a sanitizer
    // build's loading included: 2 s leave it time to reach the script.
    startInShell(&shell, QStringLiteral("ulimit -S -t 2 &&"),
                 hostArguments(script, {QString::fromLatin1(mark), QStringLiteral("spin")}));
    QVERIFY2(shell.waitForStarted(Timeout), qPrintable(shell.errorString()));
    QVERIFY(endedInTime(shell, Timeout));
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    QVERIFY2(out.contains("running\n"), (out + err).constData());
    checkOrderlyEnd(shell, err, SIGXCPU, QStringLiteral("CPU time limit"));
    QVERIFY2(markGone(mark, shell.processId()), "the started program runs on");
    QVERIFY2(leftIn(temp).isEmpty(), qPrintable(leftIn(temp)));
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

QTEST_GUILESS_MAIN(tst_WexaHostLimits)
#include "tst_wexahostlimits.moc"
