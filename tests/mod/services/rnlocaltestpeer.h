// Shared pieces of the local socket and server tests: unique names, packet
// bytes, the "socket_events"/"server_events" of one owner, and a real
// QLocalSocket peer read and written the way a foreign process would.

#ifndef RNLOCALTESTPEER_H
#define RNLOCALTESTPEER_H

#include <wexatestkit.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalSocket>

namespace RNLocalTest {

// Bound of every wait for a state that must come; the waits end as soon as
// it is there. Two sockets streaming megabytes through a script thread can
// take tens of seconds on a machine loaded with twice as many test jobs as
// cores under the sanitizers.
constexpr int Timeout = 60000;

// A socket name no other test run uses.
inline QString uniqueName()
{
    static int counter = 0;
    return QStringLiteral("vo-tst-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

inline QByteArray lengthField(qint32 length)
{
    char bytes[4];
    qToBigEndian<qint32>(length, bytes);
    return QByteArray(bytes, 4);
}

inline QByteArray packet(const QByteArray &payload) { return lengthField(payload.size()) + payload; }

// The events of one channel whose ownerKey is id, optionally of one kind.
inline QList<QVariantMap> eventsOf(const WexaTestKit &kit, const QString &channel, const QString &ownerKey, int id,
                                   const QString &event = QString())
{
    QList<QVariantMap> out;
    const QList<QVariantMap> all = kit.deviceEvents(channel);
    for (const QVariantMap &e : all) {
        if (e.value(ownerKey).toInt() == id && (event.isEmpty() || e.value(QStringLiteral("event")) == event))
            out.append(e);
    }
    return out;
}

inline QList<QVariantMap> socketEvents(const WexaTestKit &kit, int id, const QString &event = QString())
{
    return eventsOf(kit, QStringLiteral("socket_events"), QStringLiteral("socketId"), id, event);
}

inline bool waitSocketEvents(const WexaTestKit &kit, int id, const QString &event, int count = 1)
{
    return WexaTestKit::waitFor([&] { return socketEvents(kit, id, event).size() >= count; }, Timeout);
}

// The payloads of the "data" events of socket id, in order.
inline QByteArrayList payloadsOf(const WexaTestKit &kit, int id)
{
    QByteArrayList out;
    const QList<QVariantMap> data = socketEvents(kit, id, QStringLiteral("data"));
    for (const QVariantMap &e : data)
        out.append(e.value(QStringLiteral("data")).toByteArray());
    return out;
}

// Writes bytes and lets the receiving side of this process read them before
// it returns, so that separate writes tend to arrive as separate reads.
inline bool writeAndSettle(QLocalSocket *peer, const QByteArray &bytes)
{
    if (peer->write(bytes) != bytes.size())
        return false;
    peer->flush();
    if (!WexaTestKit::waitFor([&] { return peer->bytesToWrite() == 0; }, Timeout))
        return false;
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return true;
}

// Reads from the peer until it holds size bytes (or the time is up).
inline QByteArray readExactly(QLocalSocket *peer, int size)
{
    QByteArray got;
    WexaTestKit::waitFor(
        [&] {
            got.append(peer->readAll());
            return got.size() >= size;
        },
        Timeout);
    return got;
}

// True when the log holds just that warning under tag; for an empty warning,
// when it holds nothing.
inline bool loggedOnly(const QString &tag, const QString &warning)
{
    if (warning.isEmpty())
        return WexaTestKit::logs().isEmpty();
    return WexaTestKit::logs().size() == 1 && WexaTestKit::logCount(2, tag, warning) == 1;
}

// True when nobody accepts connections under name.
inline bool refusesConnections(const QString &name)
{
    QLocalSocket client;
    client.connectToServer(name);
    return !client.waitForConnected(Timeout);
}

} // namespace RNLocalTest

#endif // RNLOCALTESTPEER_H
