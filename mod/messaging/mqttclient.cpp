// The MQTT client's set-up, its connection events and publishing.

#include "messaging/mqttclient.h"
#include "messaging/mqttclient_p.h"
#include "messaging/mqttdatabase.h"

#include "common/rnappvars.h"
#include "common/rnmodulecommon.h"

#include <wexabridge.h>
#include <wexaeventdispatcher.h>
#include <wexalog.h>
#include <wexatext.h>
#include <wexautils.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace {

// The code scripts get for whatever kind of error the kit reports; below zero, it cannot be taken
// for a CONNACK return code.
const int NetworkError = -8;

// The base the constructor merges a script's options over. Its values reach the kit even where the
// kit has its own default: keepalive 60 replaces the kit's 300.
QVariantMap defaultOptions(WEXABridge *bridge)
{
    return QVariantMap{
        {QStringLiteral("host"), QStringLiteral("localhost")},
        {QStringLiteral("port"), 1883},
        {QStringLiteral("protcol"), QStringLiteral("tcp")},
        {QStringLiteral("tls"), false},
        {QStringLiteral("keepalive"), 60},
        {QStringLiteral("clientId"), MqttClient::defaultClientId(bridge)},
        {QStringLiteral("protocolLevel"), 4},
        {QStringLiteral("clean"), true},
        {QStringLiteral("auth"), false},
        {QStringLiteral("user"), QString()},
        {QStringLiteral("pass"), QString()},
        {QStringLiteral("will"), false},
        {QStringLiteral("willMsg"), QVariant()},
        {QStringLiteral("willtopic"), QString()},
        {QStringLiteral("willQos"), 0},
        {QStringLiteral("willRetainFlag"), false},
    };
}

} // namespace

QString MqttClient::jsonEscaped(const QString &text)
{
    // ["text"] in compact form; what lies between the quotes is the text
    // escaped as JSON escapes it (a leading U+FEFF stays: JSON keeps it).
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Two characters stand on each side of the text: a"b becomes ["a\"b"], 8 bytes, and the 4
    // bytes from offset 2 are a\"b.
    return wexa_text_from_utf8(json.constData() + 2, json.size() - 4);
}

QString MqttClient::defaultClientId(WEXABridge *bridge)
{
    QString ip;
    // With no bridge, or no variables for it, the id is still built, with an empty ip.
    if (bridge) {
        if (RNAppVars *vars = RNAppVars::find(bridge))
            ip = vars->getVar(QStringLiteral("ip")).toString();
    }
    // One substitution pass: a value holding "%2" stays as it is.
    return QStringLiteral("z{\"p\":\"mac\",\"ip\":\"%1\",\"id\":\"%2\",\"v\":\"%3\"}")
        .arg(jsonEscaped(ip), jsonEscaped(ZUDGetClientUniqueId()), jsonEscaped(ZUDGetAppVersion()));
}

void MqttClientPrivate::sendEvent(const char *kind, const QVariant &message)
{
    Q_Q(MqttClient);
    QVariantMap body = rnEventBody(kind, RNOwnerKey::ClientRef, clientRef);
    body.insert(QStringLiteral("message"), message);
    q->sendDeviceEventWithName(QString::fromLatin1(RNChannel::Mqtt), body);
}

