// Runs wexa-host with libvogui on the popups example: message boxes closed
// by the script, then a context menu that the end of the run closes.
#include <QtTest/QtTest>

#include "hostrun.h"

class tst_RCTQPopupsHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void popupsExample();
};

void tst_RCTQPopupsHost::popupsExample()
{
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/popups.js"));
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    // The script's promise reactions may print the closeAll answer and the
    // boxes' answers in either order; the boxes resume innermost first.
    const QStringList &lines = run.out;
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.first(), QStringLiteral("closed the boxes of window 1"));
    QVERIFY(lines.contains(QStringLiteral("closed every box")));
    const int alone = lines.indexOf(QStringLiteral("box without parent answered 4194304"));
    const int over = lines.indexOf(QStringLiteral("box over the window answered 4194304"));
    QVERIFY(alone > 0 && over > alone);
    QCOMPARE(lines.last(), QStringLiteral("context menu open with 4 items"));
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(tst_RCTQPopupsHost)
#include "tst_rctqpopupshost.moc"
