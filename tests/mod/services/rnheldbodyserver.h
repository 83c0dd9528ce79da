// An HTTP server on 127.0.0.1 for one download that a test holds running:
// the first part of the body goes out at once, the rest when the test lets
// it go.

#ifndef RNHELDBODYSERVER_H
#define RNHELDBODYSERVER_H

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <unistd.h>

// Answers one request with body, of which it sends the first `sent` bytes
// at once and holds the rest back until release(): a download stays
// running, with its first part written, as long as the test looks at it.
// Runs on the test's thread.
class HeldBodyServer : public QTcpServer
{
public:
    HeldBodyServer(const QByteArray &body, int sent) : m_body(body), m_sent(sent) {}

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/held").arg(serverPort())); }

    // Sends what is held back, and closes.
    void release()
    {
        m_released = true;
        sendRest();
    }
    // Closes without what is held back: the body ends cut short.
    void cut()
    {
        m_done = true;
        if (m_socket)
            m_socket->disconnectFromHost();
    }
    // Whether a request came and its answer began.
    bool answered() const { return m_answered; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_socket) {
            ::close(int(descriptor));
            return;
        }
        m_socket = new QTcpSocket(this);
        m_socket->setSocketDescriptor(descriptor);
        connect(m_socket.data(), &QTcpSocket::readyRead, this, [this] {
            m_request += m_socket->readAll();
            if (m_answered || !m_request.contains("\r\n\r\n"))
                return;
            m_answered = true;
            m_socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: "
                            + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body.left(m_sent));
            sendRest();
        });
    }

private:
    void sendRest()
    {
        if (!m_released || !m_answered || !m_socket || m_done)
            return;
        m_done = true;
        m_socket->write(m_body.mid(m_sent));
        m_socket->disconnectFromHost();
    }

    const QByteArray m_body;
    const int m_sent;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
    bool m_answered = false;
    bool m_released = false;
    bool m_done = false;
};

#endif // RNHELDBODYSERVER_H
