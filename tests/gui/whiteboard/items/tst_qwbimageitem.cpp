// The image item against a real runtime and the loopback HTTP server: the
// download by file id into the item (loading, failed, retry, pixels), the
// refusal of file ids that are no MD5, quarter turns and their records, the
// host's update, and teardown during a download.
#include "whiteboard/items/qwbimageitem.h"

#include "itemfixture.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexanetworking.h>
#include <wexatesthttpserver.h>
#include <wexatestkit.h>
#include <wexautils.h>

#include <QtCore/QBuffer>
#include <QtTest/QtTest>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSceneMouseEvent>

// Counts the "update" calls an item outside a board makes on its host.
class CountingHost : public QObject
{
    Q_OBJECT
public:
    int updates = 0;
    Q_INVOKABLE void update() { ++updates; }
};

class tst_QWBImageItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void downloadsByFileId();
    void loadingText_data();
    void loadingText();
    void failedThenPressRetries();
    void quarterTurns_data();
    void quarterTurns();
    void turnRecordsAndSameTurn();
    void badFileIdRefused_data();
    void badFileIdRefused();
    void hostUpdatedOncePerDownload();
    void destroyedDuringDownload();
    void noNetworkingFails();
    void boxHitsAndNeverErased();

private:
    std::unique_ptr<QWBImageItem> makeImage();
    QVariantMap record(const QString &fileId, int ro = 0) const;

    std::unique_ptr<WexaTestKit> m_kit;
    WexaTestHttpServer m_server;
    QByteArray m_png;     // 8 x 4: left half red, right half blue
    QString m_fileId;
};

void tst_QWBImageItem::initTestCase()
{
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_server.listenPlain());
    m_kit->bridge()->networking()->updateUrlVars(
        { { QStringLiteral("file_server"), m_server.url("").toString() } });
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixelColor(x, y, Qt::red);
    QBuffer buffer(&m_png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    m_fileId = QString::fromLatin1(hbDataMd5(m_png));
}

void tst_QWBImageItem::init()
{
    WexaTestHttpServer::Route route;
    route.body = m_png;
    m_server.setRoute("/download/" + m_fileId.toLatin1(), route);
    // Every test downloads afresh.
    m_kit->bridge()->imageLoader()->clearCache();
}

std::unique_ptr<QWBImageItem> tst_QWBImageItem::makeImage()
{
    QWBItem *item = QWBItem::factoryOfType(10)(m_kit->bridge());
    return std::unique_ptr<QWBImageItem>(static_cast<QWBImageItem *>(item));
}

QVariantMap tst_QWBImageItem::record(const QString &fileId, int ro) const
{
    return { { "type", 10 }, { "uid", 3 }, { "oid", 7 }, { "x", 10.0 }, { "y", 20.0 },
             { "w", 40.0 },  { "h", 20.0 }, { "ro", ro }, { "fileid", fileId } };
}

static int requestsFor(const WexaTestHttpServer &server, const QString &fileId)
{
    int n = 0;
    for (const WexaTestHttpServer::Request &r : server.requests())
        n += r.method == "GET" && r.path == "/download/" + fileId.toLatin1();
    return n;
}

void tst_QWBImageItem::downloadsByFileId()
{
    auto item = makeImage();
    const int before = requestsFor(m_server, m_fileId);
    QVERIFY(item->changeProps(record(m_fileId)));
    QCOMPARE(item->loadState(), int(QWBImageItem::Loading));
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Loaded; }));
    QCOMPARE(requestsFor(m_server, m_fileId), before + 1);
    QCOMPARE(item->sourcePixmap().size(), QSize(8, 4));
    QCOMPARE(item->errorText(), QString());

    // The picture is stretched into the rectangle (10, 20, 40, 20).
    const QImage shown = renderItem(item.get(), false);
    QCOMPARE(pixel(shown, 12, 30), QColor(Qt::red));
    QCOMPARE(pixel(shown, 47, 30), QColor(Qt::blue));
    QCOMPARE(pixel(shown, 5, 30), QColor(128, 128, 128));

    // Its whole record is the one applied, with no style keys.
    QCOMPARE(item->itemProps(QWBRecord::All), record(m_fileId));
    // A record repeating the id downloads it again.
    QVERIFY(item->changeProps({ { "fileid", m_fileId } }));
    QCOMPARE(item->loadState(), int(QWBImageItem::Loading));
    QVERIFY(item->sourcePixmap().isNull());
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Loaded; }));
}

