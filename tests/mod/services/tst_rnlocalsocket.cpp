// The local socket module against real QLocalServer peers: packet framing in
// both directions, connection events, the payload limit and ownership.

#include "rnlocaltestpeer.h"

#include "services/vomodentry.h"
#include "services/rnlocalsocket.h"
#include "services/rnlocalsocketmanager.h"
#include "vomodulefixture.h"

#include <wexaruntime.h>

#include <QtCore/QScopeGuard>
#include <QtNetwork/QLocalServer>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>

using namespace RNLocalTest;

// Exercises the local socket module against a QLocalServer that the test owns. connectPeer makes
// the module's socket connect and returns the server's end; tests then write raw bytes on that end
// and compare the events scripts receive, or send through the module and compare the bytes that
// arrive. A packet on the wire is a four-byte big-endian length followed by the payload. Events
// are recorded by the kit and add up within a test, so a check for something absent or exact
// drains the runtime first. The server must be listening before a test connects, which init
// ensures.
class tst_RNLocalSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sendFraming_data();
    void sendFraming();
    void sendKeepsOrder_data();
    void sendKeepsOrder();
    void sendNothing_data();
    void sendNothing();
    void receiveFraming_data();
    void receiveFraming();
    void reconnectStartsClean();
    void streamsKeepOrder();
    void payloadLimit_data();
    void payloadLimit();
    void connectionEvents();
    void disconnectAfterQueuedWrites();
    void sendToClosedPeer();
    void slowScriptsHoldBoundedData();
    void slowPeerBoundsUnsentData();
    void invalidIds_data();
    void invalidIds();
    void removeConnected();
    void reusedId();
    void teardown();

private:
    // Creates socket id, connects it to the test server and returns the
    // server's end of the connection.
    QLocalSocket *connectPeer(int id);

    VoModuleFixture<RNLocalSocketManager> m_fx;
    // Peers from nextPendingConnection are children of this server, so they live until cleanup
    // resets it and tests do not delete them.
    QScopedPointer<QLocalServer> m_server;
    QString m_name;
};

void tst_RNLocalSocket::init()
{
    QVERIFY(m_fx.load(&wexa_load_module));
    m_name = uniqueName();
    m_server.reset(new QLocalServer);
    QVERIFY(m_server->listen(m_name));
}

void tst_RNLocalSocket::cleanup()
{
    // The module goes first, while its peers still exist; the live count then shows whether it
    // released its sockets.
    m_fx.reset();
    m_server.reset();
    QCOMPARE(WEXAObject::liveCount("RNLocalSocket"), 0);
}

// Can be called again for an id that was connected before. It counts the earlier "connected"
// events first and waits for one more, so with one on record it waits for two and cannot be
// satisfied by the old event. Each call also issues createSocket, which puts a new socket under
// the id. Returns null on a timeout at either end; the peer stays owned by m_server.
QLocalSocket *tst_RNLocalSocket::connectPeer(int id)
{
    const int connectedBefore = socketEvents(*m_fx.kit(), id, QStringLiteral("connected")).size();
    m_fx.call("createSocket", {id});
    m_fx.call("connect", {id, m_name});
    if (!WexaTestKit::waitFor([&] { return m_server->hasPendingConnections(); }, Timeout))
        return nullptr;
    // Both ends have to be up: the server having the connection does not yet mean that the scripts
    // were told.
    QLocalSocket *peer = m_server->nextPendingConnection();
    if (!waitSocketEvents(*m_fx.kit(), id, QStringLiteral("connected"), connectedBefore + 1))
        return nullptr;
    return peer;
}

void tst_RNLocalSocket::sendFraming_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << QByteArray::fromHex("00000003616263");
    // The length counts encoded bytes, not characters: one character becomes c3 a9, so the field
    // says 2.
    QTest::newRow("text as UTF-8") << QVariant(QStringLiteral("\u00e9")) << QByteArray::fromHex("00000002c3a9");
    // Zero bytes are part of the payload, so the length must come from the array and not from a
    // terminator.
    QTest::newRow("bytes with zeros") << QVariant(QByteArray::fromHex("000100")) << QByteArray::fromHex("00000003000100");
    const QByteArray large(300000, 'x');
    // 300000 is 0x000493e0, which puts nonzero values in three of the four length bytes and so
    // shows their order.
    QTest::newRow("large") << QVariant(large) << QByteArray::fromHex("000493e0") + large;
}

