// How wexa-host ends when its end cannot go the usual way: the exit code of
// an end the host forces while the GUI thread is held, and signals that come
// from the first moment of the host on.
#include "wexahostproc.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <pthread.h>
#include <sched.h>

namespace {

// The host's arguments for script with args, run on the test library.
QStringList scriptArguments(const QString &script, const QString &timeout, const QStringList &args = {})
{
    return QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY), QStringLiteral("--timeout"),
                       timeout, script}
           + args;
}

// A run of the host, its standard error gathered while the waits wait.
class HostProcess
{
public:
    void start(const QStringList &arguments) { m_process.start(QStringLiteral(WEXA_HOST_PROGRAM), arguments); }
    // Starts the host with signal sent at once, held by the mask the host
    // inherits until the host takes it: it comes at the host's first moment.
    bool startWithSignal(const QStringList &arguments, int signal)
    {
        sigset_t held, before;
        sigemptyset(&held);
        sigaddset(&held, signal);
        // The child inherits this thread's mask from the fork on.
        if (::pthread_sigmask(SIG_BLOCK, &held, &before) != 0)
            return false;
        start(arguments);
        const bool sent = m_process.state() != QProcess::NotRunning && ::kill(pid_t(pid()), signal) == 0;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return sent;
    }
    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    // Waits until standard error holds text or the host has ended.
    bool waitForErr(const QByteArray &text)
    {
        return QTest::qWaitFor([&] {
            m_err += m_process.readAllStandardError();
            return m_err.contains(text) || m_process.state() != QProcess::Running;
        }, 60000) && m_err.contains(text);
    }
    // Waits for the end; a host that does not end is killed.
    bool waitForEnd()
    {
        const bool ended = endedInTime(m_process, 120000);
        m_err += m_process.readAllStandardError();
        return ended;
    }
    const QByteArray &err() const { return m_err; }

private:
    QProcess m_process;
    QByteArray m_err;
};

// Sends signal to pid once the one sent before has been taken: two pending
// at once would be one.
bool sendSignal(qint64 pid, int signal)
{
    if (!QTest::qWaitFor([pid, signal] {
            return !signalIn(pid, "SigPnd", signal) && !signalIn(pid, "ShdPnd", signal);
        }, 60000))
        return false;
    return ::kill(pid_t(pid), signal) == 0;
}

// Whether the new program runs in pid with its handlers set: what main()
// does first.
bool handlersSet(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "wexa-host"
           && signalIn(pid, "SigCgt", SIGTERM) && signalIn(pid, "SigCgt", SIGINT);
}

} // namespace

class tst_WexaHostEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forcedEndWithGuiHeld_data();
    void forcedEndWithGuiHeld();
    void signalFromStart_data();
    void signalFromStart();
    void signalBeforeEarlyEnd_data();
    void signalBeforeEarlyEnd();
    void twoSignalsAtOnce();
    void helpTellsSignalCodes_data();
    void helpTellsSignalCodes();
    void exitCodeValues_data();
    void exitCodeValues();
};

void tst_WexaHostEnd::forcedEndWithGuiHeld_data()
{
    QTest::addColumn<int>("scriptCode");
    // What forces the end: the time-out, a signal (5 s later), a second
    // signal (at once).
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("0, time-out") << 0 << QStringLiteral("time-out") << 125;
    QTest::newRow("0, signal") << 0 << QStringLiteral("signal") << 125;
    QTest::newRow("0, second signal") << 0 << QStringLiteral("second signal") << 125;
    // Codes as the system reads them: 256 as 0, -1 as 255.
    QTest::newRow("256, second signal") << 256 << QStringLiteral("second signal") << 125;
    QTest::newRow("-1, signal") << -1 << QStringLiteral("signal") << 255;
    QTest::newRow("7, signal") << 7 << QStringLiteral("signal") << 7;
    QTest::newRow("7, second signal") << 7 << QStringLiteral("second signal") << 7;
}

