// Runs wexa-host on the scripts in scripts/ and on bad command lines.
//
// A script states what the run must give in comments of its own:
//   // host: OPTIONS     more host options (default: --timeout 30)
//   // args: ARGS        the script's arguments
//   // exit: N           the exit code
//   // out: LINE         the lines of standard output, all of them, in order
//   // err: TEXT         texts standard error holds, in this order
// Without --debug, standard error holds no debug line ("D/tag: text").
#include <wexatesthttpserver.h>
#include <wexatestkit.h>
#include <wexatestrawwebsocketserver.h>
#include <wexatestwebsocketserver.h>

#include <votestfilesize.h>

#include "wexahostproc.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

struct HostRun
{
    int exitCode = -1;
    bool finished = false;
    QStringList out;
    QString err;
};

// How long a run of the host with arguments is waited for: a minute past
// its own --timeout, so that a run too slow for it (a loaded machine) ends
// by that time-out and says so; two minutes without one.
int hostWait(const QStringList &arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        QString value;
        if (arguments.at(i) == QLatin1String("--timeout") && i + 1 < arguments.size())
            value = arguments.at(i + 1);
        else if (arguments.at(i).startsWith(QLatin1String("--timeout=")))
            value = arguments.at(i).mid(10);
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (ok)
            return int(qBound(0.0, seconds, 3600.0) * 1000) + 60000;
    }
    return 120000;
}

// serveEvents: this thread's event loop runs meanwhile (for servers of the test).
HostRun runHost(const QStringList &arguments, const QString &workDir = QString(), bool serveEvents = false)
{
    HostRun run;
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    bool ended = false;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), [&ended] { ended = true; });
    process.start(QStringLiteral(WEXA_HOST_PROGRAM), arguments);
    const int wait = hostWait(arguments);
    if (serveEvents)
        run.finished = QTest::qWaitFor([&ended] { return ended; }, wait);
    else
        run.finished = process.waitForFinished(wait);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.out = out.split(QLatin1Char('\n'));
    if (run.out.last().isEmpty())
        run.out.removeLast();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString splitLine(const QString &line, const QString &key)
{
    const QString prefix = QStringLiteral("// %1:").arg(key);
    if (!line.startsWith(prefix))
        return QString();
    const QString value = line.mid(prefix.size());
    return value.startsWith(QLatin1Char(' ')) ? value.mid(1) : value;
}

void checkErrTexts(const QString &err, const QStringList &texts)
{
    int from = 0;
    for (const QString &text : texts) {
        const int at = err.indexOf(text, from);
        if (at < 0)
            QFAIL(qPrintable(QStringLiteral("standard error lacks \"%1\" (in order):\n%2").arg(text, err)));
        from = at + text.size();
    }
}

// Runs a script with the test library as the comments in it say; more host
// options and arguments go before its own.
void runScriptFile(const QString &path, const QStringList &moreOptions = QStringList(),
                   const QStringList &moreArgs = QStringList())
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList hostOptions = moreOptions, args = moreArgs, out, err;
    int exitCode = 0;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QString value;
        if (!(value = splitLine(line, QStringLiteral("host"))).isNull())
            hostOptions += value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else if (!(value = splitLine(line, QStringLiteral("args"))).isNull())
            args += value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else if (!(value = splitLine(line, QStringLiteral("exit"))).isNull())
            exitCode = value.toInt();
        else if (!(value = splitLine(line, QStringLiteral("out"))).isNull())
            out.append(value);
        else if (!(value = splitLine(line, QStringLiteral("err"))).isNull())
            err.append(value);
    }
    if (!hostOptions.contains(QStringLiteral("--timeout")))
        hostOptions << QStringLiteral("--timeout") << QStringLiteral("30");
    const QStringList arguments = QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY)}
                                  + hostOptions + QStringList{path} + args;
    const HostRun run = runHost(arguments);
    QVERIFY(run.finished);
    if (run.exitCode != exitCode || run.out != out)
        qWarning().noquote() << "stdout:" << run.out.join(QLatin1Char('\n')) << "\nstderr:" << run.err;
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, exitCode);
    checkErrTexts(run.err, err);
    if (!hostOptions.contains(QStringLiteral("--debug"))) {
        const QRegularExpression debugLine(QStringLiteral("^D/"), QRegularExpression::MultilineOption);
        QVERIFY2(!run.err.contains(debugLine), qPrintable(run.err));
    }
}

} // namespace

class tst_WexaHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scripts_data();
    void scripts();
    void services();
    void servicesOrder();
    void commandLine_data();
    void commandLine();
    void filesExample();
    void textFromFile();
    void signalEndsRun_data();
    void signalEndsRun();
    void signalDuringLargeItem_data();
    void signalDuringLargeItem();
    void grabWindows();
    void grabPastFileSizeLimit();
    void grabPopups();
    void popupsEndInParallel();
    void signalDuringStartUp_data();
    void signalDuringStartUp();
    void forcedEndIsNoSuccess_data();
    void forcedEndIsNoSuccess();
    void webSockets();
    void webSocketsHostile();
    void webSocketTextWithNul();
    void webSocketEventsAfterClose();
    void webSocketBusyScripts();
    void webSocketsInSlowTurns();
    void buffersCollected();
    void engineMemoryAnonymous();
};

void tst_WexaHost::scripts_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(WEXA_HOST_SCRIPTS));
    const QStringList names = dir.entryList(QStringList{QStringLiteral("*.js")}, QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void tst_WexaHost::scripts()
{
    QFETCH(QString, path);
    runScriptFile(path);
}

// A script against the service modules too, with a folder of its own.
void tst_WexaHost::services()
{
#ifndef WEXA_HOST_EXAMPLES
    QSKIP("libvomod is not part of this build");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    runScriptFile(QStringLiteral(WEXA_HOST_SERVICES_SCRIPT), QStringList{QStringLiteral("--load"), QStringLiteral("vomod")},
                  QStringList{dir.path()});
#endif
}

// The file manager's calls in a script's order, also under a message box,
// with an archive made here.
void tst_WexaHost::servicesOrder()
{
#if !defined(WEXA_HOST_EXAMPLES) || !defined(WEXA_HOST_VOGUI)
    QSKIP("libvomod or libvogui is not part of this build");
#else
    if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
        QSKIP("7z is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir top(dir.path());
    QVERIFY(top.mkpath(QStringLiteral("content/a/b")));
    QVERIFY(top.mkpath(QStringLiteral("work")));
    for (const char *name : {"content/a/one.txt", "content/a/b/two.txt", "content/three.txt"}) {
        QFile file(top.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(4096, 'o')) == 4096);
    }
    const QString zip = top.filePath(QStringLiteral("order.zip"));
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(top.filePath(QStringLiteral("content")));
    sevenZip.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), zip, QStringLiteral("a"),
                                          QStringLiteral("three.txt")});
    QVERIFY(sevenZip.waitForFinished(60000));
    QCOMPARE(sevenZip.exitCode(), 0);
    runScriptFile(QStringLiteral(WEXA_HOST_ORDER_SCRIPT),
                  {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--load"), QStringLiteral("vogui")},
                  {top.filePath(QStringLiteral("work")), zip});
#endif
}

