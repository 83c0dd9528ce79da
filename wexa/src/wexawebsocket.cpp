#include "wexanetworking.h"
#include "wexalog.h"
#include "wexatext.h"
#include "wexawebsocket_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#endif

// WebSocketModule: the runtime's web sockets, RFC 6455 spoken here over
// Qt's TCP and TLS sockets.
// Scripts open them by an id of their choosing (the host's global WebSocket
// class), natives send text on them by that id. A socket belongs to the
// thread that opened it (the script thread) and is closed, in id order, when
// that thread ends. A message or frame coming in over the largest message
// (100 MiB; WEXA_WEBSOCKET_MAX_MESSAGE in bytes sets another, up to what a
// message buffer holds) fails the connection with 1009; more than twice
// that waiting to be written fails it with 1006.
// Events: "websocketOpen" {id, protocol (the one the server chose)},
// "websocketMessage" {id, type ("text" or "binary"), data (a string or
// bytes)}, "websocketFailed" {id, message, code (the close code it failed
// with; 1006 when no close frame went out)}, "websocketClosed" {id, code,
// reason, clean (whether the closing handshake was completed)}. Each socket
// ends with exactly one of the last two.

namespace {

constexpr char Tag[] = "websocket";
// A connection that has not opened by then fails; a closing one that the
// server has not answered by then is cut. Counted in ticks of this length
// on the socket's thread (see handshakeTick()).
constexpr int OpenTimeoutMs = 30000;
constexpr int CloseTimeoutMs = 5000;
constexpr int HandshakeTickMs = 250;
// A server that stops in the middle of a frame this long is cut.
constexpr int StallTimeoutMs = 5000;
// The longest answer to the opening handshake, up to its empty line.
constexpr int MaxAnswerBytes = 64 * 1024;
// A frame header of a client: 2 bytes, 8 of length, 4 of mask.
constexpr int MaxFrameHeaderBytes = 14;
// The most payload masked at once on its way out (a multiple of the mask's
// 4 bytes).
constexpr int MaxPieceBytes = 256 * 1024;
// The longest close reason a close frame carries, in UTF-8 bytes.
constexpr int MaxReasonBytes = 123;

QString describeSslErrors(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &e : errors) {
        QString text = e.errorString();
        const QStringList names = e.certificate().subjectInfo(QSslCertificate::CommonName);
        if (!names.isEmpty())
            text += QStringLiteral(" (certificate of \"%1\")").arg(names.first());
        if (!texts.contains(text))
            texts.append(text);
    }
    return QStringLiteral("certificate refused: %1").arg(texts.join(QStringLiteral("; ")));
}

// Close codes a script may send: 1000, or 3000 to 4999 (the rest are the
// protocol's own); anything else closes normally.
int closeCodeOf(const QVariant &code)
{
    bool ok = false;
    const double value = code.toDouble(&ok);
    if (ok && value >= 3000 && value <= 4999 && value == double(int(value)))
        return int(value);
    return WexaWebSocket::CloseNormal;
}

QByteArray closeCodeBytes(int code)
{
    uchar bytes[2];
    qToBigEndian<quint16>(quint16(code), bytes);
    return QByteArray(reinterpret_cast<const char *>(bytes), 2);
}

QString closeReasonOf(const QVariant &reason)
{
    // Every byte counts: a NUL is a character like any other, and so is a
    // leading U+FEFF.
    const QByteArray bytes = reason.toString().toUtf8();
    if (bytes.size() <= MaxReasonBytes)
        return wexa_text_from_utf8(bytes);
    // Cut on a character boundary.
    int n = MaxReasonBytes;
    while (n > 0 && (uchar(bytes.at(n)) & 0xc0) == 0x80)
        --n;
    return wexa_text_from_utf8(bytes.constData(), n);
}

} // namespace