void tst_RNLocalSocket::sendFraming()
{
    QFETCH(QVariant, data);
    QFETCH(QByteArray, wire);
    QLocalSocket *peer = connectPeer(4);
    QVERIFY(peer);
    m_fx.call("sendData", {4, data});
    QCOMPARE(readExactly(peer, wire.size()), wire);
    // A packet that was sent leaves no warning in the log.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsockmgr")), 0);
}

// Packets sent one after another reach the peer in that order, large ones
// (which may skip the socket's buffer) among small ones (which wait there).
void tst_RNLocalSocket::sendKeepsOrder_data()
{
    QTest::addColumn<QByteArrayList>("payloads");
    const QByteArray large(300000, 'x');
    const QByteArray medium(100000, 'y');
    QTest::newRow("large after small") << QByteArrayList{"a", large, "b", medium};
    QTest::newRow("small after large") << QByteArrayList{large, "a", medium, "b"};
    // Each packet here is large, so one that cannot be written at once must not be overtaken by
    // the next.
    QTest::newRow("large after large") << QByteArrayList{large, medium, large};
}

void tst_RNLocalSocket::sendKeepsOrder()
{
    QFETCH(QByteArrayList, payloads);
    QLocalSocket *peer = connectPeer(4);
    QVERIFY(peer);
    QByteArray wire;
    for (const QByteArray &payload : payloads) {
        // Nothing reads at the peer until the loop is done, so later packets are sent while
        // earlier ones may still be queued.
        m_fx.call("sendData", {4, payload});
        wire += packet(payload);
    }
    // Comparing the whole stream catches a swapped packet as well as one written into the middle
    // of another.
    QCOMPARE(readExactly(peer, wire.size()), wire);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsockmgr")), 0);
}

void tst_RNLocalSocket::sendNothing_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::newRow("empty text") << QVariant(QString());
    QTest::newRow("empty bytes") << QVariant(QByteArray());
    // An invalid QVariant, as when a script passes no data, is treated like empty data.
    QTest::newRow("none") << QVariant();
}

void tst_RNLocalSocket::sendNothing()
{
    QFETCH(QVariant, data);
    QLocalSocket *peer = connectPeer(5);
    QVERIFY(peer);
    m_fx.call("sendData", {5, data});
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsockmgr"), QStringLiteral("sendData invalid len: 5: 0")), 1);
    // The next packet is the first thing on the wire.
    m_fx.call("sendData", {5, QStringLiteral("x")});
    // Length 1 and then 'x' (0x78). Had the empty call written a packet, four zero bytes would
    // come first.
    QCOMPARE(readExactly(peer, 5), QByteArray::fromHex("0000000178"));
}

