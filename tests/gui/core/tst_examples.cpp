// Runs every example that needs no display through wexa-host
// with both module libraries and no arguments, as a newcomer first does, in
// a temporary working, data, config and temporary folder of its own; checks
// what each prints and that the application's pictures of the examples'
// resource file were found.
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "hostrun.h"

class tst_Examples : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsWithoutArguments_data();
    void runsWithoutArguments();
};

void tst_Examples::runsWithoutArguments_data()
{
    QTest::addColumn<QString>("script");
    // Lines that must come in this order (others may come between them).
    QTest::addColumn<QStringList>("lines");
    const auto row = [](const char *script, const QStringList &lines) {
        QTest::newRow(script) << QString::fromLatin1(script) << lines;
    };
    row("animation.js", {QStringLiteral("fade out: animation 1"), QStringLiteral("animation 100 finished"),
                         QStringLiteral("window removed")});
    row("capture.js", {QStringLiteral("scaled grab: saved small.png, 200x150"),
                       QStringLiteral("grab without a path: no path")});
    // With a broker of its own.
    row("chat.js", {QStringLiteral("started a broker on loopback"), QStringLiteral("logged in as user 42"),
                    QStringLiteral("message 1 from 42: hello from chat.js")});
    row("classroom.js", {QStringLiteral("user list: 13 people"),
                         QStringLiteral("chat: no broker address given; the rest runs without chat"),
                         QStringLiteral("board: lesson loaded, 3 pages"), QStringLiteral("done")});
    row("containers.js", {QStringLiteral("built 16 views"), QStringLiteral("window 480x220")});
    row("controls.js", {QStringLiteral("built 11 views"), QStringLiteral("window 480x280")});
    row("courseware-list.js", {QStringLiteral("list filled: 5 items"), QStringLiteral("done")});
    row("files.js", {QStringLiteral("md5: 65544a97deeaed2d79d291a05b96e48b"), QStringLiteral("cleaned up")});
    row("lottie.js", {QStringLiteral("view created, playing once"), QStringLiteral("onAnimationFinish 1"),
                      QStringLiteral("onAnimationFinish 2")});
    row("media-views.js", {QStringLiteral("landscape drawn into the icon cache: yes"),
                           QStringLiteral("views made: chart, image, svg"), QStringLiteral("done")});
    row("popups.js", {QStringLiteral("closed every box"), QStringLiteral("context menu open with 4 items")});
    row("sound.js", {QStringLiteral("prepared: 0.4 s"), QStringLiteral("play answered: true")});
    row("sqlite.js", {QStringLiteral("inserted: first 1, second 2, third 3"), QStringLiteral("closed")});
    row("system.js", {QStringLiteral("kernel: linux; screens: 800x600; memory known; drives: 1"),
                      QStringLiteral("colour dialog closed with its window: code 0")});
    row("users.js", {QStringLiteral("users added: 500"), QStringLiteral("current in results: 12"),
                     QStringLiteral("done")});
    row("whiteboard.js", {QStringLiteral("courseware loaded: 3 pages"), QStringLiteral("items applied: 3"),
                          QStringLiteral("form at 500,300,200,60"), QStringLiteral("done")});
    // Both sides: the connecting one as a second host process.
    row("whiteboard-peers.js", {QStringLiteral("put aside 2"), QStringLiteral("undo: sent add 2"),
                                QStringLiteral("applied add 1"), QStringLiteral("redo: sent delete 2"),
                                QStringLiteral("done")});
    // Plays the whole class: its own Socket.IO server and a second host as
    // the student; the teacher's side prints the student's changes applied.
    row("whiteboard-classroom.js", {QStringLiteral("put aside 2"), QStringLiteral("undo: sent add 2"),
                                    QStringLiteral("applied add 1"), QStringLiteral("redo: sent delete 2"),
                                    QStringLiteral("done")});
    row("whiteboard-tools.js", {QStringLiteral("tool bar at the top"),
                                QStringLiteral("tool bar at the right, locked"), QStringLiteral("done")});
    row("window.js", {QStringLiteral("screen: 0,0 800x600"), QStringLiteral("removed; geometry now: []")});
}

void tst_Examples::runsWithoutArguments()
{
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    for (const char *folder : {"work", "tmp", "data", "config"})
        QVERIFY(QDir(home.path()).mkpath(QLatin1String(folder)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("WEXA_DATA_DIR"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    const QStringList before = QDir(QStringLiteral(VOGUI_EXAMPLES)).entryList(QDir::Files);

    QProcess process;
    process.setWorkingDirectory(home.filePath(QStringLiteral("work")));
    startHost(process, QStringLiteral(VOGUI_EXAMPLES "/") + script, {QStringLiteral("--load"), QStringLiteral("vomod")},
              {}, env);
    const HostRun run = finishHost(process);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    int at = 0;
    for (const QString &line : lines) {
        while (at < run.out.size() && run.out.at(at) != line)
            ++at;
        QVERIFY2(at < run.out.size(), qPrintable(QStringLiteral("missing or out of order: \"%1\"\n%2")
                                                     .arg(line, run.all())));
        ++at;
    }
    // The application's pictures come from examples.rcc, which the examples
    // register; the user and courseware lists say when one is missing.
    QVERIFY2(!run.err.contains(QLatin1String(" error!!")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String("cannot register")), qPrintable(run.err));
    // An example writes nothing beside itself.
    QCOMPARE(QDir(QStringLiteral(VOGUI_EXAMPLES)).entryList(QDir::Files), before);
}

QTEST_GUILESS_MAIN(tst_Examples)
#include "tst_examples.moc"
