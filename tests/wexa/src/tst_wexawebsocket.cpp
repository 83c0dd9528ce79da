// The runtime's web sockets against a real server on loopback: what a
// script sees of open, echo, close codes, failures and the end of the run,
// and the text messages natives send by socket id; against servers that
// break the protocol, send too much, flood or never answer.
#include <wexanetworking.h>
#include <wexatesthttpserver.h>
#include <wexatestkit.h>
#include <wexatestrawwebsocketserver.h>
#include <wexatestwebsocketserver.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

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
    void protocolViolations_data();
    void protocolViolations();
    void closingHandshake_data();
    void closingHandshake();
    void sizeLimit_data();
    void sizeLimit();
    void waitingBound_data();
    void waitingBound();
    void requestRefused_data();
    void requestRefused();
    void requestHeaders();
    void textAsSent_data();
    void textAsSent();
    void manyFragments_data();
    void manyFragments();
    void framesLeaveAtOnce();
    void busyReaderIsNoStall_data();
    void busyReaderIsNoStall();
    void busyCloserGetsTheAnswer_data();
    void busyCloserGetsTheAnswer();
    void busyOpenerGetsTheAnswer();
    void answerPassedOverTurnAfterTurn_data();
    void answerPassedOverTurnAfterTurn();
    void headerCutBetweenReads_data();
    void headerCutBetweenReads();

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
// script, a clean close; a cut without a close frame is a failure (an error,
// then close code 1006).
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
    // One end event: "websocketFailed" for a failure, else "websocketClosed".
    const QVariantMap end = waitEvent(kit, failed ? "websocketFailed" : "websocketClosed", 2);
    QCOMPARE(end.value("code").toInt(), code);
    if (!failed) {
        QCOMPARE(end.value("reason").toString(), reason);
        QCOMPARE(end.value("clean").toBool(), true);
    } else {
        QVERIFY2(!end.value("message").toString().isEmpty(), "the error says what happened");
    }
    kit.runtime()->runOnJsThreadAndWait([] {});
    kit.drain();
    QVERIFY(kit.records(WEXABridge::ModuleEvent, failed ? QStringLiteral("websocketClosed")
                                                        : QStringLiteral("websocketFailed")).isEmpty());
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
    // Read strictly: a control character is read past nowhere.
    QTest::newRow("NUL in the host") << QString::fromUtf8("ws://127.0.0.1\0INJ: 1:%1/", 25) << "invalid web socket URL";
    QTest::newRow("tab in the host") << "ws://127.0.\t0.1:%1/" << "invalid web socket URL";
    QTest::newRow("CR LF in the path") << "ws://127.0.0.1:%1/p\r\nX-Injected: 1" << "invalid web socket URL";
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

namespace {

using Raw = WexaTestRawWebSocketServer;

// WEXA_WEBSOCKET_MAX_MESSAGE for the connections opened meanwhile.
class MaxMessage
{
public:
    explicit MaxMessage(const QByteArray &bytes)
    {
        if (!bytes.isEmpty())
            qputenv("WEXA_WEBSOCKET_MAX_MESSAGE", bytes);
    }
    ~MaxMessage() { qunsetenv("WEXA_WEBSOCKET_MAX_MESSAGE"); }
};

// No module event of that name for any socket.
bool noEvent(WexaTestKit &kit, const char *name)
{
    kit.runtime()->runOnJsThreadAndWait([] {});
    kit.drain();
    return kit.records(WEXABridge::ModuleEvent, QLatin1String(name)).isEmpty();
}

// The bytes the system holds, not yet read, on this process's connections
// to the local port (the runtime's client sockets to a test server).
qint64 unreadFrom(quint16 port)
{
    qint64 bytes = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_in peer = {};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port)
            continue;
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) == 0)
            bytes += waiting;
    }
    return bytes;
}

} // namespace

