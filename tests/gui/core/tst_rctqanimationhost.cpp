// Runs the animation example through wexa-host with libvogui.
#include <QtTest/QtTest>

class tst_RCTQAnimationHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void animationExample();
};

void tst_RCTQAnimationHost::animationExample()
{
    QProcess process;
    process.start(QStringLiteral(VOGUI_HOST_PROGRAM),
                  {QStringLiteral("--load"), QStringLiteral("vogui"), QStringLiteral("--timeout"), QStringLiteral("30"),
                   QStringLiteral(VOGUI_EXAMPLES "/animation.js")});
    const bool finished = process.waitForFinished(60000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY(finished);
    const QStringList out =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QString all = out.join(QLatin1Char('\n')) + QLatin1Char('\n') + err;
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(all));
    const QStringList expected{
        QStringLiteral("fade out: animation 1"),
        QStringLiteral("animation 1 finished"),
        QStringLiteral("animation 1 destroyed"),
        QStringLiteral("fade in: animation 2, deleted once it stops"),
        QStringLiteral("animation 2 finished"),
        QStringLiteral("animation 2 destroyed"),
        QStringLiteral("group: animation 100"),
        QStringLiteral("again as 100: animation exists"),
        QStringLiteral("animation 100: stopped -> running"),
        QStringLiteral("animation 100: running -> paused"),
        QStringLiteral("animation 100: paused -> running"),
        QStringLiteral("animation 100: running -> stopped"),
        QStringLiteral("animation 100 finished"),
        QStringLiteral("animation 100 destroyed"),
        QStringLiteral("stopping 100 again: nothing to stop, answered all the same"),
        QStringLiteral("window removed"),
    };
    QCOMPARE(out, expected);
    // The module logged the stop of an id that was gone, and nothing else.
    QVERIFY2(err.contains(QLatin1String("stopAnimation invalid animation: 100")), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("W/host:")), qPrintable(err));
}

QTEST_GUILESS_MAIN(tst_RCTQAnimationHost)
#include "tst_rctqanimationhost.moc"
