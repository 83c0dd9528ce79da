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
    const QStringList expected{
        QStringLiteral("closed the boxes of window 1"),
        QStringLiteral("closed every box"),
        QStringLiteral("box without parent answered 4194304"),
        QStringLiteral("box over the window answered 4194304"),
        QStringLiteral("context menu open with 4 items"),
    };
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    QVERIFY2(!err.contains(QLatin1String("W/")), qPrintable(err));
}

QTEST_GUILESS_MAIN(tst_RCTQPopupsHost)
#include "tst_rctqpopupshost.moc"
