#ifndef RNLOCALSOCKET_H
#define RNLOCALSOCKET_H

#include "vomodglobal.h"

#include <wexaobject.h>

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtNetwork/QLocalSocket>

#include <QtCore/QSharedPointer>
#include <QtCore/QByteArrayList>
#include <QtCore/QSocketNotifier>

class EventDispatcher;
class WEXAEventRows;
class RNLocalSocketManager;

// One local-socket connection of the scripts, carrying length-prefixed
// packets: a 4-byte big-endian signed length, then that many payload bytes.
// A received length of 0 or below carries nothing; a length above the
// module's payload limit ends the connection with an "error" event instead
// of being buffered. Its events go out as "socket_events" under its id; the
// "data" events of the packets one read completes go as one delivery
// (WEXAEventRows), in order, before any other event of the socket.
// While the payloads sent and not yet handed to the scripts exceed the
// module's bound, it stops reading: the kernel then holds the peer's writes
// until the scripts have caught up, and nothing is lost. The other way, a
// packet that would take the bytes waiting for the peer over the module's
// bound is refused with an "error" event the scripts see.
// While connected, packets the scripts send are written by the socket itself
// straight to its descriptor, several per system call, and payloads are
// read straight into the arrays the events hand on: a large packet is not
// copied through Qt's socket buffers.
//
// Thread: created by the socket module on the GUI thread (by a script call or
// for a connection its server module accepted) and handled there; the module
// is its Qt parent and owner.
class RNLocalSocket : public QLocalSocket, public WEXAObject
{
    Q_OBJECT
public:
    RNLocalSocket(int id, RNLocalSocketManager *manager, QObject *parent);
    ~RNLocalSocket() override;

    int id() const { return m_id; }
    // Payload bytes sent as "data" events that the scripts have not been
    // handed yet (any thread).
    qint64 undeliveredBytes() const;
    // Whether reading waits for the scripts to catch up.
    bool isReadingPaused() const;

    enum SendResult { Queued, NotConnected, Refused };
    // Sends one packet: its length field, then payload (shared, not copied).
    // Packets go out in the order given. Answers NotConnected when not
    // connected, and Refused when the packet would take the unsent bytes
    // over the module's bound (the peer reads slower than the scripts send):
    // an "error" event (QLocalSocket::SocketResourceError) tells the
    // scripts, as a full pipe tells a writer. Neither queues anything, so
    // what the peer gets is always whole packets in the order sent.
    SendResult sendPacket(const QByteArray &payload);
    // Bytes of packets queued and not yet taken by the kernel.
    qint64 queuedBytes() const { return m_queuedBytes; }
    // Disconnects once the queued packets are written.
    void disconnectAfterWrites();

private Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onError(QLocalSocket::LocalSocketError socketError);
    void onReadyRead();
    void writeQueued();

private:
    // Sends every packet the buffer completes, in order; a length above the
    // limit ends the connection instead.
    void deliverPackets();
    // A new connection starts a new stream: nothing of an earlier one is
    // carried over.
    void resetReceive();
    void sendError(int code);
    void sendEvent(const QVariantMap &body);
    // Sends the "data" events of packets (rows of dataKeys()), bytes of
    // payloads in all.
    void sendData(const WEXAEventRows &packets, qint64 bytes);
    static const QStringList &dataKeys();
    // Called when the scripts have caught up: reads what waits.
    void resumeReading();
    // Reads up to size bytes of the stream into data: what Qt holds first,
    // then, once Qt holds nothing, straight from the descriptor.
    qint64 readStream(char *data, qint64 size);
    // What Qt may read ahead into its own buffer.
    void setReadAhead(qint64 bytes);
    void clearQueue();
    // Keeps a written gathering array for the next packets.
    void recycle(QByteArray &piece);

    struct ReceiveFlow;

    const int m_id;
    // The owner is the Qt parent and outlives the socket.
    RNLocalSocketManager *const m_manager;
    QPointer<EventDispatcher> m_dispatcher;
    // Payload length of the packet being received; 0 or below while the next
    // bytes are a length field.
    qint32 m_pendingLength = 0;
    // The length field or the payload being received (the payload's array
    // goes on with its event), and the bytes of it received so far.
    char m_lengthField[4] = {};
    QByteArray m_buffer;
    int m_received = 0;
    // Shared with the delivery notes of the events in flight, which may
    // outlive the socket.
    QSharedPointer<ReceiveFlow> m_flow;
    QMetaObject::Connection m_connections[4];

    // Packets to write, in order: small ones gathered into one array, a
    // large payload a piece of its own. m_written counts the bytes of the
    // first piece already written.
    // Qt's list: std::deque would export its instantiations.
    QByteArrayList m_queue;
    qint64 m_written = 0;
    QByteArray m_spare;
    qint64 m_queuedBytes = 0;
    // Whether the last piece gathers small packets (not a script's array).
    bool m_gatherOpen = false;
    bool m_writePosted = false;
    bool m_disconnectPending = false;
    // Enabled while the kernel takes no more.
    QSocketNotifier *m_writeNotifier = nullptr;
};

#endif // RNLOCALSOCKET_H
