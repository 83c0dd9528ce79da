/*
 * Runs an echo server whose observations a test can read back. A listen call creates the server
 * and routes its new connections to accept(), which wires each socket's signals to lambdas that
 * answer messages and update the shared counters and lists. One of the listen calls must come
 * before url(), which takes its port from the running server.
 */
#include "wexatestwebsocketserver.h"

#include <QtNetwork/QSslConfiguration>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

WexaTestWebSocketServer::WexaTestWebSocketServer(QObject *parent)
    : QObject(parent)
{
}

WexaTestWebSocketServer::~WexaTestWebSocketServer()
{
    if (m_server)
        m_server->close();
    qDeleteAll(m_open);
}

bool WexaTestWebSocketServer::listenPlain()
{
    m_server = new QWebSocketServer(QStringLiteral("wexa-test"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::newConnection, this, &WexaTestWebSocketServer::accept);
    // Port 0 lets the system pick a free port, so servers running side by side don't collide;
    // url() reports the one chosen.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool WexaTestWebSocketServer::listenTls(const QSslCertificate &cert, const QSslKey &key)
{
    m_tls = true;
    m_server = new QWebSocketServer(QStringLiteral("wexa-test"), QWebSocketServer::SecureMode, this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(cert);
    config.setPrivateKey(key);
    // No certificate is asked of the client.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(config);
    connect(m_server, &QWebSocketServer::newConnection, this, &WexaTestWebSocketServer::accept);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl WexaTestWebSocketServer::url(const QString &path) const
{
    QUrl u;
    u.setScheme(m_tls ? QStringLiteral("wss") : QStringLiteral("ws"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(m_server ? m_server->serverPort() : 0);
    u.setPath(path);
    return u;
}

void WexaTestWebSocketServer::accept()
{
    // Takes sockets until null is returned, as several may be pending.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        m_open.append(socket);
        // Shared by the text and disconnect lambdas of this socket; the latter frees it.
        bool *serverCloses = new bool(false);
        connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket, serverCloses](const QString &text) {
            if (text == QLatin1String("drop")) {
                socket->abort();
                return;
            }
            if (text.startsWith(QLatin1String("close "))) {
                // "close 4000 bye now" gives code 4000 and reason "bye now", since the last
                // section runs to the end.
                const QString code = text.section(QLatin1Char(' '), 1, 1);
                *serverCloses = true;
                socket->close(QWebSocketProtocol::CloseCode(code.toInt()), text.section(QLatin1Char(' '), 2));
                return;
            }
            // Counted before sending, so a client holding its echo finds it counted; commands
            // returned earlier and are not.
            ++m_echoed;
            socket->sendTextMessage(text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, socket](const QByteArray &data) {
            ++m_echoed;
            socket->sendBinaryMessage(data);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket, serverCloses] {
            if (!*serverCloses && socket->closeCode() != QWebSocketProtocol::CloseCodeAbnormalDisconnection)
                m_clientCloses.append(qMakePair(int(socket->closeCode()), socket->closeReason()));
            delete serverCloses;
            m_open.removeOne(socket);
            // Deferred, because the socket is still emitting the signal that runs this.
            socket->deleteLater();
        });
    }
}
