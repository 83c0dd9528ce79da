// A library that sets its own SIGCHLD handler some time into a run, calling
// only the one it replaced, while the script starts a program every 100 ms
// through the process module: Qt's handler, which reaps those programs,
// stays called, and every program tells its end.
#include "wexahostproc.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Bound of every wait for a state that must come.
constexpr int Timeout = 180000;

// args: FILE. Starts `sh -c "exit K"` every 100 ms, K its number modulo
// 100, until 20 have started after FILE (the library's handler set) came;
// once every one has ended, prints what it saw and ends with 7.
const char Script[] =
    "const pm = NativeModules.RNProcessManager;\n"
    "const fm = NativeModules.RNFileManager;\n"
    "const file = wexa.args[0];\n"
    "let started = 0, ended = 0, wrong = 0, before = -1;\n"
    "function end() {\n"
    "    if (before < 0 || started < before + 20 || ended < started)\n"
    "        return;\n"
    "    console.log(ended + ' of ' + started + ' ended, ' + wrong + ' wrong, ' + before + ' before the handler');\n"
    "    wexa.exit(7);\n"
    "}\n"
    "const events = new NativeEventEmitter(pm);\n"
    "events.addListener('procFinished', e => {\n"
    "    ++ended;\n"
    "    if (e.exitCode !== e.procId % 100 || e.exitStatus !== 0) {\n"
    "        ++wrong;\n"
    "        console.log('program ' + e.procId + ': ' + e.exitCode + ', ' + e.exitStatus);\n"
    "    }\n"
    "    end();\n"
    "});\n"
    "events.addListener('procError', e => { ++ended; ++wrong; console.log('program ' + e.procId + ': error ' + e.error); end(); });\n"
    "const timer = setInterval(() => {\n"
    "    if (before < 0 && fm.existsSync(file))\n"
    "        before = started;\n"
    "    if (before >= 0 && started === before + 20) {\n"
    "        clearInterval(timer);\n"
    "        end();\n"
    "        return;\n"
    "    }\n"
    "    ++started;\n"
    "    pm.startProcess(started, 'sh', ['-c', 'exit ' + started % 100], () => {});\n"
    "}, 100);\n";

} // namespace

class tst_WexaHostChildHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterHandler();
};

void tst_WexaHostChildHandler::laterHandler()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("programs.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(Script);
    script.close();
    const QString file = dir.filePath(QStringLiteral("handler-set"));
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WEXA_TEST_LATE_HANDLER"), file);
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--load"),
                QStringLiteral(WEXA_HOST_LATE_HANDLER_LIBRARY), QStringLiteral("--timeout"), QStringLiteral("150"),
                script.fileName(), file});
    QVERIFY2(host.waitForStarted(Timeout), qPrintable(host.errorString()));
    const bool ended = endedInTime(host, Timeout);
    const QByteArray out = host.readAllStandardOutput();
    const QByteArray err = host.readAllStandardError();
    const QString context = QString::fromUtf8(out + err);
    QVERIFY2(ended, qPrintable(context));
    QVERIFY2(QFile::exists(file), qPrintable(context));
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 7,
             qPrintable(QString::number(host.exitCode()) + QLatin1Char(' ') + context));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d+) of (\\d+) ended, 0 wrong, (\\d+) before the handler\n$"))
            .match(QString::fromUtf8(out));
    QVERIFY2(match.hasMatch(), qPrintable(context));
    QCOMPARE(match.captured(1), match.captured(2));
    // Set once Qt's handler was there: after the first program.
    QVERIFY2(match.captured(3).toInt() >= 1, qPrintable(context));
    QVERIFY2(!err.contains("wexa-host:"), qPrintable(context));
}

QTEST_GUILESS_MAIN(tst_WexaHostChildHandler)
#include "tst_wexahostchildhandler.moc"
