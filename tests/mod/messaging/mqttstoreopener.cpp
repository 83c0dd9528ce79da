// Opens a message store as a client's login does, as a program of its own,
// and says what it then holds: tst_mqttdatabase runs two of these at once
// on one store.
//
// Usage: mqttstoreopener <store file> TYPE TARGET [TYPE TARGET...]
// Prints "opening" just before the open, then "opened" or "refused", then
// for each conversation "TYPE/TARGET MSGID", MSGID being that of its newest
// message (0 when it has none). Ends with 0 once opened, 1 when refused.

#include "messaging/mqttdatabase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() % 2 != 0)
        return 2;
    QTextStream out(stdout);
    MqttDatabase store;
    out << "opening" << Qt::endl;
    const bool opened = store.open(args.at(1));
    out << (opened ? "opened" : "refused") << Qt::endl;
    for (int i = 2; i + 1 < args.size(); i += 2) {
        const QVariantList newest = store.getMessages(args.at(i), args.at(i + 1), 0, 1);
        out << args.at(i) << '/' << args.at(i + 1) << ' '
            << newest.value(0).toMap().value(QStringLiteral("msgid")).toLongLong() << Qt::endl;
    }
    return opened ? 0 : 1;
}
