/*
 * Exercises the loading of pictures and data through the bridge of a WexaTestKit, and the size
 * bounds that stop a picture before it is decoded. Most load tests take one path: make a handler
 * or task, spy on its completion signal, start the load, wait on the spy, compare the signal's
 * arguments with the result held, then release what was taken. Other tests build a WEXAImage
 * straight from bytes and read its image, error string and log lines. Files written by
 * initTestCase and by the data functions share one temporary folder, so rows name them by path.
 */
#include <wexahttp.h>
#include <wexatestbrokenanswers.h>
#include <wexatestkit.h>
#include <wexautils.h>
#include <votestimages.h>

#include <QtGui/QImageReader>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <sys/stat.h>

// A one-route HTTP server on 127.0.0.1: answers every request with the
// status and body set by the test.
class TinyHttp : public QTcpServer
{
public:
    // The answer reads status and body when a request arrives, not when the server is made, so a
    // test sets both before its event loop first runs.
    int status = 200;
    QByteArray body;
    // Port 0 lets the system pick a free port; the test reads it back with serverPort().
    TinyHttp() { listen(QHostAddress::LocalHost, 0); }

protected:
    // Taking the descriptor here bypasses the server's queue of pending connections, so no
    // newConnection handling is needed. The server is the socket's parent, so a socket still open
    // is deleted with it.
    void incomingConnection(qintptr fd) override
    {
        auto *s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            // Content-Length states the body's exact size, 7 for "payload", so the client can tell
            // a whole body from a cut one. The reason phrase is the same for all statuses.
            s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                     + "\r\nConnection: close\r\n\r\n" + body);
            // The socket closes only after the bytes waiting in its buffer are written, so the
            // answer is not cut short.
            s->disconnectFromHost();
        });
        // Deletion waits for the event loop because the signal is emitted from inside the socket's
        // own code.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
};

// QtTest runs initTestCase first, then the slots in the order declared, each after its own _data
// function. All share this one object, so the files in m_dir last until it is destroyed.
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
    void brokenAnswers_data();
    void brokenAnswers();
    void chunkedEndsRacedUnderLoad();
    void hugeHeaderIsNotDecoded();
    void svgEmbeddedPictures_data();
    void svgEmbeddedPictures();
    void svgOfHugePictureIsNotDecoded();
    void decodedPastItsHeader_data();
    void decodedPastItsHeader();
    void namedFifoNeverOpened();
    void localFileJudgedFirst_data();
    void localFileJudgedFirst();
    void loaderGoesDuringARead();
    void controlCharacterNamesNothing();

private:
    QTemporaryDir m_dir;
    // Path of the 4 x 3 picture saved by initTestCase.
    QString m_png;
    QByteArray m_hugePng; // 16000 x 16000, blank
};

void tst_WexaImage::initTestCase()
{
    // The sides differ so that a load that swapped width and height would fail the size check.
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(Qt::red);
    m_png = m_dir.filePath("red.png");
    QVERIFY(img.save(m_png));
    // The file is closed, and its bytes written out, when this object goes out of scope, which is
    // before the first test reads it.
    QFile svg(m_dir.filePath("a.svg"));
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    // Made once and kept, since rows of two tables wrap it in icons or write it to files.
    m_hugePng = voBlankPng(16000, 16000);
}

// The error column only says whether the load fails: 0 for success, 1 for some failure. A
// successful row with an invalid size, as for the SVG, has its raw bytes checked instead of its
// pixmap.
void tst_WexaImage::loadSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("error");
    QTest::addColumn<QSize>("size");
    QTest::newRow("file url") << QUrl::fromLocalFile(m_png).toString() << 0 << QSize(4, 3);
    QTest::newRow("plain path") << m_png << 0 << QSize(4, 3);
    QTest::newRow("missing") << m_dir.filePath("none.png") << 1 << QSize();
    // The URL names the temporary folder itself, which exists but cannot be read as a picture.
    QTest::newRow("not an image") << QUrl::fromLocalFile(m_dir.path()).toString() << 1 << QSize();
    QTest::newRow("data url") << QStringLiteral("data:text/plain,hello") << 1 << QSize();
    QTest::newRow("svg bytes") << m_dir.filePath("a.svg") << 0 << QSize();
    QTest::newRow("empty") << QString() << 1 << QSize();
}

// Runs each source through the same call and checks that exactly one completion arrives, from the
// event loop. An image must be present exactly when the error code is 0.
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
    // Both sides are reduced to zero or not zero, so the table does not depend on which code a
    // failure carries.
    QCOMPARE(done.first().at(0).toInt() != 0, error != 0);
    // A non-null result comes with a reference the caller must give back, hence the release below.
    WEXAImage *image = handler->queryImage();
    QCOMPARE(image != nullptr, error == 0);
    if (image) {
        // A default QSize is -1 x -1 and so invalid, which selects the check of the raw bytes.
        if (size.isValid())
            QCOMPARE(image->pixmap().size(), size);
        else
            QVERIFY(!image->data().isEmpty());
        image->release();
    }
    handler->release();
}

