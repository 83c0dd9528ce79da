#ifndef QMQTTFRAME_H
#define QMQTTFRAME_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Encoding and decoding of MQTT 3.1 control packets. Plain functions on
// byte arrays; usable from any thread.
namespace QMQTT {
namespace Frame {

enum Type : quint8 {
    CONNECT = 1,
    CONNACK = 2,
    PUBLISH = 3,
    PUBACK = 4,
    PUBREC = 5,
    PUBREL = 6,
    PUBCOMP = 7,
    SUBSCRIBE = 8,
    SUBACK = 9,
    UNSUBSCRIBE = 10,
    UNSUBACK = 11,
    PINGREQ = 12,
    PINGRESP = 13,
    DISCONNECT = 14
};

// The largest remaining length MQTT can express.
constexpr int MaxRemainingLength = 268435455;

// One whole packet: fixed header byte (type << 4 | flags) and body.
QByteArray packet(quint8 header, const QByteArray &body);
// A packet with just a packet id in its body (PUBACK, PUBREC, PUBREL, ...).
QByteArray idPacket(quint8 header, quint16 id);
// Appends a length-prefixed UTF-8 string; false when it is too long.
bool appendString(QByteArray &out, const QByteArray &utf8);
void appendId(QByteArray &out, quint16 id);

enum class Parse { Incomplete, Complete, Malformed, TooLarge };
// Looks for one packet at the start of buffer. On Complete: header,
// the body's offset and length are set.
Parse peek(const QByteArray &buffer, int maxRemaining, quint8 *header, int *bodyOffset, int *bodyLength);

// Reads a 16-bit big-endian value at pos; false when out of range.
bool readId(const QByteArray &body, int pos, quint16 *id);

} // namespace Frame
} // namespace QMQTT

#endif // QMQTTFRAME_H