void tst_WexaHost::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString library = QStringLiteral(WEXA_HOST_TEST_LIBRARY);
    // A script that tells which module it sees.
    const QString script = QStringLiteral("probe.js");
    QTest::newRow("no script") << QStringList{} << 2 << QString() << QStringLiteral("no script given");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), script} << 2 << QString()
                                    << QStringLiteral("unknown option --fast");
    QTest::newRow("bad time-out") << QStringList{QStringLiteral("--timeout"), QStringLiteral("soon"), script} << 2
                                  << QString() << QStringLiteral("--timeout needs a number");
    QTest::newRow("missing script") << QStringList{QStringLiteral("--load"), library, QStringLiteral("none.js")} << 2
                                    << QString() << QStringLiteral("cannot read none.js: No such file or directory\n");
    QTest::newRow("script that is a folder") << QStringList{QStringLiteral("--load"), library, QStringLiteral(".")} << 2
                                             << QString() << QStringLiteral("cannot read .: Is a directory\n");
    QTest::newRow("unknown library") << QStringList{QStringLiteral("--load"), QStringLiteral("nosuch"), script} << 2
                                     << QString() << QStringLiteral("cannot load nosuch: libnosuch.so is not in");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("usage: wexa-host")
                          << QString();
    // Exit code 1 is also the host's own when it cannot start a run.
    QTest::newRow("help: the host's own 1")
        << QStringList{QStringLiteral("--help")} << 0
        << QStringLiteral("when the host cannot start a run: the system refused its threads (ulimit -u)") << QString();
    // By name from the default folders: the program's, then the build's library folder.
    QTest::newRow("library by name") << QStringList{QStringLiteral("--load"), QStringLiteral("wexatestmod"), script}
                                     << 5 << QStringLiteral("module 42 one two") << QString();
    QTest::newRow("library by path") << QStringList{QStringLiteral("--load"), library, script} << 5
                                     << QStringLiteral("module 42 one two") << QString();
    QTest::newRow("modules folder")
        << QStringList{QStringLiteral("--modules"), QFileInfo(library).absolutePath(), QStringLiteral("--load"),
                       QStringLiteral("wexatestmod"), script}
        << 5 << QStringLiteral("module 42 one two") << QString();
    QTest::newRow("options after the script belong to it")
        << QStringList{QStringLiteral("--load"), library, script, QStringLiteral("--debug"), QStringLiteral("-reverse")}
        << 5 << QStringLiteral("module 42 --debug -reverse") << QString();
    QTest::newRow("grab without a folder") << QStringList{QStringLiteral("--grab="), script} << 2 << QString()
                                           << QStringLiteral("--grab needs a folder");
    // Checked before the script runs (it would exit with 5).
    QTest::newRow("grab folder that cannot be made")
        << QStringList{QStringLiteral("--load"), library, QStringLiteral("--grab"), QStringLiteral("probe.js/shots"), script}
        << 2 << QString() << QStringLiteral("cannot make probe.js/shots");
    QTest::newRow("debug") << QStringList{QStringLiteral("--debug"), QStringLiteral("--load"), library, script} << 5
                           << QStringLiteral("module 42 one two") << QStringLiteral("D/wtest: load");
    // The reference names each method with the arguments a script gives,
    // how it answers and its thread; the module's events and constants; a
    // view's props with their script forms and its event props.
    const QStringList reference{QStringLiteral("--load"), library, QStringLiteral("--reference")};
    QTest::newRow("reference: promise method") << reference << 0
                                               << QStringLiteral("| `settleUI` | `ok, value` | promise | GUI |")
                                               << QString();
    QTest::newRow("reference: callback method") << reference << 0
                                                << QStringLiteral("| `echoJS` | `value, callback` | callbacks | script |")
                                                << QString();
    QTest::newRow("reference: overloads") << reference << 0
                                          << QStringLiteral("| `overload` | `a` | returns | script |\n"
                                                            "| `overload` | `a, b` | returns | script |")
                                          << QString();
    QTest::newRow("reference: constant") << reference << 0 << QStringLiteral("| `ANSWER` | `42` |") << QString();
    QTest::newRow("reference: view") << reference << 0 << QStringLiteral("View `WexaTestBox`") << QString();
    QTest::newRow("reference with a script") << QStringList{QStringLiteral("--reference"), script} << 2 << QString()
                                             << QStringLiteral("--reference runs no script");
}

void tst_WexaHost::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile probe(dir.filePath(QStringLiteral("probe.js")));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write("const m = NativeModules.WexaTestModule;\n"
                "console.log('module', m ? m.ANSWER : 'none', ...(wexa.args.length ? wexa.args : ['one', 'two']));\n"
                "wexa.exit(5);\n");
    probe.close();

    const HostRun run = runHost(QStringList{QStringLiteral("--timeout=30")} + arguments, dir.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    if (!out.isEmpty())
        QVERIFY2(run.out.join(QLatin1Char('\n')).contains(out), qPrintable(run.out.join(QLatin1Char('\n'))));
    if (!err.isEmpty())
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

void tst_WexaHost::grabWindows()
{
    // Before the run ends, each visible window is saved as a PNG named after
    // its native window id, in a folder made for it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("grab.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("const t = NativeModules.WexaTestModule;\n"
                 "AppRegistry.registerComponent('GrabApp', function (rootTag) {\n"
                 "    const box = UIManager.allocateTag();\n"
                 "    UIManager.createView(box, 'WexaTestBox', rootTag, { style: { left: 10, top: 10, width: 50, height: 40 } });\n"
                 "    UIManager.setChildren(rootTag, [box]);\n"
                 "});\n"
                 "new Promise(resolve => t.openRoot('GrabApp', {}, resolve))\n"
                 "    .then(() => { console.log('built'); wexa.exit(0); });\n");
    script.close();
    const QString folder = dir.filePath(QStringLiteral("shots/run"));
    const HostRun run = runHost({QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY), QStringLiteral("--timeout"),
                                 QStringLiteral("30"), QStringLiteral("--grab"), folder, script.fileName()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    QCOMPARE(run.out, QStringList{QStringLiteral("built")});
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.png$")).match(files.first()).hasMatch(), qPrintable(files.first()));
    const QImage image(QDir(folder).filePath(files.first()));
    QCOMPARE(image.size(), QSize(400, 300));
}

// A picture that cannot be written whole (past the file size limit, which
// the host's run inherits) is no picture: the line names the file and the
// system's reason, and neither a cut file nor a temporary one is left.
void tst_WexaHost::grabPastFileSizeLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("grab.js"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("const win = NativeModules.RCTQWinManager;\n"
                   "win.createWindow(1, { title: 'Grab', geometry: { width: 300, height: 200 } }, id => {\n"
                   "    console.log('window ' + id);\n"
                   "    wexa.exit(0);\n"
                   "});\n");
    }
    const QString folder = dir.filePath(QStringLiteral("shots"));
    QVERIFY(QDir().mkpath(folder));
    HostRun run;
    {
        // Below a PNG of the window, above the host's other writes.
        const VoTest::FileSizeLimit limit(600);
        QVERIFY(limit.ok());
        run = runHost({QStringLiteral("--load"), QStringLiteral("vogui"), QStringLiteral("--timeout"),
                       QStringLiteral("60"), QStringLiteral("--grab"), folder, script});
    }
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.size(), 1);
    const QString file = QDir(folder).filePath(run.out.first().mid(7) + QStringLiteral(".png"));
    QVERIFY2(run.err.contains(QStringLiteral("wexa-host: cannot save %1: File too large").arg(file)),
             qPrintable(run.err));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

