/*
 * Keeps a message's fields in one reference-counted block that copies of a Message share. Copying
 * adds a reference only; a setter goes through the non-const d, which detaches first, so changing
 * one copy leaves the others as they were.
 */
#include "messaging/kit/qmqttmessage.h"

namespace QMQTT {

class MessagePrivate : public QSharedData
{
public:
    QString topic;
    QByteArray payload;
    quint16 id = 0;
    quint8 qos = 0;
    bool retain = false;
    bool dup = false;
};

Message::Message() : d(new MessagePrivate) {}

Message::Message(quint16 id, const QString &topic, const QByteArray &payload, quint8 qos, bool retain,
                 bool dup)
    : d(new MessagePrivate)
{
    d->id = id;
    d->topic = topic;
    d->payload = payload;
    d->qos = qos;
    d->retain = retain;
    d->dup = dup;
}

// Defaulted here and not in the header, because QSharedDataPointer needs the complete
// MessagePrivate to copy or delete the block.
Message::Message(const Message &other) = default;
Message &Message::operator=(const Message &other) = default;
Message::~Message() = default;

// Compares contents, packet id and dup flag included: the same text sent again with dup set is not
// equal to the first.
bool Message::operator==(const Message &other) const
{
    return d->id == other.d->id && d->topic == other.d->topic && d->payload == other.d->payload
        && d->qos == other.d->qos && d->retain == other.d->retain && d->dup == other.d->dup;
}

quint16 Message::id() const { return d->id; }
void Message::setId(quint16 id) { d->id = id; }
QString Message::topic() const { return d->topic; }
void Message::setTopic(const QString &topic) { d->topic = topic; }
QByteArray Message::payload() const { return d->payload; }
void Message::setPayload(const QByteArray &payload) { d->payload = payload; }
quint8 Message::qos() const { return d->qos; }
void Message::setQos(quint8 qos) { d->qos = qos; }
bool Message::retain() const { return d->retain; }
void Message::setRetain(bool retain) { d->retain = retain; }
bool Message::dup() const { return d->dup; }
void Message::setDup(bool dup) { d->dup = dup; }

} // namespace QMQTT