// Merges the options, creates the store and the connection and wires their signals. Connecting is
// left to connectToHost().
MqttClient::MqttClient(WEXABridge *bridge, const QVariantMap &options, int clientRef)
    : QObject(nullptr)
    , WEXAObject("MqttClient")
    , d_ptr(new MqttClientPrivate(this))
{
    Q_D(MqttClient);
    d->bridge = bridge;
    d->clientRef = clientRef;
    d->options = defaultOptions(bridge);
    // insert() replaces, so a script's value wins over the default under the same key, and keys
    // without a default are kept as well.
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        d->options.insert(it.key(), it.value());
    const QVariantMap &o = d->options;

    const QString host = o.value(QStringLiteral("host")).toString();
    const quint16 port = quint16(o.value(QStringLiteral("port")).toInt());
    const bool tls = o.value(QStringLiteral("tls")).toBool();

    d->store = new MqttDatabase;
    // A burst of messages from the broker is committed as one; they are
    // acknowledged and reported once it is.
    d->store->setDeferredCommits(true);
    // With this as context object, the destructor's disconnect() between store and client removes
    // the lambda too.
    connect(d->store, &MqttDatabase::burstEnded, this, [d](bool committed) { d->onBurstEnded(committed); });
    // One try per start: retry() starts the timer again itself, with a longer delay, while
    // messages are still kept.
    d->retryTimer.setSingleShot(true);
    connect(&d->retryTimer, &QTimer::timeout, this, [d] { d->retry(); });
    // Has no parent, so the destructor alone decides that it goes before the store.
    d->connection = new QMQTT::Client(host, port, tls, nullptr);
    // A message is acknowledged once the store has it (or never will).
    d->connection->setAutoAcknowledge(false);
    d->connection->setKeepAlive(quint16(o.value(QStringLiteral("keepalive")).toInt()));
    d->connection->setClientId(o.value(QStringLiteral("clientId")).toString());
    d->connection->setCleanSession(o.value(QStringLiteral("clean")).toBool());
    // The user name and password count only with "auth" set; given without it they are not passed
    // on. The will options below depend on "will" in the same way.
    if (o.value(QStringLiteral("auth")).toBool()) {
        d->connection->setUsername(o.value(QStringLiteral("user")).toString());
        d->connection->setPassword(o.value(QStringLiteral("pass")).toString());
    }
    if (o.value(QStringLiteral("will")).toBool()) {
        d->connection->setWillTopic(o.value(QStringLiteral("willtopic")).toString());
        d->connection->setWillMessage(o.value(QStringLiteral("willMsg")).toString());
        d->connection->setWillQos(quint8(o.value(QStringLiteral("willQos")).toInt()));
        d->connection->setWillRetain(o.value(QStringLiteral("willRetainFlag")).toBool());
    }

    // The slots use the store and the connection without a null check, so they are wired once both
    // exist.
    QMQTT::Client *c = d->connection;
    connect(c, &QMQTT::Client::connected, this, &MqttClient::onConnected);
    connect(c, &QMQTT::Client::disconnected, this, &MqttClient::onDisconnected);
    connect(c, &QMQTT::Client::error, this, &MqttClient::onError);
    connect(c, &QMQTT::Client::subscribed, this, &MqttClient::onSubscribed);
    connect(c, &QMQTT::Client::unsubscribed, this, &MqttClient::onUnsubscribed);
    connect(c, &QMQTT::Client::published, this, &MqttClient::onPublished);
    connect(c, &QMQTT::Client::received, this, &MqttClient::onReceived);
    connect(c, &QMQTT::Client::pingresp, this, &MqttClient::onPingresp);
}

MqttClient::~MqttClient()
{
    Q_D(MqttClient);
    // Nothing of the teardown reaches the scripts, whoever deletes us.
    d->destroying = true;
    // What the store holds is acknowledged while the connection is there;
    // messages it does not hold stay unacknowledged, the broker's.
    d->retryTimer.stop();
    // Must run while the store's signal is still connected and the connection exists:
    // onBurstEnded() sends the waiting acknowledgements through it. The events that go with them
    // are dropped, as destroying is already set.
    d->store->commitPending();
    // Cut before the deletes, so that a late burstEnded cannot reach onBurstEnded() when
    // connection is null.
    disconnect(d->store, nullptr, this, nullptr);
    // Goes before the store, because onDisconnected() uses the store if the connection still
    // reports its close here.
    delete d->connection;
    d->connection = nullptr;
    delete d->store;
    d->store = nullptr;
}

void MqttClient::setDestroyed(bool destroyed) { d_func()->destroying = destroyed; }
bool MqttClient::isConnected() const { return d_func()->connection->connectionState() == QMQTT::STATE_CONNECTED; }
// Set by login(), even when the store could not be opened, and left set by onDisconnected(): it
// does not tell whether the connection is up.
bool MqttClient::isLogined() const { return d_func()->loggedIn; }
int MqttClient::clientRef() const { return d_func()->clientRef; }
QVariantMap MqttClient::options() const { return d_func()->options; }
// The client keeps ownership; the pointer is good only as long as the client lives. The same holds
// for connection().
MqttDatabase *MqttClient::store() const { return d_func()->store; }
QMQTT::Client *MqttClient::connection() const { return d_func()->connection; }

