// The scene's part of image insertion: the item made from a picture in
// memory or a file, reduced to the board's picture size, placed in the area
// the board shows (centred, shrunk to fit, never enlarged), and cached under
// its download address so that loading it by file id needs no download.
#include "scene/scenefixture.h"
#include "whiteboard/items/qwbimageitem.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexanetworking.h>
#include <wexatestkit.h>
#include <wexautils.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The stand-in board with the runtime as its items' bridge.
class BridgedBoard : public FakeBoard
{
public:
    WEXABridge *sceneBridge() const override { return bridge; }
    WEXABridge *bridge = nullptr;
};

class tst_QWBSceneImages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void placement_data();
    void placement();
    void pictureFromFile_data();
    void pictureFromFile();
    void cachedUnderDownloadUrl();
    void itemLimit();

private:
    std::unique_ptr<WexaTestKit> m_kit;
    std::unique_ptr<BridgedBoard> m_board;
    QTemporaryDir m_dir;
};

static const QString kFileId = QStringLiteral("0123456789abcdef0123456789abcdef");

void tst_QWBSceneImages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_kit.reset(new WexaTestKit);
    // Nothing listens here: a download would fail.
    m_kit->bridge()->networking()->updateUrlVars(
        { { QStringLiteral("file_server"), QStringLiteral("http://127.0.0.1:9") } });
}

void tst_QWBSceneImages::init()
{
    m_board.reset(new BridgedBoard);
    m_board->bridge = m_kit->bridge();
    m_kit->bridge()->imageLoader()->clearCache();
    WexaTestKit::clearLogs();
}

void tst_QWBSceneImages::placement_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("sceneRect");
    QTest::addColumn<QSize>("shown");      // the item's picture after reduction
    QTest::addColumn<QRectF>("expected");
    const QRectF scene(0, 0, 2000, 1000);
    // 12 MP reduced to 1.69 MP with its proportions, then fitted.
    QTest::newRow("large, reduced then fitted") << QSize(4000, 3000) << QRectF(0, 0, 1000, 1000)
                                                << scene << QSize(1500, 1125)
                                                << QRectF(0, 125, 1000, 750);
    QTest::newRow("small, centred, not enlarged") << QSize(200, 100) << QRectF(0, 0, 1000, 800)
                                                  << scene << QSize(200, 100)
                                                  << QRectF(400, 350, 200, 100);
    QTest::newRow("area away from the origin") << QSize(800, 300) << QRectF(50, 60, 400, 300)
                                               << scene << QSize(800, 300)
                                               << QRectF(50, 135, 400, 150);
    QTest::newRow("sizes truncated") << QSize(300, 100) << QRectF(0, 0, 100, 100) << scene
                                     << QSize(300, 100) << QRectF(0, 33, 100, 33);
    QTest::newRow("area too narrow: scene rect") << QSize(200, 100) << QRectF(0, 0, 99, 500)
                                                 << scene << QSize(200, 100)
                                                 << QRectF(900, 450, 200, 100);
    QTest::newRow("area too low: scene rect") << QSize(200, 100) << QRectF(0, 0, 500, 99)
                                              << scene << QSize(200, 100)
                                              << QRectF(900, 450, 200, 100);
}

void tst_QWBSceneImages::placement()
{
    QFETCH(QSize, picture);
    QFETCH(QRectF, area);
    QFETCH(QRectF, sceneRect);
    QFETCH(QSize, shown);
    QFETCH(QRectF, expected);
    m_board->scene->setSceneRect(sceneRect);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QWBItem *item = m_board->scene->addImageItem(kFileId, QString(), image, area);
    QVERIFY(item);
    auto *imageItem = dynamic_cast<QWBImageItem *>(item);
    QVERIFY(imageItem);
    QCOMPARE(imageItem->sourcePixmap().size(), shown);
    QCOMPARE(imageItem->loadState(), int(QWBImageItem::Loaded));
    const QVariantMap props = item->info(QWBRecord::All).props;
    QCOMPARE(props.value("type").toInt(), 10);
    QCOMPARE(props.value("uid").toInt(), 7);
    QCOMPARE(props.value("oid").toInt(), 1);
    QCOMPARE(props.value("fileid").toString(), kFileId);
    QCOMPARE(props.value("ro").toInt(), 0);
    QCOMPARE(QRectF(props.value("x").toDouble(), props.value("y").toDouble(),
                    props.value("w").toDouble(), props.value("h").toDouble()),
             expected);
    // The scene reports nothing itself: the board records and sends.
    QVERIFY(m_board->errors.isEmpty());
}

void tst_QWBSceneImages::pictureFromFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("made");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QTest::newRow("png") << png << true;
    QTest::newRow("text") << QByteArray("no picture here") << false;
    QTest::newRow("missing") << QByteArray() << false;
}

void tst_QWBSceneImages::pictureFromFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, made);
    const QString path = m_dir.filePath(QStringLiteral("%1.png").arg(QTest::currentDataTag()));
    if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QWBItem *item = m_board->scene->addImageItem(kFileId, path, QImage(), QRectF(0, 0, 800, 600));
    QCOMPARE(item != nullptr, made);
    QCOMPARE(m_board->scene->itemCount(), made ? 1 : 0);
    if (made)
        QCOMPARE(static_cast<QWBImageItem *>(item)->sourcePixmap().size(), QSize(40, 30));
    else
        QCOMPARE(WexaTestKit::logCount(2, "qwbscene", "load image error: " + path), 1);
}

// The picture waits in the runtime's cache under the address peers download
// from: an item that loads the same file id (an undo bringing the item
// back) shows it at once, with no server to download from.
void tst_QWBSceneImages::cachedUnderDownloadUrl()
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(m_board->scene->addImageItem(kFileId, QString(), image, QRectF(0, 0, 800, 600)));
    const QString url = m_kit->bridge()->networking()->makeDownloadUrl(kFileId);
    WEXAImage *cached = m_kit->bridge()->imageLoader()->queryImageForUrl(url);
    QVERIFY(cached);
    QCOMPARE(cached->pixmap().size(), QSize(16, 8));
    cached->release();

    QWBItem *again = m_board->scene->createItem(10, 3, 9);
    QVERIFY(again);
    again->changeProps({ { "uid", 3 }, { "oid", 9 }, { "x", 0.0 }, { "y", 0.0 }, { "w", 16.0 },
                         { "h", 8.0 }, { "fileid", kFileId } });
    auto *imageItem = static_cast<QWBImageItem *>(again);
    QTRY_COMPARE(imageItem->loadState(), int(QWBImageItem::Loaded));
    QCOMPARE(imageItem->sourcePixmap().size(), QSize(16, 8));
}

// At the board's item limit no item is made; the scene's limit report is
// the one the user sees.
void tst_QWBSceneImages::itemLimit()
{
    m_board->limit = 1;
    QVERIFY(m_board->scene->createItem(5, 0, 0));
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(!m_board->scene->addImageItem(kFileId, QStringLiteral("a.png"), image,
                                          QRectF(0, 0, 800, 600)));
    QCOMPARE(m_board->scene->itemCount(), 1);
    QCOMPARE(m_board->errors, QStringList{ QStringLiteral("Too many items") });
    QCOMPARE(WexaTestKit::logCount(2, "qwbscene", "create image item failed: a.png"), 1);
}

QTEST_MAIN(tst_QWBSceneImages)
#include "tst_qwbsceneimages.moc"
