#ifndef QMQTTCLIENT_H
#define QMQTTCLIENT_H

#include "vomodglobal.h"

#include "messaging/kit/qmqttmessage.h"

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>

class QSslConfiguration;

namespace QMQTT {

enum ConnectionState {
    STATE_INIT = 0,
    STATE_CONNECTING,
    STATE_CONNECTED,
    STATE_DISCONNECTED
};

enum ClientError {
    UnknownError = 0,
    SocketConnectionRefusedError,
    SocketRemoteHostClosedError,
    SocketHostNotFoundError,
    SocketAccessError,
    SocketResourceError,
    SocketTimeoutError,
    SocketNetworkError,
    SocketSslError,
    MqttProtocolViolationError,
    MqttPacketTooLargeError,
    MqttKeepAliveTimeoutError
};

class ClientPrivate;

// An MQTT 3.1 client ("MQIsdp", protocol level 3) over TCP or TLS.
//
// Owned by whoever creates it and living on the thread that creates it (the
// script thread in production): every call must come from that thread and
// every signal is emitted there. No lock is taken.
//
// Received QoS 1 and 2 messages are acknowledged (PUBACK, PUBREC) before
// received() is emitted, or, with automatic acknowledgement off, when
// acknowledge() is called for them; a QoS 2 message repeated before its
// PUBREL is acknowledged again but delivered once, and a message repeated
// before it was acknowledged is not delivered again. TLS always verifies the broker's
// certificate chain and host name; certificate errors are never ignored.
// A packet from the broker above maximumPacketSize() or breaking the
// protocol closes the connection with an error.
//
// Signals: connected(code) for every CONNACK (0 = accepted; a refused
// CONNACK closes the connection), error() once per failed connection
// (socket, TLS, protocol), always before disconnected(); a close that the
// broker starts counts as SocketRemoteHostClosedError. disconnected() follows
// every connection that reached TCP level; a local disconnectFromHost() gives
// disconnected() only.
class Client : public QObject
{
    Q_OBJECT
public:
    // The largest remaining length accepted from the broker (64 MiB).
    static constexpr int maximumPacketSize() { return 64 * 1024 * 1024; }

    Client(const QString &host, quint16 port, bool ssl, QObject *parent = nullptr);
    ~Client() override;

    QString host() const;
    quint16 port() const;
    bool isSsl() const;

    // Seconds between PINGREQs once connected; 0 turns keep-alive off.
    // The CONNACK is awaited for one keep-alive interval, or for
    // connectTimeout() when keep-alive is off; then the connection fails
    // with MqttKeepAliveTimeoutError.
    quint16 keepAlive() const;
    void setKeepAlive(quint16 seconds);
    // Milliseconds; 30 000 unless set.
    int connectTimeout() const;
    void setConnectTimeout(int msecs);
    QString clientId() const;
    void setClientId(const QString &clientId);
    bool cleanSession() const;
    void setCleanSession(bool clean);
    QString username() const;
    void setUsername(const QString &username);
    QString password() const;
    void setPassword(const QString &password);
    // The will goes into CONNECT when its topic is not empty. QoS above 2
    // is taken as 2.
    QString willTopic() const;
    void setWillTopic(const QString &topic);
    QString willMessage() const;
    void setWillMessage(const QString &message);
    quint8 willQos() const;
    void setWillQos(quint8 qos);
    bool willRetain() const;
    void setWillRetain(bool retain);

    // TLS settings (CA certificates and the like). Peer verification is
    // always on, whatever the configuration says. Defaults to the
    // application's default configuration.
    QSslConfiguration sslConfiguration() const;
    void setSslConfiguration(const QSslConfiguration &configuration);

    // On (the default): each received QoS 1 or 2 message is acknowledged as
    // it comes, before received(). Off: only by acknowledge(), so that the
    // receiver acknowledges what it has kept (the broker keeps the rest).
    bool autoAcknowledge() const;
    void setAutoAcknowledge(bool on);
    // Acknowledges a received QoS 1 or 2 message of the current connection
    // not acknowledged yet; false (nothing sent) for any other message.
    bool acknowledge(const QMQTT::Message &message);

    ConnectionState connectionState() const;
    bool isConnectedToHost() const;

    // Each answers the packet id used, or 0 when nothing was sent (not
    // connected, QoS above 2, topic or packet too large). QoS 0 publishes
    // answer 0 and emit published(0, 0) at once.
    quint16 subscribe(const QString &topic, quint8 qos = 0);
    quint16 unsubscribe(const QString &topic);
    quint16 publish(const QMQTT::Message &message);

public Q_SLOTS:
    // Opens the connection and sends CONNECT; an open connection is dropped first.
    void connectToHost();
    // Sends DISCONNECT and closes the connection.
    void disconnectFromHost();

Q_SIGNALS:
    void connected(int connackCode);
    void disconnected();
    void error(const QMQTT::ClientError error);
    void subscribed(const QString &topic, const quint8 qos);
    void unsubscribed(const QString &topic);
    void published(const quint16 msgid, const quint8 qos);
    void received(const QMQTT::Message &message);
    void pingresp();

private:
    Q_DECLARE_PRIVATE(Client)
    Q_DISABLE_COPY(Client)
    QScopedPointer<ClientPrivate> d_ptr;
};

} // namespace QMQTT

Q_DECLARE_METATYPE(QMQTT::ClientError)

#endif // QMQTTCLIENT_H
