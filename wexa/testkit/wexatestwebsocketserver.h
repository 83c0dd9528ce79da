#ifndef WEXATESTWEBSOCKETSERVER_H
#define WEXATESTWEBSOCKETSERVER_H

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

class QWebSocket;
class QWebSocketServer;

// A web socket server on 127.0.0.1 for tests, plain or TLS. It echoes text
// and binary messages; the text "close CODE REASON" makes it close with
// that code and reason, and "drop" cuts the connection without a close
// frame. Lives on the thread that creates it.
class WexaTestWebSocketServer : public QObject
{
    Q_OBJECT
public:
    explicit WexaTestWebSocketServer(QObject *parent = nullptr);
    ~WexaTestWebSocketServer() override;

    bool listenPlain();
    // TLS with the given certificate and key (WexaTestHttpServer::makeCertificate()).
    bool listenTls(const QSslCertificate &cert, const QSslKey &key);
    QUrl url(const QString &path = QStringLiteral("/")) const;

    int connectionCount() const { return m_connections; }
    int openCount() const { return m_open.size(); }
    // The code and reason of each close a client started, in order.
    QList<QPair<int, QString>> clientCloses() const { return m_clientCloses; }
    // Messages echoed so far.
    qint64 echoed() const { return m_echoed; }

private:
    void accept();
    QWebSocketServer *m_server = nullptr;
    QList<QWebSocket *> m_open;
    QList<QPair<int, QString>> m_clientCloses;
    int m_connections = 0;
    qint64 m_echoed = 0;
    bool m_tls = false;
};

#endif // WEXATESTWEBSOCKETSERVER_H
