// What an MQTT client does with every message it receives: unpacking, the
// login command of the shared client on "/", filing into the message store
// and the "message" events. Runs on the script thread, where the client and
// its store live.

#include "messaging/mqttclient.h"
#include "messaging/mqttclient_p.h"
#include "messaging/mqttdatabase.h"

#include "common/rnappvars.h"
#include "common/rnmodulecommon.h"

#include <wexabridge.h>
#include <wexalog.h>
#include <wexatext.h>
#include <wexautils.h>

namespace {

const char CommandTopic[] = "/";
const char FollowPrefix[] = "/im/follow/";
const char FollowTopic[] = "/im/sys/mysub";

} // namespace

QByteArray MqttClientPrivate::unpacked(const QByteArray &payload) const
{
    if (payload.isEmpty() || payload.at(0) != 'z')
        return payload;
    char *out = nullptr;
    // The runtime refuses to inflate past its cap (16 MiB).
    const int n = ungzipData(payload.constData() + 1, payload.size() - 1, &out);
    QByteArray result = payload;
    if (n >= 1)
        result = QByteArray(out, n);
    else
        wexa_warning(RNTag::MqttCli, "ungzipData error: %d: %d", int(payload.size()), n);
    wexa_free(out);
    return result;
}

bool MqttClientPrivate::handleCommand(const QByteArray &payload)
{
    // A field that begins with U+FEFF keeps it (Qt's parser would drop it).
    const QVariantMap command = wexa_json_to_variant(wexa_json_escape_leading_marks(payload)).toMap();
    if (command.value(QStringLiteral("cmd")).toString() != QLatin1String("login"))
        return false;
    login(command);
    return true;
}

void MqttClientPrivate::login(const QVariantMap &command)
{
    Q_Q(MqttClient);
    const QString session = command.value(QStringLiteral("session")).toString();
    userId = command.value(QStringLiteral("userid")).toInt();
    const QString path = ZUDGetUserDir(userId).absoluteFilePath(QStringLiteral("msg.db"));

    store->close();
    if (path.isEmpty())
        wexa_warning(RNTag::MqttCli, "database file path is empty: %d", userId);
    else if (!store->open(path))
        wexa_warning(RNTag::MqttCli, "open mqtt database error: %s", path.toUtf8().constData());

    if (bridge) {
        if (RNAppVars *vars = RNAppVars::find(bridge)) {
            vars->updateVars(QVariantMap{{QStringLiteral("session"), session},
                                          {QStringLiteral("userid"), QString::number(userId)}});
        }
    }
    loggedIn = true;
    sendEvent("logined", QStringLiteral("Logined"));

    // The uid comes from a peer's payload: escaped, it cannot change the
    // command that goes to the server.
    const QString uid = store->queryLastMessageUid();
    const QString fetch = QStringLiteral("{\"cmd\":\"fetch\",\"uid\":\"%1\"}").arg(MqttClient::jsonEscaped(uid));
    q->publish(QString::fromLatin1(CommandTopic), fetch.toUtf8(), 0, false);
}

bool MqttClientPrivate::deliver(const QMQTT::Message &message, const QString &topic, const QByteArray &payload)
{
    qint64 msgid = 0;
    if (message.qos() > 0) {
        msgid = store->addMessage(topic, payload);
        if (msgid == 0)
            return false;
    }
    QVariantMap body{
        {QStringLiteral("topic"), topic},
        {QStringLiteral("msgid"), msgid},
        {QStringLiteral("data"), payload},
        {QStringLiteral("qos"), int(message.qos())},
        {QStringLiteral("retain"), message.retain()},
        {QStringLiteral("mid"), int(message.id())},
        {QStringLiteral("uid"), userId},
    };
    sendEvent("message", body);
    return true;
}

void MqttClient::onReceived(QMQTT::Message message)
{
    Q_D(MqttClient);
    if (d->destroying)
        return;
    const QString topic = message.topic();
    const QByteArray payload = d->unpacked(message.payload());

    if (d->clientRef == SharedRef && topic == QLatin1String(CommandTopic) && d->handleCommand(payload))
        return;
    if (!d->deliver(message, topic, payload))
        return;
    if (topic.startsWith(QLatin1String(FollowPrefix)))
        d->deliver(message, QString::fromLatin1(FollowTopic), payload);
}
