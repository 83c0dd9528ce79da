// The runtime's HTTP client itself, where what its takers see does not
// show it: the headers an answer keeps, the status it has, how an answer
// over TLS ends, coded bodies that come a byte at a time, what of a
// caller's request reaches the wire. (Every taker's view of broken answers:
// wexatestbrokenanswers.h and the takers' tests.)

#include <wexahttp.h>
#include <wexaimage.h>
#include <wexanetworking.h>
#include <wexatesthttpserver.h>
#include <wexatestkit.h>

#include <votestimages.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using S = WexaTestHttpServer;

Q_DECLARE_METATYPE(WexaTestHttpServer::Route)

namespace {

QByteArray sampleBody(int size)
{
    QByteArray body;
    for (int i = 0; body.size() < size; ++i)
        body += "line " + QByteArray::number(i) + " of a body taken whole or not at all\n";
    return body.left(size);
}

S::Route raw(const QByteArray &answer)
{
    S::Route route;
    route.raw = answer;
    return route;
}

// One request to its end: what the reply said.
struct Outcome
{
    int error = -1;
    QString errorString;
    QByteArray body;
    int metaDataChanged = 0;
    int status = 0;
    QByteArray reason;
    QList<QByteArray> headers; // the answer's, "name: value", as they stand at the end
};

// A reply of a client followed to its end: what it said (an error of -1:
// it did not end within a minute).
Outcome outcomeOf(WEXAHttpReply *reply)
{
    Outcome out;
    QObject::connect(reply, &WEXAHttpReply::metaDataChanged, [&out, reply] {
        ++out.metaDataChanged;
        out.status = reply->httpStatus();
    });
    QObject::connect(reply, &WEXAHttpReply::readyRead, [&out, reply] { out.body += reply->readAll(); });
    QSignalSpy finished(reply, &WEXAHttpReply::finished);
    if (!finished.wait(60000))
        return out;
    out.body += reply->readAll();
    out.error = int(reply->error());
    out.errorString = out.error ? reply->errorString() : QString();
    for (const char *name : {"Content-Length", "Content-Encoding", "Transfer-Encoding", "HTTP/1.1 404"}) {
        if (reply->hasRawHeader(name))
            out.headers.append(QByteArray(name) + ": " + reply->rawHeader(name));
    }
    return out;
}

// One GET to its end: what the reply said.
Outcome fetch(const QUrl &url)
{
    WEXAHttpClient client;
    return outcomeOf(client.get(QNetworkRequest(url)));
}

// One request of the given method to its end, with body where there is one.
Outcome send(const QNetworkRequest &request, const QByteArray &method, const QByteArray &body = QByteArray())
{
    WEXAHttpClient client;
    return outcomeOf(client.sendCustomRequest(request, method, body));
}

// A whole answer that brings a small PNG.
QByteArray pngAnswer()
{
    const QByteArray png = voEncodeImage(QImage(2, 2, QImage::Format_RGB32), "PNG");
    return S::answer(200, {"Content-Length: " + QByteArray::number(png.size())}, png);
}

// An image source's load through the kit's bridge, to its end: the
// arguments of its completion (its error, its reason), none where it did
// not end within a minute.
QVariantList loadImage(WexaTestKit *kit, const QVariantMap &source)
{
    auto *handler = new ImageLoaderHandler(true);
    const auto release = qScopeGuard([handler] { handler->release(); });
    QSignalSpy done(handler, &ImageLoaderHandler::imageLoaderCompletion);
    kit->bridge()->imageLoader()->loadImageWithURLRequest(WEXAImageSource::fromVariant(source).request(), handler);
    return done.wait(60000) ? done.first() : QVariantList();
}

} // namespace

class tst_WexaHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void trailersAreNotHeaders();
    void statusAsCurlReadsIt_data();
    void statusAsCurlReadsIt();
    void tlsEnds_data();
    void tlsEnds();
    void codedBodiesByTheByte_data();
    void codedBodiesByTheByte();
    void headOfALargeBody();
    void boundReachedWhilePaused();
    void requestsAsGiven_data();
    void requestsAsGiven();
    void codedBodiesWithoutAByte_data();
    void codedBodiesWithoutAByte();
    void answersCutAfterEveryLine_data();
    void answersCutAfterEveryLine();
    void lengthBesideChunks_data();
    void lengthBesideChunks();
    void framingIsTheClients_data();
    void framingIsTheClients();
    void urlsWithAControlCharacter_data();
    void urlsWithAControlCharacter();
    void everyControlCharacterAnywhere();

private:
    QTemporaryDir m_dir;
    S m_plain;
    S m_tls;
};

