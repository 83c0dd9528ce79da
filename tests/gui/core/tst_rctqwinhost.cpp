// Runs wexa-host with libvogui on a window script and on the window example.
#include <QtTest/QtTest>

namespace {

struct HostRun
{
    bool finished = false;
    int exitCode = -1;
    QStringList out;
    QString err;
};

HostRun runHost(const QString &script)
{
    HostRun run;
    QProcess process;
    process.start(QStringLiteral(VOGUI_HOST_PROGRAM),
                  {QStringLiteral("--load"), QStringLiteral("vogui"), QStringLiteral("--timeout"), QStringLiteral("30"),
                   script});
    run.finished = process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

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
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + QLatin1Char('\n') + run.err));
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
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(QLatin1Char('\n')) + QLatin1Char('\n') + run.err));
    const QString out = run.out.join(QLatin1Char('\n'));
    QVERIFY2(QRegularExpression(QStringLiteral("application Hello runs in root view \\d+ for wexa\n"
                                               "label text: Hello wexa; line edit text: wexa\n"
                                               "window 1: native id given, visible true, geometry \\d+,\\d+ 400x300\n"
                                               "application Hello runs in root view \\d+ for everyone\n"
                                               "label text: Hello everyone; line edit text: everyone\n"
                                               "moved; geometry \\[x, y, width, height\\]: \\[\\d+,\\d+,400,300\\]\n"
                                               "removed; geometry now: \\[\\]"))
                 .match(out)
                 .hasMatch(),
             qPrintable(out));
    // The views were made and updated without a failure.
    QVERIFY2(!run.err.contains(QLatin1String("W/host:")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(tst_RCTQWinHost)
#include "tst_rctqwinhost.moc"