// The key returned by addImageToCache works in two ways: for a direct lookup, and as the URL of an
// ordinary load, which then ends without error and reports that key.
void tst_WexaImage::cacheAndKeys()
{
    WexaTestKit kit;
    ImageLoader *loader = kit.bridge()->imageLoader();
    auto *image = new WEXAImage(kit.bridge(), QImage(2, 2, QImage::Format_RGB32), QString());
    const QString key = loader->addImageToCache(image);
    image->release(); // the cache holds its own reference
    QCOMPARE(image->refCount(), 1);
    // The lookup gives back the very object that was added, not a copy, and adds a reference that
    // must be released.
    WEXAImage *q = loader->queryImageForUrl(key);
    QCOMPARE(q, image);
    q->release();

    auto *handler = new ImageLoaderHandler(false);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    loader->loadImageWithURLRequest(WEXAURLRequest(QUrl(key)), handler);
    QVERIFY(done.wait(30000));
    QCOMPARE(done.first().at(0).toInt(), 0);
    // The third argument of the completion names the source that was loaded.
    QCOMPARE(done.first().at(2).toString(), key);
    handler->release();
    loader->removeImageCache(key);
    // A removed key finds nothing, so this lookup leaves no reference to release.
    QVERIFY(!loader->queryImageForUrl(key));
}

void tst_WexaImage::cancelledLoadNeverCallsBack()
{
    WexaTestKit kit;
    auto *handler = new ImageLoaderHandler(true);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    kit.bridge()->imageLoader()->loadImageWithURLRequest(WEXAURLRequest::fromVariant(m_png), handler);
    // Completion is not synchronous, so cancelling before the event loop runs again comes ahead of
    // any delivery. The test gives up its own reference only afterwards.
    kit.bridge()->imageLoader()->cancelRequest(handler);
    handler->release();
    // Running the event loop for 100 ms lets work already queued end before the pending loads are
    // counted.
    QTest::qWait(100);
    QCOMPARE(kit.bridge()->imageLoader()->pendingLoads(), 0);
}

// The server sends the same body with each status, so the 404 and 500 rows show that a body which
// came whole is still withheld when the status is an error.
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
    // A failed load must leave the task's data empty, even though "payload" was sent.
    QCOMPARE(task->data(), ok ? QByteArray("payload") : QByteArray());
    task->release();
}

// Lets a Route be stored in a test table's column and fetched from it; it has to stand before the
// first use of the type there.
Q_DECLARE_METATYPE(WexaTestHttpServer::Route)

static QByteArray answerBody()
{
    QByteArray body;
    // Numbered lines make a lost, repeated or reordered piece change the bytes. The loop stops at
    // the first line that reaches 300000 bytes, so the body is longer than that by less than one
    // line, and the same on each call.
    for (int i = 0; body.size() < 300000; ++i)
        body += "line " + QByteArray::number(i) + " of a body that is taken whole or not at all\n";
    return body;
}

void tst_WexaImage::brokenAnswers_data()
{
    QTest::addColumn<WexaTestHttpServer::Route>("route");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("timeout");
    const QList<WexaBrokenAnswer> rows = wexaBrokenAnswers(answerBody());
    // A row whose body never ends has a time limit of its own; the others get 60 seconds.
    for (const WexaBrokenAnswer &row : rows)
        QTest::newRow(row.name) << row.route << row.error << (row.endlessBody ? WexaEndlessBodyTimeout : 60000);
}

// Every image source and style sheet goes through the data load: it hands
// over the body only when it came whole, and holds at most
// Networking::MaxLoadBytes of one without end.
void tst_WexaImage::brokenAnswers()
{
    QFETCH(WexaTestHttpServer::Route, route);
    QFETCH(int, code);
    QFETCH(int, timeout);
    WexaTestKit kit;
    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    // The route is in place before the load starts, so the first request already gets the row's
    // answer.
    server.setRoute("/answer", route);
    auto *task = new NetworkTaskHandler;
    QSignalSpy done(task, &NetworkTaskHandler::dataLoaderCompletion);
    kit.bridge()->networking()->loadDataWithURLRequest(WEXAURLRequest(server.url("/answer")), task);
    QVERIFY(done.wait(timeout));
    QCOMPARE(done.first().at(0).toInt(), code);
    // An error text must come with each error code, and none with success.
    QCOMPARE(done.first().at(1).toString().isEmpty(), code == 0);
    // Since answerBody() gives the same bytes each time, it can be built again for the comparison.
    // With an error code, not even the part received may show.
    QVERIFY(task->data() == (code ? QByteArray() : answerBody()));
    task->release();
}

// A chunked body closed right after a whole chunk, before its last one:
// several loads at once beside busy threads, each ends as cut.
void tst_WexaImage::chunkedEndsRacedUnderLoad()
{
    WexaTestKit kit;
    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    // Lives until the function returns, so the threads compete with the loads in all the rounds.
    const WexaBusyThreads busy;
    for (int round = 0; round < WexaRacedRounds; ++round) {
        // The second argument alternates between 0 and 1 from round to round, so two rounds cover
        // both forms of the route.
        server.setRoute("/chunks", wexaChunkedCutRoute(answerBody(), round % 2));
        QList<NetworkTaskHandler *> tasks;
        // A QSignalSpy cannot be copied, so the list holds shared pointers to them.
        QList<QSharedPointer<QSignalSpy>> spies;
        // All loads of a round are started before the first is waited for, which is what makes
        // them overlap.
        for (int i = 0; i < WexaRacedAtOnce; ++i) {
            tasks.append(new NetworkTaskHandler);
            spies.append(QSharedPointer<QSignalSpy>::create(tasks.last(), &NetworkTaskHandler::dataLoaderCompletion));
            kit.bridge()->networking()->loadDataWithURLRequest(WEXAURLRequest(server.url("/chunks")), tasks.last());
        }
        for (int i = 0; i < WexaRacedAtOnce; ++i) {
            // Waiting for one load also delivers the completions of others. As wait() counts only
            // signals emitted after it is called, a spy that already has one must be recognised by
            // its count, or it would wait 60 seconds and fail.
            QVERIFY(spies.at(i)->count() > 0 || spies.at(i)->wait(60000));
            QCOMPARE(spies.at(i)->first().at(0).toInt(), int(QNetworkReply::RemoteHostClosedError));
            QVERIFY(tasks.at(i)->data().isEmpty());
            tasks.at(i)->release();
        }
    }
}