void tst_WexaHttp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QSslCertificate cert;
    QSslKey key;
    QVERIFY(S::makeCertificate(m_dir.path(), &cert, &key));
    QVERIFY(m_tls.listenTls(cert, key));
    QVERIFY(m_plain.listenPlain());
    // The test server's certificate is the one trusted authority.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates({cert});
    QSslConfiguration::setDefaultConfiguration(conf);
}

// The trailers of a chunked body come after its headers through the same
// curl callback: they neither replace the answer's headers (a length, a
// coding, a line like a status line), nor say its headers came again.
void tst_WexaHttp::trailersAreNotHeaders()
{
    const QByteArray body = sampleBody(5000);
    m_plain.setRoute("/trailers", raw(S::answer(200, {"Transfer-Encoding: chunked", "Trailer: Content-Length"},
                                                S::chunk(body) + "0\r\nContent-Length: 1\r\nHTTP/1.1 404: Not Found\r\n"
                                                                 "Content-Encoding: gzip\r\n\r\n")));
    const Outcome out = fetch(m_plain.url("/trailers"));
    QCOMPARE(out.error, 0);
    QCOMPARE(out.metaDataChanged, 1);
    QCOMPARE(out.status, 200);
    QCOMPARE(out.headers, QList<QByteArray>{"Transfer-Encoding: chunked"});
    QVERIFY(out.body == body);
}

void tst_WexaHttp::statusAsCurlReadsIt_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK") << 200 << 0;
    QTest::newRow("two blanks before the code") << QByteArray("HTTP/1.1  200 OK") << 200 << 0;
    QTest::newRow("no reason") << QByteArray("HTTP/1.1 200") << 200 << 0;
    QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK") << 200 << 0;
    QTest::newRow("a 404 with two blanks") << QByteArray("HTTP/1.1  404  Not Found") << 404
                                           << int(QNetworkReply::ContentNotFoundError);
    // curl refuses what is no status line of HTTP/1.x.
    QTest::newRow("no status line") << QByteArray("HTTQ/1.1 200 OK") << 0 << int(QNetworkReply::ProtocolFailure);
}

// The status is the one curl read (and judged the framing by): a line of an
// odd form is read as curl reads it, never as another status.
void tst_WexaHttp::statusAsCurlReadsIt()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(int, status);
    QFETCH(int, error);
    const QByteArray body = sampleBody(3000);
    m_plain.setRoute("/status", raw(statusLine + "\r\nContent-Length: " + QByteArray::number(body.size())
                                    + "\r\nConnection: close\r\n\r\n" + body));
    const Outcome out = fetch(m_plain.url("/status"));
    QCOMPARE(out.error, error);
    QCOMPARE(out.status, status);
    if (!error)
        QVERIFY(out.body == body);
}

void tst_WexaHttp::tlsEnds_data()
{
    QTest::addColumn<S::Route>("route");
    QTest::addColumn<int>("error");
    const QByteArray body = sampleBody(300000);
    const QByteArray gzip = S::coded(body, "gzip");
    const auto route = [](const QByteArray &answer, bool tlsClose) {
        S::Route r = raw(answer);
        r.withoutTlsClose = !tlsClose;
        return r;
    };
    const int closed = QNetworkReply::RemoteHostClosedError;
    // Without a length, the close is the body's end: without TLS's close
    // it ends there as well, as curl takes it (HTTP/1.1 cannot tell such an
    // end from a cut one; only a coding can).
    QTest::newRow("no length, TLS closed") << route(S::answer(200, {}, body), true) << 0;
    QTest::newRow("no length, closed without TLS close") << route(S::answer(200, {}, body), false) << 0;
    QTest::newRow("length, cut, closed without TLS close")
        << route(S::answer(200, {"Content-Length: " + QByteArray::number(body.size())}, body.left(100000)), false)
        << closed;
    QTest::newRow("chunked, cut after a chunk, closed without TLS close")
        << route(S::answer(200, {"Transfer-Encoding: chunked"}, S::chunk(body.left(100000))), false) << closed;
    QTest::newRow("gzip without a length, cut, closed without TLS close")
        << route(S::answer(200, {"Content-Encoding: gzip"}, gzip.left(gzip.size() / 2)), false) << closed;
    QTest::newRow("gzip without a length, whole, closed without TLS close")
        << route(S::answer(200, {"Content-Encoding: gzip"}, gzip), false) << 0;
}

