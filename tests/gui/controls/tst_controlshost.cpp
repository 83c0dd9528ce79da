// Runs the controls example through wexa-host with libvogui and looks at the
// picture that --grab makes of its window.
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "../core/hostrun.h"

class tst_ControlsHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsExample();
};

void tst_ControlsHost::controlsExample()
{
    QTemporaryDir shots;
    QVERIFY(shots.isValid());
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/controls.js"), {QStringLiteral("--grab"), shots.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    // Live values come back once each, in the order written; silent ones
    // never do.
    const QStringList expected{
        QStringLiteral("built 11 views"),
        QStringLiteral("set: text, slider 70, progress 80, round 75 (no events)"),
        QStringLiteral("check box toggled: true"),
        QStringLiteral("push button toggled: true"),
        QStringLiteral("tool button toggled: true"),
        QStringLiteral("radio button toggled: true"),
        QStringLiteral("spin box value: 12"),
        QStringLiteral("window 480x280"),
    };
    QCOMPARE(run.out, expected);
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));

    // The window's picture, named after its native id.
    const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QImage image(QDir(shots.path()).filePath(files.first()));
    QCOMPARE(image.size(), QSize(480, 280));
    // Each control's place (the example's layout) shows a drawing.
    const QList<QPair<const char *, QRect>> places{
        {"label", QRect(12, 12, 60, 14)},
        {"title-bar buttons", QRect(330, 6, 140, 26)},
        {"push button", QRect(12, 44, 90, 26)},
        {"tool button", QRect(112, 44, 80, 26)},
        {"check box", QRect(205, 46, 60, 20)},
        {"radio button", QRect(290, 46, 60, 20)},
        {"text edit", QRect(12, 80, 300, 90)},
        {"spin box", QRect(330, 80, 120, 24)},
        {"slider", QRect(12, 185, 300, 20)},
        {"progress bar", QRect(12, 225, 300, 20)},
        {"round progress bar", QRect(330, 130, 130, 130)},
    };
    for (const auto &place : places)
        QVERIFY2(coloursIn(image, place.second) > 3, place.first);
    // The round bar's arc: its 3 o'clock point is the inner colour.
    QCOMPARE(image.pixelColor(330 + 130 - 8, 130 + 65), QColor(0x2a, 0x8f, 0xd0));
    // Outside every control the window is plain.
    QCOMPARE(coloursIn(image, QRect(12, 255, 300, 20)), 1);
}

QTEST_GUILESS_MAIN(tst_ControlsHost)
#include "tst_controlshost.moc"
