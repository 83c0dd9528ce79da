// Runs the whiteboard example through wexa-host with libvogui over a PDF
// written here, and looks at the picture that --grab makes of its window.
#include "mldocfixtures.h"

#include <QtGui/QImage>
#include <QtTest/QtTest>

#include "../../core/hostrun.h"
#include "../../../wexa/host/wexahostproc.h"

class tst_WhiteBoardHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whiteboardExample();
    void whiteboardExampleOwnLesson();
    void exitWhileAPageRenders();
    void grabWaitsForThePage();
    void grabInTimeForTheEnd_data();
    void grabInTimeForTheEnd();
};

void tst_WhiteBoardHost::whiteboardExample()
{
    QTemporaryDir files;
    QTemporaryDir shots;
    QVERIFY(files.isValid() && shots.isValid());
    QVERIFY(MlDocFixtures::writePdf(files.filePath(QStringLiteral("lesson.pdf")),
                                    MlDocFixtures::samePages(3, QSizeF(400, 225))));
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/whiteboard.js"),
                                {QStringLiteral("--grab"), shots.path()}, {files.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    // The form of 400 x 120 at (1000, 600) of a 1600 x 900 design, on a
    // board of 800 x 450: half of each.
    QCOMPARE(run.out, (QStringList{QStringLiteral("courseware loaded: 3 pages"), QStringLiteral("items applied: 3"),
                                   QStringLiteral("form at 500,300,200,60"), QStringLiteral("done")}));

    const QImage image = onlyPicture(shots.path());
    QCOMPARE(image.size(), QSize(800, 450));
    // The page (each fixture page is one coloured area) fills the board but
    // a margin of the white scene.
    const QColor page = image.pixelColor(400, 100);
    QVERIFY2(page.blue() > page.red() + 50, qPrintable(page.name()));
    QCOMPARE(image.pixelColor(400, 447), QColor(Qt::white));
    // The items over the page, at half the design size: the red rectangle's
    // left edge, the blue line and the green ellipse's left end.
    QVERIFY(anyPixel(image, QRect(97, 145, 7, 10), [](const QColor &c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }));
    QVERIFY(anyPixel(image, QRect(395, 296, 10, 8), [](const QColor &c) { return c.blue() > 200 && c.red() < 80 && c.green() < 80; }));
    QVERIFY(anyPixel(image, QRect(446, 145, 8, 10), [](const QColor &c) { return c.green() > 120 && c.red() < 80 && c.blue() < 80; }));
    QVERIFY(!anyPixel(image, QRect(200, 120, 60, 40), [](const QColor &c) { return c.red() > 200 && c.green() < 80; }));
    // The form's note shows its text over the page, and only there.
    QVERIFY(coloursIn(image, QRect(500, 320, 190, 20)) > 2);
    QCOMPARE(coloursIn(image, QRect(100, 320, 190, 20)), 1);
}

// Without a folder the example shows its own lesson.pdf: a tinted page under
// a dark blue title band, filling the 16:9 board, with the items over it.
void tst_WhiteBoardHost::whiteboardExampleOwnLesson()
{
    QTemporaryDir shots;
    QVERIFY(shots.isValid());
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/whiteboard.js"), {QStringLiteral("--grab"), shots.path()});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{QStringLiteral("courseware loaded: 3 pages"), QStringLiteral("items applied: 3"),
                                   QStringLiteral("form at 500,300,200,60"), QStringLiteral("done")}));
    const QImage image = onlyPicture(shots.path());
    QCOMPARE(image.size(), QSize(800, 450));
    auto near = [](const QColor &c, int r, int g, int b) {
        return qAbs(c.red() - r) <= 12 && qAbs(c.green() - g) <= 12 && qAbs(c.blue() - b) <= 12;
    };
    // The title band: the top 60 of the page's 360 points, 75 pixels here.
    QVERIFY2(near(image.pixelColor(600, 30), 31, 79, 156), qPrintable(image.pixelColor(600, 30).name()));
    QVERIFY2(near(image.pixelColor(600, 70), 31, 79, 156), qPrintable(image.pixelColor(600, 70).name()));
    // The page's tint below it, out to the board's edges.
    for (const QPoint &at : {QPoint(600, 82), QPoint(20, 400), QPoint(780, 360), QPoint(400, 440)})
        QVERIFY2(near(image.pixelColor(at), 227, 237, 252), qPrintable(image.pixelColor(at).name()));
    // The items at half their design size: the red rectangle's edges, the
    // blue line, the green ellipse's left and right ends; the tint inside
    // the rectangle and the ellipse.
    const auto red = [](const QColor &c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    const auto blue = [](const QColor &c) { return c.blue() > 200 && c.red() < 80 && c.green() < 80; };
    const auto green = [](const QColor &c) { return c.green() > 120 && c.red() < 80 && c.blue() < 80; };
    QVERIFY(anyPixel(image, QRect(97, 145, 7, 10), red));
    QVERIFY(anyPixel(image, QRect(346, 145, 7, 10), red));
    QVERIFY(anyPixel(image, QRect(200, 72, 10, 7), red));
    QVERIFY(anyPixel(image, QRect(395, 296, 10, 8), blue));
    QVERIFY(anyPixel(image, QRect(446, 145, 8, 10), green));
    QVERIFY(anyPixel(image, QRect(646, 145, 8, 10), green));
    QVERIFY(!anyPixel(image, QRect(120, 240, 600, 40), red) && !anyPixel(image, QRect(120, 240, 600, 40), green));
    QVERIFY(near(image.pixelColor(300, 210), 227, 237, 252));
    QVERIFY(near(image.pixelColor(550, 200), 227, 237, 252));
}