void tst_WexaHttp::tlsEnds()
{
    QFETCH(S::Route, route);
    QFETCH(int, error);
    m_tls.setRoute("/end", route);
    const Outcome out = fetch(m_tls.url("/end"));
    QCOMPARE(out.error, error);
    if (!error)
        QVERIFY(out.body == sampleBody(300000));
}

void tst_WexaHttp::codedBodiesByTheByte_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("gzip") << QByteArray("gzip") << QByteArray("gzip");
    QTest::newRow("x-gzip") << QByteArray("gzip") << QByteArray("x-gzip");
    QTest::newRow("deflate, zlib's form") << QByteArray("deflate") << QByteArray("deflate");
    QTest::newRow("deflate, raw") << QByteArray("raw") << QByteArray("deflate");
}

// A coded body whose bytes come one at a time (the form of a deflate body
// told by two of them) decodes whole.
void tst_WexaHttp::codedBodiesByTheByte()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, name);
    const QByteArray body = sampleBody(4000);
    const QByteArray coded = S::coded(body, coding);
    S::Route route = raw(S::answer(200, {"Content-Encoding: " + name, "Content-Length: " + QByteArray::number(coded.size())})
                         + coded);
    route.trickleMs = 2;
    m_plain.setRoute("/coded", route);
    const Outcome out = fetch(m_plain.url("/coded"));
    QCOMPARE(out.error, 0);
    QVERIFY(out.body == body);
}

// A HEAD has no body whatever its length says: the bound on bodies does not
// refuse it.
void tst_WexaHttp::headOfALargeBody()
{
    m_plain.setRoute("/head", raw("HTTP/1.1 200 OK\r\nContent-Length: 500000000\r\nConnection: close\r\n\r\n"));
    WEXAHttpClient client;
    WEXAHttpReply *reply = client.sendCustomRequest(QNetworkRequest(m_plain.url("/head")), "HEAD");
    reply->setMaxBodySize(1000);
    QSignalSpy finished(reply, &WEXAHttpReply::finished);
    QVERIFY(finished.wait(60000));
    QCOMPARE(int(reply->error()), 0);
    QCOMPARE(reply->contentLength(), qint64(500000000));
    QCOMPARE(m_plain.requests().last().method, QByteArray("HEAD"));
}

// A body past the bound that comes while its reader is away: the transfer
// pauses with its read buffer full, what it has taken exactly the bound
// (the head came alone, the body in whole pieces); curl hands over the
// piece it kept as the reader resumes it, and that piece passes the bound.
// The transfer ends there with its reason, as it does when the bound is
// passed as the body comes, though the server then sends nothing more. The
// server writes from a thread of its own, so that the answer piles up while
// this thread does not read.
void tst_WexaHttp::boundReachedWhilePaused()
{
    constexpr int Bound = 64 * 1024;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    const auto closeListener = qScopeGuard([listener] { ::close(listener); });
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(::listen(listener, 1) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    std::atomic<bool> headSent{false};
    std::atomic<bool> bodyGo{false};
    std::atomic<qint64> bodySent{0};
    std::atomic<bool> serverEnd{false};
    std::thread server([&] {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        char request[4096];
        if (::recv(peer, request, sizeof request, 0) > 0) {
            const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
            headSent = ::send(peer, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size();
            const QByteArray piece(16 * 1024, 'x');
            while (!bodyGo)
                std::this_thread::yield();
            ssize_t n = 0;
            while (bodySent < 4 * Bound && (n = ::send(peer, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL)) > 0)
                bodySent += n;
            // The connection stays open and quiet: nothing more comes to
            // wake the transfer.
            while (!serverEnd)
                std::this_thread::yield();
        }
        ::close(peer);
    });
    const auto stopServer = qScopeGuard([&] {
        // A server still in accept() is woken by its listener's end.
        ::shutdown(listener, SHUT_RDWR);
        bodyGo = true;
        serverEnd = true;
        server.join();
    });

    WEXAHttpClient client;
    WEXAHttpReply *reply = client.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port)))));
    reply->setReadBufferSize(Bound);
    reply->setMaxBodySize(Bound);
    QObject::connect(reply, &WEXAHttpReply::readyRead, reply, [reply] { reply->readAll(); });
    QSignalSpy finished(reply, &WEXAHttpReply::finished);
    QSignalSpy head(reply, &WEXAHttpReply::metaDataChanged);
    QVERIFY(WexaTestKit::waitFor([&] { return headSent && head.count() > 0; }));
    // Away while several times the bound piles up in the socket.
    bodyGo = true;
    QElapsedTimer away;
    away.start();
    while (bodySent < 4 * Bound && away.elapsed() < WexaTestKit::DefaultTimeout)
        std::this_thread::yield();
    QVERIFY(bodySent >= 4 * Bound);
    QVERIFY(finished.count() > 0 || finished.wait(WexaTestKit::DefaultTimeout));
    QCOMPARE(int(reply->error()), int(QNetworkReply::UnknownContentError));
    QCOMPARE(reply->errorString(), QStringLiteral("body too large: more than %1 bytes").arg(Bound));
}