// The HTTP client belongs to the thread that asks: asking again on one thread gives the same
// object, while the JS thread gets another one that lives there.
void tst_WexaImage::managerPerThread()
{
    WexaTestKit kit;
    Networking *net = kit.bridge()->networking();
    WEXAHttpClient *gui = net->httpClient();
    QCOMPARE(net->httpClient(), gui);
    WEXAHttpClient *js = nullptr;
    // The call returns only once the lambda has run on the JS thread, so js can be read here
    // without a lock.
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
    // The control case: the header is rewritten to its true size, so a refusal of the next picture
    // comes from the size claimed and not from the rewriting.
    auto *small = new WEXAImage(kit.bridge(), pngClaiming(2, 2), QStringLiteral("small.png"));
    QCOMPARE(small->image().size(), QSize(2, 2));
    small->release();
    // 30000 x 30000 is 900 million pixels, or 3.6 GB at 4 bytes each, claimed by a picture that
    // holds only four.
    auto *huge = new WEXAImage(kit.bridge(), pngClaiming(30000, 30000), QStringLiteral("huge.png"));
    QVERIFY(huge->image().isNull());
    huge->release();
    QCOMPARE(WexaTestKit::logCount(2, "wexaimage", "picture too large: 30000x30000: huge.png"), 1);
}

// The gzip form of each part, one member after the other.
static QByteArray gzipMembers(const QList<QByteArray> &parts)
{
    // Gzip members set end to end unpack to their contents joined, so {A, B} reads as A followed
    // by B, but only for a reader that goes on after the first member ends.
    QByteArray packed;
    for (const QByteArray &part : parts) {
        char *out = nullptr;
        // The packed bytes come back in a buffer that the caller frees with wexa_free. A negative
        // size is taken as 0, so such a part adds nothing.
        const int size = gzipData(part.constData(), part.size(), nullptr, &out);
        packed += QByteArray(out, qMax(0, size));
        wexa_free(out);
    }
    return packed;
}

// An SVG document whose <image> elements name the pictures by these
// xlink:href values.
static QByteArray svgNaming(const QList<QByteArray> &hrefs)
{
    // The values are put in as they stand, without escaping, so a row can pass an entity such as
    // &pic; and have it expanded by the parser. An empty list gives a document without pictures,
    // whose closing tag another row replaces.
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                     "width='20' height='20'>";
    for (const QByteArray &href : hrefs)
        svg += "<image width='20' height='20' xlink:href='" + href + "'/>";
    return svg + "</svg>";
}

// Base64 holds no quote characters, so the result can stand inside a quoted attribute or entity
// value as it is.
static QByteArray dataUrl(const QByteArray &picture, const char *mime = "image/png")
{
    return QByteArray("data:") + mime + ";base64," + picture.toBase64();
}