// The server breaks the protocol: the client fails the connection, tells the
// server why in a close frame, and the script gets "websocketFailed" with
// that code (an error, then a close that is not clean), nothing else.
void tst_WexaWebSocket::protocolViolations_data()
{
    QTest::addColumn<QByteArray>("bytes"); // from the server after the handshake
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString utf8 = QStringLiteral("not UTF-8");
    QTest::newRow("text not UTF-8") << Raw::frame(0x81, "ok\xff") << 1007 << utf8;
    QTest::newRow("text with a surrogate") << Raw::frame(0x81, "\xed\xa0\x80") << 1007 << utf8;
    QTest::newRow("text in an overlong form") << Raw::frame(0x81, "\xc0\xaf") << 1007 << utf8;
    QTest::newRow("text past U+10FFFF") << Raw::frame(0x81, "\xf4\x90\x80\x80") << 1007 << utf8;
    QTest::newRow("text cut in a character") << Raw::frame(0x81, "a\xe2\x82") << 1007 << utf8;
    QTest::newRow("fragments not UTF-8") << Raw::frame(0x01, "\xe2\x82") + Raw::frame(0x80, "(") << 1007 << utf8;
    QTest::newRow("close reason not UTF-8") << Raw::frame(0x88, Raw::closePayload(1000, "\xff")) << 1007 << utf8;
    for (int code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000, 65535}) {
        QTest::addRow("close code %d", code)
            << Raw::frame(0x88, Raw::closePayload(code)) << 1002 << QStringLiteral("close code %1").arg(code);
    }
    QTest::newRow("close of one byte") << Raw::frame(0x88, "\x03") << 1002 << "close frame of one byte";
    QTest::newRow("reserved bit 1") << Raw::frame(0xc1, "x") << 1002 << "reserved bits";
    QTest::newRow("reserved bit 3") << Raw::frame(0x91, "x") << 1002 << "reserved bits";
    QTest::newRow("reserved data opcode") << Raw::frame(0x83, "x") << 1002 << "reserved opcode 3";
    QTest::newRow("reserved control opcode") << Raw::frame(0x8b, "") << 1002 << "reserved opcode 11";
    QTest::newRow("ping over 125 bytes") << Raw::frame(0x89, QByteArray(126, 'p')) << 1002 << "over 125 bytes";
    QTest::newRow("close over 125 bytes")
        << Raw::frame(0x88, Raw::closePayload(1000, QByteArray(124, 'r'))) << 1002 << "over 125 bytes";
    QTest::newRow("fragmented ping") << Raw::frame(0x09, "p") << 1002 << "fragmented control frame";
    QTest::newRow("continuation outside a message") << Raw::frame(0x80, "x") << 1002 << "outside a message";
    QTest::newRow("message inside a fragmented one")
        << Raw::frame(0x01, "a") + Raw::frame(0x81, "b") << 1002 << "inside a fragmented one";
    QTest::newRow("masked frame") << QByteArray("\x81\x81\x00\x00\x00\x00x", 7) << 1002 << "masked frame";
    QTest::newRow("length with the highest bit")
        << QByteArray("\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x01", 10) << 1002 << "highest bit";
    // Half a frame, then nothing.
    QTest::newRow("stalled in a frame") << QByteArray("\x81\x05" "ab") << 1001 << "stopped in the middle of a frame";
}

void tst_WexaWebSocket::protocolViolations()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(QString, text);
    Raw server;
    server.setAfterHandshake(bytes);
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 5);
    QVERIFY(!waitEvent(kit, "websocketOpen", 5).isEmpty());
    const QVariantMap failed = waitEvent(kit, "websocketFailed", 5, 20000);
    QCOMPARE(failed.value("code").toInt(), code);
    QVERIFY2(failed.value("message").toString().contains(text), qPrintable(failed.value("message").toString()));
    // The server is told why.
    QVERIFY(WexaTestKit::waitFor([&] { return !server.closeCodes().isEmpty(); }));
    QCOMPARE(server.closeCodes(), QList<int>{code});
    QVERIFY(noEvent(kit, "websocketClosed"));
    QVERIFY(noEvent(kit, "websocketMessage"));
    QVERIFY(module->socketIds().isEmpty());
}

// Clean only when the closing handshake is complete: a close of the script
// that the server never answers ends, after a while, with 1006 and not
// clean (no error: nothing failed). A close frame without a code is 1005.
void tst_WexaWebSocket::closingHandshake_data()
{
    QTest::addColumn<QByteArray>("bytes");  // from the server after the handshake
    QTest::addColumn<bool>("scriptCloses"); // with 4321
    QTest::addColumn<bool>("answered");     // the server answers a close
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QList<int>>("serverGot"); // close codes
    QTest::newRow("server closes with a code")
        << Raw::frame(0x88, Raw::closePayload(4001, "bye")) << false << true << 4001 << "bye" << true << QList<int>{4001};
    QTest::newRow("server closes without a code")
        << Raw::frame(0x88, "") << false << true << 1005 << "" << true << QList<int>{1005};
    QTest::newRow("script closes, answered") << QByteArray() << true << true << 4321 << "" << true << QList<int>{4321};
    QTest::newRow("script closes, never answered")
        << QByteArray() << true << false << 1006 << "" << false << QList<int>{4321};
}

void tst_WexaWebSocket::closingHandshake()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, scriptCloses);
    QFETCH(bool, answered);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(bool, clean);
    QFETCH(QList<int>, serverGot);
    Raw server;
    server.setAfterHandshake(bytes);
    server.setAnswerClose(answered);
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 3);
    QVERIFY(!waitEvent(kit, "websocketOpen", 3).isEmpty());
    if (scriptCloses)
        QVERIFY(kit.call(module, "close", {4321, QStringLiteral("done"), 3}).ok);
    const QVariantMap closed = waitEvent(kit, "websocketClosed", 3, 20000);
    QCOMPARE(closed.value("code").toInt(), code);
    QCOMPARE(closed.value("reason").toString(), reason);
    QCOMPARE(closed.value("clean").toBool(), clean);
    QVERIFY(WexaTestKit::waitFor([&] { return server.closeCodes().size() == serverGot.size(); }));
    QCOMPARE(server.closeCodes(), serverGot);
    QVERIFY(noEvent(kit, "websocketFailed"));
    QVERIFY(module->socketIds().isEmpty());
}