enum class Given { Sent, BadName, BadValue, BadMethod };
Q_DECLARE_METATYPE(Given)

void tst_WexaHttp::requestsAsGiven_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<Given>("given");
    const QByteArray second = "1\r\nX-Injected: yes\r\n\r\nGET /second HTTP/1.1\r\nHost: 127.0.0.1";
    QTest::newRow("every token character, a tab and a colon in the value")
        << QByteArray("GET") << QByteArray("X-Tok!#$%&'*+-.^_`|~9") << QByteArray("a\tvalue: with a colon")
        << Given::Sent;
    QTest::newRow("a method of its own") << QByteArray("PATCH") << QByteArray("X-A") << QByteArray("1") << Given::Sent;
    QTest::newRow("value: CR LF and a second request") << QByteArray("GET") << QByteArray("X-A") << second
                                                       << Given::BadValue;
    QTest::newRow("value: LF") << QByteArray("GET") << QByteArray("X-A") << QByteArray("1\nX-Injected: yes")
                               << Given::BadValue;
    QTest::newRow("value: CR") << QByteArray("GET") << QByteArray("X-A") << QByteArray("1\rX-Injected: yes")
                               << Given::BadValue;
    QTest::newRow("value: NUL") << QByteArray("GET") << QByteArray("X-A") << QByteArray("1\0X-Injected: yes", 17)
                                << Given::BadValue;
    QTest::newRow("name: CR LF") << QByteArray("GET") << QByteArray("X-Injected: yes\r\nX-A") << QByteArray("1")
                                 << Given::BadName;
    QTest::newRow("name: a blank") << QByteArray("GET") << QByteArray("X A") << QByteArray("1") << Given::BadName;
    QTest::newRow("name: a colon") << QByteArray("GET") << QByteArray("X:A") << QByteArray("1") << Given::BadName;
    QTest::newRow("name: beyond ASCII") << QByteArray("GET") << QByteArray("X-\xc3\xa9") << QByteArray("1")
                                        << Given::BadName;
    QTest::newRow("method: a request of its own first")
        << QByteArray("GET /third HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET") << QByteArray("X-A") << QByteArray("1")
        << Given::BadMethod;
    QTest::newRow("method: a blank") << QByteArray("GET X") << QByteArray("X-A") << QByteArray("1") << Given::BadMethod;
}

// A script's method and headers go out as given only where each is one
// of HTTP's: anything that would end a line where the script chose is
// refused with its reason, at the client (every taker) and as an image
// source's load sees it, and nothing reaches the server.
void tst_WexaHttp::requestsAsGiven()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(Given, given);
    // The method as it is sent: an image source's in upper case.
    const auto reasonFor = [&](const QByteArray &sent) {
        switch (given) {
        case Given::BadName:
            return QStringLiteral("invalid header name \"%1\"").arg(QString::fromUtf8(name));
        case Given::BadValue:
            return QStringLiteral("invalid value of header \"%1\": it holds CR, LF or NUL").arg(QString::fromUtf8(name));
        case Given::BadMethod:
            return QStringLiteral("invalid method \"%1\": a token is required").arg(QString::fromUtf8(sent));
        case Given::Sent:
            break;
        }
        return QString();
    };
    S server;
    QVERIFY(server.listenPlain());
    server.setRoute("/first", raw(pngAnswer()));
    int from = 0; // where the request of the path being tried starts
    const auto check = [&](int error, const QString &errorString, const QByteArray &sent) {
        if (given != Given::Sent) {
            QCOMPARE(error, int(QNetworkReply::ProtocolInvalidOperationError));
            QCOMPARE(errorString, reasonFor(sent));
            QCOMPARE(server.connections(), 0);
            QCOMPARE(server.received(), QByteArray());
            return;
        }
        QCOMPARE(error, 0);
        const QByteArray wire = server.received().mid(from);
        QVERIFY2(wire.startsWith(sent + " /first HTTP/1.1\r\n"), wire.constData());
        QVERIFY2(wire.contains("\r\n" + name + ": " + value + "\r\n"), wire.constData());
    };

    {
        QNetworkRequest request(server.url("/first"));
        request.setRawHeader(name, value);
        const Outcome out = send(request, method);
        QVERIFY(out.error >= 0);
        check(out.error, out.errorString, method);
        if (QTest::currentTestFailed())
            return;
    }

    // An image source's request, as a script gives it.
    from = server.received().size();
    WexaTestKit kit;
    // Every byte, a NUL too, as a script's text holds it (the QByteArray
    // form of fromUtf8 stops at a NUL).
    const auto text = [](const QByteArray &bytes) { return QString::fromUtf8(bytes.constData(), bytes.size()); };
    const QVariantMap source{{"uri", server.url("/first").toString()},
                             {"method", text(method)},
                             {"headers", QVariantMap{{text(name), text(value)}}}};
    const QVariantList done = loadImage(&kit, source);
    QVERIFY(!done.isEmpty());
    check(done.at(0).toInt(), done.at(1).toString(), method.toUpper());
}

