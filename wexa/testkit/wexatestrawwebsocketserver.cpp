/*
 * Speaks the server side of the WebSocket protocol by hand over plain TCP, so that a test decides
 * which bytes a client gets. Each accepted socket gets a Connection, whose input is parsed first
 * as an HTTP request and then frame by frame; what the client sent is kept in lists for the test
 * to read. Socket signals drive all of this, so the creating thread must handle events. The
 * settings are shared by the connections and looked up when needed, so those for the handshake
 * must be set before a client connects.
 */
#include "wexatestrawwebsocketserver.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

// State of one accepted socket. It stays in m_open from accept() until the socket disconnects, and
// is deleted there or in the server's destructor.
struct WexaTestRawWebSocketServer::Connection
{
    QTcpSocket *socket = nullptr;
    int index = 0; // in the order of acceptance
    // Bytes received but not yet parsed; can end in the middle of a request or frame.
    QByteArray in;
    // Set once the handshake answer is written; until then nothing else may be sent.
    bool open = false;
    // Ping bytes queued so far, headers included.
    qint64 flooded = 0;
};

WexaTestRawWebSocketServer::WexaTestRawWebSocketServer(QObject *parent)
    : QObject(parent)
{
}

WexaTestRawWebSocketServer::~WexaTestRawWebSocketServer()
{
    // The sockets are the server's children: they go with it, silently.
    for (Connection *c : qAsConst(m_open)) {
        // Deleting the server closes its sockets. Without this, their disconnected signal would
        // run the handler from accept() on a Connection that is already deleted.
        QObject::disconnect(c->socket, nullptr, this, nullptr);
        delete c;
    }
    delete m_server;
}

bool WexaTestRawWebSocketServer::listen()
{
    m_server = new QTcpServer;
    connect(m_server, &QTcpServer::newConnection, this, &WexaTestRawWebSocketServer::accept);
    // Port 0 lets the system pick a free one, so tests can run side by side; url() gives the real
    // port only after this.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl WexaTestRawWebSocketServer::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/raw").arg(m_server ? m_server->serverPort() : 0));
}

QByteArray WexaTestRawWebSocketServer::frameHeader(uchar first, qint64 length)
{
    QByteArray out(1, char(first));
    uchar bytes[8];
    // The length takes the shortest form: 125 is the single byte 125, 126 becomes the marker 126
    // and the bytes 00 7E, and 65536 becomes the marker 127 and eight bytes.
    if (length <= 125) {
        out += char(length);
    } else if (length <= 0xffff) {
        out += char(126);
        qToBigEndian<quint16>(quint16(length), bytes);
        out += QByteArray(reinterpret_cast<const char *>(bytes), 2);
    } else {
        out += char(127);
        qToBigEndian<quint64>(quint64(length), bytes);
        out += QByteArray(reinterpret_cast<const char *>(bytes), 8);
    }
    return out;
}

QByteArray WexaTestRawWebSocketServer::frame(uchar first, const QByteArray &payload)
{
    return frameHeader(first, payload.size()) + payload;
}

QByteArray WexaTestRawWebSocketServer::closePayload(int code, const QByteArray &reason)
{
    uchar bytes[2];
    // Network byte order: code 1000 becomes 03 E8.
    qToBigEndian<quint16>(quint16(code), bytes);
    return QByteArray(reinterpret_cast<const char *>(bytes), 2) + reason;
}

void WexaTestRawWebSocketServer::sendToAll(const QByteArray &bytes)
{
    for (Connection *c : qAsConst(m_open)) {
        if (c->open)
            c->socket->write(bytes);
    }
}

void WexaTestRawWebSocketServer::sendTo(int index, const QByteArray &bytes)
{
    for (Connection *c : qAsConst(m_open)) {
        if (c->index == index && c->open)
            c->socket->write(bytes);
    }
}

void WexaTestRawWebSocketServer::cut(int index)
{
    for (Connection *c : qAsConst(m_open)) {
        if (c->index == index)
            c->socket->disconnectFromHost();
    }
}

void WexaTestRawWebSocketServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *c = new Connection;
        c->socket = socket;
        // Numbers are not reused when a connection ends, so an index keeps meaning the same
        // client.
        c->index = m_connections++;
        m_open.append(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { read(c); });
        // Each time the socket gets rid of some bytes, the flood tops it up again.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] { flood(c); });
        // The socket is the sender of this signal and must outlive the handler, hence
        // deleteLater(); the Connection can go at once.
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            m_open.removeOne(c);
            c->socket->deleteLater();
            delete c;
        });
    }
}