// Nothing over the largest message comes in (100 MiB unless
// WEXA_WEBSOCKET_MAX_MESSAGE says otherwise, up to what a message buffer
// holds), in one frame or in many: the connection fails with 1009 as soon
// as a frame's header says so, before its bytes are kept. A message of the
// largest size comes in whole.
void tst_WexaWebSocket::sizeLimit_data()
{
    QTest::addColumn<QByteArray>("limit"); // empty: the default
    QTest::addColumn<QByteArray>("bytes"); // from the server after the handshake
    QTest::addColumn<int>("delivered");    // the message's size; -1: none, the connection fails
    QTest::addColumn<QString>("text");
    const QByteArray close = Raw::frame(0x88, Raw::closePayload(1000));
    QTest::newRow("frame over the limit")
        << QByteArray("1024") << Raw::frameHeader(0x81, 1025) + QByteArray(10, 'a') << -1 << "limit of 1024 bytes";
    QTest::newRow("fragments over the limit")
        << QByteArray("1024") << Raw::frame(0x02, QByteArray(600, 'a')) + Raw::frame(0x80, QByteArray(600, 'b')) << -1
        << "limit of 1024 bytes";
    QTest::newRow("binary at the limit")
        << QByteArray("1024") << Raw::frame(0x82, QByteArray(1024, '\xfe')) + close << 1024 << "";
    QTest::newRow("text at the limit in fragments")
        << QByteArray("1024") << Raw::frame(0x01, QByteArray(512, 'a')) + Raw::frame(0x80, QByteArray(512, 'b')) + close
        << 1024 << "";
    QTest::newRow("default, 100 MiB and a byte")
        << QByteArray() << Raw::frameHeader(0x81, 100 * 1024 * 1024 + 1) << -1 << "limit of 104857600 bytes";
    QTest::newRow("default, 1.1 GB") << QByteArray() << Raw::frameHeader(0x81, 1100000000) << -1
                                     << "limit of 104857600 bytes";
    // A setting past what a message buffer holds is taken as that bound; a
    // text message also becomes one string, which holds half as much.
    const qint64 threeGiB = qint64(3) << 30;
    QTest::newRow("3 GiB set, binary of 3 GiB")
        << QByteArray::number(threeGiB) << Raw::frameHeader(0x82, threeGiB) << -1 << "limit of 2147483622 bytes";
    QTest::newRow("3 GiB set, text of 1.5 GiB")
        << QByteArray::number(threeGiB) << Raw::frameHeader(0x81, threeGiB / 2) << -1 << "limit of 1073741810 bytes";
    QTest::newRow("3 GiB set, fragments past the text bound")
        << QByteArray::number(threeGiB) << Raw::frame(0x01, "ab") + Raw::frameHeader(0x80, 1073741809) << -1
        << "limit of 1073741810 bytes";
}

void tst_WexaWebSocket::sizeLimit()
{
    QFETCH(QByteArray, limit);
    QFETCH(QByteArray, bytes);
    QFETCH(int, delivered);
    QFETCH(QString, text);
    MaxMessage max(limit);
    Raw server;
    server.setAfterHandshake(bytes);
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 8);
    QVERIFY(!waitEvent(kit, "websocketOpen", 8).isEmpty());
    if (delivered >= 0) {
        const QVariantMap message = waitEvent(kit, "websocketMessage", 8);
        const QVariant data = message.value("data");
        QCOMPARE(message.value("type").toString() == QLatin1String("text") ? data.toString().toUtf8().size()
                                                                          : data.toByteArray().size(),
                 delivered);
        QCOMPARE(waitEvent(kit, "websocketClosed", 8).value("clean").toBool(), true);
        QVERIFY(noEvent(kit, "websocketFailed"));
    } else {
        const QVariantMap failed = waitEvent(kit, "websocketFailed", 8);
        QCOMPARE(failed.value("code").toInt(), 1009);
        QVERIFY2(failed.value("message").toString().contains(text), qPrintable(failed.value("message").toString()));
        QVERIFY(WexaTestKit::waitFor([&] { return !server.closeCodes().isEmpty(); }));
        QCOMPARE(server.closeCodes(), QList<int>{1009});
        QVERIFY(noEvent(kit, "websocketMessage"));
        QVERIFY(noEvent(kit, "websocketClosed"));
    }
    QVERIFY(module->socketIds().isEmpty());
}

// A server that never reads: what waits to be written (answers to its pings,
// the script's messages) stays under twice the largest message; past that
// the connection fails with 1006 (no close frame: the way out is full).
void tst_WexaWebSocket::waitingBound_data()
{
    QTest::addColumn<bool>("pings"); // else the script sends
    QTest::newRow("answers to a flood of pings") << true;
    QTest::newRow("messages of the script") << false;
}

void tst_WexaWebSocket::waitingBound()
{
    QFETCH(bool, pings);
    MaxMessage max("65536");
    Raw server;
    server.setReads(false);
    if (pings)
        server.setPingFlood(qint64(256) * 1024 * 1024);
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 6);
    QVERIFY(!waitEvent(kit, "websocketOpen", 6).isEmpty());
    QVariantMap failed;
    if (pings) {
        failed = waitEvent(kit, "websocketFailed", 6, 60000);
    } else {
        // A message at a time, each while the way out has room for it; the
        // kernel's buffers fill first (a few MB), then the bound is met.
        const QString message(60000, QLatin1Char('m'));
        for (int turn = 0; turn < 4000 && failed.isEmpty(); ++turn) {
            kit.runtime()->runOnJsThreadAndWait([&] { module->sendTextMessage(message, 6); });
            failed = waitEvent(kit, "websocketFailed", 6, 1);
        }
    }
    QCOMPARE(failed.value("code").toInt(), 1006);
    QVERIFY2(failed.value("message").toString().contains(QLatin1String("more than 131072 bytes waiting to be sent")),
             qPrintable(failed.value("message").toString()));
    QVERIFY(noEvent(kit, "websocketClosed"));
    QVERIFY(module->socketIds().isEmpty());
}