void tst_WexaHttp::codedBodiesWithoutAByte_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorString");
    const int closed = QNetworkReply::RemoteHostClosedError;
    const int corrupted = QNetworkReply::ProtocolFailure;
    const QString cut = QStringLiteral("Connection closed");
    const QString ended = QStringLiteral("Data corrupted: the coded body ends before its end");
    for (const QByteArray coding : {"gzip", "x-gzip", "deflate", "gzip, identity", "identity, deflate"}) {
        const QByteArray named = "Content-Encoding: " + coding;
        QTest::addRow("%s, closed after its headers", coding.constData()) << S::answer(200, {named}) << closed << cut;
        QTest::addRow("%s, Content-Length: 0", coding.constData())
            << S::answer(200, {named, "Content-Length: 0"}) << corrupted << ended;
        QTest::addRow("%s, chunked, only its last chunk", coding.constData())
            << S::answer(200, {named, "Transfer-Encoding: chunked"}, "0\r\n\r\n") << corrupted << ended;
    }
    // A deflate body's form is told by two bytes: one is no body yet.
    QTest::newRow("deflate, one byte, closed") << S::answer(200, {"Content-Encoding: deflate"}, "\x78") << closed << cut;
    QTest::newRow("deflate, one byte, its length")
        << S::answer(200, {"Content-Encoding: deflate", "Content-Length: 1"}, "\x78") << corrupted << ended;
    // A whole coded stream of nothing is an empty body; so is no coding.
    const QByteArray empty = S::coded(QByteArray(), "gzip");
    QTest::newRow("gzip of nothing, whole")
        << S::answer(200, {"Content-Encoding: gzip", "Content-Length: " + QByteArray::number(empty.size())}, empty)
        << 0 << QString();
    QTest::newRow("identity, closed after its headers") << S::answer(200, {"Content-Encoding: identity"}) << 0
                                                        << QString();
    QTest::newRow("gzip, a 204 has no body") << S::answer(204, {"Content-Encoding: gzip"}) << 0 << QString();
    QTest::newRow("a coding not asked for, Content-Length: 0")
        << S::answer(200, {"Content-Encoding: br", "Content-Length: 0"}) << corrupted
        << QStringLiteral("Data corrupted: content coding not asked for: br");
    QTest::newRow("stacked codings, closed after their headers")
        << S::answer(200, {"Content-Encoding: gzip", "Content-Encoding: deflate"}) << corrupted
        << QStringLiteral("Data corrupted: content coding not asked for: gzip, deflate");
}

// A body in a content coding is whole only once its coding ended: one that
// brought no coded byte at all ends as any other cut coded body, by its
// close where the close is its only end, else as corrupted.
void tst_WexaHttp::codedBodiesWithoutAByte()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, error);
    QFETCH(QString, errorString);
    m_plain.setRoute("/nothing", raw(answer));
    const Outcome out = fetch(m_plain.url("/nothing"));
    QCOMPARE(out.error, error);
    QCOMPARE(out.errorString, errorString);
    QCOMPARE(out.body, QByteArray());
}