// Each entry in writes is sent and settled on its own, so the splits decide where the module's
// reads may stop. The payloads column is what scripts must get, however the bytes were cut.
void tst_RNLocalSocket::receiveFraming_data()
{
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QByteArrayList>("payloads");
    QTest::newRow("one packet") << QByteArrayList{packet("hello")} << QByteArrayList{"hello"};
    QTest::newRow("two packets in one write") << QByteArrayList{packet("a") + packet("bc")} << QByteArrayList{"a", "bc"};
    // Two bytes of the length field are not enough to know the size; they must be kept until the
    // other two come.
    QTest::newRow("length field split") << QByteArrayList{QByteArray::fromHex("0000"), QByteArray::fromHex("0003") + "abc"}
                                        << QByteArrayList{"abc"};
    QTest::newRow("payload split") << QByteArrayList{lengthField(5) + "he", "llo"} << QByteArrayList{"hello"};
    QByteArrayList bytes;
    // Both packets cut to single bytes: 7 and 5 bytes make 12 writes, so a read may end at any
    // position.
    for (char c : packet("xyz") + packet("q"))
        bytes.append(QByteArray(1, c));
    QTest::newRow("byte by byte") << bytes << QByteArrayList{"xyz", "q"};
    QTest::newRow("packet and a half") << QByteArrayList{packet("one") + lengthField(3) + "t", "wo"}
                                       << QByteArrayList{"one", "two"};
    // A zero length produces no event and does not end the connection; reading goes on with the
    // next length field.
    QTest::newRow("zero length") << QByteArrayList{lengthField(0) + packet("a")} << QByteArrayList{"a"};
    // All bits set reads as -1 in a signed field. Only those four bytes are skipped, after which
    // "a" is read normally.
    QTest::newRow("negative length") << QByteArrayList{lengthField(-1) + packet("a")} << QByteArrayList{"a"};
    QByteArray many;
    QByteArrayList manyPayloads;
    for (int i = 0; i < 1000; ++i) {
        manyPayloads.append(QByteArray::number(i));
        many += packet(manyPayloads.last());
    }
    // A single read can hold many packets, so the module has to go on until the data runs out, not
    // stop after one per notification.
    QTest::newRow("many packets in one write") << QByteArrayList{many} << manyPayloads;
    const QByteArray large(1 << 20, 'L');
    QTest::newRow("large payload") << QByteArrayList{packet(large)} << QByteArrayList{large};
    // Large payloads are read past Qt's buffer, straight into their arrays.
    const QByteArray split(300000, 'S');
    // The 300000 bytes are cut at 1000 and at 201000. The first part shares its write with the
    // small packet before it, and the last 99000 bytes share theirs with the packet after it, so
    // both changes between small and large reads are covered.
    QTest::newRow("large payload split among small ones")
        << QByteArrayList{packet("a") + lengthField(split.size()) + split.left(1000), split.mid(1000, 200000),
                          split.mid(201000) + packet("b")}
        << QByteArrayList{"a", split, "b"};
    const QByteArray second(200000, '2');
    // The second length field directly follows the end of a large payload; reading one byte too
    // many or too few would garble the rest.
    QTest::newRow("large payloads in a row") << QByteArrayList{packet(split) + packet(second) + packet(split)}
                                             << QByteArrayList{split, second, split};
    QTest::newRow("binary payload") << QByteArrayList{packet(QByteArray::fromHex("00ff0000"))}
                                    << QByteArrayList{QByteArray::fromHex("00ff0000")};
}

void tst_RNLocalSocket::receiveFraming()
{
    QFETCH(QByteArrayList, writes);
    QFETCH(QByteArrayList, payloads);
    QLocalSocket *peer = connectPeer(6);
    QVERIFY(peer);
    for (const QByteArray &chunk : writes)
        QVERIFY(writeAndSettle(peer, chunk));
    // A last packet shows that everything before it has been handled.
    QVERIFY(writeAndSettle(peer, packet("end")));
    payloads.append("end");
    // Waits for at least the expected number, then drains, so that a surplus packet fails the
    // exact comparison instead of going unseen.
    QVERIFY(WexaTestKit::waitFor([&] { return payloadsOf(*m_fx.kit(), 6).size() >= payloads.size(); }, Timeout));
    m_fx->drain();
    QCOMPARE(payloadsOf(*m_fx.kit(), 6), payloads);
}

void tst_RNLocalSocket::reconnectStartsClean()
{
    QLocalSocket *peer = connectPeer(7);
    QVERIFY(peer);
    // The first connection ends inside a packet.
    QVERIFY(writeAndSettle(peer, lengthField(10) + "abc"));
    peer->disconnectFromServer();
    QVERIFY(waitSocketEvents(*m_fx.kit(), 7, QStringLiteral("disconnected")));

    // Connects the same socket object again. connectPeer would create a new one, which has no old
    // state to clear, and prove nothing.
    m_fx.call("connect", {7, m_name});
    QVERIFY(WexaTestKit::waitFor([&] { return m_server->hasPendingConnections(); }, Timeout));
    QLocalSocket *second = m_server->nextPendingConnection();
    // The first connection has already recorded one "connected", so the new one is the second.
    QVERIFY(waitSocketEvents(*m_fx.kit(), 7, QStringLiteral("connected"), 2));
    QVERIFY(writeAndSettle(second, packet("hello")));
    QVERIFY(WexaTestKit::waitFor([&] { return !payloadsOf(*m_fx.kit(), 7).isEmpty(); }, Timeout));
    m_fx->drain();
    QCOMPARE(payloadsOf(*m_fx.kit(), 7), QByteArrayList{"hello"});
}