// What would put lines of its own into the handshake request is refused
// before a connection is made: a protocol that is not a token, a header
// name that is not one, a header value with CR, LF or NUL.
void tst_WexaWebSocket::requestRefused_data()
{
    QTest::addColumn<QVariantList>("protocols");
    QTest::addColumn<QVariantMap>("headers");
    QTest::addColumn<QString>("text");
    const QString protocol = QStringLiteral("invalid web socket protocol");
    QTest::newRow("protocol with CR LF") << QVariantList{QStringLiteral("chat\r\nX-Injected: 1")} << QVariantMap()
                                         << protocol;
    QTest::newRow("protocol with a space") << QVariantList{QStringLiteral("a b")} << QVariantMap() << protocol;
    QTest::newRow("empty protocol") << QVariantList{QString()} << QVariantMap() << protocol;
    QTest::newRow("second protocol with a comma")
        << QVariantList{QStringLiteral("chat"), QStringLiteral("a,b")} << QVariantMap() << protocol;
    QTest::newRow("header name with CR LF")
        << QVariantList() << QVariantMap{{QStringLiteral("X-A\r\nX-Injected"), QStringLiteral("1")}}
        << "invalid header name";
    QTest::newRow("header name with NUL")
        << QVariantList() << QVariantMap{{QString::fromLatin1("X-A\0B", 5), QStringLiteral("1")}} << "invalid header name";
    QTest::newRow("header value with CR LF")
        << QVariantList() << QVariantMap{{QStringLiteral("X-A"), QStringLiteral("1\r\nX-Injected: 1")}}
        << "invalid value of header \"X-A\"";
    QTest::newRow("header value with LF")
        << QVariantList() << QVariantMap{{QStringLiteral("X-A"), QStringLiteral("1\nX-Injected: 1")}}
        << "invalid value of header \"X-A\"";
    QTest::newRow("header value with NUL")
        << QVariantList() << QVariantMap{{QStringLiteral("X-A"), QString::fromLatin1("1\0", 2)}}
        << "invalid value of header \"X-A\"";
}

void tst_WexaWebSocket::requestRefused()
{
    QFETCH(QVariantList, protocols);
    QFETCH(QVariantMap, headers);
    QFETCH(QString, text);
    Raw server;
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = kit.module<WebSocketModule>();
    QVERIFY(kit.call(module, "connect",
                     {server.url().toString(), protocols, QVariantMap{{QStringLiteral("headers"), headers}}, 1})
                .ok);
    const QVariantMap failed = waitEvent(kit, "websocketFailed", 1);
    QVERIFY2(failed.value("message").toString().contains(text), qPrintable(failed.value("message").toString()));
    QVERIFY(noEvent(kit, "websocketOpen"));
    QCoreApplication::processEvents();
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(module->socketIds().isEmpty());
}

// The script's protocols and headers as the server reads them, and the
// protocol it chose; the handshake's own headers stay the protocol's, and
// its framing (none: it has no body) the runtime's.
void tst_WexaWebSocket::requestHeaders()
{
    Raw server;
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = kit.module<WebSocketModule>();
    const QVariantMap headers{{QStringLiteral("X-Token"), QStringLiteral("a b; c=d")},
                              {QStringLiteral("Sec-WebSocket-Version"), QStringLiteral("8")},
                              {QStringLiteral("Transfer-Encoding"), QStringLiteral("chunked")},
                              {QStringLiteral("content-length"), QStringLiteral("5")}};
    QVERIFY(kit.call(module, "connect",
                     {server.url().toString(), QVariantList{QStringLiteral("v2.chat"), QStringLiteral("chat")},
                      QVariantMap{{QStringLiteral("headers"), headers}}, 2})
                .ok);
    QCOMPARE(waitEvent(kit, "websocketOpen", 2).value("protocol").toString(), QStringLiteral("v2.chat"));
    QCOMPARE(server.requests().size(), 1);
    QList<QByteArray> lines;
    for (const QByteArray &line : server.requests().first().split('\n'))
        lines.append(line.trimmed());
    QCOMPARE(lines.first(), QByteArray("GET /raw HTTP/1.1"));
    QVERIFY(lines.contains("X-Token: a b; c=d"));
    QVERIFY(lines.contains("Sec-WebSocket-Protocol: v2.chat, chat"));
    QVERIFY(lines.contains("Sec-WebSocket-Version: 13"));
    QVERIFY(!lines.contains("Sec-WebSocket-Version: 8"));
    // Nor does a framing of the script's: the handshake has no body.
    for (const QByteArray &line : qAsConst(lines))
        QVERIFY2(!line.toLower().startsWith("transfer-encoding") && !line.toLower().startsWith("content-length"),
                 line.constData());
    kit.call(module, "sendBinary", {QByteArray("\x00\x01", 2), 2});
    QVERIFY(WexaTestKit::waitFor([&] { return server.messages().size() == 1; }));
    QCOMPARE(server.messages().first(), QByteArray("\x00\x01", 2));
}

