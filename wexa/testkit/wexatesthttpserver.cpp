/*
 * Serves prepared HTTP answers on the loopback address, plain or over TLS, and records what
 * clients sent. incomingConnection() wraps each descriptor in a socket, and serve() collects one
 * request, looks up its route and sends either a formed answer in pieces or, through serveRaw(),
 * exact bytes with a chosen kind of ending. The sending is driven by the socket's signals, so the
 * thread of the server needs an event loop. Routes and records are shared under m_mutex, which
 * lets another thread set and read them meanwhile. The static helpers build answers, chunks, coded
 * bodies and a certificate for the TLS case.
 */
#include "wexatesthttpserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtNetwork/QSslSocket>

#include <sys/socket.h>
#include <zlib.h>

namespace {

// The state of one connection, a child of its socket and deleted with it. It is also the context
// of the lambdas and timers below, which therefore stop when it goes.
struct Connection : QObject
{
    QByteArray buffer;
    qint64 expected = -1;
    bool answered = false;
    // Bytes of the body handed to the socket; the head is not counted.
    qint64 sent = 0;
    qint64 total = 0;
    // The number of body bytes after which the connection is cut; -1 for no cut.
    qint64 limit = -1;
    int delay = 0;
    bool generated = false;
    bool raw = false; // the answer is the route's raw one, sent by serveRaw()
    QByteArray body;
};

} // namespace

WexaTestHttpServer::WexaTestHttpServer(QObject *parent)
    : QTcpServer(parent)
{
}

WexaTestHttpServer::~WexaTestHttpServer() = default;

bool WexaTestHttpServer::listenPlain()
{
    // Set before listening, as incomingConnection() and url() go by it. Port 0 lets the system
    // pick a free port.
    m_tls = false;
    return listen(QHostAddress::LocalHost, 0);
}

bool WexaTestHttpServer::listenTls(const QSslCertificate &cert, const QSslKey &key)
{
    m_tls = true;
    m_cert = cert;
    m_key = key;
    return listen(QHostAddress::LocalHost, 0);
}

// Replaces an earlier route of the same path. A request already being answered goes on with its
// own copy.
void WexaTestHttpServer::setRoute(const QByteArray &path, const Route &route)
{
    QMutexLocker lock(&m_mutex);
    m_routes.insert(path, route);
}

// Needs a listening server, since the port is known only then. path has to bring its own leading
// slash.
QUrl WexaTestHttpServer::url(const QByteArray &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(serverPort())
                    .arg(QString::fromLatin1(path)));
}

QList<WexaTestHttpServer::Request> WexaTestHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// The bytes of all connections in the order they were read, so those of parallel requests may be
// mixed. Over TLS they are the decrypted ones.
QByteArray WexaTestHttpServer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

int WexaTestHttpServer::connections() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

// Handles the descriptor itself and queues nothing, so nextPendingConnection() has nothing to
// give.
void WexaTestHttpServer::incomingConnection(qintptr descriptor)
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_connections;
    }
    QTcpSocket *socket;
    if (m_tls) {
        auto *ssl = new QSslSocket(this);
        ssl->setSocketDescriptor(descriptor);
        // Certificate and key have to be in place before startServerEncryption() begins the
        // handshake.
        ssl->setLocalCertificate(m_cert);
        ssl->setPrivateKey(m_key);
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), ssl, [ssl] { ssl->ignoreSslErrors(); });
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
    serve(socket);
}

