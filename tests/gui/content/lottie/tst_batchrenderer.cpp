// The frame thread: cache size from the environment, blueprint order, the
// fill of each cache (short and empty ranges end), gotos, given-back frames,
// image assets confined to the animation's folder, and the stop at deletion.
#include "lottiefixtures.h"
#include "lottieoracle.h"

#include "content/lottie/batchrenderer.h"
#include "content/lottie/bmlayer.h"
#include "content/lottie/bmtree.h"
#include "content/lottie/lottieanimation.h"

#include <votestimages.h>
#include <wexatestkit.h>

#include <QtGui/QImage>
#include <QtTest/QtTest>

using namespace Lf;

class tst_BatchRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cacheSize_data();
    void cacheSize();
    void blueprintOrder();
    void firstFillBuildsAhead();
    void shortRangesEnd_data();
    void shortRangesEnd();
    void gotoEmptiesCache();
    void givenBackFrame();
    void imageAssets_data();
    void imageAssets();
    void svgAssetOfHugePicture();
    void assetDecodedPastItsHeader_data();
    void assetDecodedPastItsHeader();
    void sharedPictureOfLargeAsset();
    void blueprintBuiltOnFrameThread();
    void reloadWhileBuilding();
    void deleteWhileRunning();
};

namespace {

QByteArray twoFrames(int ip, int op)
{
    return document(QJsonArray{shapeLayer({group({rect({32, 32}, {20, 20}), fill(1, 0, 0)})})}, {{"ip", ip}, {"op", op}});
}

// The frames the render thread reports, taken on the test's thread through
// a queued connection. A QSignalSpy would be called on the render thread
// itself, which may still report a frame while the spy is being destroyed.
class FrameRecorder
{
public:
    FrameRecorder()
    {
        QObject::connect(BatchRenderer::instance(), &BatchRenderer::frameReady, &m_context,
                         [this](LottieAnimation *, int frame) { frames.append(frame); }, Qt::QueuedConnection);
    }
    int count() const { return frames.size(); }

    QList<int> frames;

private:
    QObject m_context; // goes first, and the connection with it
};

// A picture as a data: URL.
QString dataUrl(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(png.toBase64());
}

// A document of layers image layers that all show one asset: a 2x2 green
// picture that declares side x side.
QByteArray imageLayers(int layers, int side)
{
    QImage dot(2, 2, QImage::Format_ARGB32);
    dot.fill(Qt::green);
    const QJsonObject asset{{"id", "img"}, {"w", side}, {"h", side}, {"u", ""}, {"p", dataUrl(dot)}, {"e", 1}};
    QJsonArray list;
    for (int i = 0; i < layers; ++i)
        list.append(QJsonObject{{"ty", 2}, {"refId", "img"}, {"ind", i + 1}, {"ip", 0}, {"op", 10}, {"st", 0}, {"ks", transform()}});
    return document(list, {{"assets", QJsonArray{asset}}, {"w", side}, {"h", side}});
}

QList<QPair<QThread *, QString>> g_messages;
QMutex g_messagesMutex;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&g_messagesMutex);
    g_messages.append({QThread::currentThread(), message});
}

QStringList childNames(const BMBase &root)
{
    QStringList names;
    for (const BMBase *child : root.children())
        names.append(child->name());
    return names;
}

} // namespace

void tst_BatchRenderer::cacheSize_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("size");
    QTest::newRow("5") << "5" << 5;
    QTest::newRow("0") << "0" << 2;
    QTest::newRow("-3") << "-3" << 2;
    QTest::newRow("word") << "many" << 2;
    QTest::newRow("unset") << QString() << 2;
    QTest::newRow("too large") << "100000" << 2;
}

void tst_BatchRenderer::cacheSize()
{
    // The singleton reads the variable once: each value in a process of its own.
    QFETCH(QString, value);
    QFETCH(int, size);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOTTIE_TEST_PRINT_CACHE_SIZE", "1");
    env.insert("QT_LOGGING_RULES", "qt.lottieqt.bodymovin.render.thread.debug=true");
    if (value.isNull())
        env.remove("QLOTTIE_RENDER_CACHE_SIZE");
    else
        env.insert("QLOTTIE_RENDER_CACHE_SIZE", value);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray::number(size));
    const bool logged = child.readAllStandardError().contains("Setting frame cache size to " + QByteArray::number(size));
    QCOMPARE(logged, size != 2);
}