namespace {

// The number of colours in image (up to limit).
int colourCount(const QImage &image, int limit = 16)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < limit; ++y) {
        for (int x = 0; x < image.width() && colours.size() < limit; ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

} // namespace

namespace {

// A window, a message box over it, and in a later turn a context menu
// (whose call the box's loop runs), then the end: the end comes while both
// loops run, and while the menu's is starting.
const char PopupsScript[] =
    "const win = NativeModules.RCTQWinManager;\n"
    "win.createWindow(1, { title: 'Grab', geometry: { width: 300, height: 200 } }, id => {\n"
    "    console.log('window ' + id);\n"
    "    NativeModules.RCTQMessageBox.show(1, 1, 'Note', 'A box over the window', 0x400, 0x400, () => {});\n"
    "    setTimeout(() => {\n"
    "        NativeModules.RCTQMenuManager.show({ x: 20, y: 20, anchor: 0 },\n"
    "            [{ text: 'Open', data: 'open' }, null, { text: 'Close', data: 'close' }], () => {});\n"
    "        wexa.exit(0);\n"
    "    }, 0);\n"
    "});\n";

// Writes PopupsScript to path.
bool writePopupsScript(const QString &path)
{
    QFile script(path);
    return script.open(QIODevice::WriteOnly) && script.write(PopupsScript) == qint64(sizeof(PopupsScript) - 1);
}

QStringList popupsArguments(const QString &script, const QString &folder)
{
    return {QStringLiteral("--load"), QStringLiteral("vogui"), QStringLiteral("--timeout"), QStringLiteral("120"),
            QStringLiteral("--grab"), folder, script};
}

// The run of PopupsScript ended in order with its three pictures: the
// window under the id the script was given, the box and the menu by kind,
// each showing what it holds.
void checkPopupsRun(const HostRun &run, const QString &folder)
{
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    QCOMPARE(run.out.size(), 1);
    QVERIFY2(run.out.first().startsWith(QLatin1String("window ")), qPrintable(run.out.first()));
    const QString window = run.out.first().mid(7);
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QVERIFY2(files.size() == 3, qPrintable(files.join(QLatin1Char(' ')) + QLatin1Char('\n') + run.err));
    QVERIFY2(files.removeOne(window + QStringLiteral(".png")), qPrintable(files.join(QLatin1Char(' '))));
    const QRegularExpression kinds(QStringLiteral("^\\d+-(menu|messagebox)\\.png$"));
    QStringList found;
    for (const QString &file : qAsConst(files)) {
        const QRegularExpressionMatch match = kinds.match(file);
        QVERIFY2(match.hasMatch(), qPrintable(file));
        found.append(match.captured(1));
    }
    found.sort();
    QCOMPARE(found, (QStringList{QStringLiteral("menu"), QStringLiteral("messagebox")}));
    const QImage windowImage(QDir(folder).filePath(window + QStringLiteral(".png")));
    QCOMPARE(windowImage.size(), QSize(300, 200));
    // A box shows its text and button, a menu its entries: not one colour.
    for (const QString &file : qAsConst(files)) {
        const QImage image(QDir(folder).filePath(file));
        QVERIFY2(!image.isNull(), qPrintable(file));
        QVERIFY2(colourCount(image) > 3, qPrintable(file));
    }
}

// Runs the host once for each list of arguments, atOnce of them at a time,
// this thread's event loop running meanwhile.
QList<HostRun> runHostsAtOnce(const QList<QStringList> &argumentLists, int atOnce)
{
    QList<HostRun> runs;
    runs.reserve(argumentLists.size());
    for (int i = 0; i < argumentLists.size(); ++i)
        runs.append(HostRun());
    std::vector<std::unique_ptr<QProcess>> processes(argumentLists.size());
    int next = 0, running = 0, ended = 0;
    const auto startNext = [&] {
        const int i = next++;
        processes[i].reset(new QProcess);
        QProcess *process = processes[i].get();
        QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         [&runs, &running, &ended, process, i](int code, QProcess::ExitStatus status) {
            HostRun &run = runs[i];
            run.finished = true;
            run.exitCode = status == QProcess::NormalExit ? code : -1;
            run.out = QString::fromUtf8(process->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            run.err = QString::fromUtf8(process->readAllStandardError());
            --running;
            ++ended;
        });
        process->start(QStringLiteral(WEXA_HOST_PROGRAM), argumentLists.at(i));
        ++running;
    };
    while (ended < argumentLists.size()) {
        while (running < atOnce && next < argumentLists.size())
            startNext();
        const int before = ended;
        if (!QTest::qWaitFor([&] { return ended > before; }, 180000))
            break;
    }
    for (auto &process : processes) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    return runs;
}

} // namespace

// A message box and a context menu open when the run ends are saved as well
// as their window, each under its own name, each showing what it holds.
void tst_WexaHost::grabPopups()
{
#ifndef WEXA_HOST_VOGUI
    QSKIP("libvogui is not part of this build");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("popups.js"));
    QVERIFY(writePopupsScript(script));
    const QString folder = dir.filePath(QStringLiteral("shots"));
    checkPopupsRun(runHost(popupsArguments(script, folder)), folder);
#endif
}

