#include <wexahttp.h>
#include <wexatestkit.h>
#include <votestimages.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

// A one-route HTTP server on 127.0.0.1: answers every request with the
// status and body set by the test.
class TinyHttp : public QTcpServer
{
public:
    int status = 200;
    QByteArray body;
    TinyHttp() { listen(QHostAddress::LocalHost, 0); }

protected:
    void incomingConnection(qintptr fd) override
    {
        auto *s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                     + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
};

class tst_WexaImage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void loadSources_data();
    void loadSources();
    void cacheAndKeys();
    void cancelledLoadNeverCallsBack();
    void dataLoadOverHttp_data();
    void dataLoadOverHttp();
    void managerPerThread();
    void hugeHeaderIsNotDecoded();

private:
    QTemporaryDir m_dir;
    QString m_png;
};

void tst_WexaImage::initTestCase()
{
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(Qt::red);
    m_png = m_dir.filePath("red.png");
    QVERIFY(img.save(m_png));
    QFile svg(m_dir.filePath("a.svg"));
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
}

void tst_WexaImage::loadSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("error");
    QTest::addColumn<QSize>("size");
    QTest::newRow("file url") << QUrl::fromLocalFile(m_png).toString() << 0 << QSize(4, 3);
    QTest::newRow("plain path") << m_png << 0 << QSize(4, 3);
    QTest::newRow("missing") << m_dir.filePath("none.png") << 1 << QSize();
    QTest::newRow("not an image") << QUrl::fromLocalFile(m_dir.path()).toString() << 1 << QSize();
    QTest::newRow("data url") << QStringLiteral("data:text/plain,hello") << 1 << QSize();
    QTest::newRow("svg bytes") << m_dir.filePath("a.svg") << 0 << QSize();
    QTest::newRow("empty") << QString() << 1 << QSize();
}

void tst_WexaImage::loadSources()
{
    QFETCH(QString, source);
    QFETCH(int, error);
    QFETCH(QSize, size);
    WexaTestKit kit;
    auto *handler = new ImageLoaderHandler(true);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    kit.bridge()->imageLoader()->loadImageWithURLRequest(WEXAImageSource::fromVariant(source).request(), handler);
    QCOMPARE(done.count(), 0); // never synchronous
    QVERIFY(done.wait(30000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).toInt() != 0, error != 0);
    WEXAImage *image = handler->queryImage();
    QCOMPARE(image != nullptr, error == 0);
    if (image) {
        if (size.isValid())
            QCOMPARE(image->pixmap().size(), size);
        else
            QVERIFY(!image->data().isEmpty());
        image->release();
    }
    handler->release();
}

void tst_WexaImage::cacheAndKeys()
{
    WexaTestKit kit;
    ImageLoader *loader = kit.bridge()->imageLoader();
    auto *image = new WEXAImage(kit.bridge(), QImage(2, 2, QImage::Format_RGB32), QString());
    const QString key = loader->addImageToCache(image);
    image->release(); // the cache holds its own reference
    QCOMPARE(image->refCount(), 1);
    WEXAImage *q = loader->queryImageForUrl(key);
    QCOMPARE(q, image);
    q->release();

    auto *handler = new ImageLoaderHandler(false);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    loader->loadImageWithURLRequest(WEXAURLRequest(QUrl(key)), handler);
    QVERIFY(done.wait(30000));
    QCOMPARE(done.first().at(0).toInt(), 0);
    QCOMPARE(done.first().at(2).toString(), key);
    handler->release();
    loader->removeImageCache(key);
    QVERIFY(!loader->queryImageForUrl(key));
}

void tst_WexaImage::cancelledLoadNeverCallsBack()
{
    WexaTestKit kit;
    auto *handler = new ImageLoaderHandler(true);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    kit.bridge()->imageLoader()->loadImageWithURLRequest(WEXAURLRequest::fromVariant(m_png), handler);
    kit.bridge()->imageLoader()->cancelRequest(handler);
    handler->release();
    QTest::qWait(100);
    QCOMPARE(kit.bridge()->imageLoader()->pendingLoads(), 0);
}

void tst_WexaImage::dataLoadOverHttp_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::newRow("200") << 200 << true;
    QTest::newRow("404") << 404 << false;
    QTest::newRow("500") << 500 << false;
}

void tst_WexaImage::dataLoadOverHttp()
{
    QFETCH(int, status);
    QFETCH(bool, ok);
    WexaTestKit kit;
    TinyHttp server;
    server.status = status;
    server.body = "payload";
    auto *task = new NetworkTaskHandler;
    QSignalSpy done(task, &NetworkTaskHandler::dataLoaderCompletion);
    kit.bridge()->networking()->loadDataWithURLRequest(
        WEXAURLRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort()))), task);
    QVERIFY(done.wait(30000));
    QCOMPARE(done.first().at(0).toInt() == 0, ok);
    QCOMPARE(task->data(), ok ? QByteArray("payload") : QByteArray());
    task->release();
}

void tst_WexaImage::managerPerThread()
{
    WexaTestKit kit;
    Networking *net = kit.bridge()->networking();
    WEXAHttpClient *gui = net->httpClient();
    QCOMPARE(net->httpClient(), gui);
    WEXAHttpClient *js = nullptr;
    kit.runtime()->runOnJsThreadAndWait([&] { js = net->httpClient(); });
    QVERIFY(js && js != gui);
    QCOMPARE(js->thread(), kit.runtime()->jsThread());
    net->updateUrlVars({{"file_server", "http://127.0.0.1:9"}});
    QCOMPARE(net->makeDownloadUrl(QStringLiteral("ab")), QStringLiteral("http://127.0.0.1:9/download/ab"));
    QCOMPARE(net->makeDownloadUrl(QStringLiteral("ab")), net->makeDownloadUrl(QStringLiteral("ab")));
}

// A picture's header may claim any size: the loader refuses to decode one
// far beyond any board picture instead of allocating what it claims.
// A real 2 x 2 PNG whose header then claims width x height.
static QByteArray pngClaiming(quint32 width, quint32 height)
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return voPngClaiming(voEncodeImage(image, "PNG"), width, height);
}

void tst_WexaImage::hugeHeaderIsNotDecoded()
{
    WexaTestKit kit;
    auto *small = new WEXAImage(kit.bridge(), pngClaiming(2, 2), QStringLiteral("small.png"));
    QCOMPARE(small->image().size(), QSize(2, 2));
    small->release();
    auto *huge = new WEXAImage(kit.bridge(), pngClaiming(30000, 30000), QStringLiteral("huge.png"));
    QVERIFY(huge->image().isNull());
    huge->release();
    QCOMPARE(WexaTestKit::logCount(2, "wexaimage", "picture too large: 30000x30000: huge.png"), 1);
}

QTEST_MAIN(tst_WexaImage)
#include "tst_wexaimage.moc"
