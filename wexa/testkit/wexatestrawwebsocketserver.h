#ifndef WEXATESTRAWWEBSOCKETSERVER_H
#define WEXATESTRAWWEBSOCKETSERVER_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

class QTcpServer;
class QTcpSocket;

// A web socket server on 127.0.0.1 that writes its frames byte by byte, for
// tests of a client against a server that breaks the protocol, floods it or
// never answers. Every connection: the handshake request is read and
// answered (choosing the first protocol offered), then the bytes set with
// setAfterHandshake() go out; the client's frames are read, and its close
// frame is answered as the settings say. Lives on the thread that creates it.
class WexaTestRawWebSocketServer : public QObject
{
    Q_OBJECT
public:
    explicit WexaTestRawWebSocketServer(QObject *parent = nullptr);
    ~WexaTestRawWebSocketServer() override;

    bool listen();
    QUrl url() const;

    // Sent right after the handshake answer.
    void setAfterHandshake(const QByteArray &bytes) { m_after = bytes; }
    // Sent when a client's close frame comes, before any answer to it.
    void setOnClose(const QByteArray &bytes) { m_onClose = bytes; }
    // Sent when a client's data message comes (one that ends a frame).
    void setOnMessage(const QByteArray &bytes) { m_onMessage = bytes; }
    // Bytes to every open connection now.
    void sendToAll(const QByteArray &bytes);
    // Bytes now to the connection accepted as the index-th (from 0), if it
    // is still open.
    void sendTo(int index, const QByteArray &bytes);
    // Ends that connection now, without a close frame.
    void cut(int index);
    // Whether a client's close frame gets a close frame back (the same code)
    // and the end of the connection; default true.
    void setAnswerClose(bool answer) { m_answerClose = answer; }
    // Whether anything is read after the handshake; default true. A server
    // that does not read leaves what the client sends in the kernel's buffers.
    void setReads(bool reads) { m_reads = reads; }
    // After the handshake: pings of 125 bytes as fast as the way out takes
    // them, at most maxBytes of them.
    void setPingFlood(qint64 maxBytes) { m_floodBytes = maxBytes; }

    // A frame as a server sends it: its first byte (FIN, reserved bits,
    // opcode) and the payload, the length in its shortest form, no mask.
    static QByteArray frame(uchar first, const QByteArray &payload);
    // The header alone of such a frame with a payload of length bytes.
    static QByteArray frameHeader(uchar first, qint64 length);
    // A close frame's payload: the code and reason.
    static QByteArray closePayload(int code, const QByteArray &reason = QByteArray());

    int connectionCount() const { return m_connections; }
    int openCount() const { return m_open.size(); }
    // The handshake requests as they came, each up to its empty line.
    QList<QByteArray> requests() const { return m_requests; }
    // The code of each close frame clients sent (1005 for none), in order.
    QList<int> closeCodes() const { return m_closeCodes; }
    // The reason of each close frame clients sent, its bytes as they came.
    QList<QByteArray> closeReasons() const { return m_closeReasons; }
    // Data messages from clients, unmasked (a whole frame each).
    QList<QByteArray> messages() const { return m_messages; }

private:
    struct Connection;
    void accept();
    void read(Connection *c);
    void flood(Connection *c);

    QTcpServer *m_server = nullptr;
    QList<Connection *> m_open;
    QByteArray m_after;
    QByteArray m_onClose;
    QByteArray m_onMessage;
    bool m_answerClose = true;
    bool m_reads = true;
    qint64 m_floodBytes = 0;
    int m_connections = 0;
    QList<QByteArray> m_requests;
    QList<int> m_closeCodes;
    QList<QByteArray> m_closeReasons;
    QList<QByteArray> m_messages;
};

#endif // WEXATESTRAWWEBSOCKETSERVER_H
