// wexa-host's standard streams as the shell around it leaves them: a reader
// that leaves (`wexa-host script.js | head -3`), a pipe or FIFO whose reader
// leaves in the middle of a write, standard descriptors the host was
// started without (`>&-`); and the signal state of the programs the host
// starts.
#include "wexahostproc.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bound of every wait for a state that must come.
constexpr int Timeout = 120000;

// args: STREAM PROGRAM MARK. Prints 200 000 lines on standard output
// ("out") or error ("err") and ends with 0; with PROGRAM "started", once a
// program of the process module runs (a sleep of MARK seconds, which the
// orderly end stops).
const char ManyLines[] =
    "const pm = NativeModules.RNProcessManager;\n"
    "const [stream, program, mark] = wexa.args;\n"
    "const print = stream === 'out' ? console.log : console.error;\n"
    "function lines() {\n"
    "    for (let i = 0; i < 200000; ++i)\n"
    "        print('line ' + i);\n"
    "    wexa.exit(0);\n"
    "}\n"
    "if (program === 'started') {\n"
    "    new NativeEventEmitter(pm).addListener('procStarted', lines);\n"
    "    pm.startProcess(1, 'sleep', [mark], () => {});\n"
    "} else {\n"
    "    lines();\n"
    "}\n";

// args: TARGET. Writes 4 MiB into TARGET, tells the answer on standard
// error and ends with 5.
const char WriteInto[] =
    "const fm = NativeModules.RNFileManager;\n"
    "const answer = fm.writeFileSync(wexa.args[0], new Uint8Array(4 << 20).fill(120));\n"
    "console.error('answer ' + JSON.stringify(answer));\n"
    "console.error('went on');\n"
    "wexa.exit(5);\n";

// args: WAY FILE. Once a first program has ended, has one started (with
// startProcess, startDetached, or by Qt itself for a link, through the
// xdg-open in PATH) that writes the signals it blocks and ignores into FILE;
// prints them and ends.
const char ChildSignals[] =
    "const pm = NativeModules.RNProcessManager;\n"
    "const fm = NativeModules.RNFileManager;\n"
    "const [way, file] = wexa.args;\n"
    "const command = 'grep -E \"^(SigBlk|SigIgn):\" /proc/self/status > \"$0.part\" && mv \"$0.part\" \"$0\"';\n"
    "new NativeEventEmitter(pm).addListener('procFinished', e => {\n"
    "    if (e.procId !== 1)\n"
    "        return;\n"
    "    if (way === 'process')\n"
    "        pm.startProcess(2, 'sh', ['-c', command, file], () => {});\n"
    "    else if (way === 'detached')\n"
    "        pm.startDetached('sh', ['-c', command, file], () => {});\n"
    "    else\n"
    "        NativeModules.RCTQUIManager.openUrl('https://example.invalid/', () => {});\n"
    "    const wait = () => {\n"
    "        if (!fm.existsSync(file))\n"
    "            return setTimeout(wait, 20);\n"
    "        console.log(new TextDecoder().decode(fm.readFileSync(file).data).trim());\n"
    "        wexa.exit(0);\n"
    "    };\n"
    "    wait();\n"
    "});\n"
    "pm.startProcess(1, 'true', [], () => {});\n";

// args: READY GO. Writes to /dev/stdout and /dev/stderr, prints a line on
// each, tells the two answers in READY, and ends with 6 once GO is there.
const char StandardNames[] =
    "const fm = NativeModules.RNFileManager;\n"
    "const [ready, go] = wexa.args;\n"
    "const out = fm.writeFileSync('/dev/stdout', 'written to stdout\\n');\n"
    "const err = fm.writeFileSync('/dev/stderr', 'written to stderr\\n');\n"
    "console.log('console out');\n"
    "console.error('console err');\n"
    "fm.writeFileSync(ready, JSON.stringify(out) + ' ' + JSON.stringify(err));\n"
    "const wait = () => { if (fm.existsSync(go)) wexa.exit(6); else setTimeout(wait, 20); };\n"
    "wait();\n";

// args: NAME STREAM. A console line on STREAM ("out" or "err"), the
// writer's DATA into NAME, a second line; the answer on the other stream.
const char BetweenLines[] =
    "const fm = NativeModules.RNFileManager;\n"
    "const [name, stream] = wexa.args;\n"
    "const print = stream === 'out' ? console.log : console.error;\n"
    "const other = stream === 'out' ? console.error : console.log;\n"
    "print('before');\n"
    "const answer = fm.writeFileSync(name, 'DATA\\n');\n"
    "print('after');\n"
    "other('answer ' + JSON.stringify(answer));\n"
    "wexa.exit(0);\n";