void tst_BatchRenderer::blueprintOrder()
{
    const auto layer = [](const char *name, bool mask) {
        QJsonObject extra{{"nm", name}};
        if (mask)
            extra.insert("td", 1);
        return shapeLayer({}, extra);
    };
    BMBase root;
    QJsonObject doc = QJsonDocument::fromJson(document({layer("A", false), layer("M", true), layer("B", false)})).object();
    QCOMPARE(BMTree::build(&root, doc, QUrl()), 0);
    QCOMPARE(childNames(root), (QStringList{"M", "B", "A"}));
    // Each matte source stays with the layer it mattes.
    BMBase pairs;
    doc = QJsonDocument::fromJson(document({layer("M1", true), layer("T1", false), layer("M2", true), layer("T2", false)})).object();
    BMTree::build(&pairs, doc, QUrl());
    QCOMPARE(childNames(pairs), (QStringList{"M2", "T2", "M1", "T1"}));
    // Unknown layer types are skipped; an empty document builds nothing.
    BMBase skipped;
    doc = QJsonDocument::fromJson(document({layer("A", false), QJsonObject{{"ty", 5}, {"nm", "text"}}})).object();
    BMTree::build(&skipped, doc, QUrl());
    QCOMPARE(childNames(skipped), QStringList{"A"});
    BMBase empty;
    QCOMPARE(BMTree::build(&empty, QJsonObject(), QUrl()), -1);
}

void tst_BatchRenderer::firstFillBuildsAhead()
{
    LottieAnimation a;
    FrameRecorder ready;
    a.load(twoFrames(0, 60));
    QTRY_COMPARE(ready.count(), 2);
    QCOMPARE(ready.frames.at(0), 0);
    QCOMPARE(ready.frames.at(1), 1);
    QVERIFY(BatchRenderer::instance()->getFrame(&a, 0));
    QVERIFY(BatchRenderer::instance()->getFrame(&a, 1));
    QVERIFY(!BatchRenderer::instance()->getFrame(&a, 2));
}

void tst_BatchRenderer::shortRangesEnd_data()
{
    QTest::addColumn<int>("ip");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("built");
    QTest::newRow("one frame") << 5 << 5 << 1 << 1;
    QTest::newRow("one frame, reverse") << 5 << 5 << -1 << 1;
    QTest::newRow("end before start") << 9 << 3 << 1 << 0;
    QTest::newRow("direction 0") << 0 << 10 << 0 << 2;
}

void tst_BatchRenderer::shortRangesEnd()
{
    QFETCH(int, ip);
    QFETCH(int, op);
    QFETCH(int, direction);
    QFETCH(int, built);
    LottieAnimation a;
    a.setProperty("autoPlay", false);
    a.setDirection(LottieAnimation::Direction(direction));
    FrameRecorder ready;
    a.load(twoFrames(ip, op));
    // A pass that looped for ever would hold the mutex and block this call.
    QTRY_COMPARE(ready.count(), built);
    QTest::qWait(50);
    QCOMPARE(ready.count(), built);
    QVERIFY(BatchRenderer::instance()->gotoFrame(&a, ip));
}

void tst_BatchRenderer::gotoEmptiesCache()
{
    LottieAnimation a;
    a.setProperty("autoPlay", false);
    a.load(twoFrames(0, 60));
    BatchRenderer *thread = BatchRenderer::instance();
    QTRY_VERIFY(thread->getFrame(&a, 1));
    FrameRecorder ready;
    QVERIFY(thread->gotoFrame(&a, 30));
    QVERIFY(!thread->getFrame(&a, 0));
    QVERIFY(!thread->getFrame(&a, 1));
    QTRY_VERIFY(thread->getFrame(&a, 31));
    QVERIFY(thread->getFrame(&a, 30));
    // An unregistered widget has nothing.
    LottieAnimation other;
    QVERIFY(!thread->gotoFrame(&other, 3));
    QVERIFY(!thread->getFrame(&other, 0));
}