// QtSvg decodes each picture of an <image> whole as it reads the document:
// those an SVG document embeds or names hold 40 M pixels together at most,
// whatever their format and however deep they are nested.
void tst_WexaImage::svgEmbeddedPictures_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason"); // empty: within the bound

    // 16000 x 16000 is 256 million pixels, over six times the bound, so each row that uses this
    // picture is refused if the check finds it at all.
    const QByteArray huge = voSmallPngClaiming(16000, 16000);
    const QByteArray hugeSvg = voSvgEmbedding(huge);
    QTest::newRow("small picture") << voSvgEmbedding(voSmallPngClaiming(2, 2)) << QString() << QString();
    QTest::newRow("16000 x 16000") << hugeSvg << QString() << "embedded picture too large: 16000x16000";
    // 8000 x 5000 is exactly 40 000 000 pixels and passes, so the bound itself is allowed; one
    // more row makes 40 008 000 and is refused.
    QTest::newRow("40 M pixels") << voSvgEmbedding(voSmallPngClaiming(8000, 5000)) << QString() << QString();
    QTest::newRow("one row more")
        << voSvgEmbedding(voSmallPngClaiming(8000, 5001)) << QString() << "embedded picture too large: 8000x5001";
    // A real picture, 1 bit per pixel: 5 MB when decoded, 40 008 000 pixels.
    QImage mono(8000, 5001, QImage::Format_Mono);
    mono.fill(1);
    QTest::newRow("real picture past the bound")
        << voSvgEmbedding(voEncodeImage(mono, "PNG")) << QString() << "embedded picture too large: 8000x5001";
    // 6000 x 4000 is 24 million pixels: one is within the bound, two make 48 million. Neither is
    // too large alone, so the refusal comes from the sum and names the picture that passed it.
    const QByteArray half = dataUrl(voSmallPngClaiming(6000, 4000));
    QTest::newRow("one of 24 M pixels") << svgNaming({half}) << QString() << QString();
    QTest::newRow("two of 24 M pixels")
        << svgNaming({half, half}) << QString() << "embedded picture too large: 6000x4000";
    QTest::newRow("in a nested document")
        << voSvgEmbedding(hugeSvg, 20, "image/svg+xml") << QString() << "embedded picture too large: 16000x16000";
    QTest::newRow("packed document")
        << gzipMembers({hugeSvg}) << QString() << "embedded picture too large: 16000x16000";
    // The cut falls just before the picture's element, so the first member alone names no picture
    // and a check that stopped there would accept the document.
    const int cut = hugeSvg.indexOf("<image");
    QTest::newRow("in the second gzip member")
        << gzipMembers({hugeSvg.left(cut), hugeSvg.mid(cut)}) << QString() << "embedded picture too large: 16000x16000";
    QTest::newRow("packed and nested")
        << voSvgEmbedding(gzipMembers({hugeSvg}), 20, "image/svg+xml") << QString()
        << "embedded picture too large: 16000x16000";
    // The element itself holds only &pic;, so the picture is found only if the entity is expanded
    // first.
    QTest::newRow("through an entity")
        << QByteArray("<!DOCTYPE svg [<!ENTITY pic '" + dataUrl(huge) + "'>]>" + svgNaming({"&pic;"})) << QString()
        << "embedded picture too large: 16000x16000";
    // The image element carries no xlink:href of its own: the parser supplies it from the default
    // declared for the attribute.
    QTest::newRow("default of the document type")
        << QByteArray("<!DOCTYPE svg [<!ATTLIST image xlink:href CDATA '" + dataUrl(huge) + "'>]>" +
                      svgNaming({}).replace("</svg>", "<image width='20' height='20'/></svg>"))
        << QString() << "embedded picture too large: 16000x16000";
    const QString utf16 = QString::fromLatin1(hugeSvg);
    // The bytes FF FE mark little-endian text, while utf16() gives the units in the host's order,
    // so the row holds on a little-endian machine. Each unit takes 2 bytes, hence the doubled
    // size.
    QTest::newRow("UTF-16 document")
        << QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2)
        << QString() << "embedded picture too large: 16000x16000";
    QTest::newRow("xlink undeclared")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><image width='20' height='20' "
                      "xlink:href='" + dataUrl(huge) + "'/></svg>")
        << QString() << "embedded picture too large: 16000x16000";
    // With a prefix the element reads s:image, so a plain search for "<image" would miss it.
    QTest::newRow("svg prefix")
        << QByteArray("<s:svg xmlns:s='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                      "<s:image width='20' height='20' xlink:href='" + dataUrl(huge) + "'/></s:svg>")
        << QString() << "embedded picture too large: 16000x16000";
    // Neither the spaces around the URL nor a type that is not a picture's keeps the picture from
    // being counted.
    QTest::newRow("spaces and another MIME type")
        << svgNaming({"  " + dataUrl(huge, "text/plain") + "  "}) << QString()
        << "embedded picture too large: 16000x16000";
    // QtSvg reads xlink:href alone.
    QTest::newRow("plain href")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><image width='20' height='20' href='" + dataUrl(huge) +
                      "'/></svg>")
        << QString() << QString();

    // Named files: from the document's folder, and from the working folder.
    const QString hugeFile = m_dir.filePath("huge.png");
    QFile file(hugeFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(huge) != huge.size())
        QFAIL("cannot write huge.png");
    // Closed here so that the whole picture is on disk before any row naming it is checked.
    file.close();
    QTest::newRow("file by its path")
        << svgNaming({QFile::encodeName(hugeFile)}) << QString() << "embedded picture too large: 16000x16000";
    // The same relative name is used twice: with the folder given it finds huge.png, and without
    // one it is looked up in the working folder, where the next row expects no such file.
    QTest::newRow("file in the document's folder")
        << svgNaming({"huge.png"}) << m_dir.path() << "embedded picture too large: 16000x16000";
    QTest::newRow("no such file in the working folder") << svgNaming({"huge.png"}) << QString() << QString();
    const QString fifo = m_dir.filePath("fifo.png");
    // mkfifo fails on a name that exists, so a FIFO already there is used again.
    if (!QFileInfo::exists(fifo) && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        QFAIL("cannot make a FIFO");
    QTest::newRow("FIFO") << svgNaming({QFile::encodeName(fifo)}) << QString()
                          << "embedded picture not a regular file: " + fifo;

    // A name that does not open is read with each picture suffix Qt knows
    // appended, in Qt's order (bmp, cur, gif, ... png ...), the first that
    // opens: "big" is read as "big.png".
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Sets up three cases: "big" exists only as a huge PNG, "two" as a 2 x 2 BMP beside a huge
    // PNG, and "shadow" as a folder beside a huge PNG.
    if (!write(m_dir.filePath("big.png"), m_hugePng) || !write(m_dir.filePath("two.png"), m_hugePng)
        || !write(m_dir.filePath("two.bmp"), voEncodeImage(QImage(2, 2, QImage::Format_RGB32), "BMP"))
        || !write(m_dir.filePath("shadow.png"), m_hugePng) || !QDir(m_dir.path()).mkpath("shadow"))
        QFAIL("cannot write the pictures named without their suffix");
    QTest::newRow("named without its suffix")
        << svgNaming({QFile::encodeName(m_dir.filePath("big"))}) << QString() << "embedded picture too large: 16000x16000";
    QTest::newRow("without its suffix in the document's folder")
        << svgNaming({"big"}) << m_dir.path() << "embedded picture too large: 16000x16000";
    // Accepted because bmp is tried before png: two.bmp opens first with its 4 pixels, and the 256
    // million of two.png are never counted.
    QTest::newRow("the first suffix in Qt's order")
        << svgNaming({QFile::encodeName(m_dir.filePath("two"))}) << QString() << QString();
    // A folder does not open as a file, so the suffixes are still tried and shadow.png is found.
    QTest::newRow("a folder of the name") << svgNaming({QFile::encodeName(m_dir.filePath("shadow"))}) << QString()
                                          << "embedded picture too large: 16000x16000";
    // A file: URL names a path relative to the working folder: nothing here.
    QTest::newRow("file: URL") << svgNaming({QUrl::fromLocalFile(m_dir.filePath("big.png")).toEncoded()})
                               << m_dir.path() << QString();
    const QString pipe = m_dir.filePath("pipe.bmp");
    if (!QFileInfo::exists(pipe) && ::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0)
        QFAIL("cannot make a FIFO");
    // The reason names the file with the suffix that was added, not the name written in the
    // document.
    QTest::newRow("FIFO named without its suffix") << svgNaming({QFile::encodeName(m_dir.filePath("pipe"))})
                                                   << QString() << "embedded picture not a regular file: " + pipe;

    // An icon's directory says 256 x 256 at most: Qt decodes a PNG entry at
    // the PNG's own size. A GIF decodes to its logical screen, which its
    // size leaves out when its frame is small.
    QTest::newRow("ICO of a PNG past the bound")
        << voSvgEmbedding(voIconOf(m_hugePng), 20, "image/x-icon") << QString()
        << "embedded picture too large: 16000x16000";
    QTest::newRow("CUR of a PNG past the bound")
        << voSvgEmbedding(voIconOf(m_hugePng, true), 20, "image/x-icon") << QString()
        << "embedded picture too large: 16000x16000";
    QTest::newRow("ICO of a PNG at the bound")
        << voSvgEmbedding(voIconOf(voSmallPngClaiming(8000, 5000))) << QString() << QString();
    QTest::newRow("GIF of a screen past the bound")
        << voSvgEmbedding(voGifOfScreen(8000, 5001), 20, "image/gif") << QString()
        << "embedded picture too large: 8000x5001";
    // A negative height means that the rows are stored from the top down. Its magnitude has to
    // count: with the sign kept, the product would be negative and pass as small.
    QTest::newRow("BMP stored top-down")
        << voSvgEmbedding(voBmpClaiming(16000, -16000), 20, "image/bmp") << QString()
        << "embedded picture too large: 16000x16000";
    QTest::newRow("BMP past 16384 square")
        << voSvgEmbedding(voBmpClaiming(20000, 20000), 20, "image/bmp") << QString()
        << "embedded picture too large: 20000x20000";
    // QtSvg decodes each whole: a progressive JPEG's coefficients and an
    // interlaced PNG's rows at their full size.
    // Lines that read as an XBM's header do not make the document one.
    QTest::newRow("lines of an XBM's header")
        << QByteArray(hugeSvg).insert(hugeSvg.indexOf("<image"), "<!--\n#define a_width 2\n#define a_height 2\n-->")
        << QString() << "embedded picture too large: 16000x16000";
    QTest::newRow("progressive JPEG past the bound")
        << voSvgEmbedding(voJpegClaiming(16000, 16000, VoJpegScans::Progressive), 20, "image/jpeg") << QString()
        << "embedded picture too large: 16000x16000";
    // 6400 x 6400 is 40 960 000 pixels, only just past the bound.
    QTest::newRow("interlaced PNG past the bound")
        << voSvgEmbedding(voZeroPng(6400, 6400, 2, true)) << QString() << "embedded picture too large: 6400x6400";

    // Documents in documents: 8 deep are read, the outer one counted; 9 are
    // not.
    QByteArray nested = voSvgEmbedding(voSmallPngClaiming(2, 2));
    // The starting document counts as the first and the loop wraps it seven times, giving 8; the
    // last row wraps it once more for 9. The picture inside is 2 x 2, so only the depth can cause
    // a refusal.
    for (int depth = 2; depth <= 8; ++depth)
        nested = voSvgEmbedding(nested, 20, "image/svg+xml");
    QTest::newRow("8 deep") << nested << QString() << QString();
    QTest::newRow("9 deep") << voSvgEmbedding(nested, 20, "image/svg+xml") << QString()
                            << "svg documents nested too deep";
    // A document that names itself.
    const QString self = m_dir.filePath("self.svg");
    QFile selfFile(self);
    if (!selfFile.open(QIODevice::WriteOnly) || selfFile.write(svgNaming({"self.svg"})) <= 0)
        QFAIL("cannot write self.svg");
    selfFile.close();
    // The relative name leads back to the same file at each level and no pixels are ever added up,
    // so the limit on depth is what ends the walk.
    QTest::newRow("names itself") << svgNaming({"self.svg"}) << m_dir.path() << "svg documents nested too deep";
}