// One script socket. Lives on the thread that opened it (the script thread);
// the module's map holds it by id from connect() until its end event, which
// is exactly one of "websocketFailed" (the connection failed: an error, then
// a close that is not clean) and "websocketClosed".
class WebSocketConnection : public QObject
{
public:
    WebSocketConnection(WebSocketModule *module, int id);
    void open(const QUrl &url, const QStringList &protocols, const WexaWebSocket::Headers &headers);
    void sendText(const QString &text);
    void sendBinary(const QByteArray &data);
    void closeByScript(int code, const QString &reason);
    // At the end of the owning thread: a close frame out now, no waiting.
    void closeNow();
    // The end event "websocketFailed" with the close code the script sees;
    // the connection goes.
    void fail(const QString &message, int code = WexaWebSocket::CloseAbnormal);

private:
    void readAvailable();
    void readFrames();
    void stallTimedOut();
    void startHandshakeTime(int ms);
    void handshakeTick();
    void handshakeTimedOut();
    void readWhatWaits();
    bool readNoticeDue() const;
    void disconnectAfterNotices();
    void closeFrameReceived(int code, const QString &reason);
    void violated(int code, const QString &message);
    bool send(WexaWebSocket::OpCode opCode, const QByteArray &payload);
    void writeFrame(WexaWebSocket::OpCode opCode, const QByteArray &payload);
    void writeBytes(const char *data, qint64 size);
    qint64 waitingBytes() const;
    void lost();
    void closed(int code, const QString &reason, bool clean);
    void end();

    QPointer<WebSocketModule> m_module;
    const int m_id;
    QTcpSocket *m_socket = nullptr; // a child; a QSslSocket for wss://
    QTimer m_timer;                 // ticks of the opening, then the closing handshake
    QElapsedTimer m_sinceTick;
    qint64 m_handshakeHeardMs = 0;  // of its time, what this thread could hear
    int m_handshakeMs = 0;
    QTimer m_stallTimer;            // a frame begun and not finished
    WexaWebSocket::FrameReader m_reader;
    QByteArray m_key;
    QByteArray m_request;
    QByteArray m_piece; // a frame's header and masked payload on their way out
    QStringList m_protocols;
    QString m_sslError;
    qint64 m_maxWaiting = 0;
    int m_closeCode = WexaWebSocket::CloseAbnormal;
    QString m_closeReason;
    bool m_open = false;
    bool m_closeSent = false;
    bool m_closeReceived = false;
    bool m_ended = false;
};

class WebSocketModulePrivate
{
public:
    void warnNotOpen(int id);
    template<typename Call>
    bool withSocket(int id, Call call);
    void watchThread(QThread *thread);
    void closeAllOf(QThread *thread);

    WebSocketModule *q = nullptr;
    mutable QMutex mutex; // guards the three below
    QMap<int, QPointer<WebSocketConnection>> sockets;
    QSet<int> warned;
    QHash<QThread *, QMetaObject::Connection> threadEnds;
};

void WebSocketModulePrivate::warnNotOpen(int id)
{
    {
        QMutexLocker lock(&mutex);
        if (warned.contains(id))
            return;
        warned.insert(id);
    }
    wexa_warning(Tag, "no open web socket %d: messages to it are dropped", id);
}

// Runs call with the socket under id on the socket's own thread: at once when
// that is this one, else queued. A socket leaves the map under the lock
// before it is deleted, so one found here is alive while the call is posted,
// and a posted call still waiting when it goes is dropped with it. Answers
// false when no socket has the id.
template<typename Call>
bool WebSocketModulePrivate::withSocket(int id, Call call)
{
    QMutexLocker lock(&mutex);
    WebSocketConnection *c = sockets.value(id);
    if (!c)
        return false;
    if (c->thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(c, [c, call] { call(c); }, Qt::QueuedConnection);
        return true;
    }
    // Only this thread deletes it; the call may take the lock itself.
    lock.unlock();
    call(c);
    return true;
}

void WebSocketModulePrivate::watchThread(QThread *thread)
{
    QMutexLocker lock(&mutex);
    if (threadEnds.contains(thread))
        return;
    threadEnds.insert(thread, QObject::connect(thread, &QThread::finished, q,
                                               [this, thread] { closeAllOf(thread); }, Qt::DirectConnection));
}