// Text comes whole and as it was sent, with its length: U+0000 is a
// character like any other, inside, at the start or at the end, and so is a
// leading U+FEFF (EF BB BF), which browsers deliver too: in a message (in
// one frame, in fragments, the first one cut after the text's first byte,
// and sent back as the same bytes) and in a close reason, both ways.
void tst_WexaWebSocket::textAsSent_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *name, const QByteArray &utf8) {
        QTest::newRow(name) << utf8 << QString::fromUtf8(utf8.constData(), utf8.size());
    };
    row("NUL inside", QByteArray("a\0b\0c", 5));
    row("NUL at the start", QByteArray("\0start", 6));
    row("NUL at the end", QByteArray("end\0", 4));
    row("only NULs", QByteArray("\0\0", 2));
    row("NULs with other characters", QByteArray("\0h\xc3\xa9\0\xe2\x82\xac", 8));
    const QChar mark(0xfeff);
    QTest::newRow("mark and a letter") << QByteArray("\xef\xbb\xbfx") << QString(mark) + QLatin1Char('x');
    QTest::newRow("only a mark") << QByteArray("\xef\xbb\xbf") << QString(mark);
    QTest::newRow("two marks") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") << QString(mark) + mark;
    QTest::newRow("mark and a NUL") << QByteArray("\xef\xbb\xbf\0", 4) << QString(mark) + QChar(0);
    QTest::newRow("mark and other characters")
        << QByteArray("\xef\xbb\xbf\xc3\xa9t\xc3\xa9") << QString(mark) + QStringLiteral("\u00e9t\u00e9");
}

void tst_WexaWebSocket::textAsSent()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    QCOMPARE(text.toUtf8(), utf8);

    // From the server: one frame, fragments cut after the mark's first
    // byte, then a close with it as the reason.
    Raw raw;
    raw.setAfterHandshake(Raw::frame(0x81, utf8) + Raw::frame(0x01, utf8.left(1)) + Raw::frame(0x80, utf8.mid(1))
                          + Raw::frame(0x88, Raw::closePayload(4000, utf8)));
    QVERIFY(raw.listen());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, raw.url().toString(), 4);
    QVERIFY(module);
    const QVariantMap closed = waitEvent(kit, "websocketClosed", 4);
    const QList<WexaRecord> messages = kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage"));
    QCOMPARE(messages.size(), 2);
    for (const WexaRecord &m : messages) {
        QCOMPARE(m.body.toMap().value("type").toString(), QStringLiteral("text"));
        QCOMPARE(m.body.toMap().value("data").toString(), text);
        QCOMPARE(m.body.toMap().value("data").toString().size(), text.size());
    }
    QCOMPARE(closed.value("code").toInt(), 4000);
    QCOMPARE(closed.value("reason").toString(), text);
    QCOMPARE(closed.value("reason").toString().size(), text.size());

    // What came is sent back: the server reads the same bytes, and the
    // script's close reason too.
    Raw echo;
    echo.setAfterHandshake(Raw::frame(0x81, utf8));
    QVERIFY(echo.listen());
    QVERIFY(open(kit, echo.url().toString(), 5));
    QVERIFY(WexaTestKit::waitFor([&] {
        kit.drain();
        return kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage")).size() == 3;
    }));
    const QString received = kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage"))
                                 .last()
                                 .body.toMap()
                                 .value("data")
                                 .toString();
    QCOMPARE(received, text);
    QVERIFY(kit.call(module, "send", {received, 5}).ok);
    QVERIFY(WexaTestKit::waitFor([&] { return echo.messages().size() == 1; }));
    QCOMPARE(echo.messages().first(), utf8);
    QVERIFY(kit.call(module, "close", {4321, received, 5}).ok);
    QCOMPARE(waitEvent(kit, "websocketClosed", 5).value("code").toInt(), 4321);
    QCOMPARE(echo.closeReasons(), QList<QByteArray>{utf8});
}

// A message in many small fragments comes whole and equal, in time linear
// in its bytes; the largest message still bounds the sum of its fragments
// (the connection fails with 1009 once a header would take it past).
void tst_WexaWebSocket::manyFragments_data()
{
    QTest::addColumn<QByteArray>("limit"); // empty: the default
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("fragments");    // of one byte each
    QTest::addColumn<qint64>("lastHeader"); // then a header of this length (not final); 0: none
    QTest::addColumn<bool>("delivered");
    // Each a second or two on a sanitizer build; copied over again at every
    // fragment, 100 000 took 18 s and 2.9 GB there, 200 000 99 s and 3.7 GB.
    QTest::newRow("text, 300 000 fragments") << QByteArray() << true << 300000 << qint64(0) << true;
    QTest::newRow("binary, 300 000 fragments") << QByteArray() << false << 300000 << qint64(0) << true;
    QTest::newRow("at a limit of 100 000") << QByteArray("100000") << false << 100000 << qint64(0) << true;
    QTest::newRow("a byte over a limit of 100 000") << QByteArray("100000") << false << 100001 << qint64(0) << false;
    QTest::newRow("default, 100 MiB and a byte after 99 999 fragments")
        << QByteArray() << true << 99999 << qint64(100 * 1024 * 1024 - 99999 + 1) << false;
}