void tst_BatchRenderer::givenBackFrame()
{
    LottieAnimation a;
    a.setProperty("autoPlay", false);
    a.load(twoFrames(0, 60));
    BatchRenderer *thread = BatchRenderer::instance();
    QTRY_VERIFY(thread->getFrame(&a, 1));
    FrameRecorder ready;
    thread->frameRendered(&a, 40); // not cached: nothing happens
    QTest::qWait(50);
    QCOMPARE(ready.count(), 0);
    thread->frameRendered(&a, 0);
    QVERIFY(!thread->getFrame(&a, 0));
    QTRY_VERIFY(thread->getFrame(&a, 2));
}

void tst_BatchRenderer::imageAssets_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loads");
    QTest::newRow("beside the animation") << "" << "dot.png" << true;
    QTest::newRow("in a subfolder") << "images/" << "dot.png" << true;
    QTest::newRow("climbing out") << "../" << "outside.png" << false;
    QTest::newRow("climbing in the name") << "images/" << "../../outside.png" << false;
    QTest::newRow("absolute") << "" << "@OUTSIDE@" << false;
    QTest::newRow("link out") << "" << "link.png" << false;
    QTest::newRow("embedded") << "" << "@DATA@" << true;
}

void tst_BatchRenderer::imageAssets()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("anim/images"));
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::green);
    QVERIFY(dot.save(dir.filePath("anim/dot.png")));
    QVERIFY(dot.save(dir.filePath("anim/images/dot.png")));
    QVERIFY(dot.save(dir.filePath("outside.png")));
    QVERIFY(QFile::link(dir.filePath("outside.png"), dir.filePath("anim/link.png")));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    file.replace("@OUTSIDE@", dir.filePath("outside.png"));
    file.replace("@DATA@", "data:image/png;base64," + QString::fromLatin1(png.toBase64()));

    const QJsonObject asset{{"id", "img"}, {"w", 8}, {"h", 8}, {"u", folder}, {"p", file}, {"e", file.startsWith("data:") ? 1 : 0}};
    const QJsonObject layer{{"ty", 2}, {"refId", "img"}, {"ind", 1}, {"ip", 0}, {"op", 10}, {"st", 0}, {"ks", transform()}};
    const QJsonObject doc = QJsonDocument::fromJson(document({layer}, {{"assets", QJsonArray{asset}}})).object();
    BMBase root;
    BMTree::build(&root, doc, QUrl::fromLocalFile(dir.filePath("anim/anim.json")));
    QCOMPARE(root.children().size(), 1);
    const auto *image = dynamic_cast<const BMImage *>(root.children().first()->children().value(0));
    QVERIFY(image);
    QCOMPARE(!image->image().isNull(), loads);
    if (loads)
        QCOMPARE(image->image().size(), QSize(8, 8));
}