// The same end many times, many runs at once: the end comes at every moment
// of the popups' loops starting and running; each run ends in order, at
// once, with its pictures.
void tst_WexaHost::popupsEndInParallel()
{
#ifndef WEXA_HOST_VOGUI
    QSKIP("libvogui is not part of this build");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("popups.js"));
    QVERIFY(writePopupsScript(script));
    const int count = 16;
    QList<QStringList> arguments;
    for (int i = 0; i < count; ++i)
        arguments.append(popupsArguments(script, dir.filePath(QStringLiteral("shots%1").arg(i))));
    const QList<HostRun> runs = runHostsAtOnce(arguments, 8);
    for (int i = 0; i < count; ++i) {
        checkPopupsRun(runs.at(i), dir.filePath(QStringLiteral("shots%1").arg(i)));
        if (QTest::currentTestFailed()) {
            qWarning("run %d of %d", i + 1, count);
            return;
        }
        // Not ended by the watchdog.
        QVERIFY2(!runs.at(i).err.contains(QLatin1String("wexa-host:")), qPrintable(runs.at(i).err));
    }
#endif
}

void tst_WexaHost::filesExample()
{
#ifndef WEXA_HOST_EXAMPLES
    QSKIP("libvomod is not part of this build");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const HostRun run = runHost(QStringList{QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--timeout"),
                                            QStringLiteral("60"), QStringLiteral(WEXA_HOST_EXAMPLES "/files.js"),
                                            dir.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    const QStringList expected{
        QStringLiteral("folder %1/wexa-files-example is ready").arg(dir.path()),
        QString::fromUtf8("read back: \"Gr\xc3\xbc\xc3\x9f" "e from wexa-host\\n\""),
        QStringLiteral("md5: 65544a97deeaed2d79d291a05b96e48b"),
        QStringLiteral("info: hello.txt 23 bytes, exists: true"),
        QStringLiteral("entry: file hello.txt 23"),
        QStringLiteral("reading a missing file, which fails (a warning follows)"),
        QStringLiteral("reading a missing file fails: open file error"),
        QStringLiteral("cleaned up"),
    };
    QCOMPARE(run.out, expected);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("wexa-files-example"))));
#endif
}

// A script reads a JSON file of 1.7 MB as text and parses it (readFile
// answers bytes; TextDecoder makes the text).
void tst_WexaHost::textFromFile()
{
#ifndef WEXA_HOST_EXAMPLES
    QSKIP("libvomod is not part of this build");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Mixed ASCII, two-, three- and four-byte characters; a byte order mark
    // first, as some editors write it.
    const QString note = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e, \xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c "
                                           "\xe6\x88\x91\xe8\x83\xbd \xf0\x9f\x99\x82");
    QString json = QStringLiteral("[");
    qint64 ids = 0;
    int count = 0;
    QString lastName;
    qint64 size = 0;
    while (size < 1700 * 1024) {
        lastName = QStringLiteral("%1 %2").arg(note).arg(count);
        const QString item =
            QStringLiteral("%1{\"id\": %2, \"name\": \"%3\", \"text\": \"%4 %4 %4\", \"tags\": [\"a\", \"%5\"]}\n")
                .arg(count ? QStringLiteral(",") : QString())
                .arg(count)
                .arg(lastName, note, note.left(4));
        json += item;
        size += item.toUtf8().size();
        ids += count;
        ++count;
    }
    json += QLatin1Char(']');
    const QByteArray bytes = QByteArray("\xef\xbb\xbf") + json.toUtf8();
    const QString path = dir.filePath(QStringLiteral("items.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    const HostRun run = runHost(QStringList{QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--timeout"),
                                            QStringLiteral("120"),
                                            QFileInfo(QStringLiteral(WEXA_HOST_SERVICES_SCRIPT))
                                                .dir()
                                                .filePath(QStringLiteral("text.js")),
                                            path});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    const QString figures = QStringLiteral("%1 %2 %3 %4 %5").arg(bytes.size()).arg(json.size()).arg(count).arg(ids).arg(lastName);
    QCOMPARE(run.out, (QStringList{QStringLiteral("sync ") + figures, QStringLiteral("streamed true"),
                                   QStringLiteral("promise ") + figures}));
#endif
}

void tst_WexaHost::signalEndsRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    // What holds the GUI thread when the signal comes: nothing, a module
    // that sleeps, a copy from a named pipe that nobody writes to.
    QTest::addColumn<QString>("block");
    // How many times the signal comes: a second one ends the host at once.
    QTest::addColumn<int>("count");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("SIGTERM") << QString() << 1;
    QTest::newRow("SIGINT") << int(SIGINT) << QStringLiteral("SIGINT") << QString() << 1;
    QTest::newRow("SIGTERM, GUI thread held") << int(SIGTERM) << QStringLiteral("SIGTERM") << QStringLiteral("module")
                                              << 1;
    QTest::newRow("SIGINT, copy from a pipe") << int(SIGINT) << QStringLiteral("SIGINT") << QStringLiteral("fifo") << 1;
    QTest::newRow("SIGTERM twice, GUI thread held")
        << int(SIGTERM) << QStringLiteral("SIGTERM") << QStringLiteral("module") << 2;
}

