// The runtime's web sockets against a real server on loopback: what a
// script sees of open, echo, close codes, failures and the end of the run,
// and the text messages natives send by socket id.
#include <wexanetworking.h>
#include <wexatesthttpserver.h>
#include <wexatestkit.h>
#include <wexatestwebsocketserver.h>

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <memory>

class tst_WexaWebSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openEchoAndClose();
    void serverEnds_data();
    void serverEnds();
    void failures_data();
    void failures();
    void selfSignedCertificateRefused();
    void nativeTextByIdAndDropped();
    void runEndClosesOpenSockets();

private:
    // The body of the first module event of that name for socket id, once it came.
    static QVariantMap waitEvent(WexaTestKit &kit, const char *name, int id, int timeoutMs = 10000);
    static WebSocketModule *open(WexaTestKit &kit, const QString &url, int id);
};

QVariantMap tst_WexaWebSocket::waitEvent(WexaTestKit &kit, const char *name, int id, int timeoutMs)
{
    QVariantMap found;
    WexaTestKit::waitFor([&] {
        kit.drain();
        const QList<WexaRecord> records = kit.records(WEXABridge::ModuleEvent, QLatin1String(name));
        for (const WexaRecord &r : records) {
            if (r.module == QLatin1String("WebSocketModule") && r.body.toMap().value("id").toInt() == id) {
                found = r.body.toMap();
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

WebSocketModule *tst_WexaWebSocket::open(WexaTestKit &kit, const QString &url, int id)
{
    WebSocketModule *module = kit.module<WebSocketModule>();
    const WexaCall c = kit.call(module, "connect", {url, QVariantList{QStringLiteral("chat")}, QVariantMap(), id});
    return c.ok ? module : nullptr;
}

void tst_WexaWebSocket::openEchoAndClose()
{
    WexaTestWebSocketServer server;
    QVERIFY(server.listenPlain());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 7);
    QVERIFY(module);
    QCOMPARE(waitEvent(kit, "websocketOpen", 7).value("id").toInt(), 7);
    QCOMPARE(module->socketIds(), QList<int>{7});

    QVERIFY(kit.call(module, "send", {QStringLiteral("h\u00e9llo"), 7}).ok);
    const QByteArray bytes("\x00\x01\xff binary", 10);
    QVERIFY(kit.call(module, "sendBinary", {bytes, 7}).ok);
    QVERIFY(WexaTestKit::waitFor([&] {
        kit.drain();
        return kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage")).size() == 2;
    }));
    const QList<WexaRecord> messages = kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage"));
    QCOMPARE(messages.at(0).body.toMap().value("type").toString(), QStringLiteral("text"));
    QCOMPARE(messages.at(0).body.toMap().value("data").toString(), QStringLiteral("h\u00e9llo"));
    QCOMPARE(messages.at(1).body.toMap().value("type").toString(), QStringLiteral("binary"));
    QCOMPARE(messages.at(1).body.toMap().value("data").toByteArray(), bytes);

    // The script closes with its own code and reason: the server reads them.
    QVERIFY(kit.call(module, "close", {4321, QStringLiteral("lesson over"), 7}).ok);
    const QVariantMap closed = waitEvent(kit, "websocketClosed", 7);
    QCOMPARE(closed.value("code").toInt(), 4321);
    QVERIFY(WexaTestKit::waitFor([&] { return server.clientCloses().size() == 1; }));
    QCOMPARE(server.clientCloses().first(), qMakePair(4321, QStringLiteral("lesson over")));
    QVERIFY(kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketFailed")).isEmpty());
    QVERIFY(module->socketIds().isEmpty());
}

// How the server ends a connection: its close code and reason reach the
// script; a cut without a close frame is an error, then close code 1006.
void tst_WexaWebSocket::serverEnds_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("failed");
    QTest::newRow("normal") << "close 1000 done" << 1000 << "done" << false;
    QTest::newRow("going away") << "close 1001 restart" << 1001 << "restart" << false;
    QTest::newRow("application code") << "close 4000 kicked out" << 4000 << "kicked out" << false;
    QTest::newRow("cut") << "drop" << 1006 << "" << true;
}

void tst_WexaWebSocket::serverEnds()
{
    QFETCH(QString, command);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(bool, failed);
    WexaTestWebSocketServer server;
    QVERIFY(server.listenPlain());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 2);
    QVERIFY(!waitEvent(kit, "websocketOpen", 2).isEmpty());
    kit.call(module, "send", {command, 2});
    const QVariantMap closed = waitEvent(kit, "websocketClosed", 2);
    QCOMPARE(closed.value("code").toInt(), code);
    if (!failed)
        QCOMPARE(closed.value("reason").toString(), reason);
    else
        QVERIFY(!closed.value("reason").toString().isEmpty());
    const QVariantMap error = waitEvent(kit, "websocketFailed", 2, failed ? 10000 : 0);
    QCOMPARE(!error.isEmpty(), failed);
    if (failed)
        QVERIFY2(!error.value("message").toString().isEmpty(), "the error says what happened");
    QVERIFY(module->socketIds().isEmpty());
}

// Connections that never open end in "websocketFailed" with a text that
// says why, and nothing else.
void tst_WexaWebSocket::failures_data()
{
    QTest::addColumn<QString>("url"); // %1: a closed port
    QTest::addColumn<QString>("expected");
    QTest::newRow("refused") << "ws://127.0.0.1:%1/" << "refused";
    QTest::newRow("empty") << "" << "invalid web socket URL";
    QTest::newRow("http scheme") << "http://127.0.0.1:%1/" << "invalid web socket URL";
    QTest::newRow("no host") << "ws:///path" << "invalid web socket URL";
    QTest::newRow("not a URL") << "ws://bad host:xx/" << "invalid web socket URL";
}

void tst_WexaWebSocket::failures()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    WexaTestKit kit;
    WebSocketModule *module = open(kit, url.contains(QLatin1String("%1")) ? url.arg(closedPort) : url, 4);
    QVERIFY(module);
    const QVariantMap error = waitEvent(kit, "websocketFailed", 4);
    QVERIFY2(error.value("message").toString().contains(expected, Qt::CaseInsensitive),
             qPrintable(error.value("message").toString()));
    kit.runtime()->runOnJsThreadAndWait([] {});
    kit.drain();
    QVERIFY(kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketOpen")).isEmpty());
    QVERIFY(kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketClosed")).isEmpty());
    QVERIFY(module->socketIds().isEmpty());
}

// wss:// checks the server's certificate against the system's store: a
// self-signed one is refused, and the error names the problem.
void tst_WexaWebSocket::selfSignedCertificateRefused()
{
    QTemporaryDir dir;
    QSslCertificate cert;
    QSslKey key;
    QVERIFY(WexaTestHttpServer::makeCertificate(dir.path(), &cert, &key));
    WexaTestWebSocketServer server;
    QVERIFY(server.listenTls(cert, key));
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 9);
    const QString message = waitEvent(kit, "websocketFailed", 9).value("message").toString();
    QVERIFY2(message.contains(QLatin1String("certificate refused")) && message.contains(QLatin1String("self")),
             qPrintable(message));
    QVERIFY(kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketOpen")).isEmpty());
    QCOMPARE(server.openCount(), 0);
    QVERIFY(module->socketIds().isEmpty());
}

// What the whiteboard calls: sendTextMessage by id, from the script thread.
// An unknown or closed id drops the message with one warning per id.
void tst_WexaWebSocket::nativeTextByIdAndDropped()
{
    WexaTestWebSocketServer server;
    QVERIFY(server.listenPlain());
    WexaTestKit kit;
    WexaTestKit::clearLogs();
    WebSocketModule *module = open(kit, server.url().toString(), 0);
    QVERIFY(!waitEvent(kit, "websocketOpen", 0).isEmpty());
    kit.runtime()->runOnJsThreadAndWait([module] {
        module->sendTextMessage(QStringLiteral("42[\"wbmsg\", {}]"), 0);
        for (int i = 0; i < 3; ++i) {
            module->sendTextMessage(QStringLiteral("lost"), 5);
            module->sendTextMessage(QStringLiteral("lost"), 6);
        }
    });
    // From another thread too.
    module->sendTextMessage(QStringLiteral("second"), 0);
    QVERIFY(WexaTestKit::waitFor([&] {
        kit.drain();
        return kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage")).size() == 2;
    }));
    const QList<WexaRecord> messages = kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage"));
    QCOMPARE(messages.at(0).body.toMap().value("data").toString(), QStringLiteral("42[\"wbmsg\", {}]"));
    QCOMPARE(messages.at(1).body.toMap().value("data").toString(), QStringLiteral("second"));
    int warnings5 = 0, warnings6 = 0;
    for (const WexaLogLine &l : WexaTestKit::logs()) {
        warnings5 += l.tag == QLatin1String("websocket") && l.text.contains(QLatin1String(" 5:"));
        warnings6 += l.tag == QLatin1String("websocket") && l.text.contains(QLatin1String(" 6:"));
    }
    QCOMPARE(warnings5, 1);
    QCOMPARE(warnings6, 1);

    // Closed: dropped with a warning for that id.
    kit.call(module, "close", {1000, QString(), 0});
    QVERIFY(!waitEvent(kit, "websocketClosed", 0).isEmpty());
    kit.runtime()->runOnJsThreadAndWait([module] { module->sendTextMessage(QStringLiteral("late"), 0); });
    int warnings0 = 0;
    for (const WexaLogLine &l : WexaTestKit::logs())
        warnings0 += l.tag == QLatin1String("websocket") && l.text.contains(QLatin1String(" 0:"));
    QCOMPARE(warnings0, 1);
    QCOMPARE(server.echoed(), qint64(2));
}

// Sockets still open when the run ends are closed with "going away".
void tst_WexaWebSocket::runEndClosesOpenSockets()
{
    WexaTestWebSocketServer server;
    QVERIFY(server.listenPlain());
    auto kit = std::make_unique<WexaTestKit>();
    QVERIFY(open(*kit, server.url().toString(), 3));
    QVERIFY(open(*kit, server.url().toString(), 1));
    QVERIFY(!waitEvent(*kit, "websocketOpen", 3).isEmpty());
    QVERIFY(!waitEvent(*kit, "websocketOpen", 1).isEmpty());
    QVERIFY(WexaTestKit::waitFor([&] { return server.openCount() == 2; }));
    kit.reset();
    QVERIFY(WexaTestKit::waitFor([&] { return server.openCount() == 0; }));
    QCOMPARE(server.clientCloses().size(), 2);
    QCOMPARE(server.clientCloses().at(0).first, 1001);
    QCOMPARE(server.clientCloses().at(1).first, 1001);
}

QTEST_MAIN(tst_WexaWebSocket)
#include "tst_wexawebsocket.moc"
