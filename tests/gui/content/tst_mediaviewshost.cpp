// The media views example through wexa-host, and the same three views in one
// shown window of this process, grabbed into a picture whose pixels show the
// chart's sets, the scrolled image with its navigator, and the SVG drawing.
#include "content/chart/rctqchartview.h"
#include "content/image/rctqimagethumb.h"
#include "content/image/rctqimageview.h"
#include "content/image/rctqsvgimage.h"
#include "content/image/rnvectoriconsmanager.h"
#include "core/voguientry.h"

#include "../core/hostrun.h"

#include <wexatestkit.h>
#include <wexautils.h>

#include <QtTest/QtTest>

namespace {
const char Landscape[] = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1200 800'>"
                         "<rect width='1200' height='800' fill='#87ceeb'/>"
                         "<rect y='560' width='1200' height='240' fill='#228b22'/></svg>";
const char Badge[] = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
                     "<circle cx='50' cy='50' r='46' fill='#1e90ff'/></svg>";

// Pixels of a colour (within a small tolerance) inside rect.
int countColour(const QImage &image, const QRect &rect, const QColor &colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (qAbs(p.red() - colour.red()) <= 8 && qAbs(p.green() - colour.green()) <= 8
                && qAbs(p.blue() - colour.blue()) <= 8)
                ++count;
        }
    }
    return count;
}
} // namespace

class tst_MediaViewsHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void example();
    void windowPicture();
};

void tst_MediaViewsHost::example()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    qputenv("WEXA_DATA_DIR", QFile::encodeName(data.path()));
    const HostRun run = runHost(QStringLiteral(VOGUI_EXAMPLES "/media-views.js"));
    qunsetenv("WEXA_DATA_DIR");
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QStringList lines = run.out;
    // Fits happen as the window and its views get their sizes; one of them
    // fits the 1200 x 800 picture into 320 x 320.
    QVERIFY2(lines.contains(QStringLiteral("image fitted at scale 0.27")), qPrintable(run.all()));
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &l) { return l.startsWith(QLatin1String("image fitted")); }),
                lines.end());
    const QStringList expected{
        QStringLiteral("landscape drawn into the icon cache: yes"),
        QStringLiteral("views made: chart, image, svg"),
        QStringLiteral("image loaded: error 0"),
        QStringLiteral("image shown at scale 1"),
        QStringLiteral("done"),
    };
    QCOMPARE(lines, expected);
    QVERIFY2(!run.err.contains(QLatin1String("W/")), qPrintable(run.err));
    QCOMPARE(QDir(data.filePath("icons")).entryList(QDir::Files).size(), 1);
}

void tst_MediaViewsHost::windowPicture()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    ZUDSetAppDataDir(data.path());
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    const QString picture = kit.module<RNVectorIconsManager>()->createImagePathForSvg("landscape", Landscape);
    QVERIFY(!picture.isEmpty());

    QWidget window;
    window.resize(960, 340);
    UIManager *ui = kit.bridge()->uiManager();
    auto frame = [](int x, int w) { return QVariantMap{{"left", x}, {"top", 10}, {"width", w}, {"height", 320}}; };
    QVERIFY(ui->createView(2, "RCTQChartView", 0,
                           {{"chartType", 1}, {"categories", QStringList{"Mon", "Tue", "Wed", "Thu"}},
                            {"datas", QVariantList{QVariantList{3, 5, 2, 6}, QVariantList{-2, 1, -4, 3}}},
                            {"props", QVariantList{QVariantMap{{"color", "#e4572e"}}, QVariantMap{{"color", "#17bebb"}}}},
                            {"backgroundColor", "#ffffff"}, {"style", frame(10, 400)}}));
    QVERIFY(ui->createView(3, "RCTQImageView", 0,
                           {{"thumbSize", QVariantList{120, 120}}, {"thumbOffset", QVariantList{-10, -10}},
                            {"style", frame(420, 320)}}));
    QVERIFY(ui->createView(4, "RCTQSvgImage", 0, {{"svgXmlData", Badge}, {"style", frame(750, 200)}}));
    for (int tag : {2, 3, 4})
        ui->findView(tag)->setQParent(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *image = qobject_cast<RCTQImageView *>(ui->findView(3)->widget());
    QSignalSpy loaded(image, &RCTQImageView::loadFinished);
    QVERIFY(ui->updateView(3, "RCTQImageView", {{"image", picture}}));
    QVERIFY(loaded.wait());
    QVERIFY(ui->updateView(3, "RCTQImageView", {{"scale", 1.0}}));
    QVERIFY(WexaTestKit::waitFor([image] { return image->navigator()->isVisible(); }));
    QTest::qWait(100);

    const QImage shot = window.grab().toImage();
    const QString path = QDir(qEnvironmentVariable("VO_GRAB_DIR", data.path())).absoluteFilePath("media-views.png");
    QVERIFY(shot.save(path));
    qInfo("window picture: %s", qPrintable(path));

    const QRect chart(10, 10, 400, 320);
    QVERIFY(countColour(shot, chart, QColor("#e4572e")) > 500);
    QVERIFY(countColour(shot, chart, QColor("#17bebb")) > 500);
    // The image at full size shows sky and grass; the navigator sits in its
    // bottom-right corner, framed, with the visible part marked.
    const QRect imageRect(420, 10, 320, 320);
    QVERIFY(countColour(shot, imageRect, QColor("#87ceeb")) > 1000);
    const QRect navigator(image->navigator()->geometry().translated(imageRect.topLeft()));
    QCOMPARE(navigator.bottomRight(), imageRect.bottomRight() - QPoint(10, 10));
    QVERIFY(countColour(shot, navigator, QColor(38, 184, 242)) > 20);
    const QRect svg(750, 10, 200, 320);
    QVERIFY(countColour(shot, svg, QColor("#1e90ff")) > 10000);
    ZUDSetAppDataDir(QString());
}

QTEST_MAIN(tst_MediaViewsHost)
#include "tst_mediaviewshost.moc"