// Runs on the ending thread itself: its sockets can still be used there.
void WebSocketModulePrivate::closeAllOf(QThread *thread)
{
    QList<QPointer<WebSocketConnection>> mine;
    {
        QMutexLocker lock(&mutex);
        QObject::disconnect(threadEnds.take(thread));
        for (auto it = sockets.begin(); it != sockets.end();) {
            if (it.value() && it.value()->thread() == thread) {
                mine.append(it.value());
                it = sockets.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const QPointer<WebSocketConnection> &c : qAsConst(mine)) {
        if (c) {
            c->closeNow();
            delete c.data();
        }
    }
}

WebSocketConnection::WebSocketConnection(WebSocketModule *module, int id)
    : m_module(module)
    , m_id(id)
{
    QObject::connect(&m_timer, &QTimer::timeout, this, &WebSocketConnection::handshakeTick);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(StallTimeoutMs);
    QObject::connect(&m_stallTimer, &QTimer::timeout, this, &WebSocketConnection::stallTimedOut);
}

void WebSocketConnection::open(const QUrl &url, const QStringList &protocols, const WexaWebSocket::Headers &headers)
{
    const qint64 maxMessage = WexaWebSocket::maxMessageBytes();
    m_reader.setMaxMessageBytes(maxMessage);
    // Room for a largest message on top of one still going out: what a
    // server that never reads makes wait (answers to its pings, say) cannot
    // grow past it.
    m_maxWaiting = 2 * maxMessage;
    m_protocols = protocols;
    quint32 nonce[4];
    QRandomGenerator::global()->fillRange(nonce);
    m_key = QByteArray(reinterpret_cast<const char *>(nonce), sizeof nonce).toBase64();
    m_request = WexaWebSocket::handshakeRequest(url, m_key, protocols, headers);

    QSslSocket *ssl = nullptr;
    if (url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0) {
        ssl = new QSslSocket(this);
        QObject::connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                         [this](const QList<QSslError> &errors) { m_sslError = describeSslErrors(errors); });
        QObject::connect(ssl, &QSslSocket::encrypted, this, [this] { m_socket->write(m_request); });
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
        QObject::connect(m_socket, &QAbstractSocket::connected, this, [this] { m_socket->write(m_request); });
    }
    // Frames leave at once, without Nagle's wait for the peer's delayed
    // acknowledgement (40 ms a round trip for a frame written in two parts).
    // Set once connected: before, the socket has nothing to set it on.
    QObject::connect(m_socket, &QAbstractSocket::connected, this,
                     [this] { m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    QObject::connect(m_socket, &QIODevice::readyRead, this, &WebSocketConnection::readAvailable);
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (!m_open)
            fail(m_sslError.isEmpty() ? m_socket->errorString() : m_sslError);
    });
    QObject::connect(m_socket, &QAbstractSocket::disconnected, this, &WebSocketConnection::lost);
    startHandshakeTime(OpenTimeoutMs);
    if (ssl)
        ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    else
        m_socket->connectToHost(url.host(), quint16(url.port(80)));
}

void WebSocketConnection::readAvailable()
{
    if (m_ended)
        return;
    if (m_open) {
        readFrames();
        return;
    }
    // The opening handshake's answer up to its empty line; frames may follow.
    const QByteArray head = m_socket->peek(MaxAnswerBytes + 4);
    const int headEnd = head.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (head.size() > MaxAnswerBytes)
            fail(QStringLiteral("invalid handshake answer: over %1 bytes").arg(MaxAnswerBytes));
        return;
    }
    m_socket->skip(headEnd + 4);
    QString protocol;
    const QString problem = WexaWebSocket::checkHandshakeAnswer(head.left(headEnd), m_key, m_protocols, &protocol);
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    m_open = true;
    m_timer.stop();
    m_request.clear();
    if (m_module) {
        {
            QMutexLocker lock(&m_module->d_func()->mutex);
            m_module->d_func()->warned.remove(m_id);
        }
        m_module->sendEventWithName(QStringLiteral("websocketOpen"),
                                    QVariantMap{{QStringLiteral("id"), m_id}, {QStringLiteral("protocol"), protocol}});
    }
    readFrames();
}

