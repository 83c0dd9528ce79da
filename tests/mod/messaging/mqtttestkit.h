#ifndef MQTTTESTKIT_H
#define MQTTTESTKIT_H

// A runtime with libvomod loaded, its ZUDMqtt module, a data folder of the
// test's own and the "mqtt_events" that reached the script side.

#include "services/rnapputils.h"
#include "services/vomodentry.h"
#include "messaging/zudmqtt.h"

#include <wexatestkit.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

class MqttFixture
{
public:
    MqttFixture()
    {
        WexaTestKit::clearLogs();
        ZUDSetAppDataDir(dataDir.path());
        ok = kit.loadModules(&wexa_load_module);
        mqtt = kit.module<ZUDMqtt>();
        ok = ok && mqtt;
    }
    ~MqttFixture() { ZUDSetAppDataDir(QString()); }

    // A method of the module on the script thread; its answer when it has one.
    QVariantList call(const char *method, const QVariantList &args = QVariantList())
    {
        const WexaCall c = kit.call(mqtt, method, args);
        if (!c.ok) {
            qWarning("call %s failed: %s", method, qPrintable(c.error));
            return {};
        }
        if (c.ids.isEmpty()) {
            // No answer: a later answered call runs after it on that thread.
            kit.callAndWait(mqtt, "sharedAutoLogin");
            return {};
        }
        return kit.waitAnswer(c).args;
    }
    int createClient(const QVariantMap &options)
    {
        const QVariantList answer = call("createClient", {options});
        return answer.isEmpty() ? -1 : answer.first().toInt();
    }
    QVariantMap options(quint16 port) const
    {
        return {{"host", "127.0.0.1"}, {"port", port}};
    }
    // A created client connected to the broker on port; -1 when it is not.
    int connectedClient(quint16 port)
    {
        const int ref = createClient(options(port));
        call("connect", {ref});
        return waitEvents("connect", ref) ? ref : -1;
    }

    // The events of one kind (all for an empty kind), of one client (all for 0).
    QList<QVariantMap> events(const QString &kind = QString(), int ref = 0) const
    {
        QList<QVariantMap> out;
        const QList<QVariantMap> all = kit.deviceEvents(QStringLiteral("mqtt_events"));
        for (const QVariantMap &e : all) {
            if ((kind.isEmpty() || e.value("event") == kind) && (ref == 0 || e.value("clientRef") == ref))
                out << e;
        }
        return out;
    }
    bool waitEvents(const QString &kind, int ref, int count = 1, int timeoutMs = 30000) const
    {
        return WexaTestKit::waitFor([&] { return events(kind, ref).size() >= count; }, timeoutMs);
    }
    // Lets the script thread and the sockets settle for ms.
    void settle(int ms = 300)
    {
        QTest::qWait(ms);
        kit.drain();
    }

    QTemporaryDir dataDir;
    WexaTestKit kit;
    ZUDMqtt *mqtt = nullptr;
    bool ok = false;
};

#endif // MQTTTESTKIT_H
