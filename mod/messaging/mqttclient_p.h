#ifndef MQTTCLIENT_P_H
#define MQTTCLIENT_P_H

#include "messaging/mqttclient.h"

#include <QtCore/QPointer>

class MqttClientPrivate
{
    Q_DECLARE_PUBLIC(MqttClient)
public:
    explicit MqttClientPrivate(MqttClient *q) : q_ptr(q) {}

    // The event {"event": kind, "clientRef": ref, "message": message}.
    void sendEvent(const char *kind, const QVariant &message);
    // The payload as received, or unpacked when it starts with "z".
    QByteArray unpacked(const QByteArray &payload) const;
    // The login command on "/" of the shared client; false when the payload
    // is no login command and goes on as an ordinary message.
    bool handleCommand(const QByteArray &payload);
    void login(const QVariantMap &command);
    // Files one message (QoS above 0) and reports it; false when the store
    // refused it.
    bool deliver(const QMQTT::Message &message, const QString &topic, const QByteArray &payload);

    MqttClient *q_ptr;
    QPointer<WEXABridge> bridge;
    QMQTT::Client *connection = nullptr;
    MqttDatabase *store = nullptr;
    QVariantMap options;
    int clientRef = 0;
    int userId = 0;
    int connackCode = 0;
    bool loggedIn = false;
    bool destroying = false;
};

#endif // MQTTCLIENT_P_H