// Runs shell (a bash command line in which "$@" is the host's command) and
// waits for its end; false when it did not end.
bool runShell(QProcess *process, const QString &shell, const QStringList &host)
{
    process->start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), shell, QStringLiteral("bash")} + host);
    return process->waitForStarted(Timeout) && endedInTime(*process, Timeout);
}

} // namespace

class tst_WexaHostStreams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readerLeaves_data();
    void readerLeaves();
    void writeWithoutReader_data();
    void writeWithoutReader();
    void programsSignals_data();
    void programsSignals();
    void closedStandardDescriptors_data();
    void closedStandardDescriptors();
    void logByRedirection_data();
    void logByRedirection();
};

// The scripts write to /dev/stdout and /dev/stderr: on a machine where
// something has put files there, they would write into those.
void tst_WexaHostStreams::initTestCase()
{
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/dev/stdout")), QStringLiteral("/proc/self/fd/1"));
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/dev/stderr")), QStringLiteral("/proc/self/fd/2"));
}

void tst_WexaHostStreams::readerLeaves_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<bool>("program");
    QTest::newRow("standard output") << "out" << false;
    QTest::newRow("standard output, a program started first") << "out" << true;
    QTest::newRow("standard error") << "err" << false;
    QTest::newRow("standard error, a program started first") << "err" << true;
}

// `wexa-host script.js | head -3` with a script that prints 200 000 lines:
// the lines nobody reads are dropped, the run ends with the script's 0
// through the orderly end (the host's temporary folder is gone, the program
// it started is stopped), whether or not a program was started first.
void tst_WexaHostStreams::readerLeaves()
{
    QFETCH(QString, stream);
    QFETCH(bool, program);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "lines.js", ManyLines);
    QVERIFY(!script.isEmpty());
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkdir(temp));
    // Read by sleep as a number of seconds.
    const QByteArray mark = QByteArray::number(300) + '.' + QByteArray::number(QCoreApplication::applicationPid())
                            + (stream == QLatin1String("out") ? '1' : '2') + (program ? '1' : '2');
    QProcess shell;
    // The host makes its temporary folder (XDG_RUNTIME_DIR) in TMPDIR.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp);
    shell.setProcessEnvironment(environment);
    const QString pipeline = stream == QLatin1String("out") ? QStringLiteral("\"$@\" | head -3")
                                                            : QStringLiteral("\"$@\" 2>&1 >/dev/null | head -3");
    const bool ended = runShell(&shell, pipeline + QStringLiteral("; exit \"${PIPESTATUS[0]}\""),
                                hostArguments(script, {stream, program ? QStringLiteral("started") : QStringLiteral("none"),
                                                       QString::fromLatin1(mark)}));
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    const QString context = QString::fromUtf8(out + err);
    if (!ended) {
        for (qint64 pid : processesWith(mark))
            ::kill(pid_t(pid), SIGKILL);
    }
    QVERIFY2(ended, qPrintable(context));
    QCOMPARE(out, QByteArray("line 0\nline 1\nline 2\n"));
    QVERIFY2(shell.exitCode() == 0, qPrintable(QString::number(shell.exitCode()) + QLatin1Char(' ') + context));
    QVERIFY2(!err.contains("wexa-host:"), qPrintable(context));
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QList<qint64> left;
    QVERIFY2(QTest::qWaitFor([&] { return (left = processesWith(mark, 0, false)).isEmpty(); }, Timeout),
             qPrintable(QStringLiteral("%1 left").arg(left.size())));
}

void tst_WexaHostStreams::writeWithoutReader_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("the user's FIFO") << true;
    QTest::newRow("standard output, a pipe") << false;
}