// The courseware's first page draws one image of 100000 x 100000 pixels:
// poppler renders it for about half a minute on the courseware thread, in
// one drawing operation. wexa.exit ends the run all the same: the bound
// only tells that from waiting for the render.
void tst_WhiteBoardHost::exitWhileAPageRenders()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString pdf = files.filePath(QStringLiteral("huge-image.pdf"));
    QVERIFY(MlDocFixtures::writeHugeImagePdf(pdf, 100000));
    QProcess process;
    startHost(process, QStringLiteral(VOGUI_TEST_SCRIPTS "/board_exit.js"), {}, {pdf, QStringLiteral("0"), QStringLiteral("300")});
    QByteArray out;
    const bool exiting = QTest::qWaitFor([&] {
        out += process.readAllStandardOutput();
        return out.contains("exit\n") || process.state() == QProcess::NotRunning;
    }, 30000) && out.contains("exit\n");
    const bool ended = exiting && process.waitForFinished(10000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(exiting, out + err);
    QVERIFY2(ended, "the run went on for 10 s after wexa.exit");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, out + err);
    QCOMPARE(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("courseware loaded: 2 pages"), QStringLiteral("exit")}));
}

// The run ends as the courseware has loaded, its page's render (200 small
// shapes: milliseconds, a hundredth of the bound of the wait however loaded
// the machine) only begun: the picture --grab takes shows the page all the
// same. Without the wait it lacks the page.
void tst_WhiteBoardHost::grabWaitsForThePage()
{
    QTemporaryDir files;
    QTemporaryDir shots;
    QVERIFY(files.isValid() && shots.isValid());
    const QString pdf = files.filePath(QStringLiteral("slow.pdf"));
    QVERIFY(MlDocFixtures::writeEndlessPagePdf(pdf, 0));
    const HostRun run = runHost(QStringLiteral(VOGUI_TEST_SCRIPTS "/board_exit.js"),
                                {QStringLiteral("--grab"), shots.path()}, {pdf, QStringLiteral("1")});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{QStringLiteral("courseware loaded: 2 pages"), QStringLiteral("exit")}));
    QVERIFY2(!run.err.contains(QStringLiteral("still in flight")), qPrintable(run.err));
    const QImage image = onlyPicture(shots.path());
    QCOMPARE(image.size(), QSize(800, 600));
    // The page's shapes, coloured (r, 0.6, 0.7).
    QVERIFY(anyPixel(image, image.rect(), [](const QColor &c) {
        return qAbs(c.green() - 153) <= 12 && qAbs(c.blue() - 178) <= 12;
    }));
}

void tst_WhiteBoardHost::grabInTimeForTheEnd_data()
{
    // What bounds the end after the script's: a time-out that comes while
    // --grab waits, or a signal.
    QTest::addColumn<bool>("signal");
    QTest::newRow("time-out") << false;
    QTest::newRow("signal") << true;
}

// The script ends the run with 0 while its page renders for hours: --grab
// stops waiting for it in time for the pictures and the orderly end to fit
// in the grace the time-out or a signal leaves, and the script's 0 holds.
void tst_WhiteBoardHost::grabInTimeForTheEnd()
{
    QFETCH(bool, signal);
    QTemporaryDir files;
    QTemporaryDir shots;
    QVERIFY(files.isValid() && shots.isValid());
    const QString pdf = files.filePath(QStringLiteral("endless.pdf"));
    QVERIFY(MlDocFixtures::writeEndlessPagePdf(pdf));
    QStringList options{QStringLiteral("--grab"), shots.path()};
    // Well after the script's end, a slow start-up too.
    if (!signal)
        options << QStringLiteral("--timeout") << QStringLiteral("15");
    QProcess process;
    startHost(process, QStringLiteral(VOGUI_TEST_SCRIPTS "/board_exit.js"), options, {pdf, QStringLiteral("1")});
    if (signal) {
        QByteArray out;
        const bool exiting = QTest::qWaitFor([&] {
            out = process.peek(process.bytesAvailable());
            return out.contains("exit\n") || process.state() == QProcess::NotRunning;
        }, 60000) && out.contains("exit\n");
        QVERIFY2(exiting, out.constData());
        // The turn that printed it, wexa.exit(0) with it, is over once the
        // script thread sleeps in its loop again.
        const qint64 pid = process.processId();
        QVERIFY2(QTest::qWaitFor([pid] { return threadSleepsIn(pid, "wexa-js").contains("poll"); }, 60000),
                 threadSleepsIn(pid, "wexa-js").constData());
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    }
    const HostRun run = finishHost(process);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QCOMPARE(run.out, (QStringList{QStringLiteral("courseware loaded: 2 pages"), QStringLiteral("exit")}));
    QVERIFY2(run.err.contains(QStringLiteral("drawing(s) still in flight after")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("did not stop")) && !run.err.contains(QStringLiteral("forced")),
             qPrintable(run.err));
    QCOMPARE(onlyPicture(shots.path()).size(), QSize(800, 600));
}

QTEST_MAIN(tst_WhiteBoardHost)
#include "tst_whiteboardhost.moc"
