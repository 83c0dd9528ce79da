// Times our MQTT client and message store the way the scripts use them.
//
//   bench_mqtt pubsub <port> <qos> <count> <size>
//     Two clients of ZUDMqtt on a broker at 127.0.0.1:<port>; one publishes
//     <count> payloads of <size> bytes, the other receives them; the time
//     runs from the first publish call to the last "message" event that
//     reached the script side. At QoS 0 both are created clients; at QoS 1
//     and 2 the receiver is the shared client, logged in, which files every
//     chat message into its store on disk before reporting it.
//     Prints: ms <n> received <n>
//   bench_mqtt store <file> <count> [conversations]
//     Files <count> chat messages into a new message store at <file>
//     (message i into conversation i % conversations, default 10; about 100
//     bytes of content each), as the MQTT client files a burst from the
//     broker (commits deferred: every 1000 messages), committed at the end.
//     Prints: ms <n> filed <n> prepared <statements prepared while filing>

#include "messaging/mqttdatabase.h"
#include "messaging/zudmqtt.h"
#include "services/vomodentry.h"

#include <wexatestkit.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>

namespace {

// Counts what reaches the script side instead of recording it.
class CountingSink : public WEXAScriptSink
{
public:
    void invokeCallback(const QVariant &, const QVariantList &) override {}
    void moduleEvent(const QString &, const QString &, const QVariant &) override {}
    void deviceEvent(const QString &name, const QVariant &body) override
    {
        if (name != QLatin1String("mqtt_events"))
            return;
        const QVariantMap map = body.toMap();
        const QString event = map.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("message")) {
            if (map.value(QStringLiteral("message")).toMap().value(QStringLiteral("topic")) != QLatin1String("/"))
                messages.ref();
        } else if (event == QLatin1String("connect")) {
            connects.ref();
        } else if (event == QLatin1String("logined")) {
            logins.ref();
        } else if (event != QLatin1String("closed")) {
            failures.ref();
        }
    }
    void appEvent(const QString &, const QVariant &) override {}
    void viewEvent(int, const QString &, const QVariantMap &) override {}
    void startApplication(int, const QString &, const QVariant &) override {}

    QAtomicInt messages;
    QAtomicInt connects;
    QAtomicInt logins;
    QAtomicInt failures;
};