// Each document is judged twice: directly, with the row's folder, and through an image reader over
// the same bytes in memory.
void tst_WexaImage::svgEmbeddedPictures()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QString why;
    QCOMPARE(wexa_svg_within_bound(document, folder, &why), reason.isEmpty());
    // The reason must stay empty for a document that is accepted.
    QCOMPARE(why, reason);
    // A reader about to decode the bytes checks the same, when it reads them
    // as an SVG document (from memory, relative names from the working
    // folder), and keeps its place.
    QBuffer buffer(&document);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer);
    // The prefix also covers the compressed form, "svgz". A document that Qt does not recognise as
    // SVG must pass the reader's check, whatever it embeds.
    const bool svg = QImageReader::imageFormat(&buffer).startsWith("svg");
    // The expected value is worked out again with no folder, as it can differ from the row's
    // reason: "huge.png" is refused when m_dir is given, but passes when it is looked up in the
    // working folder.
    QCOMPARE(wexa_image_embedded_within_bound(&reader), !svg || wexa_svg_within_bound(document, QString()));
    // The decoding that follows reads from the current position, so a check that moved it would
    // leave the reader inside the document.
    QCOMPARE(buffer.pos(), qint64(0));
}

// A picture of an SVG document whose embedded picture is beyond the bound
// is not decoded (nor played as a movie), with a warning; loaded from a
// file, the load fails with the reason.
void tst_WexaImage::svgOfHugePictureIsNotDecoded()
{
    WexaTestKit kit;
    const QByteArray svg = voSvgEmbedding(voSmallPngClaiming(16000, 16000));
    auto *image = new WEXAImage(kit.bridge(), svg, QStringLiteral("huge.svg"));
    QVERIFY(image->image().isNull());
    QCOMPARE(image->errorString(), QStringLiteral("embedded picture too large: 16000x16000"));
    QVERIFY(!image->movie());
    image->release();
    QCOMPARE(WexaTestKit::logCount(2, "wexaimage", "embedded picture too large: 16000x16000: huge.svg"), 1);

    auto *small = new WEXAImage(kit.bridge(), voSvgEmbedding(voSmallPngClaiming(2, 2)), QStringLiteral("small.svg"));
    // The size is that of the SVG document, 20 x 20, and not that of the 2 x 2 picture in it.
    QCOMPARE(small->image().size(), QSize(20, 20));
    QVERIFY(small->errorString().isEmpty());
    small->release();

    // The same bytes again, now from a file through the loader, where the refusal must arrive as a
    // failed completion.
    const QString path = m_dir.filePath("huge.svg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(svg), qint64(svg.size()));
    file.close();
    auto *handler = new ImageLoaderHandler(true);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    kit.bridge()->imageLoader()->loadImageWithURLRequest(WEXAURLRequest::fromVariant(path), handler);
    QVERIFY(done.wait(30000));
    QCOMPARE(done.first().at(0).toInt(), -1);
    // Only the start is compared, because the message goes on to name the source.
    QVERIFY2(done.first().at(1).toString().startsWith(QLatin1String("embedded picture too large: 16000x16000: ")),
             qPrintable(done.first().at(1).toString()));
    QVERIFY(!handler->queryImage());
    handler->release();
}

// A picture decodes to more than its header declares: its decoded size
// counts (the image view's picture, decoded by WEXAImage).
void tst_WexaImage::decodedPastItsHeader_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("reason"); // empty: decoded
    QTest::addColumn<QSize>("size");
    QTest::newRow("ICO of a 16000 x 16000 PNG") << voIconOf(m_hugePng) << "picture too large: 16000x16000" << QSize();
    QTest::newRow("CUR of a 16000 x 16000 PNG")
        << voIconOf(m_hugePng, true) << "picture too large: 16000x16000" << QSize();
    // Exactly at the bound, and really decoded to its full size, which shows that the check does
    // not refuse too early.
    QTest::newRow("ICO of a PNG at the bound") << voIconOf(voBlankPng(8000, 5000)) << QString() << QSize(8000, 5000);
    // 300 is more than the 256 an icon's directory can state, so the right size can only come from
    // the PNG inside.
    QTest::newRow("ICO of a small PNG") << voIconOf(voBlankPng(300, 20)) << QString() << QSize(300, 20);
    QTest::newRow("GIF of a screen past the bound") << voGifOfScreen(8000, 5001) << "picture too large: 8000x5001"
                                                    << QSize();
    QTest::newRow("GIF of a small screen") << voGifOfScreen(300, 20) << QString() << QSize(300, 20);
    QTest::newRow("BMP stored top-down") << voBmpClaiming(16000, -16000) << "picture too large: 16000x16000"
                                         << QSize();
    // Qt's reader gives no size past 16384 x 16384: the headers' counts.
    QTest::newRow("BMP past 16384 square") << voBmpClaiming(20000, 20000) << "picture too large: 20000x20000"
                                           << QSize();
    // Replaces the 26 bytes after the 14-byte file header with an older header of 12 bytes: its
    // length in 4 bytes, then width, height, planes and bits per pixel in 2 bytes each. The 14
    // zeros fill it up to 26, so the bytes that follow keep their place.
    QTest::newRow("BMP of an OS/2 header") << QByteArray(voBmpClaiming(2, 2)).replace(14, 26, voBytesOf(12, 4, false)
        + voBytesOf(20000, 2, false) + voBytesOf(20000, 2, false) + voBytesOf(1, 2, false) + voBytesOf(1, 2, false)
        + QByteArray(14, '\0')) << "picture too large: 20000x20000" << QSize();
    // Held whole to decode: counted at full size.
    QTest::newRow("progressive JPEG") << voJpegClaiming(16000, 16000, VoJpegScans::Progressive)
                                      << "picture too large: 16000x16000" << QSize();
    QTest::newRow("interlaced PNG") << voZeroPng(6400, 6400, 2, true) << "picture too large: 6400x6400" << QSize();
    // Claims 1 073 676 289 pixels with a single byte of picture data.
    QTest::newRow("XBM 32767 square")
        << QByteArray("#define c_width 32767\n#define c_height 32767\nstatic char c_bits[] = {\n0x00 };\n")
        << "picture too large: 32767x32767" << QSize();
    // 16 x 2 at one bit per pixel takes 4 bytes, which is just what the array holds.
    QTest::newRow("XBM within the bound")
        << QByteArray("#define s_width 16\n#define s_height 2\nstatic char s_bits[] = {\n0xff, 0x00, 0x0f, 0xf0 };\n")
        << QString() << QSize(16, 2);
    // Text before the defines and the absence of any pixel array must not hide the size claimed.
    QTest::newRow("XBM header alone") << QByteArray("junk\n#define c_width 32767\n#define c_height 32767")
                                      << "picture too large: 32767x32767" << QSize();
}

