#ifndef RNLOCALSOCKET_H
#define RNLOCALSOCKET_H

#include "vomodglobal.h"

#include <wexaobject.h>

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtNetwork/QLocalSocket>

#include <QtCore/QSharedPointer>

class EventDispatcher;
class RNLocalSocketManager;

// One local-socket connection of the scripts, carrying length-prefixed
// packets: a 4-byte big-endian signed length, then that many payload bytes.
// A received length of 0 or below carries nothing; a length above the
// module's payload limit ends the connection with an "error" event instead
// of being buffered. Its events go out as "socket_events" under its id.
// While the payloads sent and not yet handed to the scripts exceed the
// module's bound, it stops reading: the kernel then holds the peer's writes
// until the scripts have caught up, and nothing is lost.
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

private Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onError(QLocalSocket::LocalSocketError socketError);
    void onReadyRead();

private:
    // Sends every packet the buffer completes, in order; a length above the
    // limit ends the connection instead.
    void deliverPackets();
    // A new connection starts a new stream: nothing of an earlier one is
    // carried over.
    void resetReceive();
    void sendError(int code);
    void sendEvent(const QVariantMap &body);
    void sendData(const QByteArray &payload);
    // Called when the scripts have caught up: reads what waits.
    void resumeReading();

    struct ReceiveFlow;

    const int m_id;
    // The owner is the Qt parent and outlives the socket.
    RNLocalSocketManager *const m_manager;
    QPointer<EventDispatcher> m_dispatcher;
    // Payload length of the packet being received; 0 or below while the next
    // bytes are a length field.
    qint32 m_pendingLength = 0;
    // The length field, or the payload, being received, and its bytes
    // received so far.
    QByteArray m_buffer;
    int m_received = 0;
    // Shared with the delivery notes of the events in flight, which may
    // outlive the socket.
    QSharedPointer<ReceiveFlow> m_flow;
    QMetaObject::Connection m_connections[4];
};

#endif // RNLOCALSOCKET_H