int pubsub(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const int port = args.value(0).toInt();
    const int qos = args.value(1).toInt();
    const int count = args.value(2).toInt();
    const QByteArray payload(args.value(3).toInt(), 'p');
    WexaTestKit kit;
    // The library's objects are linked in (vomod_static); none is loaded.
    kit.loadModules(&wexa_load_module);
    CountingSink sink;
    kit.bridge()->setScriptSink(&sink);
    auto *mqtt = kit.module<ZUDMqtt>();
    // QoS 0: two created clients (10 receives, 11 sends). QoS 1 and 2 reach
    // the scripts only once filed, so the shared client (1) receives them
    // after a login and files each into its store on disk; 10 sends.
    QTemporaryDir data(QDir::current().filePath(QStringLiteral("bench-data-XXXXXX")));
    ZUDSetAppDataDir(data.path());
    const bool filed = qos > 0;
    const int sub = filed ? 1 : 10;
    const int pub = filed ? 10 : 11;
    const QVariantMap options{{"host", "127.0.0.1"}, {"port", port}, {"keepalive", 600}};
    QVariantMap subOptions = options;
    subOptions.insert(QStringLiteral("clientId"), QStringLiteral("bench-sub"));
    QVariantMap pubOptions = options;
    pubOptions.insert(QStringLiteral("clientId"), QStringLiteral("bench-pub"));
    if (filed) {
        kit.call(mqtt, "createClient", {pubOptions});
        kit.call(mqtt, "sharedConnect", {subOptions, QString()});
    } else {
        kit.call(mqtt, "createClient", {subOptions});
        kit.call(mqtt, "createClient", {pubOptions});
        kit.call(mqtt, "connect", {sub});
    }
    kit.call(mqtt, "connect", {pub});
    if (!WexaTestKit::waitFor([&] { return sink.connects.loadAcquire() == 2 || sink.failures.loadAcquire(); }, 10000)
        || sink.failures.loadAcquire()) {
        err << "no connection\n";
        return 1;
    }
    const QString topic = filed ? QStringLiteral("/im/user/1") : QStringLiteral("bench/t");
    kit.call(mqtt, "subscribe", {sub, filed ? QStringLiteral("/im/#") : topic, qos});
    if (filed) {
        kit.call(mqtt, "subscribe", {sub, QStringLiteral("/"), 0});
        WexaTestKit::waitFor([] { return false; }, 300); // the SUBACKs
        kit.call(mqtt, "publish", {pub, QStringLiteral("/"),
                                   QByteArray(R"({"cmd":"login","session":"bench","userid":1})"), 0, false});
        if (!WexaTestKit::waitFor([&] { return sink.logins.loadAcquire() == 1; }, 10000)) {
            err << "no login\n";
            return 1;
        }
    }
    WexaTestKit::waitFor([] { return false; }, 300); // the SUBACK
    QList<QByteArray> payloads;
    payloads.reserve(count);
    for (int i = 1; i <= count; ++i) {
        if (!filed) {
            payloads << payload;
            continue;
        }
        // A chat message of about the same size.
        QByteArray chat = QJsonDocument(QJsonObject{{"uid", QStringLiteral("u%1").arg(i)}, {"type", "text"},
                                                    {"ts", i}, {"snduid", 2}, {"content", ""}})
                              .toJson(QJsonDocument::Compact);
        chat.insert(chat.size() - 2, QByteArray(qMax(0, payload.size() - chat.size()), 'p'));
        payloads << chat;
    }

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        kit.call(mqtt, "publish", {pub, topic, payloads.at(i), qos, false});
    WexaTestKit::waitFor([&] { return sink.messages.loadAcquire() >= count; }, 120000);
    out << "ms " << timer.elapsed() << " received " << sink.messages.loadAcquire() << "\n";
    kit.bridge()->setScriptSink(kit.sink());
    return sink.messages.loadAcquire() == count ? 0 : 1;
}

int store(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString path = args.value(0);
    const int count = args.value(1).toInt();
    const int conversations = args.size() > 2 ? args.value(2).toInt() : 10;
    QFile::remove(path);
    MqttDatabase db;
    db.setDeferredCommits(true); // as the MQTT client files them
    if (!db.open(path)) {
        err << "cannot open " << path << "\n";
        return 1;
    }
    QList<QByteArray> payloads;
    payloads.reserve(count);
    for (int i = 1; i <= count; ++i) {
        payloads << QJsonDocument(QJsonObject{{"uid", QStringLiteral("u%1").arg(i)}, {"type", "text"}, {"ts", i},
                                              {"snduid", i % 10},
                                              {"content", QStringLiteral("message %1 ").arg(i) + QString(90, 'c')}})
                        .toJson(QJsonDocument::Compact);
    }
    int filed = 0;
    const int preparedBefore = db.statementsPrepared();
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= count; ++i) {
        if (db.addMessage(QStringLiteral("/im/user/%1").arg(i % conversations), payloads.at(i - 1)) > 0)
            ++filed;
    }
    db.commitPending(); // on disk before the clock stops
    out << "ms " << timer.elapsed() << " filed " << filed << " prepared "
        << db.statementsPrepared() - preparedBefore << "\n";
    return filed == count ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    args.removeFirst();
    if (mode == QLatin1String("pubsub") && args.size() == 4)
        return pubsub(args, out, err);
    if (mode == QLatin1String("store") && (args.size() == 2 || args.size() == 3))
        return store(args, out, err);
    err << "usage: bench_mqtt pubsub <port> <qos> <count> <size> | store <file> <count> [conversations]\n";
    return 2;
}