void tst_WexaImage::decodedPastItsHeader()
{
    QFETCH(QByteArray, picture);
    QFETCH(QString, reason);
    QFETCH(QSize, size);
    WexaTestKit kit;
    // The counts below cover the whole log, so lines left by earlier tests or rows have to go
    // first.
    WexaTestKit::clearLogs();
    // Started before the image is made, so that memory taken while the picture is judged counts as
    // well.
    VoPeakWatch peak;
    QVERIFY(peak.start());
    auto *image = new WEXAImage(kit.bridge(), picture, QStringLiteral("picture"));
    // Nothing is decoded of a picture refused.
    if (!reason.isEmpty())
        QVERIFY2(peak.grown() < (qint64(32) << 20), qPrintable(QString::number(peak.grown() >> 20)));
    // Compared before image() is called, so the reason must be known without asking for the
    // pixels.
    QCOMPARE(image->errorString(), reason);
    if (reason.isEmpty())
        QCOMPARE(image->image().size(), size);
    else
        QVERIFY(image->image().isNull());
    image->release();
    // The first count takes in any warning of this category and the second only the expected text;
    // together they show that a refusal logs that one line and nothing else, and a success none.
    QCOMPARE(WexaTestKit::logCount(2, "wexaimage"), reason.isEmpty() ? 0 : 1);
    QCOMPARE(WexaTestKit::logCount(2, "wexaimage", reason + ": picture"), reason.isEmpty() ? 0 : 1);
}