// An SVG asset whose embedded picture declares 16000 x 16000 pixels (QtSvg
// would decode it whole as it reads the document, whatever the asset's
// size): not read, with a warning, embedded or as a file beside the
// animation; the same with a small picture is read.
void tst_BatchRenderer::svgAssetOfHugePicture()
{
    WexaTestKit kit; // captures the runtime's log
    QTemporaryDir dir;
    const QByteArray huge = voSvgEmbedding(voSmallPngClaiming(16000, 16000), 8);
    QFile file(dir.filePath("huge.svg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(huge) > 0);
    file.close();
    const auto svgUrl = [](const QByteArray &svg) {
        return "data:image/svg+xml;base64," + QString::fromLatin1(svg.toBase64());
    };
    const QList<std::pair<QString, bool>> assets{
        {svgUrl(huge), false},
        {"huge.svg", false},
        {svgUrl(voSvgEmbedding(voSmallPngClaiming(2, 2), 8)), true},
    };
    for (const auto &asset : assets) {
        const QJsonObject entry{{"id", "img"}, {"w", 8}, {"h", 8}, {"u", ""}, {"p", asset.first},
                                {"e", asset.first.startsWith("data:") ? 1 : 0}};
        const QJsonObject layer{{"ty", 2}, {"refId", "img"}, {"ind", 1}, {"ip", 0},
                                {"op", 10}, {"st", 0}, {"ks", transform()}};
        const QJsonObject doc = QJsonDocument::fromJson(document({layer}, {{"assets", QJsonArray{entry}}})).object();
        BMBase root;
        BMTree::build(&root, doc, QUrl::fromLocalFile(dir.filePath("anim.json")));
        QCOMPARE(root.children().size(), 1);
        const auto *image = dynamic_cast<const BMImage *>(root.children().first()->children().value(0));
        QVERIFY(image);
        QCOMPARE(!image->image().isNull(), asset.second);
    }
    QCOMPARE(WexaTestKit::logCount(2, "lottie", "image asset refused: img: embedded picture too large: 16000x16000"), 1);
    QCOMPARE(WexaTestKit::logCount(2, "lottie", "huge.svg: embedded picture too large: 16000x16000"), 1);
}

void tst_BatchRenderer::assetDecodedPastItsHeader_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("file"); // empty: a data: URL
    QTest::addColumn<QString>("refusal"); // empty: read
    const QByteArray hugeIcon = voIconOf(voBlankPng(16000, 16000));
    // An icon's directory says 256 x 256 at most; Qt decodes a PNG entry
    // whole at the PNG's own size.
    QTest::newRow("ICO of a 16000 x 16000 PNG") << hugeIcon << QString() << "picture too large: 16000x16000";
    QTest::newRow("as a file") << hugeIcon << "huge.ico" << "picture too large: 16000x16000";
    QTest::newRow("CUR") << voIconOf(voBlankPng(16000, 16000), true) << QString() << "picture too large: 16000x16000";
    QTest::newRow("ICO of a small PNG") << voIconOf(voBlankPng(8, 8)) << QString() << QString();
    // A GIF decodes to its logical screen, left out of its size beside a
    // small frame.
    QTest::newRow("GIF of a large screen") << voGifOfScreen(16000, 16000) << QString()
                                           << "picture too large: 16000x16000";
    // Within 8192 pixels a side, beyond the decoding bound.
    QTest::newRow("PNG past the bound") << voSmallPngClaiming(8000, 5001) << QString()
                                        << "picture too large: 8000x5001";
    // Qt's reader gives no size past 16384 x 16384: the headers' counts.
    QTest::newRow("BMP past 16384 square") << voBmpClaiming(20000, 20000) << QString()
                                           << "picture too large: 20000x20000";
    // Held whole to decode, or decoded whole to be told apart.
    QTest::newRow("progressive JPEG as a file") << voJpegClaiming(8000, 5001, VoJpegScans::Progressive)
                                                << "progressive.jpg" << "picture too large: 8000x5001";
    QTest::newRow("interlaced PNG") << voZeroPng(6400, 6400, 2, true) << QString() << "picture too large: 6400x6400";
    QTest::newRow("XBM as a file") << QByteArray("#define c_width 8000\n#define c_height 5001\nstatic char c_bits[] = {\n"
                                                 "0x00 };\n")
                                   << "claims.xbm" << "picture too large: 8000x5001";
}

// An image asset is refused by the size it decodes to, with a warning.
void tst_BatchRenderer::assetDecodedPastItsHeader()
{
    QFETCH(QByteArray, picture);
    QFETCH(QString, file);
    QFETCH(QString, refusal);
    WexaTestKit kit; // captures the runtime's log
    WexaTestKit::clearLogs();
    QTemporaryDir dir;
    QString name = QStringLiteral("img");
    QString source = "data:image/x-icon;base64," + QString::fromLatin1(picture.toBase64());
    if (!file.isEmpty()) {
        QFile out(dir.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(picture), qint64(picture.size()));
        out.close();
        name = QFileInfo(out.fileName()).canonicalFilePath();
        source = file;
    }
    const QJsonObject entry{{"id", "img"}, {"w", 8}, {"h", 8}, {"u", ""}, {"p", source}, {"e", file.isEmpty() ? 1 : 0}};
    const QJsonObject layer{{"ty", 2}, {"refId", "img"}, {"ind", 1}, {"ip", 0}, {"op", 10}, {"st", 0}, {"ks", transform()}};
    const QJsonObject doc = QJsonDocument::fromJson(document({layer}, {{"assets", QJsonArray{entry}}})).object();
    BMBase root;
    BMTree::build(&root, doc, QUrl::fromLocalFile(dir.filePath("anim.json")));
    QCOMPARE(root.children().size(), 1);
    const auto *image = dynamic_cast<const BMImage *>(root.children().first()->children().value(0));
    QVERIFY(image);
    QCOMPARE(image->image().isNull(), !refusal.isEmpty());
    QCOMPARE(WexaTestKit::logCount(2, "lottie"), refusal.isEmpty() ? 0 : 1);
    if (!refusal.isEmpty())
        QCOMPARE(WexaTestKit::logCount(2, "lottie", "image asset refused: " + name + ": " + refusal), 1);
}

void tst_BatchRenderer::sharedPictureOfLargeAsset()
{
    // Layers of one asset share one picture, and a small picture that
    // declares a huge size is stretched as it is drawn, not made that large.
    const QByteArray json = imageLayers(3, 8192);
    BMBase root;
    QCOMPARE(BMTree::build(&root, QJsonDocument::fromJson(json).object(), QUrl()), 0);
    QCOMPARE(root.children().size(), 3);
    qint64 key = 0;
    for (const BMBase *layer : root.children()) {
        const auto *image = dynamic_cast<const BMImage *>(layer->children().value(0));
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(8192, 8192));
        QVERIFY(qint64(image->image().width()) * image->image().height() <= BMImage::MaxScaledPixels);
        if (key)
            QCOMPARE(image->image().cacheKey(), key);
        key = image->image().cacheKey();
    }
    // Drawn at its declared size: the whole canvas is green.
    const QImage frame = LottieOracle::ours(json, 0, 64);
    QCOMPARE(frame.pixel(1, 1), qRgb(0, 255, 0));
    QCOMPARE(frame.pixel(62, 62), qRgb(0, 255, 0));
    // A picture declared small enough is made to its size once.
    BMBase small;
    BMTree::build(&small, QJsonDocument::fromJson(imageLayers(2, 16)).object(), QUrl());
    const auto *image = dynamic_cast<const BMImage *>(small.children().first()->children().value(0));
    QVERIFY(image);
    QCOMPARE(image->image().size(), QSize(16, 16));
}