void WebSocketConnection::readFrames()
{
    using Reader = WexaWebSocket::FrameReader;
    while (!m_ended) {
        Reader::Item item = m_reader.next(m_socket);
        switch (item.kind) {
        case Reader::None:
            // A server that stops in the middle of a frame is cut after a while.
            if (m_reader.inFrame())
                m_stallTimer.start();
            else
                m_stallTimer.stop();
            return;
        case Reader::TextMessage:
        case Reader::BinaryMessage: {
            // After the script's close, messages are no longer delivered.
            if (m_closeSent || !m_module)
                break;
            const bool text = item.kind == Reader::TextMessage;
            // Text comes whole, as the server sent it: NULs and a leading
            // U+FEFF are characters like any other.
            const QVariant data = text ? QVariant(wexa_text_from_utf8(item.data)) : QVariant(item.data);
            m_module->sendEventWithName(
                QStringLiteral("websocketMessage"),
                QVariantMap{{QStringLiteral("id"), m_id},
                            {QStringLiteral("type"), text ? QStringLiteral("text") : QStringLiteral("binary")},
                            {QStringLiteral("data"), data}});
            break;
        }
        case Reader::PingFrame:
            if (!m_closeSent && !send(WexaWebSocket::Pong, item.data))
                return;
            break;
        case Reader::PongFrame:
            break;
        case Reader::CloseFrame:
            closeFrameReceived(item.code, item.text);
            return;
        case Reader::Violation:
            violated(item.code, QStringLiteral("the server sent %1").arg(item.text));
            return;
        }
    }
}

// No bytes of the frame begun for the stall time, as this thread saw it.
// The time runs from the last bytes read, but the bytes may have come while
// this thread could not look (a script turn longer than the stall time) and
// their notice may have been passed over: they are read now. Bytes of the
// frame are progress (reading them runs the time again); only a socket that
// had nothing to read has stalled.
void WebSocketConnection::stallTimedOut()
{
    if (m_ended || !m_reader.inFrame())
        return;
    readWhatWaits();
    if (m_ended || !m_reader.inFrame() || m_stallTimer.isActive())
        return;
    violated(WexaWebSocket::CloseGoingAway,
             QStringLiteral("the server stopped in the middle of a frame for %1 s").arg(StallTimeoutMs / 1000));
}

// The time of the opening handshake, or of the server's answer to the
// script's close, runs from now.
void WebSocketConnection::startHandshakeTime(int ms)
{
    m_handshakeMs = ms;
    m_handshakeHeardMs = 0;
    m_sinceTick.start();
    m_timer.start(qMin(ms, HandshakeTickMs));
}

// Only time in which this thread could hear the server counts: a tick
// counts at most its own interval, and the rest of a late one, a script
// turn that kept the thread busy, does not. In such a turn nothing of the
// connection is read, and a server that sends (pushes, echoes) waits for
// us: once the socket's buffers are full, TCP holds its writes, and its
// answer, queued behind them, can come only after we have read those and
// the server has run again. Counted as it passed, a turn longer than the
// handshake's time judged such a server silent as soon as the turn ended.
void WebSocketConnection::handshakeTick()
{
    m_handshakeHeardMs += qMin<qint64>(m_sinceTick.restart(), m_timer.interval());
    if (m_handshakeHeardMs < m_handshakeMs)
        return;
    m_timer.stop();
    handshakeTimedOut();
}

// The opening handshake, or the server's answer to the script's close,
// took too long as this thread could hear it. The answer may still have
// come unseen, its notice passed over: what the system holds is read
// first, and only a server whose answer is not among it is judged silent
// (one that sends on and never answers is still cut).
void WebSocketConnection::handshakeTimedOut()
{
    if (m_ended)
        return;
    if (!m_closeReceived) {
        const bool opening = !m_open;
        readWhatWaits();
        if (m_ended || m_closeReceived || (opening && m_open))
            return;
    }
    if (!m_open)
        fail(QStringLiteral("no answer from the server within %1 s").arg(OpenTimeoutMs / 1000));
    else if (m_closeReceived)
        closed(m_closeCode, m_closeReason, true); // our answer could not leave in time
    else
        closed(WexaWebSocket::CloseAbnormal, QString(), false); // the server did not answer the close
}

// Reads what the system holds for the connection now, rather than waiting
// for the loop's read notice, which can be passed over: Qt's event loop
// hands out the notices of a turn by their place in a list, and one taken
// away meanwhile (a socket that ends, a write notice turned off once its
// bytes are out) makes it pass over the next one for that turn. A timer due
// in that turn would judge without the bytes, and under load (long turns,
// sockets ending in each) the same socket can be passed over turn after
// turn. So the socket's read notifier gets the notice here, as the loop
// would hand it (the socket reads the bytes, their end or an error and
// reports them as usual), and what the socket holds is parsed.
void WebSocketConnection::readWhatWaits()
{
    if (readNoticeDue()) {
        // The notifier of the socket's descriptor (over TLS, of the socket
        // under the encryption).
        const QList<QSocketNotifier *> notifiers = m_socket->findChildren<QSocketNotifier *>();
        for (QSocketNotifier *notifier : notifiers) {
            if (notifier->type() == QSocketNotifier::Read && notifier->isEnabled()) {
                QEvent notice(QEvent::SockAct);
                QCoreApplication::sendEvent(notifier, &notice); // may end the connection
                break;
            }
        }
    }
    if (!m_ended && m_socket->bytesAvailable() > 0)
        readAvailable();
}