// An SVG document that names a FIFO without its suffix: QtSvg would open the
// FIFO and wait for a writer on the thread that decodes. The picture is
// refused and the FIFO never opened.
void tst_WexaImage::namedFifoNeverOpened()
{
    QTemporaryDir dir;
    // The FIFO carries the suffix bmp while the document names it without one, so it is reached
    // only when suffixes are tried.
    VoFifoWatch fifo(dir.filePath("fifo.bmp"));
    QVERIFY(fifo.isMade());
    WexaTestKit kit;
    auto *image = new WEXAImage(kit.bridge(), svgNaming({QFile::encodeName(dir.filePath("fifo"))}),
                                QStringLiteral("fifo.svg"));
    QCOMPARE(image->errorString(), "embedded picture not a regular file: " + dir.filePath("fifo.bmp"));
    QVERIFY(image->image().isNull());
    image->release();
    // Read last, after both the reason and the image were asked for, so it covers every step that
    // might have opened the FIFO.
    QCOMPARE(fifo.opened(), 0);
}

// The length column is added after the head as a hole in the file. It decides which check a row
// meets: 1 GB and 300 MB are past the limit on length, while 100 MB is under it and leaves the
// decision to the picture's header.
void tst_WexaImage::localFileJudgedFirst_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("length"); // the file's, past head: zeros
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: loads
    // 134217728 bytes is 128 x 1024 x 1024, or 128 MiB.
    const QString tooLarge = QStringLiteral("file too large: more than 134217728 bytes");
    QTest::newRow("2x2 PNG and 1 GB after it") << pngClaiming(2, 2) << (qint64(1) << 30) << "padded.png" << tooLarge;
    QTest::newRow("SVG of 300 MB") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><!--")
                                   << (qint64(300) << 20) << "large.svg" << tooLarge;
    QTest::newRow("header past the bound, 100 MB after it")
        << pngClaiming(16000, 16000) << (qint64(100) << 20) << "claims.png" << "picture too large: 16000x16000";
    QTest::newRow("progressive JPEG past the bound")
        << voJpegClaiming(16000, 16000, VoJpegScans::Progressive) << qint64(0) << "progressive.jpg"
        << "picture too large: 16000x16000";
    QTest::newRow("XBM past the bound") << QByteArray("#define c_width 32767\n#define c_height 32767\n")
                                        << qint64(0) << "claims.xbm" << "picture too large: 32767x32767";
    // 104 857 600 bytes of zeros after a good picture stay under the limit on length, so the file
    // must load as 2 x 2.
    QTest::newRow("2x2 PNG and 100 MB after it") << pngClaiming(2, 2) << (qint64(100) << 20) << "loads.png" << QString();
}

