#include "services/rnlocalsocket.h"

#include "services/rnlocalsocketmanager.h"
#include "services/rnmodulecommon.h"

#include <wexabridge.h>
#include <wexaeventdispatcher.h>
#include <wexalog.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QtEndian>

#include <atomic>
#include <utility>

namespace {
constexpr int LengthSize = 4;
// What the socket buffers below the kernel while reading waits.
constexpr qint64 ReadBufferSize = 1024 * 1024;
} // namespace

// The payload bytes in flight to the scripts. Raised on the GUI thread when
// an event goes out, lowered on the script thread when the scripts have it;
// the first to see the amount back at the resume level ends the pause.
struct RNLocalSocket::ReceiveFlow
{
    std::atomic<qint64> undelivered{0};
    std::atomic<bool> paused{false};
    qint64 resumeLevel = 0;
    // Read on the GUI thread only.
    QPointer<RNLocalSocket> socket;

    // Script thread, or GUI thread.
    void delivered(const QSharedPointer<ReceiveFlow> &self, qint64 bytes)
    {
        const qint64 left = undelivered.fetch_sub(bytes) - bytes;
        if (left <= resumeLevel && paused.exchange(false))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
                if (RNLocalSocket *s = self->socket.data())
                    s->resumeReading();
            }, Qt::QueuedConnection);
    }
};

RNLocalSocket::RNLocalSocket(int id, RNLocalSocketManager *manager, QObject *parent)
    : QLocalSocket(parent)
    , WEXAObject("RNLocalSocket")
    , m_id(id)
    , m_manager(manager)
    // Qt's shared pointer: std::shared_ptr would export its type information.
    , m_flow(new ReceiveFlow)
{
    m_flow->socket = this;
    resetReceive();
    setReadBufferSize(ReadBufferSize);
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
    // The kernel reports the end only after everything sent before it was
    // read; what reading held back while paused is delivered first.
    if (bytesAvailable() > 0)
        deliverPackets();
    resetReceive();
    sendEvent(rnEventBody("disconnected", RNOwnerKey::SocketId, m_id));
}

void RNLocalSocket::onError(QLocalSocket::LocalSocketError socketError)
{
    sendError(int(socketError));
}

qint64 RNLocalSocket::undeliveredBytes() const
{
    return m_flow->undelivered.load();
}

bool RNLocalSocket::isReadingPaused() const
{
    return m_flow->paused.load();
}

void RNLocalSocket::onReadyRead()
{
    // While paused, what arrives stays in the socket's own buffer, and once
    // that is full in the kernel's.
    if (m_flow->paused.load())
        return;
    deliverPackets();
    const qint64 bound = m_manager ? m_manager->maxUndelivered() : RNLocalSocketManager::DefaultMaxUndelivered;
    if (m_flow->undelivered.load() <= bound)
        return;
    m_flow->resumeLevel = bound / 2;
    m_flow->paused.store(true);
    // The scripts may have caught up meanwhile, with nobody to resume.
    if (m_flow->undelivered.load() <= m_flow->resumeLevel && m_flow->paused.exchange(false))
        QMetaObject::invokeMethod(this, &RNLocalSocket::resumeReading, Qt::QueuedConnection);
}

void RNLocalSocket::resumeReading()
{
    if (m_flow->paused.load())
        return;
    onReadyRead();
}

void RNLocalSocket::deliverPackets()
{
    const int maxPayload = m_manager ? m_manager->maxPayload() : RNLocalSocketManager::DefaultMaxPayload;
    // Each payload is read straight into the array the event hands on, and
    // only what the packet needs: the rest waits in the socket's buffer. No
    // bytes are copied again or moved to the front.
    for (;;) {
        if (m_pendingLength <= 0) {
            if (m_received < LengthSize) {
                const qint64 got = read(m_buffer.data() + m_received, LengthSize - m_received);
                if (got <= 0)
                    return;
                m_received += int(got);
                if (m_received < LengthSize)
                    return;
            }
            m_pendingLength = qFromBigEndian<qint32>(m_buffer.constData());
            m_received = 0;
            if (m_pendingLength > maxPayload) {
                // A peer may announce up to 2 GiB: refuse it rather than
                // buffer it.
                resetReceive();
                sendError(int(QLocalSocket::DatagramTooLargeError));
                abort();
                return;
            }
            if (m_pendingLength <= 0)
                continue; // nothing to deliver: the next bytes are a length field
            m_buffer = QByteArray();
            m_buffer.resize(m_pendingLength);
        }
        const qint64 got = read(m_buffer.data() + m_received, m_pendingLength - m_received);
        if (got <= 0)
            return;
        m_received += int(got);
        if (m_received < m_pendingLength)
            return;
        const QByteArray payload = std::exchange(m_buffer, QByteArray(LengthSize, Qt::Uninitialized));
        m_pendingLength = 0;
        m_received = 0;
        sendData(payload);
    }
}

void RNLocalSocket::resetReceive()
{
    m_pendingLength = 0;
    m_received = 0;
    m_buffer = QByteArray(LengthSize, Qt::Uninitialized);
}

void RNLocalSocket::sendError(int code)
{
    wexa_warning(RNTag::LocSock, "socket error: %d: %d", m_id, code);
    QVariantMap body = rnEventBody("error", RNOwnerKey::SocketId, m_id);
    body.insert(QStringLiteral("error"), code);
    sendEvent(body);
}

void RNLocalSocket::sendData(const QByteArray &payload)
{
    QVariantMap body = rnEventBody("data", RNOwnerKey::SocketId, m_id);
    body.insert(QStringLiteral("data"), payload);
    if (!m_dispatcher)
        return;
    const qint64 bytes = payload.size();
    m_flow->undelivered.fetch_add(bytes);
    QSharedPointer<ReceiveFlow> flow = m_flow;
    m_dispatcher->sendDeviceEventWithName(QString::fromLatin1(RNChannel::Socket), QVariant(body),
                                          [flow, bytes] { flow->delivered(flow, bytes); });
}

void RNLocalSocket::sendEvent(const QVariantMap &body)
{
    rnSendDeviceEvent(m_dispatcher, RNChannel::Socket, body);
}