// The packets of one read reach the scripts together; with two sockets
// streaming at once, packets of every size (some read past Qt's buffer,
// some filling a delivery alone) and a peer that closes right after its
// last packet, each socket's events still come whole and in order, its
// "disconnected" after all its data.
void tst_RNLocalSocket::streamsKeepOrder()
{
    QLocalSocket *peers[2] = {connectPeer(21), connectPeer(22)};
    QVERIFY(peers[0] && peers[1]);
    QByteArrayList sent[2];
    int n = 0;
    for (int round = 0; round < 6; ++round) {
        for (int p = 0; p < 2; ++p) {
            QByteArray wire;
            for (int i = 0; i < 150; ++i, ++n) {
                // Every fifth packet is large, from 20000 to 39999 bytes, the others from 1 to
                // 200: n = 5 gives 20000 + 39595 % 20000 = 39595, n = 7 gives 1 + 217 % 200 = 18.
                // As n runs on across both peers, their payloads differ and a packet delivered to
                // the wrong socket shows up.
                const int size = n % 5 == 0 ? 20000 + n * 7919 % 20000 : 1 + n * 31 % 200;
                sent[p].append(QByteArray(size, char('a' + n % 26)));
                wire += packet(sent[p].last());
            }
            QCOMPARE(peers[p]->write(wire), qint64(wire.size()));
            peers[p]->flush();
        }
        // Lets both connections move between rounds, so their streams overlap instead of being
        // handled one after the other.
        QCoreApplication::processEvents();
    }
    sent[0].append("last");
    peers[0]->write(packet("last"));
    // The close waits for data already written, so "last" still goes out before the connection
    // ends.
    peers[0]->disconnectFromServer();
    QVERIFY(waitSocketEvents(*m_fx.kit(), 21, QStringLiteral("disconnected")));
    QVERIFY(WexaTestKit::waitFor([&] { return payloadsOf(*m_fx.kit(), 22).size() >= sent[1].size(); }, Timeout));
    m_fx->drain();
    QCOMPARE(payloadsOf(*m_fx.kit(), 21), sent[0]);
    QCOMPARE(payloadsOf(*m_fx.kit(), 22), sent[1]);
    QStringList names;
    for (const QVariantMap &e : socketEvents(*m_fx.kit(), 21)) {
        names.append(e.value(QStringLiteral("event")).toString());
        if (names.last() == QLatin1String("data"))
            QCOMPARE(e.keys(), (QStringList{"data", "event", "socketId"}));
    }
    // The peer's end may also be reported as an error, after the data.
    names.removeAll(QStringLiteral("error"));
    // One event for each packet, plus "connected" and "disconnected".
    QCOMPARE(names.size(), sent[0].size() + 2);
    QCOMPARE(names.first(), QStringLiteral("connected"));
    QCOMPARE(names.last(), QStringLiteral("disconnected"));
    QCOMPARE(names.count(QStringLiteral("data")), sent[0].size());
    // What the scripts were handed is no longer counted as on its way.
    RNLocalSocket *second = m_fx.module()->findSocket(22);
    // The count may drop a little after the scripts have their events, so wait for it rather than
    // read it once.
    QVERIFY(WexaTestKit::waitFor([&] { return second->undeliveredBytes() == 0; }, Timeout));
    QVERIFY(!second->isReadingPaused());
}

void tst_RNLocalSocket::payloadLimit_data()
{
    QTest::addColumn<int>("limit"); // 0: the default
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    QTest::newRow("2 GiB announced, default limit") << 0 << lengthField(0x7fffffff) + "abc" << true;
    // Only the length field is sent. The refusal must come from the announced size, without
    // waiting for any payload.
    QTest::newRow("just above the default limit") << 0 << lengthField(RNLocalSocketManager::DefaultMaxPayload + 1)
                                                  << true;
    // The limit itself is still allowed: with 16 set, 16 bytes pass and 17 are refused.
    QTest::newRow("at a set limit") << 16 << packet(QByteArray(16, 'a')) << false;
    QTest::newRow("above a set limit") << 16 << packet(QByteArray(17, 'a')) << true;
    // The good packet ahead of the oversized one must still be delivered, and before the error.
    QTest::newRow("above, after a good packet") << 16 << packet("ok") + packet(QByteArray(17, 'a')) << true;
}