void tst_BatchRenderer::blueprintBuiltOnFrameThread()
{
    // Registration only hands the document over: the tree and its pictures
    // are built on the frame thread, never on the GUI thread that loads.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.lottieqt.bodymovin.render.thread.debug=true"));
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    {
        LottieAnimation a;
        a.setProperty("autoPlay", false);
        a.load(imageLayers(2, 64));
        QTRY_VERIFY(BatchRenderer::instance()->getFrame(&a, 0));
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QMutexLocker locker(&g_messagesMutex);
    int built = 0;
    for (const auto &message : qAsConst(g_messages)) {
        if (message.second.endsWith(QLatin1String("Blueprint built"))) {
            ++built;
            QVERIFY(message.first != QThread::currentThread());
        }
    }
    QCOMPARE(built, 1);
}

void tst_BatchRenderer::reloadWhileBuilding()
{
    // A widget loaded anew, or gone, while the thread still builds its
    // earlier document: only the latest document's tree is kept.
    QJsonArray many;
    for (int i = 0; i < 300; ++i)
        many.append(shapeLayer({group({rect({32, 32}, {20, 20}), fill(1, 0, 0)})}, {{"nm", "old"}, {"ind", i + 1}}));
    const QByteArray large = document(many);
    {
        LottieAnimation gone;
        gone.load(large);
    }
    LottieAnimation a;
    a.setProperty("autoPlay", false);
    a.load(large);
    a.load(document({shapeLayer({}, {{"nm", "new"}})}, {{"ip", 5}, {"op", 9}}));
    BatchRenderer *thread = BatchRenderer::instance();
    QTRY_VERIFY(thread->getFrame(&a, 5));
    QCOMPARE(childNames(*thread->getFrame(&a, 5)), QStringList{"new"});
    QVERIFY(!thread->getFrame(&a, 0));
}

void tst_BatchRenderer::deleteWhileRunning()
{
    LottieAnimation a;
    a.load(twoFrames(0, 60));
    QVERIFY(BatchRenderer::instance()->isRunning());
    // Deleting the running thread object must stop the thread first.
    BatchRenderer::deleteInstance();
    QVERIFY(!BatchRenderer::instance()->isRunning());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("LOTTIE_TEST_PRINT_CACHE_SIZE")) {
        printf("%d\n", BatchRenderer::instance()->cacheSize());
        return 0;
    }
    tst_BatchRenderer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batchrenderer.moc"
