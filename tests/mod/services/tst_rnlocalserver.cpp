// The local server module with real QLocalSocket clients: listening and
// taking over stale names, accepted connections handed to the socket module,
// and ownership.

#include "rnlocaltestpeer.h"

#include "services/vomodentry.h"
#include "services/rnlocalserver.h"
#include "services/rnlocalservermanager.h"
#include "services/rnlocalsocket.h"
#include "services/rnlocalsocketmanager.h"
#include "vomodulefixture.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalServer>
#include <QtTest/QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace RNLocalTest;

// Drives the local server module through the module fixture while real QLocalSocket clients
// connect from the test side. A typical test creates a server by id, makes it listen through
// listenOn, then calls connectClient, which waits until the "server_events" recorded by the kit
// reach a given total. Accepted connections turn up in the socket module, so the tests look them
// up in m_sockets. The recorded events pile up within a test, so counts passed along are running
// totals. Each test or data row gets a fresh module, and cleanup checks that no server or socket
// object outlives it.
class tst_RNLocalServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void acceptedConnections();
    void listen_data();
    void listen();
    void invalidIds_data();
    void invalidIds();
    void closeAndListenAgain();
    void removeServer();
    void reusedId();
    void teardown();

private:
    // True only when the call was answered and the answer is exactly one true value; a timeout and
    // a refusal both give false.
    bool listenOn(int serverId, const QString &name);
    // A client connected to name, once the module has announced it.
    QLocalSocket *connectClient(const QString &name, int serverId, int expectedEvents);
    // Filters the events recorded so far by server id. Nothing is consumed by reading, so a later
    // call sees the earlier events again.
    QList<QVariantMap> serverEvents(int serverId) const
    {
        return eventsOf(*m_fx.kit(), QStringLiteral("server_events"), QStringLiteral("serverId"), serverId);
    }

    // A new directory for each test run; listen() puts its socket path in here, so rows cannot
    // collide over one name.
    QScopedPointer<QTemporaryDir> m_dir;
    VoModuleFixture<RNLocalServerManager> m_fx;
    // Borrowed from the host that m_fx loads. It is set in init and cleared in cleanup, because it
    // must not be used once the fixture is reset.
    RNLocalSocketManager *m_sockets = nullptr;
    // Owned here: connectClient adds a client even when it then returns null, and cleanup deletes
    // them.
    QList<QLocalSocket *> m_clients;
};

void tst_RNLocalServer::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(m_fx.load(&wexa_load_module));
    m_sockets = m_fx->module<RNLocalSocketManager>();
    QVERIFY(m_fx.module() && m_sockets);
}

void tst_RNLocalServer::cleanup()
{
    // Clients go before the module and the directory that holds the socket path. The live counts
    // are read last, since the fixture owns the module whose objects they count.
    qDeleteAll(m_clients);
    m_clients.clear();
    m_fx.reset();
    m_sockets = nullptr;
    m_dir.reset();
    QCOMPARE(WEXAObject::liveCount("RNLocalServer"), 0);
    QCOMPARE(WEXAObject::liveCount("RNLocalSocket"), 0);
}

bool tst_RNLocalServer::listenOn(int serverId, const QString &name)
{
    const WexaAnswer answer = m_fx.callAndWait("listen", {serverId, name});
    return answer.answered && answer.args == QVariantList{true};
}

// expectedEvents is the total for this server since the test began, not the number of new events:
// the second client on one server passes 2. Returns null when the events do not arrive in time or
// the client is not connected by then. The caller must not delete the result.
QLocalSocket *tst_RNLocalServer::connectClient(const QString &name, int serverId, int expectedEvents)
{
    auto *client = new QLocalSocket;
    m_clients.append(client);
    client->connectToServer(name);
    if (!WexaTestKit::waitFor([&] { return serverEvents(serverId).size() >= expectedEvents; }, Timeout))
        return nullptr;
    return client->state() == QLocalSocket::ConnectedState ? client : nullptr;
}

