#include "services/rnlocalsocketmanager.h"

#include "services/rnlocalsocket.h"
#include "common/rnmodulecommon.h"

#include <wexalog.h>

#include <QtCore/QtEndian>

class RNLocalSocketManagerPrivate
{
public:
    explicit RNLocalSocketManagerPrivate(RNLocalSocketManager *q) : q_ptr(q) {}

    RNLocalSocketManager *q_ptr;
    RNObjectTable<RNLocalSocket> sockets{RNTag::LocSockMgr, "socket"};
    // The last id given to an accepted connection.
    int acceptedId = 100000000;
    int maxPayload = RNLocalSocketManager::DefaultMaxPayload;
    qint64 maxUndelivered = RNLocalSocketManager::DefaultMaxUndelivered;
    qint64 maxUnsent = RNLocalSocketManager::DefaultMaxUnsent;
};

RNLocalSocketManager::RNLocalSocketManager()
    : WEXAModule("RNLocalSocketManager")
    , d_ptr(new RNLocalSocketManagerPrivate(this))
{
}

RNLocalSocketManager::~RNLocalSocketManager()
{
    d_func()->sockets.release("%d pending local socket!!!");
    // Sockets replaced under a reused id go with the module's children.
}

void RNLocalSocketManager::setBridge(WEXABridge *bridge)
{
    WEXAModule::setBridge(bridge);
}

QVariant RNLocalSocketManager::getConstants()
{
    return QVariant(QVariantMap());
}

void RNLocalSocketManager::invalidate()
{
    d_func()->sockets.release();
}

RNLocalSocket *RNLocalSocketManager::addSocket(quintptr descriptor)
{
    Q_D(RNLocalSocketManager);
    const int id = ++d->acceptedId;
    auto *socket = new RNLocalSocket(id, this, this);
    const qint64 readBuffer = socket->readBufferSize();
    socket->setSocketDescriptor(qintptr(descriptor), QLocalSocket::ConnectedState, QIODevice::ReadWrite);
    // Adopting a descriptor starts a new socket layer: the bound on what it
    // reads ahead is set on that one again.
    socket->setReadBufferSize(readBuffer);
    d->sockets.insert(id, socket);
    return socket;
}

RNLocalSocket *RNLocalSocketManager::findSocket(int id) const
{
    return d_func()->sockets.value(id);
}

void RNLocalSocketManager::setMaxPayload(int bytes)
{
    d_func()->maxPayload = bytes;
}

int RNLocalSocketManager::maxPayload() const
{
    return d_func()->maxPayload;
}

void RNLocalSocketManager::setMaxUndelivered(qint64 bytes)
{
    d_func()->maxUndelivered = bytes;
}

qint64 RNLocalSocketManager::maxUndelivered() const
{
    return d_func()->maxUndelivered;
}

void RNLocalSocketManager::setMaxUnsent(qint64 bytes)
{
    d_func()->maxUnsent = bytes;
}

qint64 RNLocalSocketManager::maxUnsent() const
{
    return d_func()->maxUnsent;
}

void RNLocalSocketManager::createSocket(const QVariant &sockId)
{
    const int id = rnObjectId(sockId);
    // A socket already under the id stays a child of the module.
    d_func()->sockets.insert(id, new RNLocalSocket(id, this, this));
}

void RNLocalSocketManager::removeSocket(const QVariant &sockId)
{
    delete d_func()->sockets.take(rnObjectId(sockId));
}

void RNLocalSocketManager::connect(const QVariant &sockId, const QVariant &name)
{
    const int id = rnObjectId(sockId);
    if (RNLocalSocket *socket = d_func()->sockets.find(id, "connect"))
        socket->connectToServer(name.toString(), QIODevice::ReadWrite);
}

void RNLocalSocketManager::disconnect(const QVariant &sockId)
{
    const int id = rnObjectId(sockId);
    if (RNLocalSocket *socket = d_func()->sockets.find(id, "disconnect"))
        socket->disconnectAfterWrites();
}

void RNLocalSocketManager::sendData(const QVariant &sockId, const QVariant &data)
{
    const int id = rnObjectId(sockId);
    RNLocalSocket *socket = d_func()->sockets.find(id, "sendData");
    if (!socket)
        return;
    const QByteArray payload = data.toByteArray();
    if (payload.size() < 1) {
        wexa_warning(RNTag::LocSockMgr, "sendData invalid len: %d: %d", id, payload.size());
        return;
    }
    // Connected, the socket writes the packet itself (see RNLocalSocket);
    // otherwise Qt refuses it as it always did.
    switch (socket->sendPacket(payload)) {
    case RNLocalSocket::Queued:
        return;
    case RNLocalSocket::Refused:
        // Nothing of it was taken, as when a full pipe takes nothing; the
        // socket has told the scripts with an "error" event.
        wexa_warning(RNTag::LocSockMgr, "sendData data error: %d: %d: %d", id, payload.size(), 0);
        return;
    case RNLocalSocket::NotConnected:
        break;
    }
    char length[4];
    qToBigEndian<qint32>(payload.size(), length);
    const qint64 lengthWritten = socket->write(length, sizeof length);
    if (lengthWritten != qint64(sizeof length))
        wexa_warning(RNTag::LocSockMgr, "sendData len error: %d: %d: %d", id, int(sizeof length), int(lengthWritten));
    const qint64 written = socket->write(payload);
    if (written != payload.size())
        wexa_warning(RNTag::LocSockMgr, "sendData data error: %d: %d: %d", id, payload.size(), int(written));
}