// Whether the loop owes the socket a read notice: the system holds bytes of
// the connection, its end or an error.
bool WebSocketConnection::readNoticeDue() const
{
#ifdef Q_OS_UNIX
    const auto fd = m_socket->socketDescriptor();
    if (fd < 0)
        return false;
    pollfd waiting = {int(fd), POLLIN, 0};
    int n;
    do {
        n = ::poll(&waiting, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (waiting.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
#else
    return false;
#endif
}

// The end of the TCP connection after the closing handshake, once the loop
// has handed out this turn's notices: taken away while it hands them out,
// the socket's notifier would make it pass over the next socket's notice.
void WebSocketConnection::disconnectAfterNotices()
{
    QMetaObject::invokeMethod(this, [this] {
        if (!m_ended)
            m_socket->disconnectFromHost(); // may report the end at once
    }, Qt::QueuedConnection);
}

// The server closes, or answers the script's close: the closing handshake
// is complete once our close frame is out; the server then ends the TCP
// connection, or we do.
void WebSocketConnection::closeFrameReceived(int code, const QString &reason)
{
    m_stallTimer.stop();
    m_closeReceived = true;
    m_closeCode = code;
    m_closeReason = reason;
    if (!m_closeSent) {
        writeFrame(WexaWebSocket::Close, code == WexaWebSocket::CloseNoStatus ? QByteArray() : closeCodeBytes(code));
        m_closeSent = true;
    }
    startHandshakeTime(CloseTimeoutMs);
    disconnectAfterNotices();
}

// The client fails the connection for what the server did: it tells the
// server why in a close frame and cuts the connection, and the script gets
// an error and a close that is not clean.
void WebSocketConnection::violated(int code, const QString &message)
{
    if (m_ended)
        return;
    if (!m_closeSent) {
        writeFrame(WexaWebSocket::Close, closeCodeBytes(code) + closeReasonOf(message).toUtf8());
        m_closeSent = true;
        m_socket->flush();
    }
    fail(message, code);
}

qint64 WebSocketConnection::waitingBytes() const
{
    qint64 bytes = m_socket->bytesToWrite();
    if (const auto *ssl = qobject_cast<const QSslSocket *>(m_socket))
        bytes += ssl->encryptedBytesToWrite();
    return bytes;
}

// A frame out, unless it would take the bytes waiting to be written past
// their bound: then the connection fails (no close frame: the way out is
// full).
bool WebSocketConnection::send(WexaWebSocket::OpCode opCode, const QByteArray &payload)
{
    if (waitingBytes() + payload.size() + MaxFrameHeaderBytes > m_maxWaiting) {
        fail(QStringLiteral("more than %1 bytes waiting to be sent: the server does not read").arg(m_maxWaiting));
        return false;
    }
    writeFrame(opCode, payload);
    return true;
}

void WebSocketConnection::writeFrame(WexaWebSocket::OpCode opCode, const QByteArray &payload)
{
    const quint32 key = QRandomGenerator::global()->generate();
    const QByteArray header = WexaWebSocket::frameHeader(opCode, payload.size(), key);
    // Masked a piece at a time on its way out, the header in front of the
    // first: the payload, often the caller's own, is not copied whole first,
    // and a frame of up to a piece leaves in one call.
    const int room = int(qMin<qint64>(payload.size(), MaxPieceBytes)) + header.size();
    if (m_piece.size() < room)
        m_piece.resize(room);
    char *piece = m_piece.data();
    std::memcpy(piece, header.constData(), size_t(header.size()));
    int used = header.size();
    int at = 0;
    do {
        const int n = qMin(MaxPieceBytes, payload.size() - at);
        WexaWebSocket::mask(payload.constData() + at, piece + used, n, key);
        writeBytes(piece, used + n);
        at += n;
        used = 0;
    } while (at < payload.size());
}

// Bytes out in order. Over plain TCP with nothing waiting in the socket's
// buffer they go to the system at once: through the buffer they would leave
// on a later pass of the event loop, after the socket's write notifier was
// turned on and off again (a wake-up of the loop each), which a round trip
// waits for. What the system does not take now, and any error, is left to
// the socket, which writes and reports as usual.
void WebSocketConnection::writeBytes(const char *data, qint64 size)
{
#ifdef Q_OS_UNIX
    if (!qobject_cast<QSslSocket *>(m_socket) && m_socket->state() == QAbstractSocket::ConnectedState
        && m_socket->bytesToWrite() == 0) {
        const auto fd = m_socket->socketDescriptor();
        while (fd >= 0 && size > 0) {
            const ssize_t n = ::send(int(fd), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            size -= n;
        }
    }
#endif
    if (size > 0)
        m_socket->write(data, size);
}

void WebSocketConnection::sendText(const QString &text)
{
    if (m_open && !m_closeSent && !m_ended)
        send(WexaWebSocket::Text, text.toUtf8());
    else if (m_module)
        m_module->d_func()->warnNotOpen(m_id);
}

void WebSocketConnection::sendBinary(const QByteArray &data)
{
    if (m_open && !m_closeSent && !m_ended)
        send(WexaWebSocket::Binary, data);
    else if (m_module)
        m_module->d_func()->warnNotOpen(m_id);
}

void WebSocketConnection::closeByScript(int code, const QString &reason)
{
    if (m_ended || m_closeSent)
        return;
    if (!m_open) {
        fail(QStringLiteral("closed before the connection opened"));
        return;
    }
    if (!send(WexaWebSocket::Close, closeCodeBytes(code) + reason.toUtf8()))
        return;
    m_closeSent = true;
    startHandshakeTime(CloseTimeoutMs);
}

void WebSocketConnection::closeNow()
{
    m_module = nullptr; // no one listens any more
    m_ended = true;
    m_timer.stop();
    m_stallTimer.stop();
    if (!m_socket)
        return;
    if (m_open && !m_closeSent)
        writeFrame(WexaWebSocket::Close, closeCodeBytes(WexaWebSocket::CloseGoingAway));
    m_socket->flush();
    m_socket->abort();
}

// The TCP connection ended.
void WebSocketConnection::lost()
{
    if (m_ended)
        return;
    if (m_open && !m_closeReceived && m_socket->bytesAvailable() > 0)
        readAvailable(); // what came before the end
    if (m_ended)
        return;
    if (!m_open) {
        fail(m_sslError.isEmpty() ? m_socket->errorString() : m_sslError);
    } else if (m_closeReceived) {
        closed(m_closeCode, m_closeReason, true);
    } else if (m_closeSent) {
        closed(WexaWebSocket::CloseAbnormal, QString(), false); // cut while the script's close waited
    } else {
        // Cut without a close frame.
        fail(m_socket->errorString().isEmpty() ? QStringLiteral("connection lost") : m_socket->errorString());
    }
}

void WebSocketConnection::fail(const QString &message, int code)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_module)
        m_module->sendEventWithName(QStringLiteral("websocketFailed"),
                                    QVariantMap{{QStringLiteral("id"), m_id},
                                                {QStringLiteral("message"), message},
                                                {QStringLiteral("code"), code}});
    end();
}

void WebSocketConnection::closed(int code, const QString &reason, bool clean)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_module)
        m_module->sendEventWithName(QStringLiteral("websocketClosed"),
                                    QVariantMap{{QStringLiteral("id"), m_id},
                                                {QStringLiteral("code"), code},
                                                {QStringLiteral("reason"), reason},
                                                {QStringLiteral("clean"), clean}});
    end();
}