// The script ends the run right after a call that holds the GUI thread, so
// that the end it asks for never gets there: the end the host forces is
// still no success when the script gave 0 (125, and a line that says so),
// and keeps another code the script gave, however it is forced.
void tst_WexaHostEnd::forcedEndWithGuiHeld()
{
    QFETCH(int, scriptCode);
    QFETCH(QString, way);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("held.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("NativeModules.WexaTestModule.blockUI(300);\n"
                 "wexa.exit(Number(wexa.args[0]));\n");
    script.close();
    HostProcess host;
    // The time-out comes well after the script's end, a slow start-up too.
    const bool timeout = way == QLatin1String("time-out");
    host.start(scriptArguments(script.fileName(), timeout ? QStringLiteral("15") : QStringLiteral("120"),
                               {QString::number(scriptCode)}));
    QVERIFY2(host.process().waitForStarted(), qPrintable(host.process().errorString()));
    const qint64 pid = host.pid();
    QVERIFY2(host.waitForErr("I/wtest: blocking the GUI thread"), host.err().constData());
    if (!timeout) {
        // The call went to the GUI thread from the script's turn, and the
        // script thread sleeps in its event loop again: the turn, with its
        // wexa.exit(), is over.
        if (!QTest::qWaitFor([pid] { return threadSleepsIn(pid, "wexa-js").contains("poll"); }, 60000)) {
            // The GUI thread sleeps in the module's call all along.
            if (threadSleepsIn(pid, "wexa-host").isEmpty())
                QSKIP("the kernel does not tell where a thread sleeps");
            QFAIL(qPrintable("the script thread is still in " + threadSleepsIn(pid, "wexa-js")));
        }
        const int count = way == QLatin1String("signal") ? 1 : 2;
        for (int i = 0; i < count; ++i)
            QVERIFY(sendSignal(pid, SIGTERM));
    }
    QVERIFY2(host.waitForEnd(), host.err().constData());
    const QByteArray &err = host.err();
    QCOMPARE(host.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.process().exitCode() == exitCode, qPrintable(QString::number(host.process().exitCode()) + QLatin1Char('\n') + err));
    QVERIFY2(err.contains(way == QLatin1String("second signal") ? "wexa-host: SIGTERM again; exiting\n"
                                                                 : "wexa-host: the run did not stop; exiting\n"),
             err.constData());
    QCOMPARE(err.contains("wexa-host: its end was forced: exit code 125, not the script's 0\n"), exitCode == 125);
    // The script's end came first: neither the time-out nor the signal
    // ended the run.
    QVERIFY2(!err.contains("wexa-host: time-out after") && !err.contains("; ending the run"), err.constData());
}

void tst_WexaHostEnd::signalFromStart_data()
{
    QTest::addColumn<int>("signal");
    // The moment of the signal: -1 at the spawn, before the new program runs
    // (held until it takes it by the mask it inherits); else that many spins
    // of this thread after main() has set the handlers, the first thing it
    // does.
    QTest::addColumn<long>("spins");
    for (int signal : {SIGTERM, SIGINT}) {
        const char *name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        QTest::addRow("%s at the spawn", name) << signal << -1L;
        for (long spins : {0L, 10000L, 100000L, 1000000L, 10000000L, 100000000L})
            QTest::addRow("%s, %ld spins", name, spins) << signal << spins;
    }
}