void tst_WexaHttp::answersCutAfterEveryLine_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("body");
    const QByteArray body = sampleBody(3000);
    const int closed = QNetworkReply::RemoteHostClosedError;
    for (const QByteArray coding : {"", "gzip", "deflate", "raw"}) {
        const QByteArray coded = coding.isEmpty() ? body : S::coded(body, coding);
        for (const QByteArray framing : {"length", "chunked", "close"}) {
            QList<QByteArray> lines{"HTTP/1.1 200 OK", "Connection: close", "Content-Type: text/plain"};
            if (!coding.isEmpty())
                lines.append("Content-Encoding: " + (coding == "raw" ? QByteArray("deflate") : coding));
            if (framing == "length")
                lines.append("Content-Length: " + QByteArray::number(coded.size()));
            else if (framing == "chunked")
                lines.append("Transfer-Encoding: chunked");
            lines.append("X-Last: 1");
            const QByteArray framed = framing == "chunked" ? S::chunk(coded) + "0\r\n\r\n" : coded;
            const QByteArray name = (coding.isEmpty() ? QByteArray("no coding") : coding) + ", " + framing;
            QByteArray head;
            for (const QByteArray &line : lines) {
                head += line + "\r\n";
                QTest::addRow("%s, cut after \"%s\"", name.constData(), line.constData()) << head << closed << QByteArray();
            }
            head += "\r\n";
            // Without a length or a coding, the close is the body's end.
            const bool closeEnds = coding.isEmpty() && framing == "close";
            QTest::addRow("%s, cut after the headers", name.constData())
                << head << (closeEnds ? 0 : closed) << QByteArray();
            QTest::addRow("%s, cut in the body", name.constData())
                << head + framed.left(framed.size() / 2) << (closeEnds ? 0 : closed)
                << (closeEnds ? body.left(body.size() / 2) : QByteArray());
            QTest::addRow("%s, whole", name.constData()) << head + framed << 0 << body;
        }
    }
}

// An answer whose connection closes after any line of its headers, or
// after them, or in its body, is whole only where its end is the close.
void tst_WexaHttp::answersCutAfterEveryLine()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, error);
    QFETCH(QByteArray, body);
    m_plain.setRoute("/cut", raw(answer));
    const Outcome out = fetch(m_plain.url("/cut"));
    QCOMPARE(out.error, error);
    if (error)
        QCOMPARE(out.errorString, QStringLiteral("Connection closed"));
    else
        QVERIFY(out.body == body);
}

void tst_WexaHttp::lengthBesideChunks_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("bound");
    const QByteArray body = sampleBody(70000);
    const QByteArray chunked = S::chunk(body) + "0\r\n\r\n";
    const QByteArray gzip = S::coded(body, "gzip");
    QTest::newRow("chunked, then a length") << S::answer(200, {"Transfer-Encoding: chunked", "Content-Length: 10"}, chunked)
                                            << qint64(-1);
    QTest::newRow("a length, then chunked") << S::answer(200, {"Content-Length: 10", "Transfer-Encoding: chunked"}, chunked)
                                            << qint64(-1);
    QTest::newRow("chunked, a length of 0") << S::answer(200, {"Transfer-Encoding: chunked", "Content-Length: 0"}, chunked)
                                            << qint64(-1);
    QTest::newRow("chunked, a length past the bound")
        << S::answer(200, {"Transfer-Encoding: chunked", "Content-Length: 999999999"}, chunked) << qint64(100000);
    QTest::newRow("chunked gzip, the coded length")
        << S::answer(200, {"Content-Encoding: gzip", "Transfer-Encoding: chunked",
                           "Content-Length: " + QByteArray::number(gzip.size())},
                     S::chunk(gzip) + "0\r\n\r\n")
        << qint64(-1);
}

// An answer framed both by chunks and by a length is refused as its
// headers end, for what it is (which of the two the server meant, no one
// can tell), whatever its body then brings.
void tst_WexaHttp::lengthBesideChunks()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, bound);
    m_plain.setRoute("/both", raw(answer));
    WEXAHttpClient client;
    WEXAHttpReply *reply = client.get(QNetworkRequest(m_plain.url("/both")));
    reply->setMaxBodySize(bound);
    QSignalSpy finished(reply, &WEXAHttpReply::finished);
    QVERIFY(finished.wait(60000));
    QCOMPARE(int(reply->error()), int(QNetworkReply::ProtocolFailure));
    QCOMPARE(reply->errorString(),
             QStringLiteral("Data corrupted: both Transfer-Encoding and Content-Length frame the body"));
    QCOMPARE(reply->readAll(), QByteArray());
}

void tst_WexaHttp::framingIsTheClients_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<QByteArray>>("headers"); // "Name: value"
    const QByteArray body = "name=value&other=a body of the script's";
    QTest::newRow("GET, Transfer-Encoding: chunked")
        << QByteArray("GET") << QByteArray() << QList<QByteArray>{"Transfer-Encoding: chunked"};
    QTest::newRow("GET, transfer-encoding in lower case")
        << QByteArray("GET") << QByteArray() << QList<QByteArray>{"transfer-encoding: chunked"};
    QTest::newRow("GET, Content-Length: 5") << QByteArray("GET") << QByteArray() << QList<QByteArray>{"Content-Length: 5"};
    QTest::newRow("POST, Transfer-Encoding: identity beside Content-Length")
        << QByteArray("POST") << body << QList<QByteArray>{"Transfer-Encoding: identity", "Content-Length: 5"};
    QTest::newRow("POST, Transfer-Encoding: chunked")
        << QByteArray("POST") << body << QList<QByteArray>{"Transfer-Encoding: chunked"};
    QTest::newRow("PUT, Transfer-Encoding: gzip, chunked")
        << QByteArray("PUT") << body << QList<QByteArray>{"Transfer-Encoding: gzip, chunked"};
}

