#ifndef QMQTTMESSAGE_H
#define QMQTTMESSAGE_H

#include "vomodglobal.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

namespace QMQTT {

class MessagePrivate;

// One MQTT application message: packet id, topic, payload, QoS, retain and
// dup flags. An implicitly shared value; usable from any thread.
class Message
{
public:
    Message();
    Message(quint16 id, const QString &topic, const QByteArray &payload, quint8 qos = 0,
            bool retain = false, bool dup = false);
    Message(const Message &other);
    Message &operator=(const Message &other);
    ~Message();

    bool operator==(const Message &other) const;
    bool operator!=(const Message &other) const { return !(*this == other); }

    quint16 id() const;
    void setId(quint16 id);
    QString topic() const;
    void setTopic(const QString &topic);
    QByteArray payload() const;
    void setPayload(const QByteArray &payload);
    quint8 qos() const;
    void setQos(quint8 qos);
    bool retain() const;
    void setRetain(bool retain);
    bool dup() const;
    void setDup(bool dup);

private:
    QSharedDataPointer<MessagePrivate> d;
};

} // namespace QMQTT

Q_DECLARE_METATYPE(QMQTT::Message)

#endif // QMQTTMESSAGE_H
