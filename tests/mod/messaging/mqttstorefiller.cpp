// Files chat messages into a message store without end, until it is killed:
// the crash test of tst_zudmqtt kills it in the middle of filing.
//
// Usage: mqttstorefiller <store file>
// Message n (from 1) goes to the conversation "/im/user/<n % 3>" with the
// uid "u<n>" and the content mqttFillerContent(n); after each 100 it prints
// the count filed so far, after letting the event loop commit them.

#include "messaging/mqttdatabase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTextStream>

#include "mqttstorefiller.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    MqttDatabase store;
    // As its MQTT client uses it: bursts committed as one.
    store.setDeferredCommits(true);
    if (!store.open(QString::fromLocal8Bit(argv[1])))
        return 1;
    QTextStream out(stdout);
    for (qint64 n = 1;; ++n) {
        const QJsonObject message{{"uid", QStringLiteral("u%1").arg(n)}, {"type", "text"}, {"ts", n},
                                  {"snduid", int(n % 3)}, {"content", mqttFillerContent(n)}};
        if (store.addMessage(QStringLiteral("/im/user/%1").arg(n % 3),
                             QJsonDocument(message).toJson(QJsonDocument::Compact)) == 0)
            return 1;
        if (n % 100 == 0) {
            // The event loop comes round: the burst so far is committed.
            QCoreApplication::processEvents();
            out << n << Qt::endl;
        }
    }
}
