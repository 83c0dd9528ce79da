#ifndef QMQTTCLIENT_P_H
#define QMQTTCLIENT_P_H

#include "messaging/kit/qmqttclient.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

namespace QMQTT {

// Private part of Client; lives on the client's thread.
class ClientPrivate
{
    Q_DECLARE_PUBLIC(Client)
public:
    explicit ClientPrivate(Client *q);

    void closeSocket();
    void sendConnect();
    bool write(const QByteArray &packet);
    quint16 nextId();
    quint16 sendTopicRequest(int type, const QString &topic, int qos, QHash<quint16, QString> *pending);
    void fail(ClientError error);
    void onSocketError(QAbstractSocket::SocketError socketError);
    void onSocketDisconnected();
    void onReadyRead();
    void onKeepAliveTick();
    // Handles one packet; false when it breaks the protocol.
    bool handlePacket(quint8 header, const QByteArray &body);
    bool handlePublish(quint8 header, const QByteArray &body);
    // PUBACK or PUBREC for a received message.
    void acknowledge(quint16 id, quint8 qos);

    Client *q_ptr;
    QString host;
    quint16 port;
    bool ssl;
    quint16 keepAlive = 300;
    int connectTimeout = 30000; // the CONNACK wait without keep-alive
    QString clientId;
    bool cleanSession = true;
    QString username;
    QString password;
    QString willTopic;
    QString willMessage;
    quint8 willQos = 0;
    bool willRetain = false;
    QSslConfiguration sslConfiguration;

    QPointer<QSslSocket> socket;
    QTimer keepAliveTimer;
    ConnectionState state = STATE_INIT;
    QByteArray readBuffer;
    quint64 generation = 0; // changes whenever a connection ends or starts
    bool errorReported = false;
    bool closing = false; // the close was asked for here
    bool pingPending = false;
    quint16 lastId = 0;
    QHash<quint16, quint8> outgoing;      // id -> QoS, awaiting PUBACK / PUBCOMP
    QSet<quint16> awaitingPubcomp;        // QoS 2 ids past PUBREC
    QSet<quint16> incomingQos2;           // received, PUBREC sent, awaiting PUBREL
    bool autoAcknowledge = true;
    QHash<quint16, quint8> unacknowledged; // id -> QoS, received, awaiting acknowledge()
    QHash<quint16, QString> subscribing;  // id -> topic
    QHash<quint16, QString> unsubscribing;
};

} // namespace QMQTT

#endif // QMQTTCLIENT_P_H