// SIGTERM and SIGINT end the run as wexa.exit() does: the child the script
// started through the process module is stopped, the host's temporary
// folder goes, and the exit code is a shell's for the signal. So it is when
// a module holds the GUI thread and the run cannot end in order: the host
// then ends by itself a few seconds after the signal, or at a second one.
// A copy from a FIFO nobody writes once held the GUI thread for good; it
// is refused at once now, and the run ends in order.
void tst_WexaHost::signalEndsRun()
{
#ifndef WEXA_HOST_EXAMPLES
    QSKIP("libvomod is not part of this build");
#else
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(QString, block);
    QFETCH(int, count);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile script(dir.filePath(QStringLiteral("child.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The program leaves a child of its own, which goes with it: the
    // orderly end stops the program's group, the forced end kills it.
    const QString grandchildFile = dir.filePath(QStringLiteral("grandchild"));
    script.write("const block = wexa.args[0];\n"
                 "NativeModules.RNProcessManager.startProcess(1, 'sh', ['-c', 'sleep 300 & echo $! > \"$0\"; "
                 "exec sleep 300', wexa.args[3]], pid => {\n"
                 "    console.log('child ' + pid);\n"
                 "    if (block === 'module')\n"
                 "        NativeModules.WexaTestModule.blockUI(120);\n"
                 "    else if (block === 'fifo')\n"
                 "        NativeModules.RNFileManager.copy(wexa.args[1], wexa.args[2], false, false);\n"
                 "});\n"
                 "setTimeout(() => wexa.exit(3), 60000);\n");
    script.close();

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR")); // the host makes its own in TMPDIR
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--load"),
                QStringLiteral(WEXA_HOST_TEST_LIBRARY), QStringLiteral("--timeout"), QStringLiteral("90"),
                script.fileName(), block.isEmpty() ? QStringLiteral("none") : block, fifo,
                dir.filePath(QStringLiteral("copy")), grandchildFile});
    QVERIFY(host.waitForStarted());
    QVERIFY(QTest::qWaitFor([&host] { return host.canReadLine() || host.state() != QProcess::Running; }, 60000));
    const QByteArray line = host.readLine().trimmed();
    QVERIFY2(line.startsWith("child "), line.constData());
    const qint64 child = line.mid(6).toLongLong();
    QVERIFY(child > 0);
    const QString childProc = QStringLiteral("/proc/%1").arg(child);
    QVERIFY(QFileInfo::exists(childProc));
    qint64 grandchild = 0;
    QVERIFY(QTest::qWaitFor([&] {
        QFile file(grandchildFile);
        grandchild = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        return grandchild > 0;
    }, 60000));
    const QStringList hostDirs{QStringLiteral("wexa-host-*")};
    QCOMPARE(QDir(tmp).entryList(hostDirs, QDir::Dirs).size(), 1);
    QByteArray err;
    // The GUI thread is held before the signal comes.
    if (block == QLatin1String("module")) {
        QVERIFY(QTest::qWaitFor([&] {
            err += host.readAllStandardError();
            return err.contains("I/wtest: blocking the GUI thread") || host.state() != QProcess::Running;
        }, 60000));
        QVERIFY2(err.contains("I/wtest: blocking the GUI thread"), err.constData());
    } else if (block == QLatin1String("fifo")) {
        QVERIFY(QTest::qWaitFor([&] {
            err += host.readAllStandardError();
            return err.contains(": not a regular file") || host.state() != QProcess::Running;
        }, 60000));
        QVERIFY2(err.contains("W/filemgr: copy error: "), err.constData());
    }

    const pid_t pid = pid_t(host.processId());
    QCOMPARE(::kill(pid, signal), 0);
    const QByteArray ending = QStringLiteral("wexa-host: %1; ending the run").arg(name).toUtf8();
    if (count == 2) {
        QVERIFY(QTest::qWaitFor([&] {
            err += host.readAllStandardError();
            return err.contains(ending) || host.state() != QProcess::Running;
        }, 60000));
        QCOMPARE(::kill(pid, signal), 0);
    }
    const bool ended = host.waitForFinished(60000);
    // Killed, it waits for its new parent to reap it: a zombie is gone.
    const auto running = [](qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        return close < 0 || line.mid(close + 2, 1) != "Z";
    };
    const bool childLeft = !QTest::qWaitFor([&] { return !running(child); }, 30000);
    const bool grandchildLeft = !QTest::qWaitFor([&] { return !running(grandchild); }, 30000);
    if (!ended)
        host.kill();
    if (childLeft) // not to leave it behind when the test fails
        ::kill(pid_t(child), SIGKILL);
    if (grandchildLeft)
        ::kill(pid_t(grandchild), SIGKILL);
    QVERIFY(ended);
    QVERIFY(!grandchildLeft);
    err += host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 128 + signal);
    QVERIFY2(err.contains(ending), err.constData());
    // Held, the run ends without its usual order: a while after the signal,
    // or at the second one.
    QCOMPARE(err.contains("wexa-host: the run did not stop; exiting"), block == QLatin1String("module") && count == 1);
    QCOMPARE(err.contains(QStringLiteral("wexa-host: %1 again; exiting").arg(name).toUtf8()), count == 2);
    QVERIFY(!childLeft);
    QCOMPARE(QDir(tmp).entryList(hostDirs, QDir::Dirs), QStringList());
#endif
}

void tst_WexaHost::signalDuringLargeItem_data()
{
    // Held: the GUI thread is held when the signal comes, which comes twice:
    // the host ends at once, without the extraction's own clean-up.
    QTest::addColumn<bool>("held");
    QTest::newRow("in order") << false;
    QTest::newRow("forced") << true;
}

// SIGTERM while an extraction writes a large file: ended in order, the
// extraction stops in the middle of the file; ended by force, the host
// removes the file's temporary name itself. Either way no hidden file stays
// in the target folder, and no part of the file.
void tst_WexaHost::signalDuringLargeItem()
{
#ifndef WEXA_HOST_EXAMPLES
    QSKIP("libvomod is not part of this build");
#else
    QFETCH(bool, held);
    if (QStandardPaths::findExecutable(QStringLiteral("tar")).isEmpty())
        QFAIL("tar is not installed (scripts/packages.txt lists it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A sparse file of 4 GiB: the tarball stays small, the extraction writes
    // it in full unless it is stopped.
    const QString source = dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(source));
    QFile large(source + QStringLiteral("/big.bin"));
    QVERIFY(large.open(QIODevice::WriteOnly));
    QVERIFY(large.resize(qint64(4) << 30));
    large.close();
    const QString tarball = dir.filePath(QStringLiteral("big.tar"));
    QCOMPARE(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("--sparse"), QStringLiteral("-cf"), tarball,
                                                       QStringLiteral("-C"), source, QStringLiteral("big.bin")}),
             0);
    QVERIFY(large.remove());
    const QString out = dir.filePath(QStringLiteral("out"));
    QFile script(dir.filePath(QStringLiteral("extract.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("NativeModules.RNFileManager.extract(1, wexa.args[0], wexa.args[1], true);\n"
                 "if (wexa.args[2] === 'held')\n"
                 "    NativeModules.WexaTestModule.blockUI(120);\n"
                 "setTimeout(() => wexa.exit(3), 60000);\n");
    script.close();

    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {QStringLiteral("--load"), QStringLiteral("vomod"), QStringLiteral("--load"),
                QStringLiteral(WEXA_HOST_TEST_LIBRARY), QStringLiteral("--timeout"), QStringLiteral("90"),
                script.fileName(), tarball, out, held ? QStringLiteral("held") : QStringLiteral("free")});
    QVERIFY(host.waitForStarted());
    QByteArray err;
    // The file is on its way once its temporary file has grown, and the GUI
    // thread is held when it is to be.
    const QDir folder(out);
    const bool writing = QTest::qWaitFor([&] {
        err += host.readAllStandardError();
        const QFileInfoList hidden = folder.entryInfoList({QStringLiteral(".big.bin.*")}, QDir::Files | QDir::Hidden);
        return (!hidden.isEmpty() && hidden.first().size() >= (qint64(16) << 20)
                && (!held || err.contains("I/wtest: blocking the GUI thread")))
               || host.state() != QProcess::Running;
    }, 60000);
    const pid_t pid = pid_t(host.processId());
    if (writing && host.state() == QProcess::Running) {
        QCOMPARE(::kill(pid, SIGTERM), 0);
        // One signal at a time: a second one pending with the first is lost.
        if (held && QTest::qWaitFor([&] {
                err += host.readAllStandardError();
                return err.contains("wexa-host: SIGTERM; ending the run") || host.state() != QProcess::Running;
            }, 60000))
            QCOMPARE(::kill(pid, SIGTERM), 0);
    }
    const bool ended = host.waitForFinished(60000);
    if (!ended)
        host.kill();
    err += host.readAllStandardError();
    QVERIFY2(writing, err.constData());
    QVERIFY(ended);
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 128 + SIGTERM);
    QCOMPARE(err.contains("wexa-host: SIGTERM again; exiting"), held);
    QVERIFY2(!err.contains("wexa-host: the run did not stop; exiting"), err.constData());
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
#endif
}