void tst_WexaWebSocket::manyFragments()
{
    QFETCH(QByteArray, limit);
    QFETCH(bool, text);
    QFETCH(int, fragments);
    QFETCH(qint64, lastHeader);
    QFETCH(bool, delivered);
    MaxMessage max(limit);
    QByteArray whole, bytes;
    bytes.reserve(fragments * 3 + 16);
    for (int i = 0; i < fragments; ++i) {
        const char c = text ? char('a' + i % 26) : char(i * 7);
        whole += c;
        const bool first = i == 0;
        const bool final = i == fragments - 1 && lastHeader == 0;
        const uchar head = uchar((final ? 0x80 : 0) | (first ? (text ? 0x1 : 0x2) : 0x0));
        bytes += Raw::frame(head, QByteArray(1, c));
    }
    if (lastHeader > 0)
        bytes += Raw::frameHeader(0x00, lastHeader);
    else
        bytes += Raw::frame(0x88, Raw::closePayload(1000));
    Raw server;
    server.setAfterHandshake(bytes);
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 6);
    QVERIFY(module);
    if (delivered) {
        const QVariantMap message = waitEvent(kit, "websocketMessage", 6);
        QCOMPARE(message.value("type").toString(), text ? QStringLiteral("text") : QStringLiteral("binary"));
        if (text)
            QCOMPARE(message.value("data").toString(), QString::fromLatin1(whole));
        else
            QCOMPARE(message.value("data").toByteArray(), whole);
        QCOMPARE(waitEvent(kit, "websocketClosed", 6).value("clean").toBool(), true);
        QVERIFY(noEvent(kit, "websocketFailed"));
    } else {
        const QVariantMap failed = waitEvent(kit, "websocketFailed", 6);
        QCOMPARE(failed.value("code").toInt(), 1009);
        QVERIFY2(failed.value("message").toString().contains(QLatin1String("over the limit")),
                 qPrintable(failed.value("message").toString()));
        QVERIFY(noEvent(kit, "websocketMessage"));
    }
    QVERIFY(module->socketIds().isEmpty());
}

namespace {

// TCP_NODELAY of this process's socket connected to port on 127.0.0.1: 1
// or 0, -1 when there is none.
int noDelayOfSocketTo(quint16 port)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        sockaddr_in peer = {};
        socklen_t size = sizeof peer;
        if (!ok || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port)
            continue;
        int value = 0;
        socklen_t length = sizeof value;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0)
            return value ? 1 : 0;
    }
    return -1;
}

} // namespace

// A frame leaves at once, without Nagle's wait for the acknowledgement of
// the one before (a round trip of a frame written in parts waited 40 ms).
void tst_WexaWebSocket::framesLeaveAtOnce()
{
    Raw server;
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 9);
    QVERIFY(module);
    QVERIFY(!waitEvent(kit, "websocketOpen", 9).isEmpty());
    int noDelay = -1;
    kit.runtime()->runOnJsThreadAndWait([&] { noDelay = noDelayOfSocketTo(quint16(server.url().port())); });
    QCOMPARE(noDelay, 1);
    // What the script sends gets there whole, in order.
    const QByteArray big(300 * 1024, 'x');
    QVERIFY(kit.call(module, "send", {QStringLiteral("first"), 9}).ok);
    QVERIFY(kit.call(module, "sendBinary", {big, 9}).ok);
    QVERIFY(kit.call(module, "send", {QStringLiteral("last"), 9}).ok);
    QVERIFY(WexaTestKit::waitFor([&] { return server.messages().size() == 3; }));
    QCOMPARE(server.messages(), (QList<QByteArray>{"first", big, "last"}));
}

// The script thread busy for longer than the stall time while the rest of
// a frame it has begun waits to be read: the server did not stop, the
// reader could not look. The message comes whole and the close after it is
// clean, on one socket and on several at once (there, each socket that
// ends made the loop pass over the next one's notice in the turn its stall
// timer was due: every other one failed). A server that does stop in the
// middle of a frame is still cut (protocolViolations).
void tst_WexaWebSocket::busyReaderIsNoStall_data()
{
    QTest::addColumn<int>("sockets");
    QTest::newRow("one socket") << 1;
    QTest::newRow("eight sockets") << 8;
}