// writeFileSync of 4 MiB into a FIFO, or the standard output a pipe, whose
// reader reads 10 bytes and leaves: the write fails "Broken pipe", and the
// script goes on and ends with its code.
void tst_WexaHostStreams::writeWithoutReader()
{
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "write.js", WriteInto);
    QVERIFY(!script.isEmpty());
    QProcess host;
    bool ended = false;
    if (fifo) {
        const QString path = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Open before the host opens it (a FIFO without a reader is refused).
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        QStringList arguments = hostArguments(script, {path});
        host.start(arguments.takeFirst(), arguments);
        QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
        char bytes[10];
        int got = 0;
        const bool read = QTest::qWaitFor([&] {
            const ssize_t n = ::read(reader, bytes + got, sizeof bytes - size_t(got));
            if (n > 0)
                got += int(n);
            return got == int(sizeof bytes) || host.state() == QProcess::NotRunning;
        }, Timeout);
        ::close(reader);
        QVERIFY2(read && got == int(sizeof bytes), host.readAllStandardError().constData());
        QCOMPARE(QByteArray(bytes, sizeof bytes), QByteArray(10, 'x'));
        ended = endedInTime(host, Timeout);
    } else {
        ended = runShell(&host, QStringLiteral("\"$@\" | head -c 10 >/dev/null; exit \"${PIPESTATUS[0]}\""),
                         hostArguments(script, {QStringLiteral("/dev/stdout")}));
    }
    const QByteArray err = host.readAllStandardError();
    QVERIFY2(ended, err.constData());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 5,
             qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + QString::fromUtf8(err)));
    QVERIFY2(err.contains("answer {\"error\":\"write file error\"}\nwent on\n"), err.constData());
    QVERIFY2(err.contains(": Broken pipe\n"), err.constData());
}

void tst_WexaHostStreams::programsSignals_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("hangupIgnored");
    for (bool ignored : {false, true}) {
        const char *start = ignored ? ", the host under nohup" : "";
        QTest::addRow("startProcess%s", start) << "process" << ignored;
        QTest::addRow("startDetached%s", start) << "detached" << ignored;
        QTest::addRow("a link Qt opens%s", start) << "link" << ignored;
    }
}

// The programs the host starts, through the process module or Qt's own
// start of a link's handler, begin as they would from a shell: no signal
// blocked (the host blocks those that end a run, in every thread), SIGPIPE
// and SIGXFSZ at their default actions (the host ignores both), and SIGHUP
// as the host was given it (ignored under nohup, where the user asked it).
void tst_WexaHostStreams::programsSignals()
{
    QFETCH(QString, way);
    QFETCH(bool, hangupIgnored);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "signals.js", ChildSignals);
    QVERIFY(!script.isEmpty());
    const QString status = dir.filePath(QStringLiteral("status"));
    // The link's handler: Qt looks for xdg-open in PATH.
    const QByteArray opener = "#!/bin/sh\ngrep -E '^(SigBlk|SigIgn):' /proc/self/status > '" + QFile::encodeName(status)
                              + ".part' && mv '" + QFile::encodeName(status) + ".part' '" + QFile::encodeName(status) + "'\n";
    const QString openerPath = writeScript(dir, "xdg-open", opener.constData());
    QVERIFY(!openerPath.isEmpty());
    QVERIFY(QFile::setPermissions(openerPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), dir.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
        environment.remove(QString::fromLatin1(name));
    host.setProcessEnvironment(environment);
    QStringList arguments = hostArguments(script, {way, status});
    if (way == QLatin1String("link")) {
        // Qt starts a link's handler on a desktop platform only: on an X
        // server of the test's own.
        arguments.insert(1, QStringLiteral("--load=vogui"));
        arguments = QStringList{QStringLiteral("xvfb-run"), QStringLiteral("-a")} + arguments;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        host.setProcessEnvironment(environment);
    }
    const QString prefix = hangupIgnored ? QStringLiteral("trap '' HUP; ") : QString();
    const bool ended = runShell(&host, prefix + QStringLiteral("exec \"$@\""), arguments);
    const QByteArray out = host.readAllStandardOutput();
    const QByteArray err = host.readAllStandardError();
    QVERIFY2(ended && host.exitCode() == 0, err.constData());
    qulonglong blocked = ~0ULL;
    qulonglong ignored = ~0ULL;
    for (const QByteArray &line : out.split('\n')) {
        bool ok = false;
        const qulonglong bits = line.mid(7).trimmed().toULongLong(&ok, 16);
        if (ok && line.startsWith("SigBlk:"))
            blocked = bits;
        else if (ok && line.startsWith("SigIgn:"))
            ignored = bits;
    }
    QVERIFY2(blocked == 0, out.constData());
    QVERIFY2(ignored != ~0ULL, out.constData());
    QVERIFY2(!(ignored >> (SIGPIPE - 1) & 1), out.constData());
    QVERIFY2(!(ignored >> (SIGXFSZ - 1) & 1), out.constData());
    QVERIFY2(bool(ignored >> (SIGHUP - 1) & 1) == hangupIgnored, out.constData());
}

