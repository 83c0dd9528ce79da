// Runs wexa-host with libvogui on a window script and on the window example.
#include <QtTest/QtTest>

#include "hostrun.h"

// Runs two scripts in the host program and judges each by its exit code and by what it printed.
// runHost comes back with a HostRun; the finished flag is checked first, then the exit code, and
// only then the output lines. The operations script must print exactly the expected lines in their
// order, while the example is matched against a pattern and its error output is searched for host
// warnings.
class tst_RCTQWinHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowOperations();
    void windowExample();
};

void tst_RCTQWinHost::windowOperations()
{
    const HostRun run = runHost(QStringLiteral(VOGUI_TEST_SCRIPTS "/window_ops.js"));
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    const QStringList expected{
        QStringLiteral("created {\"height\":200,\"width\":300,\"x\":100,\"y\":80} visible true"),
        QStringLiteral("winMove 150 120"),
        QStringLiteral("geometry [150,120,300,200]"),
        QStringLiteral("resized [150,120,320,200]"),
        QStringLiteral("after removal []"),
    };
    QCOMPARE(run.out, expected);
}

void tst_RCTQWinHost::windowExample()
{
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/window.js"));
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    const QString out = run.out.join(QLatin1Char('\n'));
    // Root view numbers and the window's position are left open as digits, but the size 400x300
    // must be exact. Only the end is anchored: lines before the first one named here are accepted,
    // further text after the last one is not.
    QVERIFY2(QRegularExpression(QStringLiteral("application Hello runs in root view \\d+ for wexa\n"
                                               "label text: Hello wexa; line edit text: wexa\n"
                                               "window 1: native id given, visible true, geometry \\d+,\\d+ 400x300\n"
                                               "application Hello runs in root view \\d+ for everyone\n"
                                               "label text: Hello everyone; line edit text: everyone\n"
                                               "moved; geometry \\[x, y, width, height\\]: \\[\\d+,\\d+,400,300\\]$"))
                 .match(out)
                 .hasMatch(),
             qPrintable(out));
    // The views were made and updated without a failure.
    QVERIFY2(!run.err.contains(QLatin1String("W/host:")), qPrintable(run.err));
}

// No window is made in this process, so a core application without a GUI is enough to run the
// tests.
QTEST_GUILESS_MAIN(tst_RCTQWinHost)
#include "tst_rctqwinhost.moc"
