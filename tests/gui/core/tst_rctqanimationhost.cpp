// Runs the animation example through wexa-host with libvogui.
#include <QtTest/QtTest>

#include "hostrun.h"

// Holds the example to its complete printed transcript: an extra line, a missing one or a changed
// order fails the test.
class tst_RCTQAnimationHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void animationExample();
};

void tst_RCTQAnimationHost::animationExample()
{
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/animation.js"));
    // Checked before the exit code, which means nothing for a process that did not end.
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    // The refused second animation 100 must leave the first untouched, so its state changes still
    // follow in full: running, paused, running, stopped, then finished and destroyed.
    const QStringList expected{
        QStringLiteral("fade out: animation 1"),
        QStringLiteral("animation 1 finished"),
        QStringLiteral("animation 1 destroyed"),
        QStringLiteral("fade in: animation 2, deleted once it stops"),
        QStringLiteral("animation 2 finished"),
        QStringLiteral("animation 2 destroyed"),
        QStringLiteral("group: animation 100"),
        QStringLiteral("making a second animation 100, which is refused (a warning follows)"),
        QStringLiteral("again as 100: animation exists"),
        QStringLiteral("animation 100: stopped -> running"),
        QStringLiteral("animation 100: running -> paused"),
        QStringLiteral("animation 100: paused -> running"),
        QStringLiteral("animation 100: running -> stopped"),
        QStringLiteral("animation 100 finished"),
        QStringLiteral("animation 100 destroyed"),
        QStringLiteral("stopping 100 again, which is gone (a warning follows)"),
        QStringLiteral("stopping 100 again: nothing to stop, answered all the same"),
        // The frame slid to (240, 130); the client area is inside its border.
        QStringLiteral("window slid; geometry [x, y, width, height]: [242,132,300,200]"),
    };
    QCOMPARE(run.out, expected);
    // The module logged the stop of an id that was gone, and nothing else.
    QVERIFY2(run.err.contains(QLatin1String("stopAnimation invalid animation: 100")), qPrintable(run.err));
    // Rules out warnings tagged by the host itself; the module's refusals carry its own tag and do
    // not match.
    QVERIFY2(!run.err.contains(QLatin1String("W/host:")), qPrintable(run.err));
}

// No GUI application is needed in this process, because the example's windows belong to the host.
QTEST_GUILESS_MAIN(tst_RCTQAnimationHost)
#include "tst_rctqanimationhost.moc"