void tst_WexaHost::signalDuringStartUp_data()
{
    QTest::addColumn<int>("signal");
    // What the start-up is doing when the signal comes: whatever it does at
    // that moment; loading a library that is slow to load (the end then
    // reaches the GUI thread while it waits for the script thread); running
    // a script whose first turn is long.
    QTest::addColumn<QString>("slow");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QString();
    QTest::newRow("SIGINT") << int(SIGINT) << QString();
    QTest::newRow("SIGTERM, library loading") << int(SIGTERM) << QStringLiteral("library");
    QTest::newRow("SIGINT, script starting") << int(SIGINT) << QStringLiteral("script");
}

// SIGTERM and SIGINT end the run in order at any moment after the host has
// set its handlers: while the libraries load, while the GUI thread waits for
// the script thread to take the script, while the script's first turn runs.
// Each run gets its signal at another moment; none is left to the
// watchdog's forced end.
void tst_WexaHost::signalDuringStartUp()
{
    QFETCH(int, signal);
    QFETCH(QString, slow);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("start.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    if (slow == QLatin1String("script"))
        script.write("console.log('starting');\n"
                     "const until = Date.now() + 4000;\n"
                     "while (Date.now() < until) {}\n");
    script.write("setTimeout(() => wexa.exit(3), 60000);\n");
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (slow == QLatin1String("library"))
        env.insert(QStringLiteral("WEXA_TEST_LOAD_MS"), QStringLiteral("1500"));
    const int runs = 6;
    for (int i = 0; i < runs; ++i) {
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(WEXA_HOST_PROGRAM), {QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                                        QStringLiteral("--timeout"), QStringLiteral("90"),
                                                        script.fileName()});
        QVERIFY(host.waitForStarted());
        const qint64 pid = host.processId();
        QVERIFY(QTest::qWaitFor([&host, pid] {
            return (signalIn(pid, "SigCgt", SIGTERM) && signalIn(pid, "SigCgt", SIGINT))
                   || host.state() != QProcess::Running;
        }, 60000));
        QByteArray err;
        if (slow == QLatin1String("library")) {
            QVERIFY(QTest::qWaitFor([&] {
                err += host.readAllStandardError();
                return err.contains("I/wtest: loading slowly") || host.state() != QProcess::Running;
            }, 60000));
        } else if (slow == QLatin1String("script")) {
            QVERIFY(QTest::qWaitFor([&host] { return host.canReadLine() || host.state() != QProcess::Running; }, 60000));
        }
        QCOMPARE(host.state(), QProcess::Running);
        // Each run at a later moment: the moments the start-up passes
        // through on a loaded machine and on an idle one.
        QThread::msleep(unsigned(i) * 70);
        QCOMPARE(::kill(pid_t(pid), signal), 0);
        const bool ended = endedInTime(host, 60000);
        err += host.readAllStandardError();
        QVERIFY2(ended, err.constData());
        checkOrderlyEnd(host, err, signal, QStringLiteral("run %1, %2 ms after the handlers").arg(i + 1).arg(i * 70));
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_WexaHost::forcedEndIsNoSuccess_data()
{
    QTest::addColumn<int>("scriptCode");
    // SIGTERMs sent while the end hangs: the host forces it 5 s after the
    // first, or at the second.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("0, forced after the grace") << 0 << 1 << 125;
    QTest::newRow("0, forced at a second signal") << 0 << 2 << 125;
    QTest::newRow("7 kept") << 7 << 1 << 7;
}

// A run whose end the host had to force is not reported as a success: the
// script's 0 becomes 125, with a line that says so; another code the script
// gave is kept.
void tst_WexaHost::forcedEndIsNoSuccess()
{
    QFETCH(int, scriptCode);
    QFETCH(int, count);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("hold.js")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("NativeModules.WexaTestModule.holdEnd(120);\nwexa.exit(%1);\n").arg(scriptCode).toUtf8());
    script.close();
    QProcess host;
    host.start(QStringLiteral(WEXA_HOST_PROGRAM), {QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                                    QStringLiteral("--timeout"), QStringLiteral("90"), script.fileName()});
    QVERIFY(host.waitForStarted());
    QByteArray err;
    QVERIFY(QTest::qWaitFor([&] {
        err += host.readAllStandardError();
        return err.contains("I/wtest: holding the end") || host.state() != QProcess::Running;
    }, 60000));
    QVERIFY2(err.contains("I/wtest: holding the end"), err.constData());
    const qint64 pid = host.processId();
    for (int i = 0; i < count; ++i) {
        // One at a time: a signal still pending would take the next one in.
        QVERIFY(QTest::qWaitFor([pid] {
            return !signalIn(pid, "SigPnd", SIGTERM) && !signalIn(pid, "ShdPnd", SIGTERM);
        }, 60000));
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    }
    const bool ended = endedInTime(host, 60000);
    err += host.readAllStandardError();
    QVERIFY2(ended, err.constData());
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == exitCode, qPrintable(QString::number(host.exitCode()) + QLatin1Char('\n') + err));
    QVERIFY2(err.contains(count == 1 ? "wexa-host: the run did not stop; exiting\n" : "wexa-host: SIGTERM again; exiting\n"),
             err.constData());
    QCOMPARE(err.contains("wexa-host: its end was forced: exit code 125, not the script's 0\n"), scriptCode == 0);
}