// A local picture file is judged before its bytes are read (its length
// against the bound of a body over http, a raster picture's header against
// the decoding bound), and is read and decoded off the GUI thread: that
// thread's timer keeps ticking, and a file refused is never taken into
// memory.
void tst_WexaImage::localFileJudgedFirst()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, length);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(head), qint64(head.size()));
    if (length > 0)
        QVERIFY(file.resize(head.size() + length)); // sparse: no disk taken
    file.close();
    // The load is given the plain path, yet errors and log lines name the source as a file URL, so
    // the expected texts need this form.
    const QString url = QUrl::fromLocalFile(path).toString();

    WexaTestKit kit;
    WexaTestKit::clearLogs();
    auto *handler = new ImageLoaderHandler(true);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    // The longest the GUI thread went without a tick of its timer.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(10);
    // Each tick measures the time since the one before and keeps the longest gap: with ticks at 10
    // ms and then 2000 ms, longest becomes 1990.
    connect(&tick, &QTimer::timeout, this, [&] {
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    VoPeakWatch peak;
    QVERIFY(peak.start());
    clock.start();
    tick.start();
    kit.bridge()->imageLoader()->loadImageWithURLRequest(WEXAURLRequest::fromVariant(path), handler);
    // No tick can fire while the load call itself runs on this thread, so its duration is taken in
    // by hand.
    longest = qMax(longest, clock.elapsed());
    QVERIFY(done.wait(120000));
    tick.stop();
    // Counts the stretch from the last tick to the end, which no later tick would report.
    longest = qMax(longest, clock.elapsed() - last);
    // Taken before the image is queried and its pixels are asked for, so that only the load is
    // measured.
    const qint64 grown = peak.grown();
    QVERIFY2(longest < 1500, qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longest)));
    QCOMPARE(done.first().at(0).toInt() == 0, reason.isEmpty());
    WEXAImage *image = handler->queryImage();
    QCOMPARE(image != nullptr, reason.isEmpty());
    if (reason.isEmpty()) {
        QCOMPARE(image->image().size(), QSize(2, 2));
        image->release();
    } else {
        QCOMPARE(done.first().at(1).toString(), reason + ": " + url);
        QCOMPARE(WexaTestKit::logCount(2, "wexaimage", reason + ": " + url), 1);
        // The refused files with padding are at least 100 MiB long, so reading one whole would go
        // past the 64 MiB allowed here.
        QVERIFY2(grown < (qint64(64) << 20), qPrintable(QStringLiteral("grew by %1 MiB").arg(grown >> 20)));
    }
    handler->release();
}

// The loader goes while a worker reads a large file: the read stops, the
// loader does not wait for the whole file, and nothing reaches the handler
// (the sanitizers watch).
void tst_WexaImage::loaderGoesDuringARead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.png");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(pngClaiming(2, 2)) > 0);
    // 120 MiB in all is below the 128 MiB limit on a file's length, so the file is not refused
    // outright and a worker has a long read to do.
    QVERIFY(file.resize(qint64(120) << 20));
    file.close();
    // Taken before the handler is made, to show at the end that the abandoned load kept no
    // reference to it.
    const int handlers = WEXAObject::liveCount("ImageLoaderHandler");
    // Made outside the inner block, because it has to outlive the kit and its loader.
    auto *handler = new ImageLoaderHandler(true);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    QElapsedTimer clock;
    {
        // The kit is destroyed at the end of this block, and the loader goes with it while its
        // load is still pending.
        WexaTestKit kit;
        kit.bridge()->imageLoader()->loadImageWithURLRequest(WEXAURLRequest::fromVariant(path), handler);
        QCOMPARE(kit.bridge()->imageLoader()->pendingLoads(), 1);
        // Started as the last step of the block, so the time measured is that of the teardown
        // alone.
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    // Gives a completion still queued the chance to be delivered, which the next check would then
    // catch.
    QTest::qWait(50);
    QCOMPARE(done.count(), 0);
    handler->release();
    QCOMPARE(WEXAObject::liveCount("ImageLoaderHandler"), handlers);
}

// A relative name holding a control character is no URL: it is not read as
// a file (on any thread), though a file of that name exists.
void tst_WexaImage::controlCharacterNamesNothing()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("a\u0001.png");
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(pngClaiming(2, 2)) > 0);
    file.close();
    const QString before = QDir::currentPath();
    // Makes the folder the working one, so that the relative name would find the file if it were
    // looked up at all.
    QVERIFY(QDir::setCurrent(dir.path()));
    WexaTestKit kit;
    auto *handler = new ImageLoaderHandler(true);
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    kit.bridge()->imageLoader()->loadImageWithURLRequest(WEXAURLRequest::fromVariant(name), handler);
    // The result is kept and checked only after the working folder is restored: a failing QVERIFY
    // returns at once and would leave later tests in a folder that is about to be removed.
    const bool ended = done.wait(30000);
    QDir::setCurrent(before);
    QVERIFY(ended);
    QCOMPARE(done.first().at(0).toInt(), int(QNetworkReply::ProtocolUnknownError));
    QCOMPARE(done.first().at(1).toString(), QStringLiteral("invalid URL: Invalid path (character '\\u0001' not permitted)"));
    QVERIFY(!handler->queryImage());
    handler->release();
}

// Supplies main() with the application object that pixmaps, timers and the spies' waiting rely on.
// The moc output is included after it because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(tst_WexaImage)
#include "tst_wexaimage.moc"