void tst_QWBImageItem::loadingText_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("quarter") << qint64(512) << qint64(2048) << "Loading 25%";
    QTest::newRow("no total") << qint64(512) << qint64(0) << "Loading 0%";
    QTest::newRow("unknown total") << qint64(512) << qint64(-1) << "Loading 0%";
    QTest::newRow("rounds down") << qint64(2047) << qint64(2048) << "Loading 99%";
    QTest::newRow("all") << qint64(2048) << qint64(2048) << "Loading 100%";
}

void tst_QWBImageItem::loadingText()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    auto item = makeImage();
    item->setShapeRect(QRectF(10, 10, 100, 80));
    item->setLoadState(QWBImageItem::Loading);
    item->imageLoaderProgress(received, total);
    QTEST(item->stateText(), "text");
    // A black box over the whole rectangle, the text in white.
    const QImage shown = renderItem(item.get(), false);
    QCOMPARE(pixel(shown, 11, 11), QColor(Qt::black));
    QCOMPARE(pixel(shown, 108, 88), QColor(Qt::black));
    QVERIFY(anyPixel(shown, QRect(10, 10, 100, 80), Qt::white));
    QCOMPARE(pixel(shown, 5, 5), QColor(128, 128, 128));
}

void tst_QWBImageItem::failedThenPressRetries()
{
    const QString missing = QStringLiteral("0123456789abcdef0123456789abcdef");
    WexaTestHttpServer::Route notThere;
    notThere.status = 404;
    m_server.setRoute("/download/" + missing.toLatin1(), notThere);

    QGraphicsScene scene;
    auto item = makeImage();
    scene.addItem(item.get());
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    QVERIFY(item->changeProps(record(missing)));
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Failed; }));
    QCOMPARE(item->errorText(), QStringLiteral("Load image failed"));
    QCOMPARE(item->stateText(), QStringLiteral("Load image failed\nClick to retry"));
    const QImage failed = renderItem(item.get(), false);
    QCOMPARE(pixel(failed, 11, 21), QColor(Qt::black));
    QCOMPARE(requestsFor(m_server, missing), 1);

    auto press = [&] {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setButton(Qt::LeftButton);
        event.setButtons(Qt::LeftButton);
        event.setScenePos(QPointF(30, 30));
        event.setPos(QPointF(30, 30));
        scene.sendEvent(item.get(), &event);
    };
    // The picture is there now: a press on the failed box fetches it.
    WexaTestHttpServer::Route route;
    route.body = m_png;
    m_server.setRoute("/download/" + missing.toLatin1(), route);
    press();
    QCOMPARE(item->loadState(), int(QWBImageItem::Loading));
    QVERIFY(item->errorText().isNull());
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Loaded; }));
    QCOMPARE(requestsFor(m_server, missing), 2);
    // The press went on to the item's own handling: it is selected.
    QVERIFY(item->isSelected());

    // A press on a loaded image does not fetch it again.
    press();
    QTest::qWait(50);
    QCOMPARE(item->loadState(), int(QWBImageItem::Loaded));
    QCOMPARE(requestsFor(m_server, missing), 2);

    // A failure without a text still says how to retry.
    item->setError(QString());
    QCOMPARE(item->stateText(), QStringLiteral("\nClick to retry"));
    scene.removeItem(item.get());
}

void tst_QWBImageItem::quarterTurns_data()
{
    QTest::addColumn<int>("given");     // a record's "ro"
    QTest::addColumn<int>("ro");        // the item's turn
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("first");   // top-left corner of the shown picture
    QTest::addColumn<QColor>("last");    // bottom-right corner
    QTest::newRow("0") << 0 << 0 << QSize(8, 4) << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("90") << 90 << 90 << QSize(4, 8) << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("180") << 180 << 180 << QSize(8, 4) << QColor(Qt::blue) << QColor(Qt::red);
    QTest::newRow("270") << 270 << 270 << QSize(4, 8) << QColor(Qt::blue) << QColor(Qt::red);
    // A peer's turn off the quarter turns becomes the nearest one.
    QTest::newRow("-90 as 270") << -90 << 270 << QSize(4, 8) << QColor(Qt::blue) << QColor(Qt::red);
    QTest::newRow("450 as 90") << 450 << 90 << QSize(4, 8) << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("100 as 90") << 100 << 90 << QSize(4, 8) << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("30 as 0") << 30 << 0 << QSize(8, 4) << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("-999990 as 90") << -999990 << 90 << QSize(4, 8) << QColor(Qt::red) << QColor(Qt::blue);
}