void tst_RNLocalServer::acceptedConnections()
{
    // A script's own socket under the first accepted id gives way to it.
    m_fx->call(m_sockets, "createSocket", {100000001});
    // Keep the pointer, as the id alone cannot tell the script's socket from the accepted one that
    // takes over the id.
    RNLocalSocket *scripted = m_sockets->findSocket(100000001);
    QVERIFY(scripted);
    const QString name = uniqueName();
    m_fx.call("createServer", {3});
    QVERIFY(listenOn(3, name));
    QLocalSocket *first = connectClient(name, 3, 1);
    QVERIFY(first);
    QVERIFY(m_sockets->findSocket(100000001) != scripted);
    // Losing its id does not orphan the scripted socket. The manager is still its parent, so it is
    // destroyed along with the manager.
    QCOMPARE(scripted->parent(), m_sockets);
    QLocalSocket *second = connectClient(name, 3, 2);
    QVERIFY(second);
    const QList<QVariantMap> events = serverEvents(3);
    QCOMPARE(events.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(events.at(i).value(QStringLiteral("event")).toString(), QStringLiteral("new_connection"));
        // Accepted ids count up from 100000001, so the two clients get 100000001 and 100000002.
        QCOMPARE(events.at(i).value(QStringLiteral("socketId")).toInt(), 100000001 + i);
    }

    // Both carry packets through the socket module, without a "connected".
    QVERIFY(writeAndSettle(first, packet("ping")));
    QVERIFY(WexaTestKit::waitFor([&] { return !payloadsOf(*m_fx.kit(), 100000001).isEmpty(); }, Timeout));
    QCOMPARE(payloadsOf(*m_fx.kit(), 100000001), QByteArrayList{"ping"});
    m_fx->call(m_sockets, "sendData", {100000002, QStringLiteral("pong")});
    // Eight bytes are the four of the length field and the four of "pong".
    QCOMPARE(readExactly(second, 8), packet("pong"));
    // The socket was already connected when the module took it over; scripts learn of it from
    // "new_connection" alone.
    QVERIFY(socketEvents(*m_fx.kit(), 100000001, QStringLiteral("connected")).isEmpty());

    // A peer that leaves is reported; its socket stays until removed.
    first->disconnectFromServer();
    QVERIFY(waitSocketEvents(*m_fx.kit(), 100000001, QStringLiteral("disconnected")));
    QVERIFY(m_sockets->findSocket(100000001));
}

void tst_RNLocalServer::listen_data()
{
    QTest::addColumn<QString>("occupant"); // what holds the name before
    QTest::addColumn<bool>("ok");
    QTest::newRow("free name") << "" << true;
    QTest::newRow("stale socket file") << "stale" << true;
    QTest::newRow("live server") << "live" << false;
    QTest::newRow("live server of this module") << "module" << false;
    QTest::newRow("plain file") << "file" << false;
    QTest::newRow("missing folder") << "missing" << false;
}

// Sets up the occupant of the name first, then lets server 1 try to listen on it. The answer must
// match the row, and for most refused rows the occupant is checked to be unharmed.
void tst_RNLocalServer::listen()
{
    QFETCH(QString, occupant);
    QFETCH(bool, ok);
    QString name = m_dir->filePath(QStringLiteral("s"));
    QLocalServer live;
    if (occupant == QLatin1String("stale")) {
        // What a server that died leaves behind: a bound socket file
        // nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The copy is cut to fit sun_path and stays terminated. Should the temporary path be too
        // long, the file check below fails, because the bound name would differ from the one
        // tested.
        qstrncpy(address.sun_path, QFile::encodeName(name).constData(), sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        // Closing a bound Unix socket does not unlink its file, which is what makes the name
        // stale.
        QVERIFY(QFileInfo::exists(name));
    } else if (occupant == QLatin1String("live")) {
        QVERIFY(live.listen(name));
    } else if (occupant == QLatin1String("module")) {
        // Server 2 of the same module holds the name, so server 1 competes with a sibling rather
        // than with a foreign server.
        m_fx.call("createServer", {2});
        QVERIFY(listenOn(2, name));
    } else if (occupant == QLatin1String("file")) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    } else if (occupant == QLatin1String("missing")) {
        name = m_dir->filePath(QStringLiteral("missing/s"));
    }

    m_fx.call("createServer", {1});
    const WexaAnswer answer = m_fx.callAndWait("listen", {1, name});
    QVERIFY(answer.answered);
    QCOMPARE(answer.args, QVariantList{ok});
    // The server's own state must agree with the answer: a refused listen leaves the object in
    // place, not listening.
    QCOMPARE(m_fx.module()->findServer(1)->isListening(), ok);
    if (ok) {
        // A real connection shows that the name now leads to server 1, which a true answer alone
        // would not prove for the stale file.
        QVERIFY(connectClient(name, 1, 1));
    } else if (occupant == QLatin1String("live")) {
        // Deciding that the name is taken did not connect to its server.
        QVERIFY(!live.waitForNewConnection(200));
        // The other server keeps its name.
        QLocalSocket client;
        client.connectToServer(name);
        QVERIFY(WexaTestKit::waitFor([&] { return live.hasPendingConnections(); }, Timeout));
    } else if (occupant == QLatin1String("file")) {
        // The content must survive: taking over a stale name may not delete a file that is no
        // socket.
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    } else if (occupant == QLatin1String("module")) {
        // The server that holds the name saw no connection come and go, and
        // it still accepts.
        QTest::qWait(200);
        QCOMPARE(serverEvents(2), QList<QVariantMap>());
        // The first accepted connection would have received this id, so its absence shows that no
        // probe was accepted by server 2.
        QVERIFY(!m_sockets->findSocket(100000001));
        QCOMPARE(m_fx->deviceEvents(QStringLiteral("socket_events")).size(), 0);
        QVERIFY(connectClient(name, 2, 1));
    }
}

