#ifndef MQTTCLIENT_P_H
#define MQTTCLIENT_P_H

#include "messaging/mqttclient.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

// A received message on its way to the scripts.
struct MqttReceipt
{
    QMQTT::Message message;
    QByteArray payload;      // unpacked
    quint64 connection = 0;  // the connection it came on: acknowledged only there
    quint64 serial = 0;      // its place among the messages received
};

// What a received message gives once the store's burst is committed: its
// events and its acknowledgement.
struct MqttOutgoing
{
    MqttReceipt receipt;
    QVariantList events;     // "message" event bodies
    bool acknowledge = false;
};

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
    // A message that is no login command: reported and, with QoS 1 or 2,
    // filed first.
    void receive(const MqttReceipt &receipt);
    // Files a QoS 1 or 2 message and passes on what it gives; false when the
    // store could not take it now (nothing passed on, nothing acknowledged).
    bool file(const MqttReceipt &receipt);
    // The "message" event body of a receipt filed under topic as msgid.
    QVariantMap eventBody(const MqttReceipt &receipt, const QString &topic, qint64 msgid) const;
    // Sends an outgoing's events and acknowledgement now, or once the
    // store's open burst is committed.
    void pass(const MqttOutgoing &outgoing);
    void send(const MqttOutgoing &outgoing);
    // The store's burst ended: what waited goes out, or, not committed, its
    // messages are kept for a later try.
    void onBurstEnded(bool committed);
    // Keeps a message the store could not take now, for retry().
    void hold(const MqttReceipt &receipt);
    // Files the kept messages in order, as far as the store takes them.
    void retry();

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

    // Numbers the connections (one more at each end of one) and the
    // messages received.
    quint64 connectionNumber = 0;
    quint64 received = 0;
    // Filed in the store's open burst, or passed after such, in order.
    QList<MqttOutgoing> waiting;
    // Not taken by the store yet (it was busy past its wait, or failed), in
    // order; tried again by retryTimer, each time a little later.
    QList<MqttReceipt> held;
    QTimer retryTimer;
    int retryDelay = 0;
};

#endif // MQTTCLIENT_P_H
