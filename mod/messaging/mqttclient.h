#ifndef MQTTCLIENT_H
#define MQTTCLIENT_H

#include "vomodglobal.h"

#include <wexaobject.h>

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QVariant>

#include "messaging/kit/qmqttclient.h"

class WEXABridge;
class MqttDatabase;
class MqttClientPrivate;

// One MQTT connection of the messaging module, built from a script's options
// merged over fixed defaults. It drives one kit client, owns one message
// store (closed until the server's login command opens it on the shared
// client), packs payloads of 1001 bytes or more behind the marker "z", and
// reports its connection's life and its messages on "mqtt_events".
//
// Created, owned and deleted by ZUDMqtt on the script thread; the kit client
// and the store live there too and every call must come from that thread.
// No lock is taken.
class MqttClient : public QObject, public WEXAObject
{
    Q_OBJECT
public:
    // The reference of the shared client, which takes the login command.
    static constexpr int SharedRef = 1;
    // Payloads of this size or more travel packed.
    static constexpr int PackThreshold = 1001;

    MqttClient(WEXABridge *bridge, const QVariantMap &options, int clientRef);
    ~MqttClient() override;

    // While set, the client sends no event and ignores received messages.
    void setDestroyed(bool destroyed);

    bool isConnected() const;
    bool isLogined() const;
    int clientRef() const;
    // The options after the defaults were merged in.
    QVariantMap options() const;
    MqttDatabase *store() const;
    QMQTT::Client *connection() const;

    void connectToHost();
    void disconnectFromHost();
    void subscribe(const QString &topic, int qos);
    void publish(const QString &topic, const QByteArray &payload, int qos, bool retain);
    // Does nothing: the client acknowledges each received QoS 1 or 2
    // message itself, once its store holds it (or never will).
    void puback(int mid);

    void sendErrorMessage(int code, const QString &desc);
    void sendDeviceEventWithName(const QString &name, const QVariant &body);

    // The client id of a client without its own: the template
    // z{"p":"mac","ip":"...","id":"...","v":"..."} with the application
    // variable "ip", the client's unique id and the application version,
    // each JSON-escaped.
    static QString defaultClientId(WEXABridge *bridge);
    // text as the inside of a JSON string literal.
    static QString jsonEscaped(const QString &text);

private Q_SLOTS:
    void onConnected(int ack);
    void onDisconnected();
    void onError(QMQTT::ClientError error);
    void onSubscribed(QString topic, uchar qos);
    void onUnsubscribed(QString topic);
    void onPublished(ushort msgid, uchar qos);
    void onReceived(QMQTT::Message message);
    void onPingresp();

private:
    Q_DISABLE_COPY(MqttClient)
    Q_DECLARE_PRIVATE(MqttClient)
    QScopedPointer<MqttClientPrivate> d_ptr;
};

#endif // MQTTCLIENT_H