// The global WebSocket against servers of this test: open, text and binary
// echo, close codes both ways, a refused port, a bad URL, a self-signed
// certificate, the message events of two sockets in turns; the socket still
// open at the end is closed as going away.
void tst_WexaHost::webSockets()
{
    QTemporaryDir dir;
    QSslCertificate cert;
    QSslKey key;
    QVERIFY(WexaTestHttpServer::makeCertificate(dir.path(), &cert, &key));
    WexaTestWebSocketServer server, tlsServer;
    QVERIFY(server.listenPlain());
    QVERIFY(tlsServer.listenTls(cert, key));
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const HostRun run = runHost(QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                            QStringLiteral("--timeout"), QStringLiteral("60"),
                                            QStringLiteral(WEXA_HOST_WEBSOCKET_SCRIPT), server.url().toString(),
                                            tlsServer.url().toString(),
                                            QStringLiteral("ws://127.0.0.1:%1/").arg(closedPort)},
                                QString(), true);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    const QStringList expected{
        QStringLiteral("new 0 number true arraybuffer"),
        QStringLiteral("early send: INVALID_STATE_ERR"),
        QStringLiteral("open 1 true"),
        QStringLiteral("text h\u00e9llo"),
        QStringLiteral("binary true 1,2,255"),
        QStringLiteral("server close 4000 bye true 3 1"),
        QStringLiteral("second id true"),
        QStringLiteral("bad code: RangeError"),
        QStringLiteral("closing 2"),
        QStringLiteral("client close 4321 done 3"),
        QStringLiteral("refused 1006 true true"),
        QStringLiteral("bad url 1006 true"),
        QStringLiteral("tls 1006 true true"),
        QStringLiteral("a: true true message a1 type,data,target; listener a1; true true message a2 type,data,target; "
                       "listener a2; true true message a3 type,data,target; listener a3"),
        QStringLiteral("b: true true message b1 type,data,target; listener b1; true true message b2 type,data,target; "
                       "listener b2; true true message b3 type,data,target; listener b3"),
        QStringLiteral("b closed 1000"),
        QStringLiteral("end"),
    };
    QCOMPARE(run.out, expected);
    QVERIFY(WexaTestKit::waitFor([&] { return server.openCount() == 0; }));
    QCOMPARE(server.clientCloses().size(), 3);
    QCOMPARE(server.clientCloses().at(0), qMakePair(4321, QStringLiteral("done")));
    QCOMPARE(server.clientCloses().at(1).first, 1000);
    QCOMPARE(server.clientCloses().at(2).first, 1001);
    QCOMPARE(tlsServer.openCount(), 0);
}

// What a script sees of servers that break the protocol, send a message over
// the limit, flood it with pings or never answer its close: an error, then a
// close that is not clean, or (the close unanswered) only that close; a
// handshake the script's own close completes is clean. Protocols and
// headers that would add lines of their own to the handshake request throw
// a SyntaxError at the constructor, and no connection is made for them.
void tst_WexaHost::webSocketsHostile()
{
    using Raw = WexaTestRawWebSocketServer;
    Raw record, utf8, big, flood, silent;
    utf8.setAfterHandshake(Raw::frame(0x81, "caf\xc3"));
    big.setAfterHandshake(Raw::frameHeader(0x82, 1025));
    flood.setReads(false);
    flood.setPingFlood(qint64(256) * 1024 * 1024);
    silent.setAnswerClose(false);
    for (Raw *server : {&record, &utf8, &big, &flood, &silent})
        QVERIFY(server->listen());
    qputenv("WEXA_WEBSOCKET_MAX_MESSAGE", "1024");
    const HostRun run = runHost(QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                            QStringLiteral("--timeout"), QStringLiteral("90"),
                                            QFileInfo(QStringLiteral(WEXA_HOST_WEBSOCKET_SCRIPT))
                                                .dir()
                                                .filePath(QStringLiteral("hostile.js")),
                                            record.url().toString(), utf8.url().toString(), big.url().toString(),
                                            flood.url().toString(), silent.url().toString()},
                                QString(), true);
    qunsetenv("WEXA_WEBSOCKET_MAX_MESSAGE");
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    const QStringList expected{
        QStringLiteral("protocol with CR LF: SyntaxError"),
        QStringLiteral("protocol with a space: SyntaxError"),
        QStringLiteral("empty protocol: SyntaxError"),
        QStringLiteral("header name with CR LF: SyntaxError"),
        QStringLiteral("header value with CR LF: SyntaxError"),
        QStringLiteral("header value with NUL: SyntaxError"),
        QStringLiteral("closed by the script: open chat, close 4000 true"),
        QStringLiteral("not UTF-8: open, error, close 1007 false"),
        QStringLiteral("too big: open, error, close 1009 false"),
        QStringLiteral("ping flood: open, error, close 1006 false"),
        QStringLiteral("close never answered: open, close 1006 false"),
    };
    QCOMPARE(run.out, expected);
    QCOMPARE(record.connectionCount(), 1);
    const QByteArray request = record.requests().value(0);
    QVERIFY2(request.contains("\r\nX-Token: abc") && request.contains("\r\nSec-WebSocket-Protocol: chat, v2\r\n")
                 && !request.contains("X-Injected"),
             request.constData());
    QCOMPARE(record.closeCodes(), QList<int>{4000});
    QCOMPARE(utf8.closeCodes(), QList<int>{1007});
    QCOMPARE(big.closeCodes(), QList<int>{1009});
    QCOMPARE(silent.closeCodes(), QList<int>{1000});
}

// Text with NUL characters reaches the script whole, with its length: from
// the server, through an echo, and as a close reason both ways.
void tst_WexaHost::webSocketTextWithNul()
{
    using Raw = WexaTestRawWebSocketServer;
    WexaTestWebSocketServer echo;
    Raw raw, quiet;
    raw.setAfterHandshake(Raw::frame(0x81, QByteArray("a\0b\0c", 5)) + Raw::frame(0x81, QByteArray("\0start", 6))
                          + Raw::frame(0x81, QByteArray("end\0", 4))
                          + Raw::frame(0x88, Raw::closePayload(4000, QByteArray("bye\0now", 7))));
    QVERIFY(echo.listenPlain());
    QVERIFY(raw.listen());
    QVERIFY(quiet.listen());
    const HostRun run = runHost(QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                            QStringLiteral("--timeout"), QStringLiteral("60"),
                                            QFileInfo(QStringLiteral(WEXA_HOST_WEBSOCKET_SCRIPT))
                                                .dir()
                                                .filePath(QStringLiteral("nul.js")),
                                            echo.url().toString(), raw.url().toString(), quiet.url().toString()},
                                QString(), true);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    const QStringList expected{
        QStringLiteral("raw \"a\\u0000b\\u0000c\" 5"),
        QStringLiteral("raw \"\\u0000start\" 6"),
        QStringLiteral("raw \"end\\u0000\" 4"),
        QStringLiteral("raw close 4000 \"bye\\u0000now\" 7"),
        QStringLiteral("echo \"a\\u0000b\\u0000c\" 5 true"),
        QStringLiteral("echo \"\\u0000start\" 6 true"),
        QStringLiteral("echo \"end\\u0000\" 4 true"),
        QStringLiteral("quiet close 4321"),
    };
    QCOMPARE(run.out, expected);
    QCOMPARE(quiet.closeReasons(), QList<QByteArray>{QByteArray("done\0here", 9)});
}