void tst_RNLocalSocket::payloadLimit()
{
    QFETCH(int, limit);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    // Each row starts with a newly loaded module, so a limit set by an earlier row does not carry
    // over.
    QCOMPARE(m_fx.module()->maxPayload(), RNLocalSocketManager::DefaultMaxPayload);
    if (limit > 0)
        m_fx.module()->setMaxPayload(limit);
    QLocalSocket *peer = connectPeer(8);
    QVERIFY(peer);
    QVERIFY(writeAndSettle(peer, bytes));
    if (!refused) {
        QVERIFY(WexaTestKit::waitFor([&] { return !payloadsOf(*m_fx.kit(), 8).isEmpty(); }, Timeout));
        // The accepted row sends exactly limit bytes, so limit also gives the expected payload
        // size.
        QCOMPARE(payloadsOf(*m_fx.kit(), 8), QByteArrayList{QByteArray(limit, 'a')});
        QCOMPARE(peer->state(), QLocalSocket::ConnectedState);
        return;
    }
    QVERIFY(waitSocketEvents(*m_fx.kit(), 8, QStringLiteral("disconnected")));
    // The refusal has to close the connection itself, which the peer sees, and not just report it
    // to the scripts.
    QVERIFY(WexaTestKit::waitFor([&] { return peer->state() == QLocalSocket::UnconnectedState; }, Timeout));
    m_fx->drain();
    QStringList names;
    for (const QVariantMap &e : socketEvents(*m_fx.kit(), 8))
        names.append(e.value(QStringLiteral("event")).toString());
    const bool goodFirst = bytes.startsWith(packet("ok"));
    const QStringList expected = goodFirst ? QStringList{"connected", "data", "error", "disconnected"}
                                           : QStringList{"connected", "error", "disconnected"};
    // The error comes before the disconnect, so scripts know the reason by the time the connection
    // is reported as ended.
    QCOMPARE(names, expected);
    QCOMPARE(socketEvents(*m_fx.kit(), 8, QStringLiteral("error")).value(0).value(QStringLiteral("error")).toInt(),
             int(QLocalSocket::DatagramTooLargeError));
    // 8 is the socket id and 6 the numeric value of DatagramTooLargeError.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsock"), QStringLiteral("socket error: 8: 6")), 1);
    // A refused packet costs the connection but not the socket, which keeps its id.
    QVERIFY(m_fx.module()->findSocket(8));
}

void tst_RNLocalSocket::slowScriptsHoldBoundedData()
{
    // The scripts stop taking events (their thread is busy) while the peer
    // goes on writing: the socket holds about its bound and the kernel makes
    // the peer wait. Once the scripts go on, every packet arrives, in order.
    const qint64 bound = 2 * 1024 * 1024;
    const int size = 256 * 1024;
    const int count = 64; // 16 MiB in all
    m_fx.module()->setMaxUndelivered(bound);
    QLocalSocket *peer = connectPeer(9);
    QVERIFY(peer);
    RNLocalSocket *socket = m_fx.module()->findSocket(9);
    QVERIFY(socket);

    // Shared with the function running on the script thread, which may still look at the flag
    // after this test has returned.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // A failing check returns early. Without this guard the script thread would then spin forever
    // and teardown could not finish with it.
    const auto letGo = qScopeGuard([release] { release->store(true); });
    m_fx->runtime()->runOnJsThread([release] {
        while (!release->load())
            QThread::msleep(2);
    });
    // Qt's write buffer on the peer has no limit, so all 16 MiB are accepted here and leave as the
    // other end takes them.
    for (int i = 0; i < count; ++i)
        peer->write(packet(QByteArray(size, char('a' + i % 26))));
    QVERIFY(WexaTestKit::waitFor([&] { return socket->isReadingPaused(); }, Timeout));
    // Time for more data to slip in if pausing did not really stop the reading.
    QTest::qWait(300);
    QVERIFY(socket->isReadingPaused());
    // One packet more than the bound is tolerated, since the packet that crosses it is still
    // finished: 2 MiB + 256 KiB = 2359296 bytes.
    QVERIFY2(socket->undeliveredBytes() <= bound + size, qPrintable(QString::number(socket->undeliveredBytes())));
    // The remainder waits on the peer's side, which shows that the pressure reaches the sender.
    QVERIFY(peer->bytesToWrite() > 0);
    QVERIFY(payloadsOf(*m_fx.kit(), 9).isEmpty());

    release->store(true);
    QVERIFY(WexaTestKit::waitFor([&] { return payloadsOf(*m_fx.kit(), 9).size() == count; }, Timeout));
    const QByteArrayList payloads = payloadsOf(*m_fx.kit(), 9);
    for (int i = 0; i < count; ++i)
        QCOMPARE(payloads.at(i), QByteArray(size, char('a' + i % 26)));
    // Reading must resume by itself once the scripts catch up; the count returns to zero and the
    // pause is lifted.
    QVERIFY(WexaTestKit::waitFor([&] { return socket->undeliveredBytes() == 0; }, Timeout));
    QVERIFY(!socket->isReadingPaused());
    QCOMPARE(peer->bytesToWrite(), 0);
    QCOMPARE(peer->state(), QLocalSocket::ConnectedState);
}