// A turn that arrives before the picture waits for it.
void tst_QWBImageItem::quarterTurns()
{
    QFETCH(int, given);
    QFETCH(int, ro);
    QFETCH(QSize, size);
    auto item = makeImage();
    QVERIFY(item->changeProps(record(m_fileId, given)));
    QCOMPARE(item->rotation(), ro);
    // The record keeps the angle as given; only the drawing is a quarter.
    QCOMPARE(item->itemProps(QWBRecord::Geometry).value("ro").toDouble(), double(given));
    QCOMPARE(item->loadState(), int(QWBImageItem::Loading));
    QVERIFY(item->pixmap().isNull());
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Loaded; }));
    const QImage shown = item->pixmap().toImage();
    QCOMPARE(shown.size(), size);
    QTEST(shown.pixelColor(0, 0), "first");
    QTEST(shown.pixelColor(size.width() - 1, size.height() - 1), "last");
    QCOMPARE(item->resizeRatio(), double(size.width()) / size.height());
    QCOMPARE(item->sourcePixmap().size(), QSize(8, 4));
}

void tst_QWBImageItem::turnRecordsAndSameTurn()
{
    auto item = makeImage();
    QVERIFY(item->changeProps(record(m_fileId, 90)));
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Loaded; }));
    // The geometry record carries the turn; no style keys ever.
    item->setDrawPen(QPen(Qt::red, 3));
    const QVariantMap geometry{ { "uid", 3 }, { "oid", 7 }, { "x", 10.0 }, { "y", 20.0 },
                                { "w", 40.0 }, { "h", 20.0 }, { "ro", 90 } };
    QCOMPARE(item->itemProps(QWBRecord::Geometry), geometry);
    QCOMPARE(item->itemProps(QWBRecord::Content),
             QVariantMap({ { "uid", 3 }, { "oid", 7 }, { "fileid", m_fileId } }));
    QCOMPARE(item->itemProps(QWBRecord::Style), QVariantMap({ { "uid", 3 }, { "oid", 7 } }));

    // The same turn leaves the shown picture as it is; a turn right from
    // 90 shows it upside down, without a new download.
    const qint64 key = item->pixmap().cacheKey();
    QVERIFY(item->changeProps({ { "ro", 90 } }));
    QCOMPARE(item->pixmap().cacheKey(), key);
    const int requests = requestsFor(m_server, m_fileId);
    QVERIFY(item->changeProps({ { "ro", 180 }, { "x", 20.0 }, { "y", 10.0 }, { "w", 20.0 },
                                { "h", 40.0 } }));
    QCOMPARE(item->pixmap().size(), QSize(8, 4));
    QCOMPARE(item->pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(item->rect(), QRectF(20, 10, 20, 40));
    QCOMPARE(requestsFor(m_server, m_fileId), requests);

    // A fresh item applying the record shows the same.
    auto copy = makeImage();
    QVERIFY(copy->changeProps(item->itemProps(QWBRecord::All)));
    QVERIFY(WexaTestKit::waitFor([&] { return copy->loadState() == QWBImageItem::Loaded; }));
    QCOMPARE(copy->itemProps(QWBRecord::All), item->itemProps(QWBRecord::All));
    QCOMPARE(copy->pixmap().toImage(), item->pixmap().toImage());
}

void tst_QWBImageItem::badFileIdRefused_data()
{
    QTest::addColumn<QString>("fileId");
    QTest::newRow("path") << "../../../etc/passwd";
    QTest::newRow("upper case") << "0123456789ABCDEF0123456789ABCDEF";
    QTest::newRow("31 digits") << "0123456789abcdef0123456789abcde";
    QTest::newRow("33 digits") << "0123456789abcdef0123456789abcdef0";
    QTest::newRow("query") << "0123456789abcdef0123456789abc?x=";
    QTest::newRow("escaped slash") << "0123456789abcdef0123456789ab%2F";
    QTest::newRow("hash") << "0123456789abcdef0123456789abcde#";
}

void tst_QWBImageItem::badFileIdRefused()
{
    QFETCH(QString, fileId);
    ItemLog log;
    auto item = makeImage();
    QVERIFY(item->changeProps(record(m_fileId)));
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Loaded; }));
    const int requests = m_server.requests().size();
    const QVariantMap before = item->itemProps(QWBRecord::All);

    QVERIFY(!item->changeProps({ { "fileid", fileId } }));
    QVERIFY(!item->changeProps(record(fileId)));
    QCOMPARE(ItemLog::count(QStringLiteral("W/qwbitem: invalid fileid prop: bad file id")), 2);
    QCOMPARE(item->itemProps(QWBRecord::All), before);
    QCOMPARE(item->loadState(), int(QWBImageItem::Loaded));
    QTest::qWait(50);
    QCOMPARE(m_server.requests().size(), requests);
}

