// Runs wexa-host with libvogui on the system example, with a config folder
// and a session bus address of its own: no real autostart folder or desktop
// session is touched.
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "hostrun.h"

class tst_RCTQSystemHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void systemExample();
};

// Compares the whole output of one run, so a missing, extra or reordered line fails the case.
void tst_RCTQSystemHost::systemExample()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // Starts from the inherited environment, so the child process keeps everything it needs to
    // run, and then overrides three variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Names a socket inside the fresh folder that nothing creates, so the child cannot connect to
    // a session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + config.filePath(QStringLiteral("no-bus")));
    // Fixes the locale, because the script prints it in its first line.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/system.js"), {}, {}, env);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    const QStringList expected{
        QStringLiteral("system locale: de_DE (German, Germany)"),
        QStringLiteral("system information: disk, display, memory, network, opengl, os, processor"),
        QStringLiteral("kernel: linux; screens: 800x600; memory known; drives: 1"),
        QStringLiteral("asked for disk and opengl: disk, opengl"),
        QStringLiteral("keep the display awake: false"),
        QStringLiteral("let the display sleep: true"),
        QStringLiteral("starts at login: false"),
        QStringLiteral("start at login switched on: true; starts at login: true"),
        QStringLiteral("start at login switched off: true; starts at login: false"),
        QStringLiteral("opening a local file through openUrl, which is refused (a warning follows)"),
        QStringLiteral("openUrl with a local file: false"),
        QStringLiteral("revealing a missing file, which fails (a warning follows)"),
        QStringLiteral("reveal a missing file: false"),
        QStringLiteral("colour dialog open over window 1"),
        QStringLiteral("colour dialog closed with its window: code 0"),
        QStringLiteral("summary window shows 5 lines"),
    };
    QCOMPARE(run.out, expected);
    // The autostart folder is left empty.
    QVERIFY(QDir(config.filePath(QStringLiteral("autostart"))).entryList(QDir::Files).isEmpty());
}

// No GUI application is needed here, since the windows belong to the child process.
QTEST_GUILESS_MAIN(tst_RCTQSystemHost)
#include "tst_rctqsystemhost.moc"