void tst_WexaHostStreams::closedStandardDescriptors_data()
{
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QList<int>>("closed");
    QTest::newRow("standard input") << "<&-" << QList<int>{0};
    QTest::newRow("standard output") << ">&-" << QList<int>{1};
    QTest::newRow("standard error") << "2>&-" << QList<int>{2};
    QTest::newRow("standard output and error") << ">&- 2>&-" << QList<int>{1, 2};
}

// Started without a standard descriptor, the host has /dev/null there and
// none of its own: what the script writes to /dev/stdout or /dev/stderr
// goes to the stream or to /dev/null (success either way), and no byte of
// it is taken for a signal.
void tst_WexaHostStreams::closedStandardDescriptors()
{
    QFETCH(QString, redirection);
    QFETCH(QList<int>, closed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "names.js", StandardNames);
    QVERIFY(!script.isEmpty());
    const QString ready = dir.filePath(QStringLiteral("ready"));
    const QString go = dir.filePath(QStringLiteral("go"));
    QProcess host;
    // exec: the shell's process becomes the host's.
    host.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$@\" ") + redirection,
                                                 QStringLiteral("sh")}
                                         + hostArguments(script, {ready, go}));
    QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
    const qint64 pid = host.processId();
    QByteArray err;
    QFile answers(ready);
    QVERIFY2(QTest::qWaitFor([&] {
        err += host.readAllStandardError();
        return answers.exists() || host.state() == QProcess::NotRunning;
    }, Timeout) && answers.exists(), err.constData());
    // The host's descriptors 0 to 2: the closed ones are /dev/null.
    for (int fd : qAsConst(closed))
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)), QStringLiteral("/dev/null"));
    // Put in place whole.
    QVERIFY(answers.open(QIODevice::ReadOnly));
    QCOMPARE(answers.readAll(), QByteArray("{} {}"));
    QFile(go).open(QIODevice::WriteOnly);
    const bool ended = endedInTime(host, Timeout);
    err += host.readAllStandardError();
    const QByteArray out = host.readAllStandardOutput();
    QVERIFY2(ended, err.constData());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 6,
             qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + QString::fromUtf8(err)));
    QVERIFY2(!err.contains("a signal"), err.constData());
    QCOMPARE(out, closed.contains(1) ? QByteArray() : QByteArray("written to stdout\nconsole out\n"));
    if (!closed.contains(2))
        QVERIFY2(err.contains("written to stderr\nconsole err\n"), err.constData());
}

void tst_WexaHostStreams::logByRedirection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("redirection");
    QTest::newRow("/dev/stdout, >") << "/dev/stdout" << "out" << ">";
    QTest::newRow("/dev/stderr, 2>") << "/dev/stderr" << "err" << "2>";
    QTest::newRow("/dev/fd/1, >") << "/dev/fd/1" << "out" << ">";
    QTest::newRow("/proc/self/fd/2, 2>") << "/proc/self/fd/2" << "err" << "2>";
    QTest::newRow("/dev/stdout, >>") << "/dev/stdout" << "out" << ">>";
}

// Standard output or error sent to a log by the shell: what the script
// writes to a name of that descriptor lands between the console lines
// written before and after it, as through the descriptor itself. A new
// open of the log would write at its start (">") and the next line over it.
void tst_WexaHostStreams::logByRedirection()
{
    QFETCH(QString, name);
    QFETCH(QString, stream);
    QFETCH(QString, redirection);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = writeScript(dir, "between.js", BetweenLines);
    QVERIFY(!script.isEmpty());
    const QString log = dir.filePath(QStringLiteral("log"));
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOG"), log);
    host.setProcessEnvironment(environment);
    QVERIFY(runShell(&host, QStringLiteral("\"$@\" ") + redirection + QStringLiteral(" \"$LOG\""),
                     hostArguments(script, {name, stream})));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("before\nDATA\nafter\n"));
    const QByteArray other = stream == QLatin1String("out") ? host.readAllStandardError() : host.readAllStandardOutput();
    QVERIFY2(other.contains("answer {}"), other.constData());
    QCOMPARE(host.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_WexaHostStreams)
#include "tst_wexahoststreams.moc"
