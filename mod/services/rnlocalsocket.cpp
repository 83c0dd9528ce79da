#include "services/rnlocalsocket.h"

#include "services/rnlocalsocketmanager.h"
#include "services/rnmodulecommon.h"

#include <wexabridge.h>
#include <wexaeventdispatcher.h>
#include <wexalog.h>

#include <QtCore/QtEndian>

namespace {
constexpr int LengthSize = 4;
} // namespace

RNLocalSocket::RNLocalSocket(int id, RNLocalSocketManager *manager, QObject *parent)
    : QLocalSocket(parent)
    , WEXAObject("RNLocalSocket")
    , m_id(id)
    , m_manager(manager)
{
    if (WEXABridge *bridge = manager ? manager->bridge() : nullptr)
        m_dispatcher = bridge->eventDispatcher();
    m_connections[0] = QObject::connect(this, &QLocalSocket::connected, this, &RNLocalSocket::onConnected);
    m_connections[1] = QObject::connect(this, &QLocalSocket::disconnected, this, &RNLocalSocket::onDisconnected);
    m_connections[2] = QObject::connect(this, &QLocalSocket::errorOccurred, this, &RNLocalSocket::onError);
    m_connections[3] = QObject::connect(this, &QLocalSocket::readyRead, this, &RNLocalSocket::onReadyRead);
}

RNLocalSocket::~RNLocalSocket()
{
    // Closing the QLocalSocket part would report to slots of a half-destroyed
    // object: a destroyed socket sends no events.
    for (const QMetaObject::Connection &c : m_connections)
        QObject::disconnect(c);
}

void RNLocalSocket::onConnected()
{
    wexa_debug(RNTag::LocSock, "socket connected: %d", m_id);
    resetReceive();
    sendEvent(rnEventBody("connected", RNOwnerKey::SocketId, m_id));
}

void RNLocalSocket::onDisconnected()
{
    wexa_debug(RNTag::LocSock, "socket disconnected: %d", m_id);
    resetReceive();
    sendEvent(rnEventBody("disconnected", RNOwnerKey::SocketId, m_id));
}

void RNLocalSocket::onError(QLocalSocket::LocalSocketError socketError)
{
    sendError(int(socketError));
}

void RNLocalSocket::onReadyRead()
{
    m_buffer.append(readAll());
    deliverPackets();
}

void RNLocalSocket::deliverPackets()
{
    const int maxPayload = m_manager ? m_manager->maxPayload() : RNLocalSocketManager::DefaultMaxPayload;
    // Consumed bytes are dropped once at the end, not after each packet: many
    // small packets in one read stay linear.
    int offset = 0;
    for (;;) {
        const int available = m_buffer.size() - offset;
        if (m_pendingLength <= 0) {
            if (available < LengthSize)
                break;
            m_pendingLength = qFromBigEndian<qint32>(m_buffer.constData() + offset);
            offset += LengthSize;
            if (m_pendingLength > maxPayload) {
                // A peer may announce up to 2 GiB: refuse it rather than
                // buffer it.
                resetReceive();
                sendError(int(QLocalSocket::DatagramTooLargeError));
                abort();
                return;
            }
            continue;
        }
        if (available < m_pendingLength)
            break;
        QVariantMap body = rnEventBody("data", RNOwnerKey::SocketId, m_id);
        body.insert(QStringLiteral("data"), m_buffer.mid(offset, m_pendingLength));
        sendEvent(body);
        offset += m_pendingLength;
        m_pendingLength = 0;
    }
    m_buffer.remove(0, offset);
}

void RNLocalSocket::resetReceive()
{
    m_pendingLength = 0;
    m_buffer.clear();
}

void RNLocalSocket::sendError(int code)
{
    wexa_warning(RNTag::LocSock, "socket error: %d: %d", m_id, code);
    QVariantMap body = rnEventBody("error", RNOwnerKey::SocketId, m_id);
    body.insert(QStringLiteral("error"), code);
    sendEvent(body);
}

void RNLocalSocket::sendEvent(const QVariantMap &body)
{
    rnSendDeviceEvent(m_dispatcher, RNChannel::Socket, body);
}
