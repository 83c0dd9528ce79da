#include "services/rnlocalsocket.h"

#include "services/rnlocalsocketmanager.h"
#include "common/rnmodulecommon.h"

#include <wexabridge.h>
#include <wexaeventdispatcher.h>
#include <wexalog.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtCore/QtEndian>

#include <atomic>
#include <cerrno>
#include <utility>

#include <sys/socket.h>
#include <sys/uio.h>

namespace {
constexpr int LengthSize = 4;
// What Qt reads ahead into its own buffer, out of which payloads are then
// copied; also what the socket holds besides the kernel while reading
// waits. While a large payload comes in, Qt reads ahead only a little and
// the rest is read straight into the payload's array (see readStream()).
constexpr qint64 ReadBufferSize = 1024 * 1024;
constexpr qint64 LargePayloadReadAhead = 16 * 1024;
// A payload up to this size is copied into the array that gathers small
// packets; a larger one is written from the script's array itself. Below
// it, reads go through Qt's buffer, which takes many packets per call.
constexpr int GatherPayload = 16 * 1024;
// A gathering array is closed at this size and a new one begun. Its room is
// set aside at once (and the array reused once written): growing it would
// copy what it holds again and again.
constexpr int GatherBytes = 64 * 1024;
constexpr int GatherCapacity = GatherBytes + GatherPayload + 2 * LengthSize;
// Pieces per system call.
constexpr int MaxPieces = 64;
// The payload bytes of the packets that go to the scripts as one delivery
// at most (and one larger packet alone): the scripts start on the first
// packets of a long read while the rest is read.
constexpr qint64 DataBatchBytes = 64 * 1024;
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
    // The watch goes before the descriptor closes.
    clearQueue();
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
    clearQueue();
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
    // The packets of one read go to the scripts together, as one delivery
    // (at most DataBatchBytes of payloads each): the same events in the
    // same order, without a map and a queue entry each.
    WEXAEventRows batch(dataKeys());
    qint64 batchBytes = 0;
    const auto sendBatch = [&] {
        if (batch.isEmpty())
            return;
        sendData(batch, batchBytes);
        batch = WEXAEventRows(dataKeys());
        batchBytes = 0;
    };
    const auto flush = qScopeGuard(sendBatch);
    // Each payload is read straight into the array the event hands on, and
    // only what the packet needs: the rest waits in the socket's buffer. No
    // bytes are copied again or moved to the front.
    for (;;) {
        if (m_pendingLength <= 0) {
            if (m_received < LengthSize) {
                const qint64 got = read(m_lengthField + m_received, LengthSize - m_received);
                if (got <= 0)
                    return;
                m_received += int(got);
                if (m_received < LengthSize)
                    return;
            }
            m_pendingLength = qFromBigEndian<qint32>(m_lengthField);
            m_received = 0;
            if (m_pendingLength > maxPayload) {
                // A peer may announce up to 2 GiB: refuse it rather than
                // buffer it.
                resetReceive();
                sendBatch();
                sendError(int(QLocalSocket::DatagramTooLargeError));
                abort();
                return;
            }
            if (m_pendingLength <= 0)
                continue; // nothing to deliver: the next bytes are a length field
            m_buffer = QByteArray();
            m_buffer.resize(m_pendingLength);
            if (m_pendingLength > GatherPayload)
                setReadAhead(LargePayloadReadAhead);
        }
        const qint64 got = readStream(m_buffer.data() + m_received, m_pendingLength - m_received);
        if (got <= 0)
            return;
        m_received += int(got);
        if (m_received < m_pendingLength)
            return;
        setReadAhead(ReadBufferSize);
        const qint32 length = m_pendingLength;
        m_pendingLength = 0;
        m_received = 0;
        if (!m_dispatcher) {
            m_buffer = QByteArray();
            continue;
        }
        batchBytes += length;
        // In the order of the keys: "data", "event", "socketId".
        static const QVariant dataEvent(QStringLiteral("data"));
        batch.append(QVariant(std::exchange(m_buffer, QByteArray())));
        batch.append(dataEvent);
        batch.append(QVariant(m_id));
        if (batchBytes >= DataBatchBytes)
            sendBatch();
    }
}

const QStringList &RNLocalSocket::dataKeys()
{
    // Made once: the scripts' side knows a stream by its keys' texts.
    static const QStringList keys{QStringLiteral("data"), QStringLiteral("event"),
                                  QString::fromLatin1(RNOwnerKey::SocketId)};
    return keys;
}

