// Runs the Lottie example through wexa-host with libvogui, then shows the
// animation the script made at its landing marker and looks at the picture.
#include "content/lottie/batchrenderer.h"
#include "content/lottie/lottieanimation.h"

#include "../../core/hostrun.h"

#include <QtTest/QtTest>

class tst_RCTQLottieHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lottieExample();
};

void tst_RCTQLottieHost::lottieExample()
{
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/lottie.js"));
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QVERIFY(!run.out.isEmpty() && run.out.first().startsWith(QLatin1String("source: {")));
    const QStringList expected{
        QStringLiteral("view created, playing once"),
        QStringLiteral("onAnimationFinish 1"),
        QStringLiteral("reset and play again"),
        QStringLiteral("onAnimationFinish 2"),
        QStringLiteral("paused; looping from now on"),
        QStringLiteral("still looping after 1 s: finishes 2"),
        QStringLiteral("stopped on the first frame"),
    };
    QCOMPARE(run.out.mid(1), expected);
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));

    // The script's animation at its landing marker, grabbed as the view
    // would show it at 200 x 200.
    LottieAnimation view;
    view.resize(200, 200);
    view.setProperty("autoPlay", false);
    view.load(run.out.first().mid(int(strlen("source: "))).toUtf8());
    QCOMPARE(view.status(), LottieAnimation::Ready);
    QVERIFY(view.gotoAndStop(QStringLiteral("landing")));
    QTRY_VERIFY(BatchRenderer::instance()->getFrame(&view, 15));
    const QImage picture = view.grab().toImage();
    const QString file = QDir(QStringLiteral(VOGUI_GRAB_DIR)).filePath(QStringLiteral("lottie-example.png"));
    QVERIFY(picture.save(file));
    // The ball has landed on the floor; the sky above is empty.
    const QColor ball = picture.pixelColor(100, 150);
    QVERIFY2(ball.red() > 200 && ball.green() > 90 && ball.green() < 140 && ball.blue() < 60, qPrintable(ball.name()));
    const QColor floor = picture.pixelColor(100, 186);
    QVERIFY2(floor.blue() > 180 && floor.red() < 80, qPrintable(floor.name()));
    QVERIFY(picture.pixelColor(100, 40) != ball);
}

QTEST_MAIN(tst_RCTQLottieHost)
#include "tst_rctqlottiehost.moc"