void WexaTestHttpServer::serve(QTcpSocket *socket)
{
    auto *conn = new Connection;
    conn->setParent(socket);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Covers failures that come without a disconnect, such as a broken TLS handshake; asking twice
    // for deletion is harmless.
    connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });

    // Sends the next part of the body and closes after the last. It runs once after the head and
    // then again each time the socket has written something.
    auto pump = [socket, conn]() {
        // Keep at most a few chunks in flight: memory stays flat.
        while (conn->sent < conn->total && socket->bytesToWrite() < 256 * 1024) {
            qint64 n = qMin<qint64>(64 * 1024, conn->total - conn->sent);
            // With a total of 200000 and a limit of 100000, the pieces are 65536 and 34464 bytes;
            // then n is 0 and the loop ends.
            if (conn->limit >= 0)
                n = qMin(n, conn->limit - conn->sent);
            if (n <= 0)
                break;
            QByteArray chunk;
            // Each byte follows from its offset, so a very large body never has to exist in
            // memory.
            if (conn->generated) {
                chunk.resize(int(n));
                for (qint64 i = 0; i < n; ++i)
                    chunk[int(i)] = generatedByte(conn->sent + i);
            } else {
                chunk = conn->body.mid(int(conn->sent), int(n));
            }
            socket->write(chunk);
            conn->sent += n;
            // One piece per run; the next waits for the timer that bytesWritten starts.
            if (conn->delay > 0)
                break;
        }
        // The head still announces the full total, so the client gets fewer bytes than it was
        // promised.
        const bool cut = conn->limit >= 0 && conn->sent >= conn->limit;
        // Waits for an empty send buffer. For an empty body that is the run after the head was
        // written.
        if ((conn->sent >= conn->total || cut) && socket->bytesToWrite() == 0) {
            socket->disconnectFromHost();
            if (cut)
                socket->abort();
        }
    };

    connect(socket, &QTcpSocket::bytesWritten, conn, [socket, conn, pump] {
        // A raw answer has its own handlers in serveRaw(); pumping here as well would close its
        // connection, as total is still 0.
        if (!conn->answered || conn->raw)
            return;
        if (conn->delay > 0)
            QTimer::singleShot(conn->delay, conn, pump);
        else
            pump();
        Q_UNUSED(socket);
    });

    connect(socket, &QTcpSocket::readyRead, conn, [this, socket, conn, pump] {
        const QByteArray bytes = socket->readAll();
        conn->buffer += bytes;
        {
            QMutexLocker lock(&m_mutex);
            m_received += bytes;
        }
        // One request per connection: later bytes are recorded above but not answered.
        if (conn->answered)
            return;
        const int headerEnd = conn->buffer.indexOf("\r\n\r\n");
        // The head may come in several reads; buffer keeps what there is until the empty line
        // arrives.
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = conn->buffer.left(headerEnd).split('\n');
        Request req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                req.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        // A missing length, or one that is no number, counts as 0.
        const qint64 length = req.headers.value("content-length", "0").toLongLong();
        // The 4 bytes are the empty line that ends the head. The request counts only when its body
        // is whole.
        if (conn->buffer.size() - headerEnd - 4 < length)
            return;
        req.body = conn->buffer.mid(headerEnd + 4, int(length));
        // Set before anything is written, as the bytesWritten handler ignores the connection until
        // then.
        conn->answered = true;

        Route route;
        {
            // Held for the record and the lookup only, not while the answer is sent.
            QMutexLocker lock(&m_mutex);
            m_requests.append(req);
            // Routes are found without the query, while the recorded path keeps it.
            const QList<QByteArray> parts = req.path.split('?');
            Route notFound;
            notFound.status = 404;
            notFound.body = "not found";
            route = m_routes.value(parts.value(0), notFound);
            // "/a?next" finds the route of "/a" and, if that has a nextRaw, gets it as a plain raw
            // answer.
            if (parts.value(1) == "next" && !route.nextRaw.isEmpty()) {
                Route next;
                next.raw = route.nextRaw;
                route = next;
            }
        }
        if (!route.raw.isEmpty() || !route.endless.isEmpty()) {
            conn->raw = true;
            serveRaw(socket, conn, route);
            return;
        }
        conn->generated = route.generatedSize >= 0;
        conn->body = route.body;
        conn->total = conn->generated ? route.generatedSize : route.body.size();
        conn->limit = route.cutAfter;
        conn->delay = route.chunkDelayMs;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\nConnection: close\r\n";
        // Without it, only the close of the connection marks the end of the body.
        if (route.contentLength)
            head += "Content-Length: " + QByteArray::number(conn->total) + "\r\n";
        if (!route.location.isEmpty())
            head += "Location: " + route.location + "\r\n";
        for (const auto &h : qAsConst(route.headers))
            head += h.first + ": " + h.second + "\r\n";
        head += "\r\n";
        socket->write(head);
        pump();
    });
}

