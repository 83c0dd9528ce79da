// What the programs of a run leave behind, at the end of the run: programs
// of the process module that each leave a child in their group and end at
// once. Ended in order, by the time-out with the GUI thread held, or by two
// signals, the host leaves none of those children running; what a program
// left in a session of its own (setsid) and a detached program run on.
#include "wexahostproc.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// Bound of every wait for a state that must come.
constexpr int Timeout = 120000;
// How many runs of a case go at once.
constexpr int AtOnce = 10;
// Programs per run that leave a child.
constexpr int Programs = 50;
// The time-out of a run whose GUI thread is held once it is ready: well
// after a slow start-up of the host and its programs.
const QString HeldTimeout = QStringLiteral("30");

// args: MARK KEEP WAY COUNT. Each program leaves a sleep whose argument is
// MARK; one leaves one in a session of its own and a detached program runs,
// both with KEEP. Once every program has ended and the detached one runs, it
// prints "ready" and ends the run as WAY says: "orderly" by wexa.exit(0),
// "held" by holding the GUI thread (the time-out then ends it), "signals"
// not at all (the test sends two signals).
const char Script[] =
    "const pm = NativeModules.RNProcessManager;\n"
    "const [mark, keep, way] = wexa.args;\n"
    "const count = Number(wexa.args[3]);\n"
    "let finished = 0, detached = false;\n"
    "function ready() {\n"
    "    if (finished < count + 1 || !detached)\n"
    "        return;\n"
    "    console.log('ready');\n"
    "    if (way === 'orderly')\n"
    "        wexa.exit(0);\n"
    "    else if (way === 'held')\n"
    "        NativeModules.WexaTestModule.blockUI(300);\n"
    "}\n"
    "new NativeEventEmitter(pm).addListener('procFinished', () => { ++finished; ready(); });\n"
    "for (let i = 1; i <= count; ++i)\n"
    "    pm.startProcess(i, 'sh', ['-c', 'sleep \"$0\" & exit 0', mark], () => {});\n"
    // It ends once its child has left the session.
    "pm.startProcess(0, 'sh', ['-c', 'setsid sleep \"$0\" & "
    "while [ \"$(cut -d\" \" -f6 /proc/$!/stat)\" = \"$(cut -d\" \" -f6 /proc/$$/stat)\" ]; do sleep 0.01; done', "
    "keep], () => {});\n"
    "pm.startDetached('sleep', [keep], started => { detached = started; ready(); });\n";

// One run of the host.
struct Run
{
    QProcess host;
    QByteArray mark;
    QByteArray keep;
    QByteArray out;
    QByteArray err;
    qint64 pid = 0;
    bool signalled = false;
    void read()
    {
        out += host.readAllStandardOutput();
        err += host.readAllStandardError();
    }
};

// Sends signal to pid once the one sent before has been taken: two pending
// at once would be one. False when the host has gone meanwhile.
bool sendSignal(qint64 pid, int signal)
{
    return QTest::qWaitFor([pid, signal] { return !signalIn(pid, "SigPnd", signal) && !signalIn(pid, "ShdPnd", signal); },
                           Timeout)
           && ::kill(pid_t(pid), signal) == 0;
}

} // namespace

class tst_WexaHostEndChildren : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leftBehind_data();
    void leftBehind();
};

void tst_WexaHostEndChildren::leftBehind_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("line"); // on standard error
    // The runs of the case: a child left in order was a race (12 of 20
    // runs left one); what a forced end left was not.
    QTest::addColumn<int>("runs");
    QTest::newRow("orderly") << "orderly" << 0 << QByteArray() << 20;
    QTest::newRow("time-out, GUI thread held")
        << "held" << 124 << QByteArray("wexa-host: the run did not stop; exiting\n") << 4;
    // The second signal comes at once: the end may be in order or forced.
    QTest::newRow("two signals") << "signals" << 143 << QByteArray("wexa-host: SIGTERM; ending the run\n") << AtOnce;
}