// Out of the module's map; deleted once Qt has left the socket's signal.
// The socket is cut once the loop has handed out this turn's notices (see
// disconnectAfterNotices()).
void WebSocketConnection::end()
{
    m_timer.stop();
    m_stallTimer.stop();
    if (m_module) {
        QMutexLocker lock(&m_module->d_func()->mutex);
        auto &sockets = m_module->d_func()->sockets;
        if (sockets.value(m_id) == this)
            sockets.remove(m_id);
    }
    m_module = nullptr;
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        QMetaObject::invokeMethod(m_socket, &QAbstractSocket::abort, Qt::QueuedConnection);
    }
    deleteLater();
}

WebSocketModule::WebSocketModule()
    : EventEmitter("WebSocketModule")
    , d_ptr(new WebSocketModulePrivate)
{
    d_ptr->q = this;
}

WebSocketModule::~WebSocketModule()
{
    Q_D(WebSocketModule);
    QList<QPointer<WebSocketConnection>> left;
    {
        QMutexLocker lock(&d->mutex);
        for (const QMetaObject::Connection &c : qAsConst(d->threadEnds))
            QObject::disconnect(c);
        d->threadEnds.clear();
        left = d->sockets.values();
        d->sockets.clear();
    }
    for (const QPointer<WebSocketConnection> &c : qAsConst(left)) {
        if (!c)
            continue;
        if (c->thread() == QThread::currentThread()) {
            c->closeNow();
            delete c.data();
        } else {
            WebSocketConnection *raw = c.data();
            QMetaObject::invokeMethod(raw, [raw] { raw->closeNow(); delete raw; }, Qt::QueuedConnection);
        }
    }
}