// Sends route.raw in one of three ways: byte by byte if trickleMs is set, at once and then closed,
// or followed by route.endless without end. The trickle comes first and leaves endless out.
void WexaTestHttpServer::serveRaw(QTcpSocket *socket, QObject *conn, const Route &route)
{
    // Closed with nothing lingering, the socket sends a reset.
    if (route.reset) {
        // Lingering switched on with a time of zero, which turns the close into a reset.
        const struct linger now = {1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    auto *tls = qobject_cast<QSslSocket *>(socket);
    const auto end = [socket, tls, route] {
        // withoutTlsClose has a meaning only for TLS; a plain socket with it closes in the normal
        // way.
        if (!route.reset && !(route.withoutTlsClose && tls)) {
            socket->disconnectFromHost();
            return;
        }
        // A reset, or a close under the TLS session (abort() sends no TLS
        // close), drops what the socket still holds. A TLS socket says its
        // bytes were written before it moves them, encrypted, to its own
        // socket: those go out first.
        if (!tls) {
            socket->abort();
            return;
        }
        // Back through the event loop first, so that the socket can encrypt what it holds before
        // the count is read.
        QTimer::singleShot(0, tls, [tls] {
            if (tls->encryptedBytesToWrite() == 0) {
                tls->abort();
                return;
            }
            connect(tls, &QSslSocket::encryptedBytesWritten, tls, [tls] {
                if (tls->encryptedBytesToWrite() == 0)
                    tls->abort();
            });
        });
    };
    if (route.trickleMs > 0) {
        auto *timer = new QTimer(conn);
        // Shared, because the lambda cannot change a plain copy it has captured.
        auto sent = QSharedPointer<int>::create(0);
        connect(timer, &QTimer::timeout, conn, [socket, timer, sent, route, end] {
            if (*sent < route.raw.size()) {
                socket->write(route.raw.mid((*sent)++, 1));
                return;
            }
            // Stopped first, so that end() runs only once.
            timer->stop();
            end();
        });
        timer->start(route.trickleMs);
        return;
    }
    socket->write(route.raw);
    // disconnectFromHost() still sends the bytes waiting in the buffer before it closes, so the
    // end follows right behind them.
    if (route.endless.isEmpty() && route.closeAtOnce && !route.reset && !route.withoutTlsClose) {
        socket->disconnectFromHost();
        return;
    }
    if (route.endless.isEmpty()) {
        auto ended = QSharedPointer<bool>::create(false);
        connect(socket, &QTcpSocket::bytesWritten, conn, [socket, end, ended] {
            // bytesWritten may come several times, for parts of the answer and again during the
            // ending; the flag lets end() run once.
            if (*ended || socket->bytesToWrite() > 0)
                return;
            *ended = true;
            end();
        });
        return;
    }
    // A few hundred KiB in flight at most: the test's memory stays flat.
    QByteArray block;
    // Whole repeats only, so the pattern goes on unbroken from block to block: 16 bytes fit 4096
    // times.
    while (block.size() < 64 * 1024)
        block += route.endless;
    // A TLS socket encrypts at once: its pending bytes are encrypted ones.
    const auto pump = [socket, tls, block] {
        while (socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0) < 256 * 1024
               && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(block);
    };
    connect(socket, &QTcpSocket::bytesWritten, conn, pump);
    // bytesWritten alone would not tell when encrypted bytes have left and there is room again.
    if (tls)
        connect(tls, &QSslSocket::encryptedBytesWritten, conn, pump);
    pump();
}

// Any coding other than "gzip" and "deflate" gives raw deflate data. An empty result means that
// zlib could not start.
QByteArray WexaTestHttpServer::coded(const QByteArray &data, const QByteArray &coding)
{
    z_stream z = {};
    // The window size of zlib, 15, also selects the wrapper: 16 more asks for gzip, the plain
    // value for zlib, a negative one for none.
    const int bits = coding == "gzip" ? 31 : coding == "deflate" ? 15 : -15;
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // deflateBound() gives room for the worst case, so the single call with Z_FINISH below can
    // complete the stream.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Adds no length by itself, so a row can leave it out or state a wrong one. The lines of head come
// without their line ends.
QByteArray WexaTestHttpServer::answer(int status, const QList<QByteArray> &head, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nConnection: close\r\n";
    for (const QByteArray &line : head)
        out += line + "\r\n";
    return out + "\r\n" + body;
}

// The size is in hexadecimal: 65536 bytes give "10000". Empty data gives "0" and an empty line,
// which ends a chunked body, so it must not be used for a chunk in the middle.
QByteArray WexaTestHttpServer::chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// Needs the openssl program and a writable dir, where both files stay. It blocks until the program
// ends, for at most 30 seconds.
bool WexaTestHttpServer::makeCertificate(const QString &dir, QSslCertificate *cert, QSslKey *key)
{
    const QString certPath = QDir(dir).filePath(QStringLiteral("server.crt"));
    const QString keyPath = QDir(dir).filePath(QStringLiteral("server.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certPath});
    // waitForFinished() also fails if the program could not be started.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile c(certPath), k(keyPath);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return false;
    *cert = QSslCertificate(&c, QSsl::Pem);
    *key = QSslKey(&k, QSsl::Rsa, QSsl::Pem);
    // The files may open and still hold no valid PEM, which shows only as a null certificate or
    // key.
    return !cert->isNull() && !key->isNull();
}