void tst_WexaHostEndChildren::leftBehind()
{
    QFETCH(QString, way);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, line);
    QFETCH(int, runs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("leave.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(Script);
    script.close();
    const bool held = way == QLatin1String("held");

    for (int first = 0; first < runs; first += AtOnce) {
        std::vector<std::unique_ptr<Run>> batch;
        // Every mark of the batch, and its hosts.
        QList<QByteArray> marks;
        QList<qint64> hosts;
        const auto cleanup = qScopeGuard([&] {
            for (const auto &run : batch) {
                if (run->host.state() != QProcess::NotRunning) {
                    run->host.kill();
                    run->host.waitForFinished();
                }
            }
            const QHash<QByteArray, QList<qint64>> left = processesByMark(marks, hosts);
            for (const QList<qint64> &pids : left) {
                for (qint64 pid : pids)
                    ::kill(pid_t(pid), SIGKILL);
            }
        });
        for (int i = first; i < first + AtOnce && i < runs; ++i) {
            auto run = std::make_unique<Run>();
            // Marks of this test and run, read by sleep as a number of seconds.
            run->mark = QByteArray::number(300) + '.' + QByteArray::number(QCoreApplication::applicationPid())
                        + QByteArray::number(i + 100) + '1';
            run->keep = run->mark;
            run->keep.back() = '2';
            run->host.start(QStringLiteral(WEXA_HOST_PROGRAM),
                            {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--load"),
                             QStringLiteral(WEXA_HOST_TEST_LIBRARY), QStringLiteral("--timeout"),
                             held ? HeldTimeout : QStringLiteral("120"), script.fileName(), QString::fromLatin1(run->mark),
                             QString::fromLatin1(run->keep), way, QString::number(Programs)});
            QVERIFY2(run->host.waitForStarted(), qPrintable(run->host.errorString()));
            run->pid = run->host.processId();
            marks << run->mark << run->keep;
            hosts << run->pid;
            batch.push_back(std::move(run));
        }
        // Two signals to each run once it is ready, the second as soon as
        // the first has been taken.
        const bool ended = QTest::qWaitFor([&] {
            bool all = true;
            for (const auto &run : batch) {
                run->read();
                if (way == QLatin1String("signals") && !run->signalled && run->out.contains("ready\n")) {
                    run->signalled = true;
                    for (int signal = 0; signal < 2; ++signal)
                        sendSignal(run->pid, SIGTERM);
                }
                all = all && run->host.state() == QProcess::NotRunning;
            }
            return all;
        }, Timeout + (held ? HeldTimeout.toInt() * 1000 : 0));
        QVERIFY(ended);
        // None of the children is left, whatever the moment of the end:
        // each goes (a zombie is gone once init has reaped it).
        QList<QByteArray> children;
        for (const auto &run : batch)
            children << run->mark;
        QHash<QByteArray, QList<qint64>> left;
        // Each run reports its own below.
        static_cast<void>(QTest::qWaitFor([&] { return (left = processesByMark(children, hosts)).isEmpty(); }, Timeout));
        // What left on purpose runs on: the sleep in a session of its own
        // and the detached one.
        QList<QByteArray> kept;
        for (const auto &run : batch)
            kept << run->keep;
        const QHash<QByteArray, QList<qint64>> runningOn = processesByMark(kept, hosts);
        for (const auto &run : batch) {
            run->read();
            const QString context = QStringLiteral("run %1:\n").arg(first + 1) + QString::fromUtf8(run->out + run->err);
            QVERIFY2(run->out.startsWith("ready\n"), qPrintable(context));
            QVERIFY2(run->host.exitStatus() == QProcess::NormalExit && run->host.exitCode() == exitCode,
                     qPrintable(QString::number(run->host.exitCode()) + QLatin1Char(' ') + context));
            QVERIFY2(run->err.contains(line), qPrintable(context));
            QVERIFY2(!left.contains(run->mark),
                     qPrintable(QStringLiteral("%1 left: ").arg(left.value(run->mark).size()) + context));
            QCOMPARE(runningOn.value(run->keep).size(), 2);
        }
    }
}

QTEST_GUILESS_MAIN(tst_WexaHostEndChildren)
#include "tst_wexahostendchildren.moc"