QStringList WebSocketModule::supportedEvents()
{
    return {QStringLiteral("websocketOpen"), QStringLiteral("websocketMessage"), QStringLiteral("websocketFailed"),
            QStringLiteral("websocketClosed")};
}

void WebSocketModule::connect(const QVariant &url, const QVariant &protocols, const QVariant &options,
                              const QVariant &socketId)
{
    Q_D(WebSocketModule);
    const int id = socketId.toInt();
    {
        QMutexLocker lock(&d->mutex);
        if (d->sockets.value(id)) {
            lock.unlock();
            wexa_warning(Tag, "web socket id %d is in use", id);
            return;
        }
    }
    auto *c = new WebSocketConnection(this, id);
    {
        QMutexLocker lock(&d->mutex);
        d->sockets.insert(id, c);
    }
    d->watchThread(QThread::currentThread());
    const QString text = url.toString();
    const QUrl u(text, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        c->fail(QStringLiteral("invalid web socket URL \"%1\": ws:// or wss:// and a host are required").arg(text));
        return;
    }
    QStringList list;
    if (protocols.canConvert<QVariantList>()) {
        for (const QVariant &p : protocols.toList())
            list.append(p.toString());
    }
    WexaWebSocket::Headers headers;
    const QVariantMap given = options.toMap().value(QStringLiteral("headers")).toMap();
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        headers.append(qMakePair(it.key().toUtf8(), it.value().toString().toUtf8()));
    // Nothing of the script's goes into the request as a line of its own.
    const QString problem = WexaWebSocket::requestProblem(list, headers);
    if (!problem.isEmpty()) {
        c->fail(problem);
        return;
    }
    c->open(u, list, headers);
}

void WebSocketModule::send(const QVariant &message, const QVariant &socketId)
{
    sendTextMessage(message.toString(), socketId.toInt());
}

void WebSocketModule::sendBinary(const QVariant &data, const QVariant &socketId)
{
    Q_D(WebSocketModule);
    const int id = socketId.toInt();
    const QByteArray bytes = data.userType() == QMetaType::QByteArray ? data.toByteArray()
                                                                      : QByteArray::fromBase64(data.toString().toLatin1());
    if (!d->withSocket(id, [bytes](WebSocketConnection *c) { c->sendBinary(bytes); }))
        d->warnNotOpen(id);
}

void WebSocketModule::close(const QVariant &code, const QVariant &reason, const QVariant &socketId)
{
    Q_D(WebSocketModule);
    const int closeCode = closeCodeOf(code);
    const QString closeReason = closeReasonOf(reason);
    d->withSocket(socketId.toInt(),
                  [closeCode, closeReason](WebSocketConnection *c) { c->closeByScript(closeCode, closeReason); });
}

void WebSocketModule::sendTextMessage(const QString &text, int socketId)
{
    Q_D(WebSocketModule);
    Q_EMIT textMessageSent(socketId, text);
    if (!d->withSocket(socketId, [text](WebSocketConnection *c) { c->sendText(text); }))
        d->warnNotOpen(socketId);
}

QList<int> WebSocketModule::socketIds() const
{
    Q_D(const WebSocketModule);
    QMutexLocker lock(&d->mutex);
    return d->sockets.keys();
}