void tst_RNLocalSocket::slowPeerBoundsUnsentData()
{
    // The scripts send faster than the peer reads: the socket holds at most
    // its bound, and a packet beyond it is refused whole with an "error"
    // event the scripts see. The peer gets whole packets, in order, each one
    // the scripts were not told was refused; the connection stays.
    const qint64 bound = 4 * 1024 * 1024;
    const int size = 1024 * 1024;
    const int count = 32;
    m_fx.module()->setMaxUnsent(bound);
    QLocalSocket *peer = connectPeer(6);
    QVERIFY(peer);
    RNLocalSocket *socket = m_fx.module()->findSocket(6);
    QVERIFY(socket);
    qint64 mostQueued = 0;
    for (int i = 0; i < count; ++i) {
        QByteArray payload(size, char('a' + i % 26));
        // The letters repeat after 26 packets, so packet 26 would look like packet 0. The index in
        // the first byte tells all 32 apart.
        payload[0] = char(i);
        m_fx.call("sendData", {6, payload});
        // Sampled after each send, because the queue may shrink again before the loop ends.
        mostQueued = qMax(mostQueued, socket->queuedBytes());
    }
    QVERIFY2(mostQueued <= bound, qPrintable(QString::number(mostQueued)));
    m_fx->drain();
    const QList<QVariantMap> errors = socketEvents(*m_fx.kit(), 6, QStringLiteral("error"));
    QVERIFY(!errors.isEmpty());
    for (const QVariantMap &e : errors)
        QCOMPARE(e.value(QStringLiteral("error")).toInt(), int(QLocalSocket::SocketResourceError));
    // Each refusal is both logged and reported to the scripts, so the two counts must match.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsockmgr")), errors.size());

    // What was not refused must arrive. With 10 errors, for example, 22 packets of 4 + 1048576
    // bytes are expected.
    const int sent = count - errors.size();
    const QByteArray wire = readExactly(peer, sent * (4 + size));
    QCOMPARE(wire.size(), sent * (4 + size));
    int previous = -1;
    for (int k = 0; k < sent; ++k) {
        const QByteArray one = wire.mid(k * (4 + size), 4 + size);
        // Byte 4 is the first after the length field, where the sender put the packet's index.
        const int i = one.at(4);
        // Refused packets leave gaps, so the indexes must rise but need not be consecutive.
        // Starting from -1 lets index 0 pass.
        QVERIFY(i > previous);
        previous = i;
        QByteArray payload(size, char('a' + i % 26));
        payload[0] = char(i);
        QVERIFY(one == packet(payload));
    }
    // Once the queue is empty there is room again, and an earlier refusal must not block later
    // packets.
    QVERIFY(WexaTestKit::waitFor([&] { return socket->queuedBytes() == 0; }, Timeout));
    m_fx.call("sendData", {6, QByteArray("after")});
    QCOMPARE(readExactly(peer, 9), packet("after"));
    QCOMPARE(peer->state(), QLocalSocket::ConnectedState);
}

