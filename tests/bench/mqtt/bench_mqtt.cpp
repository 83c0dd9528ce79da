// Times our MQTT client and message store the way the scripts use them.
//
//   bench_mqtt pubsub <port> <qos> <count> <size>
//     Two clients made with ZUDMqtt's createClient on a broker at
//     127.0.0.1:<port>: one subscribes to "bench/t", the other publishes
//     <count> payloads of <size> bytes there; the time runs from the first
//     publish call to the last "message" event that reached the script side.
//     Prints: ms <n> received <n>
//   bench_mqtt store <file> <count>
//     Files <count> chat messages into a new message store at <file> (ten
//     conversations, about 100 bytes of content each), as the MQTT client
//     files a burst from the broker (commits deferred), committed at the end.
//     Prints: ms <n> filed <n>

#include <mqttdatabase.h>
#include <zudmqtt.h>

#include <wexatestkit.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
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
        const QString event = body.toMap().value(QStringLiteral("event")).toString();
        if (event == QLatin1String("message"))
            messages.ref();
        else if (event == QLatin1String("connect"))
            connects.ref();
        else
            failures.ref();
    }
    void appEvent(const QString &, const QVariant &) override {}
    void viewEvent(int, const QString &, const QVariantMap &) override {}
    void startApplication(int, const QString &, const QVariant &) override {}

    QAtomicInt messages;
    QAtomicInt connects;
    QAtomicInt failures;
};

int pubsub(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const int port = args.value(0).toInt();
    const int qos = args.value(1).toInt();
    const int count = args.value(2).toInt();
    const QByteArray payload(args.value(3).toInt(), 'p');
    WexaTestKit kit;
    QString error;
    if (!kit.loadLibrary(QStringLiteral("vomod"), &error)) {
        err << "cannot load libvomod: " << error << "\n";
        return 1;
    }
    CountingSink sink;
    kit.bridge()->setScriptSink(&sink);
    auto *mqtt = kit.module<ZUDMqtt>();
    // The first two clients are 10 and 11.
    const int sub = 10;
    const int pub = 11;
    for (const char *id : {"bench-sub", "bench-pub"}) {
        kit.call(mqtt, "createClient",
                 {QVariantMap{{"host", "127.0.0.1"}, {"port", port}, {"clientId", id}, {"keepalive", 600}}});
    }
    kit.call(mqtt, "connect", {sub});
    kit.call(mqtt, "connect", {pub});
    if (!WexaTestKit::waitFor([&] { return sink.connects.loadAcquire() == 2 || sink.failures.loadAcquire(); }, 10000)
        || sink.failures.loadAcquire()) {
        err << "no connection\n";
        return 1;
    }
    kit.call(mqtt, "subscribe", {sub, QStringLiteral("bench/t"), qos});
    WexaTestKit::waitFor([] { return false; }, 300); // the SUBACK

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        kit.call(mqtt, "publish", {pub, QStringLiteral("bench/t"), payload, qos, false});
    WexaTestKit::waitFor([&] { return sink.messages.loadAcquire() >= count; }, 120000);
    out << "ms " << timer.elapsed() << " received " << sink.messages.loadAcquire() << "\n";
    kit.bridge()->setScriptSink(kit.sink());
    return sink.messages.loadAcquire() == count ? 0 : 1;
}

int store(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString path = args.value(0);
    const int count = args.value(1).toInt();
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
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= count; ++i) {
        if (db.addMessage(QStringLiteral("/im/user/%1").arg(i % 10), payloads.at(i - 1)) > 0)
            ++filed;
    }
    db.commitPending(); // on disk before the clock stops
    out << "ms " << timer.elapsed() << " filed " << filed << "\n";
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
    if (mode == QLatin1String("store") && args.size() == 2)
        return store(args, out, err);
    err << "usage: bench_mqtt pubsub <port> <qos> <count> <size> | store <file> <count>\n";
    return 2;
}