void WexaTestRawWebSocketServer::read(Connection *c)
{
    if (c->open && !m_reads)
        return;
    c->in += c->socket->readAll();
    if (!c->open) {
        // The request may come in pieces; until its empty line is there, the bytes wait for the
        // next readyRead.
        const int end = c->in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray request = c->in.left(end);
        // Anything behind the request stays in the buffer and is parsed as frames below.
        c->in.remove(0, end + 4);
        m_requests.append(request);
        QByteArray key, protocol;
        for (const QByteArray &line : request.split('\n')) {
            // Header names are compared in lower case because HTTP ignores their case. A line
            // without a colon is taken whole as the name and matches neither.
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            if (name == "sec-websocket-key")
                key = value;
            else if (name == "sec-websocket-protocol")
                protocol = value.split(',').first().trimmed();
        }
        // The client works out the same hash from the key it sent and refuses the connection if
        // the two differ.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + accept + "\r\n";
        if (!protocol.isEmpty())
            answer += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
        // Goes out in one write, so the client may find the first frames in the same read as the
        // handshake answer.
        c->socket->write(answer + "\r\n" + m_after);
        // Must come before flood(), which does nothing for a connection that is not open.
        c->open = true;
        flood(c);
        if (!m_reads) {
            // Takes in no more than a byte: the rest stays in the kernel's buffers.
            c->socket->setReadBufferSize(1);
            return;
        }
    }
    // The client's frames: masked, each taken whole.
    for (;;) {
        // Each pass takes one complete frame or returns with the buffer untouched, to try again
        // when more bytes arrive.
        if (c->in.size() < 2)
            return;
        const uchar *h = reinterpret_cast<const uchar *>(c->in.constData());
        const int opCode = h[0] & 0x0f;
        qint64 length = h[1] & 0x7f;
        int at = 2;
        if (length == 126) {
            if (c->in.size() < 4)
                return;
            length = qFromBigEndian<quint16>(h + 2);
            at = 4;
        } else if (length == 127) {
            if (c->in.size() < 10)
                return;
            length = qint64(qFromBigEndian<quint64>(h + 2));
            at = 10;
        }
        // The 4 is the mask key between header and payload: a two-byte text message takes 2 + 4 +
        // 2 = 8 bytes.
        if (c->in.size() < at + 4 + length)
            return;
        QByteArray payload = c->in.mid(at + 4, int(length));
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(payload.at(i) ^ c->in.at(at + i % 4));
        // Only after unmasking, which reads the key from this buffer.
        c->in.remove(0, at + 4 + int(length));
        if (opCode == 0x8) {
            // A close frame without a code is noted as 1005, the protocol's number for no status.
            // Code and reason are appended together, so the same position in both lists belongs to
            // the same frame.
            m_closeCodes.append(payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1005);
            m_closeReasons.append(payload.mid(2));
            if (!m_onClose.isEmpty())
                c->socket->write(m_onClose);
            if (m_answerClose) {
                // Echoes the client's code; if it sent none, the answer has an empty payload too.
                c->socket->write(frame(0x88, payload.left(2)));
                c->socket->disconnectFromHost();
            }
            // disconnectFromHost() can emit disconnected right away and so delete c, which must
            // not be touched after it.
            return;
        }
        // Pings, pongs and continuation frames have been taken off the buffer by now and leave no
        // record.
        if (opCode == 0x1 || opCode == 0x2) {
            m_messages.append(payload);
            if (!m_onMessage.isEmpty())
                c->socket->write(m_onMessage);
        }
    }
}

// Pings while the way out takes them, up to the flood's bound.
void WexaTestRawWebSocketServer::flood(Connection *c)
{
    if (!c->open || m_floodBytes <= 0)
        return;
    const QByteArray ping = frame(0x89, QByteArray(125, 'p'));
    // Stops at 256 KiB waiting in the socket, so a client that does not read cannot make the queue
    // grow to the full bound; bytesWritten resumes it. Each ping counts 127 bytes with its header,
    // so a bound of 1270 gives ten.
    while (c->flooded < m_floodBytes && c->socket->bytesToWrite() < 256 * 1024) {
        c->socket->write(ping);
        c->flooded += ping.size();
    }
}