void tst_RNLocalSocket::connectionEvents()
{
    m_fx.call("createSocket", {2});
    QVERIFY(m_fx.module()->findSocket(2));
    // A new name that no server listens on, so the connect attempt fails with ServerNotFoundError.
    m_fx.call("connect", {2, uniqueName()});
    QVERIFY(waitSocketEvents(*m_fx.kit(), 2, QStringLiteral("error")));
    QCOMPARE(socketEvents(*m_fx.kit(), 2, QStringLiteral("error")).value(0).value(QStringLiteral("error")).toInt(),
             int(QLocalSocket::ServerNotFoundError));

    // The socket stays and connects afterwards.
    QLocalSocket *peer = connectPeer(2);
    QVERIFY(peer);
    m_fx.call("disconnect", {2});
    QVERIFY(waitSocketEvents(*m_fx.kit(), 2, QStringLiteral("disconnected")));
    // The script's disconnect has to reach the other end too, not merely be reported on this side.
    QVERIFY(WexaTestKit::waitFor([&] { return peer->state() == QLocalSocket::UnconnectedState; }, Timeout));
    QVERIFY(m_fx.module()->findSocket(2));
    QVERIFY(connectPeer(2));
    m_fx->drain();
    QStringList names;
    for (const QVariantMap &e : socketEvents(*m_fx.kit(), 2))
        names.append(e.value(QStringLiteral("event")).toString());
    // The failed attempt gives only an "error": no "disconnected" follows, as there was no
    // connection to end.
    QCOMPARE(names, (QStringList{"error", "connected", "disconnected", "connected"}));
}

// A disconnect right after packets the kernel could not take yet: they all
// reach the peer before the connection ends.
void tst_RNLocalSocket::disconnectAfterQueuedWrites()
{
    QLocalSocket *peer = connectPeer(3);
    QVERIFY(peer);
    QByteArray wire;
    // Large and small packets alternate, about 4 MiB in all, so the queue holds both kinds when
    // the disconnect comes.
    for (int i = 0; i < 4; ++i) {
        const QByteArray payload(1 << 20, char('a' + i));
        m_fx.call("sendData", {3, payload});
        m_fx.call("sendData", {3, QByteArray("small")});
        wire += packet(payload) + packet("small");
    }
    // Called before the peer has read anything, so the module must finish its queue before it
    // closes.
    m_fx.call("disconnect", {3});
    QCOMPARE(readExactly(peer, wire.size()), wire);
    QVERIFY(WexaTestKit::waitFor([&] { return peer->state() == QLocalSocket::UnconnectedState; }, Timeout));
    QVERIFY(waitSocketEvents(*m_fx.kit(), 3, QStringLiteral("disconnected")));
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsockmgr")), 0);
}

// Packets to a peer that has gone end the connection as Qt's own writes
// would; nothing crashes and the socket stays for another connect.
void tst_RNLocalSocket::sendToClosedPeer()
{
    QLocalSocket *peer = connectPeer(5);
    QVERIFY(peer);
    // Ends the connection at once from the peer's side, so the sends that follow may meet a
    // connection that is already gone.
    peer->abort();
    for (int i = 0; i < 8; ++i)
        m_fx.call("sendData", {5, QByteArray(1 << 20, 'x')});
    QVERIFY(waitSocketEvents(*m_fx.kit(), 5, QStringLiteral("disconnected")));
    m_fx->drain();
    QVERIFY(m_fx.module()->findSocket(5));
    QVERIFY(connectPeer(5));
}

void tst_RNLocalSocket::invalidIds_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("warning"); // empty: nothing logged
    QTest::newRow("connect") << QByteArray("connect") << QVariantList{9, QStringLiteral("x")}
                             << "connect invalid socket: 9";
    QTest::newRow("disconnect") << QByteArray("disconnect") << QVariantList{9} << "disconnect invalid socket: 9";
    QTest::newRow("sendData") << QByteArray("sendData") << QVariantList{9, QStringLiteral("x")}
                              << "sendData invalid socket: 9";
    // Text that is not a number converts to id 0, which has no socket either.
    QTest::newRow("sendData, text id") << QByteArray("sendData") << QVariantList{QStringLiteral("no"), QStringLiteral("x")}
                                       << "sendData invalid socket: 0";
    // Removing an id that does not exist is silent, unlike the other calls.
    QTest::newRow("removeSocket") << QByteArray("removeSocket") << QVariantList{9} << QString();
}

