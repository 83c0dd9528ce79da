// Runs wexa-host with libvogui on the popups example: message boxes closed
// by the script, then a context menu that the end of the run closes.
#include <QtTest/QtTest>

class tst_RCTQPopupsHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void popupsExample();
};

void tst_RCTQPopupsHost::popupsExample()
{
    QProcess process;
    process.start(QStringLiteral(VOGUI_HOST_PROGRAM),
                  {QStringLiteral("--load"), QStringLiteral("vogui"), QStringLiteral("--timeout"), QStringLiteral("30"),
                   QStringLiteral(VOGUI_EXAMPLES "/popups.js")});
    const bool finished = process.waitForFinished(60000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY(finished);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(out + err));
    // The script's promise reactions may print the closeAll answer and the
    // boxes' answers in either order; the boxes resume innermost first.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.first(), QStringLiteral("closed the boxes of window 1"));
    QVERIFY(lines.contains(QStringLiteral("closed every box")));
    const int alone = lines.indexOf(QStringLiteral("box without parent answered 4194304"));
    const int over = lines.indexOf(QStringLiteral("box over the window answered 4194304"));
    QVERIFY(alone > 0 && over > alone);
    QCOMPARE(lines.last(), QStringLiteral("context menu open with 4 items"));
    QVERIFY2(!err.contains(QLatin1String("W/")), qPrintable(err));
}

QTEST_GUILESS_MAIN(tst_RCTQPopupsHost)
#include "tst_rctqpopupshost.moc"
