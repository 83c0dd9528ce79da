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
// Kept messages are tried again after this, twice as late each time the
// store still cannot take them, up to the longest delay; each try waits
// for the store's write lock ProbeWaitMs at most.
const int FirstRetryMs = 500;
const int LongestRetryMs = 8000;
const int ProbeWaitMs = 100;
// Messages kept at most: the broker sends only a few unacknowledged ones
// at a time (mosquitto: 20).
const int MaxHeld = 1000;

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

QVariantMap MqttClientPrivate::eventBody(const MqttReceipt &receipt, const QString &topic, qint64 msgid) const
{
    const QMQTT::Message &message = receipt.message;
    return QVariantMap{
        {QStringLiteral("topic"), topic},
        {QStringLiteral("msgid"), msgid},
        {QStringLiteral("data"), receipt.payload},
        {QStringLiteral("qos"), int(message.qos())},
        {QStringLiteral("retain"), message.retain()},
        {QStringLiteral("mid"), int(message.id())},
        {QStringLiteral("uid"), userId},
    };
}

void MqttClientPrivate::receive(const MqttReceipt &receipt)
{
    const QMQTT::Message &message = receipt.message;
    if (message.qos() > 0) {
        // After a kept message, in order.
        if (!held.isEmpty() || !file(receipt))
            hold(receipt);
        return;
    }
    // Not filed: reported as it is, after what was filed before it.
    MqttOutgoing outgoing{receipt, {eventBody(receipt, message.topic(), 0)}, false};
    if (message.topic().startsWith(QLatin1String(FollowPrefix)))
        outgoing.events << eventBody(receipt, QString::fromLatin1(FollowTopic), 0);
    pass(outgoing);
}

bool MqttClientPrivate::file(const MqttReceipt &receipt)
{
    const QString topic = receipt.message.topic();
    MqttDatabase::Outcome outcome = MqttDatabase::Outcome::Refused;
    const qint64 msgid = store->addMessage(topic, receipt.payload, &outcome);
    if (outcome == MqttDatabase::Outcome::Failed)
        return false;
    // Stored now or before, or never to be stored: acknowledged either way
    // (the broker would only send it again); reported when stored now.
    MqttOutgoing outgoing{receipt, {}, true};
    if (outcome == MqttDatabase::Outcome::Filed) {
        outgoing.events << eventBody(receipt, topic, msgid);
        // A follow notice goes to the list of notices too.
        if (topic.startsWith(QLatin1String(FollowPrefix))) {
            const QString notices = QString::fromLatin1(FollowTopic);
            const qint64 noticeId = store->addMessage(notices, receipt.payload);
            if (noticeId != 0)
                outgoing.events << eventBody(receipt, notices, noticeId);
        }
    }
    pass(outgoing);
    return true;
}

void MqttClientPrivate::pass(const MqttOutgoing &outgoing)
{
    if (store->hasPendingCommit())
        waiting << outgoing;
    else
        send(outgoing);
}

void MqttClientPrivate::send(const MqttOutgoing &outgoing)
{
    for (const QVariant &body : outgoing.events)
        sendEvent("message", body);
    // A message of a connection that has ended is the broker's again.
    if (outgoing.acknowledge && outgoing.receipt.connection == connectionNumber)
        connection->acknowledge(outgoing.receipt.message);
}

void MqttClientPrivate::onBurstEnded(bool committed)
{
    const QList<MqttOutgoing> ended = std::move(waiting);
    waiting.clear();
    QList<MqttReceipt> again;
    for (const MqttOutgoing &outgoing : ended) {
        if (committed || outgoing.receipt.message.qos() == 0)
            send(outgoing);
        else
            again << outgoing.receipt;
    }
    if (again.isEmpty())
        return;
    // They came before anything kept now.
    const bool wasHolding = !held.isEmpty();
    held = again + held;
    if (!wasHolding) {
        wexa_warning(RNTag::MqttCli, "message store failed: %d messages kept for a later try, not acknowledged",
                     int(again.size()));
        retryDelay = FirstRetryMs;
    }
    if (!retryTimer.isActive())
        retryTimer.start(retryDelay);
}

void MqttClientPrivate::hold(const MqttReceipt &receipt)
{
    const QByteArray topic = receipt.message.topic().toUtf8();
    if (held.size() >= MaxHeld) {
        wexa_warning(RNTag::MqttCli, "message store busy: message on %s left to the broker, not acknowledged",
                     topic.constData());
        return;
    }
    if (held.isEmpty()) {
        wexa_warning(RNTag::MqttCli, "message store busy: message on %s kept for a later try, not acknowledged",
                     topic.constData());
        retryDelay = FirstRetryMs;
    }
    held << receipt;
    if (!retryTimer.isActive())
        retryTimer.start(retryDelay);
}

void MqttClientPrivate::retry()
{
    if (destroying || held.isEmpty())
        return;
    // A short wait at each try: the script thread stays free while another
    // program keeps the store.
    const int wait = store->writeWait();
    store->setWriteWait(ProbeWaitMs);
    int filed = 0;
    while (!held.isEmpty()) {
        // Filing may put messages of a failed burst back before this one.
        const MqttReceipt receipt = held.first();
        if (!file(receipt))
            break;
        for (int i = 0; i < held.size(); ++i) {
            if (held.at(i).serial == receipt.serial) {
                held.removeAt(i);
                break;
            }
        }
        ++filed;
    }
    store->setWriteWait(wait);
    if (held.isEmpty()) {
        if (wexa_enable_debug)
            wexa_debug(RNTag::MqttCli, "message store took %d kept messages", filed);
        return;
    }
    retryDelay = qMin(retryDelay * 2, LongestRetryMs);
    retryTimer.start(retryDelay);
}

void MqttClient::onReceived(QMQTT::Message message)
{
    Q_D(MqttClient);
    if (d->destroying)
        return;
    const QString topic = message.topic();
    const MqttReceipt receipt{message, d->unpacked(message.payload()), d->connectionNumber, ++d->received};

    if (d->clientRef == SharedRef && topic == QLatin1String(CommandTopic) && d->handleCommand(receipt.payload)) {
        // Whatever the store held is committed by now: acknowledged at once.
        d->pass(MqttOutgoing{receipt, {}, true});
        return;
    }
    d->receive(receipt);
}