void tst_RNLocalSocket::invalidIds()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, args);
    QFETCH(QString, warning);
    // A valid socket stands by to show that a call with a bad id does not touch others.
    m_fx.call("createSocket", {1});
    const WexaCall call = m_fx.call(method.constData(), args);
    QVERIFY2(call.ok, qPrintable(call.error));
    QVERIFY(loggedOnly(QStringLiteral("locsockmgr"), warning));
    QVERIFY(m_fx.module()->findSocket(1));
    m_fx->drain();
    // Scripts get no "error" event for an unknown id; the log is the only trace.
    QVERIFY(m_fx->deviceEvents(QStringLiteral("socket_events")).isEmpty());
}

void tst_RNLocalSocket::removeConnected()
{
    QLocalSocket *peer = connectPeer(3);
    QVERIFY(peer);
    m_fx.call("removeSocket", {3});
    QVERIFY(!m_fx.module()->findSocket(3));
    // Removal destroys the socket within the call even while it is connected, and the peer sees
    // the connection end.
    QCOMPARE(WEXAObject::liveCount("RNLocalSocket"), 0);
    QVERIFY(WexaTestKit::waitFor([&] { return peer->state() == QLocalSocket::UnconnectedState; }, Timeout));
    m_fx->drain();
    // The script asked for the removal, so it is not told of a disconnect. The drain comes first
    // so that a late event would be found.
    QVERIFY(socketEvents(*m_fx.kit(), 3, QStringLiteral("disconnected")).isEmpty());
}

void tst_RNLocalSocket::reusedId()
{
    QLocalSocket *first = connectPeer(1);
    QVERIFY(first);
    RNLocalSocket *earlier = m_fx.module()->findSocket(1);
    m_fx.call("createSocket", {1});
    QVERIFY(m_fx.module()->findSocket(1) != earlier);
    QCOMPARE(WEXAObject::liveCount("RNLocalSocket"), 2);
    // The replaced socket is no longer found by id, but the manager remains its parent and so
    // still frees it.
    QCOMPARE(earlier->parent(), m_fx.module());
    // The earlier socket still talks under its id.
    QVERIFY(writeAndSettle(first, packet("still here")));
    QVERIFY(WexaTestKit::waitFor([&] { return !payloadsOf(*m_fx.kit(), 1).isEmpty(); }, Timeout));
    QCOMPARE(payloadsOf(*m_fx.kit(), 1), QByteArrayList{"still here"});
    // Removing the id takes the newer socket only.
    m_fx.call("removeSocket", {1});
    // The lookup for the id does not fall back to the earlier socket's removal: one object goes,
    // and the connected one stays until the module ends.
    QCOMPARE(WEXAObject::liveCount("RNLocalSocket"), 1);
    QCOMPARE(earlier->state(), QLocalSocket::ConnectedState);
}

void tst_RNLocalSocket::teardown()
{
    {
        RNLocalSocketManager module;
        QCOMPARE(module.getConstants(), QVariant(QVariantMap()));
        module.createSocket(1);
        module.createSocket(2);
        // The second socket 2 replaces the first in the lookup. Three objects are alive, yet the
        // warning below says 2, since it counts ids still registered and not objects.
        module.createSocket(2);
        QCOMPARE(WEXAObject::liveCount("RNLocalSocket"), 3);
    }
    QCOMPARE(WEXAObject::liveCount("RNLocalSocket"), 0);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsockmgr"), QStringLiteral("2 pending local socket!!!")), 1);

    // The runtime's invalidate releases them first: no warning at deletion.
    WexaTestKit::clearLogs();
    QVERIFY(connectPeer(1));
    // Releases a connected socket too, right within the call, which leaves the destructor nothing
    // to warn about.
    m_fx.module()->invalidate();
    QVERIFY(!m_fx.module()->findSocket(1));
    QCOMPARE(WEXAObject::liveCount("RNLocalSocket"), 0);
    m_fx.reset();
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("locsockmgr")), 0);
}

QTEST_MAIN(tst_RNLocalSocket)
#include "tst_rnlocalsocket.moc"