qint64 RNLocalSocket::readStream(char *data, qint64 size)
{
    // Through Qt first: what it holds comes before what the kernel does, and
    // a read through it, even of nothing, keeps it watching the descriptor.
    qint64 got = read(data, size);
    if (got < 0 || got == size || size - got <= GatherPayload || bytesAvailable() > 0
        || state() != QLocalSocket::ConnectedState) {
        return got;
    }
    const int fd = int(socketDescriptor());
    if (fd < 0)
        return got;
    ssize_t n;
    do {
        n = ::recv(fd, data + got, size_t(size - got), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // The end of the stream and errors are left to Qt: its watch on the
    // descriptor finds them next and reports them as before.
    return n > 0 ? got + n : got;
}

void RNLocalSocket::setReadAhead(qint64 bytes)
{
    if (readBufferSize() != bytes)
        setReadBufferSize(bytes);
}

RNLocalSocket::SendResult RNLocalSocket::sendPacket(const QByteArray &payload)
{
    if (state() != QLocalSocket::ConnectedState || socketDescriptor() < 0)
        return NotConnected;
    const qint64 bound = m_manager ? m_manager->maxUnsent() : RNLocalSocketManager::DefaultMaxUnsent;
    if (m_queuedBytes > 0 && m_queuedBytes + LengthSize + payload.size() > bound) {
        sendError(int(QLocalSocket::SocketResourceError));
        return Refused;
    }
    const bool wasEmpty = m_queue.isEmpty();
    char length[LengthSize];
    qToBigEndian<qint32>(payload.size(), length);
    if (m_queue.isEmpty() || !m_gatherOpen || m_queue.last().size() >= GatherBytes) {
        QByteArray gather = std::exchange(m_spare, QByteArray());
        if (gather.capacity() < GatherCapacity)
            gather.reserve(GatherCapacity);
        m_queue.append(std::move(gather));
        m_gatherOpen = true;
    }
    m_queue.last().append(length, LengthSize);
    if (payload.size() <= GatherPayload) {
        m_queue.last().append(payload);
    } else {
        m_queue.append(payload);
        m_gatherOpen = false;
    }
    m_queuedBytes += LengthSize + payload.size();
    if (m_writeNotifier && m_writeNotifier->isEnabled())
        return Queued; // written when the kernel takes more
    if (wasEmpty && payload.size() > GatherPayload) {
        writeQueued();
    } else if (!m_writePosted) {
        // Small packets sent in a row go out together.
        m_writePosted = true;
        QMetaObject::invokeMethod(this, &RNLocalSocket::writeQueued, Qt::QueuedConnection);
    }
    return Queued;
}

void RNLocalSocket::disconnectAfterWrites()
{
    if (m_queue.isEmpty())
        disconnectFromServer();
    else
        m_disconnectPending = true;
}

void RNLocalSocket::writeQueued()
{
    m_writePosted = false;
    const int fd = int(socketDescriptor());
    if (fd < 0 || state() != QLocalSocket::ConnectedState) {
        clearQueue();
        return;
    }
    while (!m_queue.isEmpty()) {
        iovec pieces[MaxPieces];
        int count = 0;
        for (auto it = m_queue.cbegin(); it != m_queue.cend() && count < MaxPieces; ++it, ++count) {
            const qint64 skip = count == 0 ? m_written : 0;
            pieces[count].iov_base = const_cast<char *>(it->constData() + skip);
            pieces[count].iov_len = size_t(it->size() - skip);
        }
        msghdr message = {};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!m_writeNotifier || m_writeNotifier->socket() != fd) {
                    delete m_writeNotifier;
                    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
                    QObject::connect(m_writeNotifier, &QSocketNotifier::activated, this,
                                     &RNLocalSocket::writeQueued);
                }
                m_writeNotifier->setEnabled(true);
                return;
            }
            // As Qt does with its own writes: the peer is gone.
            clearQueue();
            sendError(int(QLocalSocket::PeerClosedError));
            abort();
            return;
        }
        m_queuedBytes -= sent;
        qint64 left = sent;
        while (left > 0) {
            const qint64 rest = m_queue.first().size() - m_written;
            if (left < rest) {
                m_written += left;
                break;
            }
            left -= rest;
            recycle(m_queue.first());
            m_queue.removeFirst();
            m_written = 0;
        }
    }
    m_gatherOpen = false;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_disconnectPending) {
        m_disconnectPending = false;
        disconnectFromServer();
    }
}

void RNLocalSocket::recycle(QByteArray &piece)
{
    // Only a gathering array of this socket keeps its room when emptied.
    if (m_spare.capacity() >= GatherCapacity || !piece.isDetached() || piece.capacity() < GatherCapacity)
        return;
    piece.resize(0);
    if (piece.capacity() >= GatherCapacity)
        m_spare = std::move(piece);
}

void RNLocalSocket::clearQueue()
{
    m_queue.clear();
    m_written = 0;
    m_queuedBytes = 0;
    m_gatherOpen = false;
    m_disconnectPending = false;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
}

void RNLocalSocket::resetReceive()
{
    setReadAhead(ReadBufferSize);
    m_pendingLength = 0;
    m_received = 0;
    m_buffer = QByteArray();
}

void RNLocalSocket::sendError(int code)
{
    wexa_warning(RNTag::LocSock, "socket error: %d: %d", m_id, code);
    QVariantMap body = rnEventBody("error", RNOwnerKey::SocketId, m_id);
    body.insert(QStringLiteral("error"), code);
    sendEvent(body);
}

void RNLocalSocket::sendData(const WEXAEventRows &packets, qint64 bytes)
{
    if (!m_dispatcher)
        return;
    static const QString channel = QString::fromLatin1(RNChannel::Socket);
    m_flow->undelivered.fetch_add(bytes);
    QSharedPointer<ReceiveFlow> flow = m_flow;
    m_dispatcher->sendDeviceEvents(channel, packets, [flow, bytes] { flow->delivered(flow, bytes); });
}

void RNLocalSocket::sendEvent(const QVariantMap &body)
{
    rnSendDeviceEvent(m_dispatcher, RNChannel::Socket, body);
}
