#ifndef RNLOCALSOCKETMANAGER_H
#define RNLOCALSOCKETMANAGER_H

#include "vomodglobal.h"

#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class RNLocalSocket;
class RNLocalSocketManagerPrivate;

// Local-socket clients for the scripts, and the connections that the local
// server module accepts. Each is an RNLocalSocket under an id: one the script
// chose, or one counted up from 100000001 for accepted connections. Packets
// and connection changes reach the scripts as "socket_events".
//
// Created by wexa_load_module on the GUI thread; owned by the runtime. Its
// methods run on the GUI thread, which owns the sockets; nothing is locked.
class RNLocalSocketManager : public WEXAModule
{
    Q_OBJECT
public:
    // The largest payload a peer may announce unless set otherwise.
    static constexpr int DefaultMaxPayload = 64 * 1024 * 1024;
    // The payload bytes received for a socket and not yet handed to the
    // scripts above which it stops reading, unless set otherwise.
    static constexpr qint64 DefaultMaxUndelivered = 32 * 1024 * 1024;
    // The bytes of packets sent by the scripts and not yet taken by the
    // kernel above which a socket refuses more, unless set otherwise.
    static constexpr qint64 DefaultMaxUnsent = 32 * 1024 * 1024;

    RNLocalSocketManager();
    ~RNLocalSocketManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;
    void invalidate() override;

    // Adopts a connection accepted by a local server, connected and open
    // both ways, under the next accepted-socket id.
    RNLocalSocket *addSocket(quintptr descriptor);
    RNLocalSocket *findSocket(int id) const;

    // A received length above this ends the connection with an "error"
    // event (QLocalSocket::DatagramTooLargeError) instead of being buffered.
    void setMaxPayload(int bytes);
    int maxPayload() const;
    // Above this many undelivered payload bytes a socket stops reading until
    // the scripts are down to half of it. A larger packet is still delivered
    // whole.
    void setMaxUndelivered(qint64 bytes);
    qint64 maxUndelivered() const;
    // Above this many unsent bytes a packet sent is refused whole: the
    // socket sends an "error" event (QLocalSocket::SocketResourceError) and
    // stays connected. A packet is always taken while nothing waits, however
    // large.
    void setMaxUnsent(qint64 bytes);
    qint64 maxUnsent() const;

    Q_INVOKABLE WEXA_METHOD_UI void createSocket(const QVariant &sockId);
    Q_INVOKABLE WEXA_METHOD_UI void removeSocket(const QVariant &sockId);
    Q_INVOKABLE WEXA_METHOD_UI void connect(const QVariant &sockId, const QVariant &name);
    Q_INVOKABLE WEXA_METHOD_UI void disconnect(const QVariant &sockId);
    Q_INVOKABLE WEXA_METHOD_UI void sendData(const QVariant &sockId, const QVariant &data);

private:
    Q_DECLARE_PRIVATE(RNLocalSocketManager)
    QScopedPointer<RNLocalSocketManagerPrivate> d_ptr;
};

#endif // RNLOCALSOCKETMANAGER_H