void tst_WexaWebSocket::busyReaderIsNoStall()
{
    QFETCH(int, sockets);
    const QByteArray text(1000, 't');
    const QByteArray frame = Raw::frame(0x81, text);
    const int half = frame.size() / 2;
    Raw server;
    // In one write: a socket that has the first message has the half frame
    // after it too (or gets it soon, which starts its stall time later).
    server.setAfterHandshake(Raw::frame(0x81, "first") + frame.left(half));
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = nullptr;
    for (int id = 0; id < sockets; ++id)
        QVERIFY(module = open(kit, server.url().toString(), id));
    for (int id = 0; id < sockets; ++id)
        QCOMPARE(waitEvent(kit, "websocketMessage", id).value("data").toString(), QStringLiteral("first"));
    // The rest goes out once the script thread is busy: its loop has looked
    // at the sockets before, and its stall timers are due when it is free.
    const QByteArray rest = frame.mid(half) + Raw::frame(0x88, Raw::closePayload(1000));
    kit.runtime()->runOnJsThreadAndWait([&server, rest] {
        QMetaObject::invokeMethod(&server, [&server, rest] { server.sendToAll(rest); }, Qt::QueuedConnection);
        QThread::msleep(6500);
    });
    for (int id = 0; id < sockets; ++id) {
        const QVariantMap closed = waitEvent(kit, "websocketClosed", id, 20000);
        QVERIFY2(closed.value("clean").toBool(),
                 qPrintable(QStringLiteral("socket %1: %2")
                                .arg(id)
                                .arg(waitEvent(kit, "websocketFailed", id, 1).value("message").toString())));
    }
    QVERIFY(noEvent(kit, "websocketFailed"));
    const QList<WexaRecord> messages = kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage"));
    QCOMPARE(messages.size(), 2 * sockets);
    for (const WexaRecord &r : messages) {
        const QString data = r.body.toMap().value("data").toString();
        QVERIFY2(data == QLatin1String("first") || data == QLatin1String(text), qPrintable(data.left(20)));
    }
    QVERIFY(module->socketIds().isEmpty());
}

// The script closes and keeps its thread busy for longer than the closing
// handshake may take, while the server answers at once: the answer waits
// to be read, the server did not fail to answer. Each close is clean, on
// one socket and on several at once, and when the server first sends more
// than the system's buffers hold: its answer, queued behind that, can come
// only once the script thread reads again (in the turn after the busy one,
// with the close time gone as it passed, such a close was judged 1006).
// A server that never answers but sends on (pings) is still cut, 1006:
// what came is read, no answer among it.
void tst_WexaWebSocket::busyCloserGetsTheAnswer_data()
{
    QTest::addColumn<int>("sockets");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("beforeAnswerMiB"); // sent on the close frame, before the answer
    QTest::newRow("one socket") << 1 << true << 0;
    QTest::newRow("eight sockets") << 8 << true << 0;
    QTest::newRow("answer behind more than the buffers hold") << 1 << true << 16;
    QTest::newRow("never answered, pings meanwhile") << 1 << false << 0;
}

void tst_WexaWebSocket::busyCloserGetsTheAnswer()
{
    QFETCH(int, sockets);
    QFETCH(bool, answered);
    QFETCH(int, beforeAnswerMiB);
    Raw server;
    server.setAnswerClose(answered);
    QByteArray beforeAnswer;
    for (int i = 0; i < beforeAnswerMiB; ++i)
        beforeAnswer += Raw::frame(0x82, QByteArray(1024 * 1024, char(i)));
    server.setOnClose(beforeAnswer);
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = nullptr;
    for (int id = 0; id < sockets; ++id)
        QVERIFY(module = open(kit, server.url().toString(), id));
    for (int id = 0; id < sockets; ++id)
        QVERIFY(!waitEvent(kit, "websocketOpen", id).isEmpty());
    QTimer pings;
    pings.setInterval(50);
    QObject::connect(&pings, &QTimer::timeout, &server, [&server] { server.sendToAll(Raw::frame(0x89, "p")); });
    if (!answered)
        pings.start();
    kit.runtime()->runOnJsThreadAndWait([&kit, module, sockets] {
        for (int id = 0; id < sockets; ++id)
            kit.call(module, "close", {4321, QStringLiteral("done"), id});
        QThread::msleep(6500);
    });
    for (int id = 0; id < sockets; ++id) {
        const QVariantMap closed = waitEvent(kit, "websocketClosed", id, 30000);
        QVERIFY2(closed.value("clean").toBool() == answered,
                 qPrintable(QStringLiteral("socket %1: code %2").arg(id).arg(closed.value("code").toInt())));
        QCOMPARE(closed.value("code").toInt(), answered ? 4321 : 1006);
    }
    pings.stop();
    QVERIFY(noEvent(kit, "websocketFailed"));
    QVERIFY(module->socketIds().isEmpty());
}

// The script opens a socket and keeps its thread busy for longer than the
// opening handshake may take; the server answers at once. Only in the turns
// after the busy one is the connection made and the request sent: the
// socket opens (it failed "no answer from the server", judged in the turn
// after the busy one, when the request had just gone out).
void tst_WexaWebSocket::busyOpenerGetsTheAnswer()
{
    Raw server;
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = kit.module<WebSocketModule>();
    kit.runtime()->runOnJsThreadAndWait([&kit, &server, module] {
        kit.call(module, "connect", {server.url().toString(), QVariantList(), QVariantMap(), 1});
        QThread::msleep(31000);
    });
    const QVariantMap opened = waitEvent(kit, "websocketOpen", 1, 30000);
    QVERIFY2(!opened.isEmpty(), qPrintable(waitEvent(kit, "websocketFailed", 1, 1).value("message").toString()));
    QVERIFY(kit.call(module, "close", {1000, QString(), 1}).ok);
    QVERIFY(!waitEvent(kit, "websocketClosed", 1).isEmpty());
    QVERIFY(noEvent(kit, "websocketFailed"));
}