// The framing of a request is the client's own: a Content-Length and a
// Transfer-Encoding the caller gives are dropped (at the client, and as an
// image source's request gives them), the body goes out with its own
// length, and one without a body goes out without any.
void tst_WexaHttp::framingIsTheClients()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QList<QByteArray>, headers);
    S server;
    QVERIFY(server.listenPlain());
    server.setRoute("/framed", raw(pngAnswer()));
    int from = 0;
    const auto check = [&](int error) {
        QCOMPARE(error, 0);
        const QByteArray wire = server.received().mid(from);
        const int headEnd = wire.indexOf("\r\n\r\n");
        QVERIFY2(headEnd > 0, wire.constData());
        const QByteArray head = wire.left(headEnd + 2).toLower();
        QVERIFY2(wire.startsWith(method + " /framed HTTP/1.1\r\n"), wire.constData());
        QVERIFY2(!head.contains("transfer-encoding"), wire.constData());
        if (body.isEmpty())
            QVERIFY2(!head.contains("content-length"), wire.constData());
        else
            QVERIFY2(head.count("\r\ncontent-length:") == 1
                         && head.contains("\r\ncontent-length: " + QByteArray::number(body.size()) + "\r\n"),
                     wire.constData());
        QCOMPARE(wire.mid(headEnd + 4), body);
    };

    {
        QNetworkRequest request(server.url("/framed"));
        for (const QByteArray &h : headers)
            request.setRawHeader(h.left(h.indexOf(':')), h.mid(h.indexOf(':') + 2));
        const Outcome out = send(request, method, body);
        QVERIFY(out.error >= 0);
        check(out.error);
        if (QTest::currentTestFailed())
            return;
    }

    from = server.received().size();
    WexaTestKit kit;
    QVariantMap given;
    for (const QByteArray &h : headers)
        given.insert(QString::fromLatin1(h.left(h.indexOf(':'))), QString::fromLatin1(h.mid(h.indexOf(':') + 2)));
    QVariantMap source{{"uri", server.url("/framed").toString()}, {"method", QString::fromLatin1(method)}, {"headers", given}};
    if (!body.isEmpty())
        source.insert(QStringLiteral("body"), QString::fromLatin1(body));
    const QVariantList done = loadImage(&kit, source);
    QVERIFY(!done.isEmpty());
    check(done.at(0).toInt());
}

void tst_WexaHttp::urlsWithAControlCharacter_data()
{
    QTest::addColumn<QString>("text"); // %1: the server's port
    QTest::addColumn<QString>("errorString");
    const QString control = QStringLiteral("invalid URL: ");
    QTest::newRow("NUL in the host") << QString::fromUtf8("http://127.0.0.1\0INJ: 1:%1/p", 28)
                                     << control + QStringLiteral("Invalid hostname (character '\\u0000' not permitted)");
    QTest::newRow("tab in the host") << QStringLiteral("http://127.0.\t0.1:%1/p")
                                     << control + QStringLiteral("Invalid hostname (character '\\u0009' not permitted)");
    QTest::newRow("LF in the path") << QStringLiteral("http://127.0.0.1:%1/p\nX-Injected: 1")
                                    << control + QStringLiteral("Invalid path (character '\\u000a' not permitted)");
    QTest::newRow("CR LF in the query") << QStringLiteral("http://127.0.0.1:%1/p?a=1\r\nX-Injected: 1")
                                        << control + QStringLiteral("Invalid query (character '\\u000d' not permitted)");
    QTest::newRow("NUL in the user") << QString::fromUtf8("http://u\0@127.0.0.1:%1/p", 24)
                                     << control + QStringLiteral("Invalid user name (character '\\u0000' not permitted)");
    QTest::newRow("DEL in the fragment") << QStringLiteral("http://127.0.0.1:%1/p#a\x7f")
                                         << control + QStringLiteral("Invalid fragment (character '\\u007f' not permitted)");
    QTest::newRow("a trailing LF") << QStringLiteral("http://127.0.0.1:%1/p\n")
                                   << control + QStringLiteral("Invalid path (character '\\u000a' not permitted)");
    // Qt's tolerant reading of what is no control character holds.
    QTest::newRow("a blank in the path") << QStringLiteral("http://127.0.0.1:%1/p q") << QString();
}

