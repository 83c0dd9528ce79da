/*
 * Drives a loopback HTTP server with Qt's own network client and checks both ends: what the client
 * receives and what the server recorded. Each test starts its own server, registers routes on it
 * and sends requests through a fresh QNetworkAccessManager. Plain replies, a redirect, a POST and
 * a TLS connection are covered. The waits spin the event loop, and each test deletes the replies
 * it gets.
 */
#include <wexatesthttpserver.h>

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QtTest>

// The kit's loopback server must behave like a real one, or the transfer
// tests prove nothing.
class tst_WexaTestHttpServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routes_data();
    void routes();
    void recordsRequests();
    void tls();

private:
    // Blocks up to 10 seconds and drops the result of the wait, so the reply may come back
    // unfinished; the caller checks it and deletes it.
    QNetworkReply *get(QNetworkAccessManager &nam, const QUrl &url)
    {
        QNetworkRequest req(url);
        // recordsRequests needs the 302 followed, or it would read the redirect's own reply
        // instead of the target's.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = nam.get(req);
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        return reply;
    }
};

// A cut or generated of -1 leaves that feature off. In "cut short", 300000 bytes are generated and
// the connection is cut at 100000, so its ok and received are not compared.
void tst_WexaTestHttpServer::routes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("length");
    QTest::addColumn<qint64>("cut");
    QTest::addColumn<qint64>("generated");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("received");
    QTest::newRow("200") << 200 << true << qint64(-1) << qint64(-1) << true << qint64(5);
    QTest::newRow("no length") << 200 << false << qint64(-1) << qint64(-1) << true << qint64(5);
    QTest::newRow("404") << 404 << true << qint64(-1) << qint64(-1) << false << qint64(5);
    QTest::newRow("cut short") << 200 << true << qint64(100000) << qint64(300000) << false << qint64(-1);
    QTest::newRow("generated") << 200 << true << qint64(-1) << qint64(1000000) << true << qint64(1000000);
}

void tst_WexaTestHttpServer::routes()
{
    QFETCH(int, status);
    QFETCH(bool, length);
    QFETCH(qint64, cut);
    QFETCH(qint64, generated);
    QFETCH(bool, ok);
    QFETCH(qint64, received);
    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    WexaTestHttpServer::Route r;
    r.status = status;
    r.body = "hello";
    r.contentLength = length;
    r.cutAfter = cut;
    r.generatedSize = generated;
    server.setRoute("/f", r);
    QNetworkAccessManager nam;
    QNetworkReply *reply = get(nam, server.url("/f"));
    // A timeout inside get shows up here.
    QCOMPARE(reply->isFinished(), true);
    const QByteArray body = reply->readAll();
    if (cut >= 0) {
        // Qt reports a connection closed early as an error or, at times, not
        // at all: what matters is that the body is short.
        QVERIFY(body.size() <= cut);
        delete reply;
        return;
    }
    // A 404 counts as an error in Qt, yet its body stays readable: that row expects ok false and 5
    // bytes.
    QCOMPARE(reply->error() == QNetworkReply::NoError, ok);
    if (received >= 0)
        QCOMPARE(qint64(body.size()), received);
    // The size alone would not show wrong content. The check before it has already made sure that
    // index 12345 is inside the 1000000 bytes.
    if (generated > 0 && ok)
        QCOMPARE(body.at(12345), WexaTestHttpServer::generatedByte(12345));
    delete reply;
}

void tst_WexaTestHttpServer::recordsRequests()
{
    WexaTestHttpServer server;
    QVERIFY(server.listenPlain());
    WexaTestHttpServer::Route moved;
    moved.status = 302;
    moved.location = server.url("/target").toString().toLatin1();
    server.setRoute("/moved", moved);
    WexaTestHttpServer::Route target;
    target.body = "there";
    server.setRoute("/target", target);
    QNetworkAccessManager nam;
    QNetworkReply *reply = get(nam, server.url("/moved"));
    QCOMPARE(reply->readAll(), QByteArray("there"));
    delete reply;

    QNetworkRequest post(server.url("/target?x=1"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    reply = nam.post(post, QByteArray("raw body"));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(30000));
    delete reply;
    const QList<WexaTestHttpServer::Request> reqs = server.requests();
    // GET /moved, the followed GET /target, then the POST, which is therefore at index 2.
    QCOMPARE(reqs.size(), 3);
    QCOMPARE(reqs.at(2).method, QByteArray("POST"));
    QCOMPARE(reqs.at(2).path, QByteArray("/target?x=1"));
    QCOMPARE(reqs.at(2).body, QByteArray("raw body"));
    QCOMPARE(reqs.at(2).headers.value("content-type"), QByteArray("application/octet-stream"));
}

void tst_WexaTestHttpServer::tls()
{
    QTemporaryDir dir;
    QSslCertificate cert;
    QSslKey key;
    QVERIFY(WexaTestHttpServer::makeCertificate(dir.path(), &cert, &key));
    WexaTestHttpServer server;
    QVERIFY(server.listenTls(cert, key));
    WexaTestHttpServer::Route r;
    r.body = "secret";
    server.setRoute("/s", r);
    {
        QNetworkAccessManager nam; // untrusted: the certificate error fails the request
        QNetworkReply *reply = get(nam, server.url("/s"));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        delete reply;
    }
    {
        // A new manager shares no connection with the refused attempt.
        QNetworkAccessManager nam;
        QNetworkRequest req(server.url("/s"));
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // Replaces the whole CA list for this request only, so the generated certificate is the
        // one root accepted.
        conf.setCaCertificates({cert});
        req.setSslConfiguration(conf);
        // Sent directly because get builds its own request from a URL and would lose the TLS
        // configuration.
        QNetworkReply *reply = nam.get(req);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->readAll(), QByteArray("secret"));
        delete reply;
    }
}

QTEST_GUILESS_MAIN(tst_WexaTestHttpServer)
#include "tst_wexatesthttpserver.moc"