void MqttClient::connectToHost() { d_func()->connection->connectToHost(); }
void MqttClient::disconnectFromHost() { d_func()->connection->disconnectFromHost(); }

void MqttClient::subscribe(const QString &topic, int qos)
{
    d_func()->connection->subscribe(topic, quint8(qos));
}

void MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    Q_D(MqttClient);
    QByteArray data = payload;
    // 1000 bytes go out as they are, 1001 are packed. The leading "z" is what unpacked() looks for
    // on the receiving side.
    if (payload.size() >= PackThreshold) {
        char *packed = nullptr;
        const int n = gzipData(payload.constData(), payload.size(), "z", &packed);
        // QByteArray copies the n bytes, so the buffer can be freed below. When packing fails,
        // data is still the plain payload and is sent that way.
        if (n >= 1)
            data = QByteArray(packed, n);
        else
            wexa_warning(RNTag::MqttCli, "gzipData error: %d: %d", int(payload.size()), n);
        wexa_free(packed);
    }
    d->connection->publish(QMQTT::Message(0, topic, data, quint8(qos), retain, false));
}

void MqttClient::puback(int mid) { Q_UNUSED(mid); }

void MqttClient::sendErrorMessage(int code, const QString &desc)
{
    d_func()->sendEvent("error", QVariantMap{{QStringLiteral("error"), code}, {QStringLiteral("desc"), desc}});
}

// sendEvent() and sendErrorMessage() both end here, so this one test silences the client during
// teardown. bridge is a QPointer and turns null once the bridge is deleted, which drops the event
// as well.
void MqttClient::sendDeviceEventWithName(const QString &name, const QVariant &body)
{
    Q_D(MqttClient);
    if (d->destroying || !d->bridge)
        return;
    if (EventDispatcher *dispatcher = d->bridge->eventDispatcher())
        dispatcher->sendDeviceEventWithName(name, body);
}

void MqttClient::onConnected(int ack)
{
    Q_D(MqttClient);
    // Kept for onError(): after a refusal, say 5, network errors go unreported until a later
    // CONNACK brings 0.
    d->connackCode = ack;
    if (ack != 0)
        sendErrorMessage(ack, QStringLiteral("CONNACK error"));
    else
        d->sendEvent("connect", QStringLiteral("connected"));
}

void MqttClient::onDisconnected()
{
    Q_D(MqttClient);
    // What came before the close is reported before it; from now on its
    // messages are not acknowledged (the broker sends them again to a
    // session it keeps).
    d->store->commitPending();
    // Must follow commitPending(). A receipt taken on connection 3 is acknowledged while the
    // number is 3; once it is 4, send() still reports a receipt that was kept, but no longer
    // acknowledges it.
    ++d->connectionNumber;
    d->sendEvent("closed", QStringLiteral("closed"));
}

void MqttClient::onError(QMQTT::ClientError error)
{
    Q_UNUSED(error);
    // After a refused CONNACK the broker's close is no news.
    if (d_func()->connackCode == 0)
        sendErrorMessage(NetworkError, QStringLiteral("Network error"));
}

// Goes to the debug log only, as do onUnsubscribed() and onPublished(); scripts get no event.
// Testing the flag first spares the UTF-8 conversion.
void MqttClient::onSubscribed(QString topic, uchar qos)
{
    if (wexa_enable_debug)
        wexa_debug(RNTag::MqttCli, "onSubscribed: %s: %d", topic.toUtf8().constData(), int(qos));
}

void MqttClient::onUnsubscribed(QString topic)
{
    if (wexa_enable_debug)
        wexa_debug(RNTag::MqttCli, "onUnsubscribed: %s", topic.toUtf8().constData());
}

void MqttClient::onPublished(ushort msgid, uchar qos)
{
    if (wexa_enable_debug)
        wexa_debug(RNTag::MqttCli, "onPublished: %d: %d", int(msgid), int(qos));
}

void MqttClient::onPingresp() {}