void tst_RNLocalServer::invalidIds_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("warning"); // empty: nothing logged
    QTest::newRow("listen") << QByteArray("listen") << QVariantList{9, uniqueName()} << "listen invalid server: 9";
    QTest::newRow("close") << QByteArray("close") << QVariantList{9} << "close invalid server: 9";
    // Text that is not a number converts to id 0, so the warning names 0 and not the text.
    QTest::newRow("close, text id") << QByteArray("close") << QVariantList{QStringLiteral("x")}
                                    << "close invalid server: 0";
    // Removing an unknown id is allowed and silent, unlike the other two calls.
    QTest::newRow("removeServer") << QByteArray("removeServer") << QVariantList{9} << QString();
}

void tst_RNLocalServer::invalidIds()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    QFETCH(QString, warning);
    m_fx.call("createServer", {1});
    const WexaCall call = m_fx.call(method.constData(), args);
    QVERIFY2(call.ok, qPrintable(call.error));
    QVERIFY(loggedOnly(QStringLiteral("locservmgr"), warning));
    m_fx->drain();
    // An invalid listen is not answered at all, not even with false. The drain before it ensures
    // that a late answer would be seen.
    QVERIFY(m_fx->answersOf(call).isEmpty());
    QVERIFY(m_fx.module()->findServer(1));
}

void tst_RNLocalServer::closeAndListenAgain()
{
    const QString name = uniqueName();
    m_fx.call("createServer", {2});
    QVERIFY(listenOn(2, name));
    QLocalSocket *before = connectClient(name, 2, 1);
    QVERIFY(before);
    m_fx.call("close", {2});
    // Closing keeps the server under its id, merely not listening, so the same id can listen again
    // without another createServer.
    QVERIFY(!m_fx.module()->findServer(2)->isListening());
    QVERIFY(refusesConnections(name));

    QVERIFY(listenOn(2, name));
    QVERIFY(connectClient(name, 2, 2));
    // The id counter goes on across a close. Starting over at 100000001 would collide with the
    // connection that is still open.
    QCOMPARE(serverEvents(2).value(1).value(QStringLiteral("socketId")).toInt(), 100000002);
    // The connection accepted before the close is still open.
    m_fx->call(m_sockets, "sendData", {100000001, QStringLiteral("on")});
    QCOMPARE(readExactly(before, 6), packet("on"));
}

void tst_RNLocalServer::removeServer()
{
    const QString name = uniqueName();
    m_fx.call("createServer", {4});
    QVERIFY(listenOn(4, name));
    QLocalSocket *accepted = connectClient(name, 4, 1);
    QVERIFY(accepted);
    m_fx.call("removeServer", {4});
    QVERIFY(!m_fx.module()->findServer(4));
    // The server object is gone by the time the call returns, not at some later deletion.
    QCOMPARE(WEXAObject::liveCount("RNLocalServer"), 0);
    QVERIFY(refusesConnections(name));
    // Accepted sockets belong to the socket module.
    QCOMPARE(accepted->state(), QLocalSocket::ConnectedState);
    QVERIFY(m_sockets->findSocket(100000001));
}

void tst_RNLocalServer::reusedId()
{
    const QString first = uniqueName();
    const QString second = uniqueName();
    m_fx.call("createServer", {1});
    QVERIFY(listenOn(1, first));
    m_fx.call("createServer", {1});
    QVERIFY(listenOn(1, second));
    // Creating an id twice does not destroy the first server: both objects live, though the id can
    // look up just one.
    QCOMPARE(WEXAObject::liveCount("RNLocalServer"), 2);
    // The earlier server still listens and reports under the id.
    QVERIFY(connectClient(first, 1, 1));
    QVERIFY(connectClient(second, 1, 2));
    m_fx.call("removeServer", {1});
    // Removal takes one of the two. The other is left to the manager, and cleanup checks that it
    // goes with the module.
    QCOMPARE(WEXAObject::liveCount("RNLocalServer"), 1);
}

void tst_RNLocalServer::teardown()
{
    {
        // Built directly, outside the fixture and without invalidate, so the destructor itself
        // must release the servers and log how many were pending.
        RNLocalServerManager module;
        QCOMPARE(module.getConstants(), QVariant(QVariantMap()));
        module.createServer(1);
        module.createServer(2);
        QCOMPARE(WEXAObject::liveCount("RNLocalServer"), 2);
    }
    QCOMPARE(WEXAObject::liveCount("RNLocalServer"), 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locservmgr"), QStringLiteral("2 pending local server!!!")), 1);

    // The runtime's invalidate releases them first: no warning at deletion.
    WexaTestKit::clearLogs();
    const QString name = uniqueName();
    m_fx.call("createServer", {1});
    QVERIFY(listenOn(1, name));
    m_fx.module()->invalidate();
    QVERIFY(!m_fx.module()->findServer(1));
    QCOMPARE(WEXAObject::liveCount("RNLocalServer"), 0);
    m_fx.reset();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locservmgr")), 0);
}

QTEST_MAIN(tst_RNLocalServer)
#include "tst_rnlocalserver.moc"