// The server answers the script's close at once while the script thread is
// busy past the close time, twice over, and each time it also ends the
// socket just before this one in the loop's list of read notices: with a
// close frame (the client's end of the connection follows) or by cutting
// the connection (Qt's socket ends at once). A socket that ended while the
// loop handed out the notices made it pass over the next one (Qt's event
// loop), in both turns in which the close timer was due: the answer waited
// unread, and the close was judged unanswered (1006, not clean) in every
// run of both rows. Now no socket of ours ends while the notices are handed
// out, and the timer reads what the system holds before it judges.
void tst_WexaWebSocket::answerPassedOverTurnAfterTurn_data()
{
    QTest::addColumn<bool>("cut"); // the sockets before it cut, not closed
    QTest::newRow("sockets before it closed by the server") << false;
    QTest::newRow("sockets before it cut by the server") << true;
}

void tst_WexaWebSocket::answerPassedOverTurnAfterTurn()
{
    QFETCH(bool, cut);
    Raw server;
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = nullptr;
    // One after the other: their read notices come in this order.
    for (int id = 0; id < 3; ++id) {
        QVERIFY(module = open(kit, server.url().toString(), id));
        QVERIFY(!waitEvent(kit, "websocketOpen", id).isEmpty());
    }
    const QByteArray serverClose = Raw::frame(0x88, Raw::closePayload(1000));
    const auto endOnServer = [&server, serverClose, cut](int index) {
        QMetaObject::invokeMethod(&server, [&server, serverClose, cut, index] {
            if (cut)
                server.cut(index);
            else
                server.sendTo(index, serverClose);
        }, Qt::QueuedConnection);
    };
    kit.runtime()->runOnJsThreadAndWait([&] {
        kit.call(module, "close", {4321, QStringLiteral("done"), 2});
        endOnServer(1);
        // Due in the same turn as the close timer (5 s, within 5 %), after
        // it: the thread is busy again while the server ends socket 0.
        QTimer::singleShot(5600, Qt::PreciseTimer, [endOnServer] {
            endOnServer(0);
            QThread::msleep(6500);
        });
        QThread::msleep(6500);
    });
    const QVariantMap closed = waitEvent(kit, "websocketClosed", 2, 60000);
    QCOMPARE(closed.value("code").toInt(), 4321);
    QCOMPARE(closed.value("clean").toBool(), true);
    for (int id = 0; id < 2; ++id) {
        const QVariantMap end = waitEvent(kit, cut ? "websocketFailed" : "websocketClosed", id, 60000);
        QCOMPARE(end.value("code").toInt(), cut ? 1006 : 1000);
    }
    QVERIFY(module->socketIds().isEmpty());
}

// A frame's header cut between two reads of the socket past its first two
// bytes, in its length of 16 or 64 bits: the first read ends there (the
// server's one write, taken whole from the system before the rest is
// sent), and the rest comes in the next. The message and the close after it
// come as sent. The reader went on answering "more bytes needed" whatever
// came: the socket's messages stopped for good, with no error and no close
// (its stall time ran again at every look, as though bytes were progress).
void tst_WexaWebSocket::headerCutBetweenReads_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("cut"); // header bytes in the first read
    QTest::newRow("16-bit length, 3 of 4 header bytes") << 300 << 3;
    QTest::newRow("64-bit length, 3 of 10 header bytes") << 70000 << 3;
    QTest::newRow("64-bit length, 9 of 10 header bytes") << 70000 << 9;
}

void tst_WexaWebSocket::headerCutBetweenReads()
{
    QFETCH(int, size);
    QFETCH(int, cut);
    QByteArray payload(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        payload[i] = char(i * 7);
    const QByteArray header = Raw::frameHeader(0x82, size);
    Raw server;
    server.setAfterHandshake(Raw::frame(0x81, "first") + header.left(cut));
    QVERIFY(server.listen());
    WexaTestKit kit;
    WebSocketModule *module = open(kit, server.url().toString(), 1);
    QVERIFY(module);
    QCOMPARE(waitEvent(kit, "websocketMessage", 1).value("data").toString(), QStringLiteral("first"));
    // The first read has taken the cut header: the rest comes in another.
    const quint16 port = quint16(server.url().port());
    QVERIFY(WexaTestKit::waitFor([port] { return unreadFrom(port) == 0; }));
    server.sendToAll(header.mid(cut) + payload + Raw::frame(0x88, Raw::closePayload(1000)));
    const QVariantMap closed = waitEvent(kit, "websocketClosed", 1);
    const QList<WexaRecord> messages = kit.records(WEXABridge::ModuleEvent, QStringLiteral("websocketMessage"));
    QVERIFY2(closed.value("clean").toBool(),
             qPrintable(QStringLiteral("%1 messages, then %2: \"%3\"")
                            .arg(messages.size())
                            .arg(closed.isEmpty() ? QStringLiteral("no close") : QStringLiteral("a close"))
                            .arg(waitEvent(kit, "websocketFailed", 1, 1).value("message").toString())));
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(1).body.toMap().value("type").toString(), QStringLiteral("binary"));
    QVERIFY(messages.at(1).body.toMap().value("data").toByteArray() == payload);
    QVERIFY(module->socketIds().isEmpty());
}

QTEST_MAIN(tst_WexaWebSocket)
#include "tst_wexawebsocket.moc"