// A URL given as text that holds a control character is refused before a
// connection is made: Qt's tolerant reading would drop it or read past it
// (a host "127.0.0.1\0INJ: 1" read as 127.0.0.1), and fetch another URL
// than the one the caller gave and checked. At the client, as an image
// source and a data load (a style sheet's) give it, and in the Location of
// a redirect.
void tst_WexaHttp::urlsWithAControlCharacter()
{
    QFETCH(QString, text);
    QFETCH(QString, errorString);
    S server;
    QVERIFY(server.listenPlain());
    const QByteArray answer = pngAnswer();
    server.setRoute("/p", raw(answer));
    server.setRoute("/p%20q", raw(answer));
    const QString url = text.arg(server.serverPort());
    const int expected = errorString.isEmpty() ? 0 : int(QNetworkReply::ProtocolUnknownError);
    const auto check = [&](int error, const QString &reason) {
        QCOMPARE(error, expected);
        QCOMPARE(reason, errorString);
        if (expected) {
            QCOMPARE(server.connections(), 0);
        } else {
            QVERIFY(server.received().startsWith("GET /p%20q HTTP/1.1\r\n"));
        }
    };

    {
        const Outcome out = fetch(WEXAHttpClient::urlFromText(url));
        QVERIFY(out.error >= 0);
        check(out.error, out.errorString);
        if (QTest::currentTestFailed() || !expected)
            return;
    }

    WexaTestKit kit;
    {
        const QVariantList done = loadImage(&kit, QVariantMap{{"uri", url}});
        QVERIFY(!done.isEmpty());
        check(done.at(0).toInt(), done.at(1).toString());
        if (QTest::currentTestFailed())
            return;
    }
    {
        auto *handler = new NetworkTaskHandler;
        const auto release = qScopeGuard([handler] { handler->release(); });
        QSignalSpy done(handler, &NetworkTaskHandler::dataLoaderCompletion);
        kit.bridge()->networking()->loadDataWithURLRequest(WEXAURLRequest::fromVariant(url), handler);
        QVERIFY(done.wait(60000));
        check(done.first().at(0).toInt(), done.first().at(1).toString());
        if (QTest::currentTestFailed())
            return;
    }

    // A redirect to it (a Location holds no line's end).
    if (url.contains(QLatin1Char('\n')) || url.contains(QLatin1Char('\r')))
        return;
    server.setRoute("/moved", raw("HTTP/1.1 302 Found\r\nLocation: " + url.toUtf8() + "\r\nContent-Length: 0\r\n\r\n"));
    const Outcome out = fetch(server.url("/moved"));
    QVERIFY(out.error >= 0);
    // A NUL in a header line curl refuses itself.
    if (url.contains(QChar(0))) {
        QCOMPARE(out.error, int(QNetworkReply::ProtocolFailure));
        QCOMPARE(out.errorString, QStringLiteral("Data corrupted: Nul byte in header"));
    } else {
        QCOMPARE(out.error, expected);
        QCOMPARE(out.errorString, errorString);
    }
    QCOMPARE(server.requests().size(), 1);
}

// Every control character, at every place of a URL, gives an invalid one
// (Qt's strict reading permits none anywhere); a text without one is read
// as Qt's tolerant reading reads it.
void tst_WexaHttp::everyControlCharacterAnywhere()
{
    const QString base = QStringLiteral("http://user:pass@127.0.0.1:8080/a/b c?q=1&r=%7e#frag");
    QCOMPARE(WEXAHttpClient::urlFromText(base), QUrl(base, QUrl::TolerantMode));
    QVERIFY(WEXAHttpClient::urlFromText(base).isValid());
    QList<ushort> controls;
    for (ushort c = 0; c < 0x20; ++c)
        controls.append(c);
    controls.append(0x7f);
    for (int at = 0; at <= base.size(); ++at) {
        for (const ushort c : qAsConst(controls)) {
            QString text = base;
            text.insert(at, QChar(c));
            const QUrl url = WEXAHttpClient::urlFromText(text);
            QVERIFY2(!url.isValid() && !url.isEmpty(), qPrintable(QStringLiteral("U+%1 at %2").arg(c, 4, 16, QLatin1Char('0')).arg(at)));
        }
    }
}

QTEST_MAIN(tst_WexaHttp)
#include "tst_wexahttp.moc"