// A signal ends the run in order at any moment from the start of main() on:
// the exit code for it and its line every time, also when it comes before
// the application, the libraries and the reading thread are there.
void tst_WexaHostEnd::signalFromStart()
{
    QFETCH(int, signal);
    QFETCH(long, spins);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("long.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("setTimeout(() => wexa.exit(3), 100000);\n");
    script.close();
    const int runs = 3;
    for (int i = 0; i < runs; ++i) {
        HostProcess host;
        const QStringList arguments = scriptArguments(script.fileName(), QStringLiteral("90"));
        if (spins < 0) {
            QVERIFY(host.startWithSignal(arguments, signal));
        } else {
            host.start(arguments);
            QVERIFY2(host.process().waitForStarted(), qPrintable(host.process().errorString()));
            const qint64 pid = host.pid();
            // Polled without sleeping: the first moment the handlers are set.
            QDeadlineTimer deadline(60000);
            while (!handlersSet(pid) && host.process().state() == QProcess::Running && !deadline.hasExpired())
                sched_yield();
            QVERIFY(handlersSet(pid));
            for (volatile long spin = 0; spin < spins; ++spin) {
            }
            QCOMPARE(::kill(pid_t(pid), signal), 0);
        }
        QVERIFY2(host.waitForEnd(), host.err().constData());
        checkOrderlyEnd(host.process(), host.err(), signal, QStringLiteral("run %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_WexaHostEnd::signalBeforeEarlyEnd_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
    QTest::newRow("bad command line") << QStringList{QStringLiteral("--no-such-option"), QStringLiteral("x.js")};
}

// A host that ends before its run is set up still ends as a signal that came
// meanwhile asks, not with the code of what it was doing.
void tst_WexaHostEnd::signalBeforeEarlyEnd()
{
    QFETCH(QStringList, arguments);
    HostProcess host;
    QVERIFY(host.startWithSignal(arguments, SIGTERM));
    QVERIFY2(host.waitForEnd(), host.err().constData());
    checkOrderlyEnd(host.process(), host.err(), SIGTERM, arguments.join(QLatin1Char(' ')));
}

// SIGINT and, with no gap, SIGTERM while the run idles: the two are often
// pending together, and taken by one thread (the second's handler could run
// inside the first's) or by two at the same moment. The first gives the code
// and its line every time; the second only hastens the end. Twenty runs meet
// the ways the system hands them over.
void tst_WexaHostEnd::twoSignalsAtOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("idle.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("console.log('running');\nsetTimeout(() => wexa.exit(3), 100000);\n");
    script.close();
    const int runs = 20;
    for (int i = 0; i < runs; ++i) {
        HostProcess host;
        host.start(scriptArguments(script.fileName(), QStringLiteral("90")));
        QVERIFY2(host.process().waitForStarted(), qPrintable(host.process().errorString()));
        QByteArray out;
        QVERIFY(QTest::qWaitFor([&] {
            out += host.process().readAllStandardOutput();
            return out.contains("running\n") || host.process().state() != QProcess::Running;
        }, 60000));
        QVERIFY2(out.contains("running\n"), out.constData());
        const pid_t pid = pid_t(host.pid());
        QCOMPARE(::kill(pid, SIGINT), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY2(host.waitForEnd(), host.err().constData());
        const QString what = QStringLiteral("run %1").arg(i + 1);
        QCOMPARE(host.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(host.process().exitCode() == 130,
                 qPrintable(what + QStringLiteral(": %1\n").arg(host.process().exitCode()) + QString::fromUtf8(host.err())));
        QVERIFY2(host.err().contains("wexa-host: SIGINT; ending the run\n") && !host.err().contains("SIGTERM;"),
                 qPrintable(what + QStringLiteral(":\n") + QString::fromUtf8(host.err())));
    }
}

void tst_WexaHostEnd::helpTellsSignalCodes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray("SIGHUP");
    QTest::newRow("SIGINT") << int(SIGINT) << QByteArray("SIGINT");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("SIGTERM");
    QTest::newRow("SIGXCPU") << int(SIGXCPU) << QByteArray("SIGXCPU");
}

// Each signal that ends a run ends it with a code that --help lists beside
// the signal's name.
void tst_WexaHostEnd::helpTellsSignalCodes()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, name);
    // Its default action, as a shell leaves it to a program it starts,
    // whatever this test was started with (nohup leaves SIGHUP ignored).
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    QCOMPARE(::sigaction(signal, &action, nullptr), 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("long.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("setTimeout(() => wexa.exit(3), 100000);\n");
    script.close();
    HostProcess host;
    QVERIFY(host.startWithSignal(scriptArguments(script.fileName(), QStringLiteral("90")), signal));
    QVERIFY2(host.waitForEnd(), host.err().constData());
    checkOrderlyEnd(host.process(), host.err(), signal, QString::fromLatin1(name));
    QProcess help;
    help.start(QStringLiteral(WEXA_HOST_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(endedInTime(help, 120000));
    const QByteArray usage = help.readAllStandardOutput().simplified();
    const QByteArray listed = QByteArray::number(host.process().exitCode()) + ' ' + name;
    QVERIFY2(usage.contains(listed), (listed + " is not in:\n" + usage).constData());
}

void tst_WexaHostEnd::exitCodeValues_data()
{
    // A script's wexa.exit(code) and what the run ends with: the values Node's
    // process.exit takes give the exit code Node gives; another value throws
    // at the call as Node does, and the error, uncaught, ends the run with 1.
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // the uncaught error's line; empty: none
    QTest::newRow("none") << "wexa.exit()" << 0 << QString();
    QTest::newRow("undefined") << "wexa.exit(undefined)" << 0 << QString();
    QTest::newRow("null") << "wexa.exit(null)" << 0 << QString();
    QTest::newRow("-1") << "wexa.exit(-1)" << 255 << QString();
    QTest::newRow("256") << "wexa.exit(256)" << 0 << QString();
    QTest::newRow("2**31") << "wexa.exit(2 ** 31)" << 0 << QString();
    QTest::newRow("2**53 - 1") << "wexa.exit(2 ** 53 - 1)" << 255 << QString();
    QTest::newRow("-(2**53 - 1)") << "wexa.exit(-(2 ** 53 - 1))" << 1 << QString();
    QTest::newRow("3.0") << "wexa.exit(3.0)" << 3 << QString();
    QTest::newRow("text 1") << "wexa.exit('1')" << 1 << QString();
    QTest::newRow("text with blanks") << "wexa.exit(' 2 ')" << 2 << QString();
    QTest::newRow("text 0x10") << "wexa.exit('0x10')" << 16 << QString();
    QTest::newRow("text -1") << "wexa.exit('-1')" << 255 << QString();
    QTest::newRow("text 1e3") << "wexa.exit('1e3')" << 232 << QString();
    const QString type = QStringLiteral("TypeError: wexa.exit: the exit code must be a number or a text of one, not ");
    const QString whole = QStringLiteral("RangeError: wexa.exit: the exit code must be a whole number, not ");
    QTest::newRow("text abc") << "wexa.exit('abc')" << 1 << type + QStringLiteral("the text \"abc\"");
    QTest::newRow("empty text") << "wexa.exit('')" << 1 << type + QStringLiteral("the text \"\"");
    QTest::newRow("object") << "wexa.exit({})" << 1 << type + QStringLiteral("an object");
    QTest::newRow("array") << "wexa.exit([3])" << 1 << type + QStringLiteral("an array");
    QTest::newRow("true") << "wexa.exit(true)" << 1 << type + QStringLiteral("true");
    QTest::newRow("function") << "wexa.exit(() => 3)" << 1 << type + QStringLiteral("a function");
    QTest::newRow("NaN") << "wexa.exit(NaN)" << 1 << whole + QStringLiteral("NaN");
    QTest::newRow("1.5") << "wexa.exit(1.5)" << 1 << whole + QStringLiteral("1.5");
    QTest::newRow("text 1.5") << "wexa.exit('1.5')" << 1 << whole + QStringLiteral("\"1.5\"");
    QTest::newRow("Infinity") << "wexa.exit(-Infinity)" << 1 << whole + QStringLiteral("-Infinity");
    QTest::newRow("2**53") << "wexa.exit(2 ** 53)" << 1
                           << QStringLiteral("RangeError: wexa.exit: the exit code must lie between -9007199254740991 "
                                             "and 9007199254740991, not 9007199254740992");
    // The script catches it and goes on.
    QTest::newRow("caught") << "try { wexa.exit(NaN); } catch (e) { wexa.exit(e instanceof RangeError ? 4 : 5); }"
                            << 4 << QString();
}

void tst_WexaHostEnd::exitCodeValues()
{
    QFETCH(QString, call);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("exit.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(call.toUtf8() + "\nconsole.log('after the call');\n");
    script.close();
    HostProcess host;
    host.start(scriptArguments(script.fileName(), QStringLiteral("120")));
    QVERIFY2(host.waitForEnd(), host.err().constData());
    const QString err = QString::fromUtf8(host.err());
    QCOMPARE(host.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.process().exitCode() == exitCode, qPrintable(QString::number(host.process().exitCode()) + QLatin1Char('\n') + err));
    // The run ended at the call, or at the error it threw.
    QCOMPARE(host.process().readAllStandardOutput(), QByteArray());
    if (error.isEmpty())
        QVERIFY2(!err.contains(QLatin1String("Error")), qPrintable(err));
    else
        QVERIFY2(err.contains(script.fileName() + QStringLiteral(":1: ") + error + QLatin1Char('\n')), qPrintable(err));
}

QTEST_GUILESS_MAIN(tst_WexaHostEnd)
#include "tst_wexahostend.moc"