// No message reaches the script after its close(): neither those already on
// their way nor those the server sends after the close came. A listener
// added while an event is dispatched gets the next event, one removed
// meanwhile is not called.
void tst_WexaHost::webSocketEventsAfterClose()
{
    using Raw = WexaTestRawWebSocketServer;
    QByteArray burst, more;
    for (int i = 0; i < 50; ++i) {
        burst += Raw::frame(0x81, "burst " + QByteArray::number(i));
        more += Raw::frame(0x81, "more " + QByteArray::number(i));
    }
    Raw server;
    server.setAfterHandshake(burst);
    server.setOnClose(more);
    WexaTestWebSocketServer echo;
    QVERIFY(server.listen());
    QVERIFY(echo.listenPlain());
    const HostRun run = runHost(QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                            QStringLiteral("--timeout"), QStringLiteral("60"),
                                            QFileInfo(QStringLiteral(WEXA_HOST_WEBSOCKET_SCRIPT))
                                                .dir()
                                                .filePath(QStringLiteral("dispatch.js")),
                                            server.url().toString(), echo.url().toString()},
                                QString(), true);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    const QStringList expected{
        QStringLiteral("closed at the first message: 1 0 1 3 1000 true"),
        QStringLiteral("listeners: handler 1, listener 1, handler 2, listener 2, late of handler 2, "
                       "late of listener 2"),
    };
    QCOMPARE(run.out, expected);
    QCOMPARE(server.closeCodes(), QList<int>{1000});
}

// Three runs at once, each with eight sockets in the middle of a frame and
// a script that keeps its thread busy past the stall time while the rest
// comes: no socket is cut as stalled, every message comes whole.
void tst_WexaHost::webSocketBusyScripts()
{
    using Raw = WexaTestRawWebSocketServer;
    const QByteArray frame = Raw::frame(0x81, QByteArray(1000, 't'));
    const int half = frame.size() / 2;
    Raw server;
    server.setAfterHandshake(Raw::frame(0x81, "first") + frame.left(half));
    server.setOnMessage(frame.mid(half) + Raw::frame(0x88, Raw::closePayload(1000)));
    QVERIFY(server.listen());
    const QString script = QFileInfo(QStringLiteral(WEXA_HOST_WEBSOCKET_SCRIPT)).dir().filePath(QStringLiteral("busy.js"));
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral(WEXA_HOST_PROGRAM),
                           QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                       QStringLiteral("--timeout"), QStringLiteral("90"), script,
                                       server.url().toString(), QStringLiteral("8")});
    }
    const bool ended = QTest::qWaitFor([&] {
        return std::all_of(runs.begin(), runs.end(),
                           [](const std::unique_ptr<QProcess> &p) { return p->state() == QProcess::NotRunning; });
    }, 180000);
    for (const auto &p : runs) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
    }
    QVERIFY(ended);
    for (const auto &p : runs) {
        const QByteArray out = p->readAllStandardOutput();
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                 (out + p->readAllStandardError()).constData());
        QCOMPARE(out, QByteArray("8 of 8 whole\n"));
    }
    QCOMPARE(server.connectionCount(), 24);
}

// Eight sockets, four at a time, each reopened as the last of its slot
// closes, on a script thread whose turns outlast the close time as a loaded
// machine stretches them: the script closes four at once, the server
// answers each at once, and every close is clean with the script's code.
// (Sockets that ended while the loop handed out its read notices made it
// pass over the next socket's, turn after turn: the last socket of each
// round was judged unanswered, 1006, in every run.)
void tst_WexaHost::webSocketsInSlowTurns()
{
    WexaTestWebSocketServer echo;
    QVERIFY(echo.listenPlain());
    const HostRun run = runHost(QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                            QStringLiteral("--timeout"), QStringLiteral("120"),
                                            QFileInfo(QStringLiteral(WEXA_HOST_WEBSOCKET_SCRIPT))
                                                .dir()
                                                .filePath(QStringLiteral("slowturns.js")),
                                            echo.url().toString(), QStringLiteral("5500")},
                                QString(), true);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    QCOMPARE(run.out, QStringList{QStringLiteral("8 of 8 closed clean")});
    QVERIFY(WexaTestKit::waitFor([&] { return echo.openCount() == 0; }));
    QCOMPARE(echo.clientCloses().size(), 8);
}

// Native bytes handed to the script as buffers are counted, whatever way
// they came (module events, answers): past a bound the engine collects, and
// the buffers the script dropped go.
void tst_WexaHost::buffersCollected()
{
    using Raw = WexaTestRawWebSocketServer;
    const int count = 66; // MiB, past the host's bound of 64
    const QByteArray message = Raw::frame(0x82, QByteArray(1024 * 1024, 'b'));
    QByteArray bytes;
    bytes.reserve(message.size() * count + 8);
    for (int i = 0; i < count; ++i)
        bytes += message;
    Raw server;
    server.setAfterHandshake(bytes + Raw::frame(0x88, Raw::closePayload(1000)));
    QVERIFY(server.listen());
    const HostRun run = runHost(QStringList{QStringLiteral("--load"), QStringLiteral(WEXA_HOST_TEST_LIBRARY),
                                            QStringLiteral("--debug"), QStringLiteral("--timeout"), QStringLiteral("60"),
                                            QFileInfo(QStringLiteral(WEXA_HOST_WEBSOCKET_SCRIPT))
                                                .dir()
                                                .filePath(QStringLiteral("buffers.js")),
                                            server.url().toString(), QString::number(count)},
                                QString(), true);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + run.err));
    const QString total = QString::number(qint64(count) * 1024 * 1024);
    QCOMPARE(run.out, (QStringList{QStringLiteral("messages %1 1000").arg(total), QStringLiteral("answers %1").arg(total)}));
    // Once after the messages, once after the answers.
    const QRegularExpression collected(QStringLiteral("^D/host: \\d+ bytes handed to the script as buffers since the "
                                                      "last collection: collecting$"),
                                       QRegularExpression::MultilineOption);
    QCOMPARE(run.err.count(collected), 2);
}

// The script engine's heap, stack and code are plain anonymous memory, not
// private maps of memfd files (each first touch a page twice).
void tst_WexaHost::engineMemoryAnonymous()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("wait.js"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("const made = [];\n"
               "for (let i = 0; i < 100000; ++i) made.push({ i: i, text: 'item ' + i });\n"
               "console.log('ready ' + made.length);\n"
               "setTimeout(function () { wexa.exit(0); }, 30000);\n");
    file.close();
    QProcess process;
    process.start(QStringLiteral(WEXA_HOST_PROGRAM), QStringList{QStringLiteral("--timeout"), QStringLiteral("60"), script});
    QVERIFY(process.waitForStarted());
    QVERIFY(QTest::qWaitFor([&process] { return process.canReadLine() || process.state() != QProcess::Running; }, 30000));
    QCOMPARE(process.readLine().trimmed(), QByteArray("ready 100000"));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    process.kill();
    process.waitForFinished();
    QVERIFY(!mapped.isEmpty());
    QVERIFY2(!mapped.contains("QtQml"), mapped.constData());
}

QTEST_GUILESS_MAIN(tst_WexaHost)
#include "tst_wexahost.moc"

