// Runs every example through wexa-host offscreen,
// with both module libraries and no arguments, as a newcomer first does: a
// normal user's PATH (no sbin folders), a temporary working, data, config and
// temporary folder of its own, and --grab. Checks what each prints, that the
// application's pictures of the examples' resource file were found, that
// nothing was written into the working folder, and that an example that
// shows something leaves a window open to be grabbed, and that a good run
// prints no line that reads like a failure but the refusals it shows on
// purpose.
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "hostrun.h"

#include <algorithm>

// A home of its own for one example's runs: working, temporary, data and
// config folders, no session bus, and a PATH without sbin folders.
class ExampleHome
{
public:
    ExampleHome()
    {
        for (const char *folder : {"work", "tmp", "data", "config"})
            QDir(m_home.path()).mkpath(QLatin1String(folder));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        m_env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        m_env.insert(QStringLiteral("WEXA_DATA_DIR"), path("data"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path("no-bus"));
        // The web example's engine, as root, runs without Chromium's sandbox.
        m_env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QStringList bins = m_env.value(QStringLiteral("PATH")).split(QLatin1Char(':'));
        bins.erase(std::remove_if(bins.begin(), bins.end(),
                                  [](const QString &dir) { return dir.endsWith(QLatin1String("/sbin")); }),
                   bins.end());
        m_env.insert(QStringLiteral("PATH"), bins.join(QLatin1Char(':')));
    }

    bool isValid() const { return m_home.isValid(); }
    QString path(const char *folder) const { return m_home.filePath(QLatin1String(folder)); }

    // Runs the example with both module libraries, from the working folder;
    // hostOptions go before the script (--grab FOLDER).
    HostRun run(const QString &script, const QStringList &hostOptions = QStringList()) const
    {
        QProcess process;
        process.setWorkingDirectory(path("work"));
        startHost(process, QStringLiteral(VOGUI_EXAMPLES "/") + script,
                  QStringList{QStringLiteral("--load"), QStringLiteral("vomod")} + hostOptions, {}, m_env);
        return finishHost(process);
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
};

class tst_Examples : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsWithoutArguments_data();
    void runsWithoutArguments();
    void sameEveryRun_data();
    void sameEveryRun();
};

void tst_Examples::runsWithoutArguments_data()
{
    QTest::addColumn<QString>("script");
    // Lines that must come in this order (others may come between them).
    QTest::addColumn<QStringList>("lines");
    // Whether it shows something: then it leaves a window for --grab.
    QTest::addColumn<bool>("shows");
    // The warnings it may print: the refusals it shows on purpose, and what
    // a machine without a sound server says.
    QTest::addColumn<QStringList>("warnings");
    const auto row = [](const char *script, const QStringList &lines, bool shows = true,
                        const QStringList &warnings = QStringList()) {
        QTest::newRow(script) << QString::fromLatin1(script) << lines << shows << warnings;
    };
    // A refusal shown on purpose is announced first, so that its warning
    // reads as expected.
    row("animation.js", {QStringLiteral("fade out: animation 1"),
                         QStringLiteral("making a second animation 100, which is refused (a warning follows)"),
                         QStringLiteral("animation 100 finished"),
                         QStringLiteral("stopping 100 again, which is gone (a warning follows)"),
                         QStringLiteral("window slid; geometry [x, y, width, height]: [242,132,300,200]")},
        true, {QStringLiteral("W/animationmgr: createAnimation animation exists: 100"),
               QStringLiteral("W/animationmgr: stopAnimation invalid animation: 100")});
    row("capture.js", {QStringLiteral("scaled grab: saved small.png, 200x150"),
                       QStringLiteral("grabbing without a path, which is refused (a warning follows)"),
                       QStringLiteral("grab without a path: no path")},
        true, {QStringLiteral("W/winmgr: grabWindow no path: 1")});
    // With a broker of its own, which is not on a normal user's PATH.
    row("chat.js", {QStringLiteral("started a broker on loopback"), QStringLiteral("logged in as user 42"),
                    QStringLiteral("message 1 from 42: hello from chat.js")}, false);
    row("classroom.js", {QStringLiteral("user list: 13 people"),
                         QStringLiteral("chat: no broker address given; the rest runs without chat"),
                         QStringLiteral("board: lesson loaded, 3 pages"), QStringLiteral("done")});
    row("containers.js", {QStringLiteral("built 16 views"), QStringLiteral("window 480x220")});
    row("controls.js", {QStringLiteral("built 11 views"), QStringLiteral("window 480x280")});
    row("courseware-list.js", {QStringLiteral("list filled: 5 items"), QStringLiteral("done")});
    row("files.js", {QStringLiteral("md5: 65544a97deeaed2d79d291a05b96e48b"),
                     QStringLiteral("reading a missing file, which fails (a warning follows)"),
                     QStringLiteral("cleaned up")}, false,
        {QStringLiteral("W/filemgr: open file error: ")});
    row("lottie.js", {QStringLiteral("view created, playing once"), QStringLiteral("onAnimationFinish 1"),
                      QStringLiteral("onAnimationFinish 2"), QStringLiteral("stopped on the first frame")});
    row("media-views.js", {QStringLiteral("landscape drawn into the icon cache: yes"),
                           QStringLiteral("views made: chart, image, svg"), QStringLiteral("done")});
    row("popups.js", {QStringLiteral("closed every box"), QStringLiteral("context menu open with 4 items")});
    row("sound.js", {QStringLiteral("prepared: 0.4 s"), QStringLiteral("play answered: true")}, false,
        {QStringLiteral("W/soundmgr: no sound server: "), QStringLiteral("W/qt: Warning: \"Failed to connect: ")});
    row("sqlite.js", {QStringLiteral("inserted: first 1, second 2, third 3"), QStringLiteral("closed")}, false);
    row("system.js", {QStringLiteral("kernel: linux; screens: 800x600; memory known; drives: 1"),
                      QStringLiteral("opening a local file through openUrl, which is refused (a warning follows)"),
                      QStringLiteral("revealing a missing file, which fails (a warning follows)"),
                      QStringLiteral("colour dialog closed with its window: code 0"),
                      QStringLiteral("summary window shows 5 lines")},
        true, {QStringLiteral("W/quimgr: openUrl refused scheme: file"),
               QStringLiteral("W/quimgr: showInGraphicalShell error: no such file: ")});
    row("web.js", {QStringLiteral("page loaded: ok true, title Bridge"),
                   QString::fromUtf8("the page shows: 42 – it's \"the answer\"")});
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
    row("window.js", {QStringLiteral("screen: 0,0 800x600"),
                      QStringLiteral("moved; geometry [x, y, width, height]: [42,32,400,300]")});
}

void tst_Examples::runsWithoutArguments()
{
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    QFETCH(bool, shows);
    QFETCH(QStringList, warnings);
    ExampleHome home;
    QTemporaryDir shots;
    QVERIFY(home.isValid() && shots.isValid());
    const QStringList before = QDir(QStringLiteral(VOGUI_EXAMPLES)).entryList(QDir::Files);

    const HostRun run = home.run(script, {QStringLiteral("--grab"), shots.path()});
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
    // Nothing else that reads like a failure: no warning or error line but
    // those expected, no error text, no transfer left pending.
    static const QRegularExpression failure(QStringLiteral("^[WE]/|error|fail|pending|invalid"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.contains(failure))
            continue;
        const bool expected = std::any_of(warnings.cbegin(), warnings.cend(),
                                          [&line](const QString &warning) { return line.startsWith(warning); });
        QVERIFY2(expected, qPrintable(QStringLiteral("unexpected line: \"%1\"\n%2").arg(line, run.all())));
    }
    // An example writes nothing beside itself, nor into the working folder.
    QCOMPARE(QDir(QStringLiteral(VOGUI_EXAMPLES)).entryList(QDir::Files), before);
    QCOMPARE(QDir(home.path("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    const int pictures = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size();
    if (shows)
        QVERIFY2(pictures > 0, "no window left open for --grab");
    else
        QCOMPARE(pictures, 0);
}

// The examples that keep a database (the SQLite example's table, the chat
// example's message store in the data folder) start it anew: a second run in
// the same home prints the lines the first did.
void tst_Examples::sameEveryRun_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("lines");
    QTest::newRow("sqlite.js") << QStringLiteral("sqlite.js") << 6;
    QTest::newRow("chat.js") << QStringLiteral("chat.js") << 7;
}

void tst_Examples::sameEveryRun()
{
    QFETCH(QString, script);
    QFETCH(int, lines);
    ExampleHome home;
    QVERIFY(home.isValid());
    HostRun first = home.run(script);
    QVERIFY2(first.ok(), qPrintable(first.all()));
    HostRun second = home.run(script);
    QVERIFY2(second.ok(), qPrintable(second.all()));
    // Events of two clients may come in either order.
    first.out.sort();
    second.out.sort();
    QCOMPARE(second.out, first.out);
    QCOMPARE(first.out.size(), lines);
}

QTEST_GUILESS_MAIN(tst_Examples)
#include "tst_examples.moc"