void tst_QWBImageItem::hostUpdatedOncePerDownload()
{
    CountingHost host;
    auto item = makeImage();
    item->setHost(&host);
    QVERIFY(item->changeProps(record(m_fileId)));
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Loaded; }));
    QCOMPARE(host.updates, 1);
    QVERIFY(item->changeProps({ { "fileid", m_fileId } }));
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Loaded; }));
    QCOMPARE(host.updates, 2);
    // A failed download does not.
    QVERIFY(item->changeProps({ { "fileid", QStringLiteral("ffffffffffffffffffffffffffffffff") } }));
    QVERIFY(WexaTestKit::waitFor([&] { return item->loadState() == QWBImageItem::Failed; }));
    QCOMPARE(host.updates, 2);
}

// The item goes while its picture is still coming: the download is
// cancelled and nothing reaches the dead item (the sanitizers watch).
void tst_QWBImageItem::destroyedDuringDownload()
{
    const QString slow = QStringLiteral("5555555555555555aaaaaaaaaaaaaaaa");
    WexaTestHttpServer::Route route;
    route.generatedSize = 4 << 20;
    route.chunkDelayMs = 20;
    m_server.setRoute("/download/" + slow.toLatin1(), route);
    ImageLoader *loader = m_kit->bridge()->imageLoader();
    {
        auto item = makeImage();
        QVERIFY(item->changeProps(record(slow)));
        QCOMPARE(loader->pendingLoads(), 1);
        QTest::qWait(60);
        QCOMPARE(item->loadState(), int(QWBImageItem::Loading));
    }
    QTest::qWait(100);
    // Two items of one id, one going first: the other still gets its picture.
    auto kept = makeImage();
    {
        auto gone = makeImage();
        QVERIFY(gone->changeProps(record(m_fileId)));
        QVERIFY(kept->changeProps(record(m_fileId)));
    }
    QVERIFY(WexaTestKit::waitFor([&] { return kept->loadState() == QWBImageItem::Loaded; }));
}

// Without the runtime (no bridge, so no networking module): the failed box,
// no crash, and a line that says why.
void tst_QWBImageItem::noNetworkingFails()
{
    ItemLog log;
    ItemPtr item = makeItem(10);
    auto *image = static_cast<QWBImageItem *>(item.get());
    QVERIFY(image->changeProps(record(m_fileId)));
    QCOMPARE(image->loadState(), int(QWBImageItem::Failed));
    QCOMPARE(image->errorText(), QStringLiteral("Load image failed"));
    QCOMPARE(ItemLog::count(QStringLiteral("W/qwbimage: no networking to load image: %1").arg(m_fileId)), 1);
    // An empty id names no picture: failed at once, no address made.
    QVERIFY(image->changeProps({ { "fileid", QString() } }));
    QCOMPARE(image->loadState(), int(QWBImageItem::Failed));
}

void tst_QWBImageItem::boxHitsAndNeverErased()
{
    ItemPtr item = makeItem(10);
    auto *image = static_cast<QWBImageItem *>(item.get());
    QCOMPARE(image->markCount(), 4);
    QVERIFY(image->disableErase());
    QCOMPARE(image->resizeRatio(), -1.0);
    image->setShapeRect(QRectF(100, 50, 200, 100));
    QCOMPARE(image->boundingRect(), QRectF(96, 46, 208, 108));
    QCOMPARE(image->itemPos(), QPointF(100, 50));
    image->setHitShapeRadius(20);
    QVERIFY(image->hitShapePath(QPointF(97, 47)));
    QVERIFY(image->hitShapePath(QPointF(200, 100)));
    QVERIFY(!image->hitShapePath(QPointF(95, 100)));
    QVERIFY(!image->hitShapePath(QPointF(200, 155)));
    QCOMPARE(image->shapePath().boundingRect(), QRectF(96, 46, 208, 108));
    QWBSizeMark marks[QWBSizeMark::MaxMarks];
    QCOMPARE(image->sizeMarks(marks, image->boundingRect()), 4);
    QCOMPARE(marks[2].id, 4);
    QCOMPARE(marks[2].rect, QRectF(296, 146, 8, 8));
    // An unknown state paints nothing but says so.
    ItemLog log;
    image->setLoadState(7);
    const QImage shown = renderItem(image->graphicsItem(), false, QSize(320, 200));
    QCOMPARE(pixel(shown, 150, 100), QColor(128, 128, 128));
    QCOMPARE(ItemLog::count(QStringLiteral("W/qwbimage: invalid load state: 7")), 1);
}

QTEST_MAIN(tst_QWBImageItem)
#include "tst_qwbimageitem.moc"
