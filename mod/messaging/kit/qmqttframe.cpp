/*
 * Builds and takes apart MQTT control packets on plain byte arrays, keeping no state between
 * calls. On the way out, a body is put together with appendId() and appendString(), and packet()
 * sets the header byte and the length in front. On the way in, peek() tells whether the buffer
 * starts with a whole packet and where its body lies, and readId() takes 16-bit values out of that
 * body.
 */
#include "messaging/kit/qmqttframe.h"

namespace QMQTT {
namespace Frame {

QByteArray packet(quint8 header, const QByteArray &body)
{
    QByteArray out;
    out.reserve(body.size() + 5);
    out.append(char(header));
    quint32 length = quint32(body.size());
    // Seven bits per byte, lowest first, the top bit saying that more follow: 321 gives 0xC1 0x02,
    // and an empty body still gets one zero byte.
    do {
        quint8 digit = quint8(length % 128);
        length /= 128;
        if (length > 0)
            digit |= 0x80;
        out.append(char(digit));
    } while (length > 0);
    out.append(body);
    return out;
}

void appendId(QByteArray &out, quint16 id)
{
    out.append(char(id >> 8));
    out.append(char(id & 0xff));
}

QByteArray idPacket(quint8 header, quint16 id)
{
    QByteArray body;
    appendId(body, id);
    return packet(header, body);
}

bool appendString(QByteArray &out, const QByteArray &utf8)
{
    // The length prefix holds 16 bits; a longer string leaves out untouched.
    if (utf8.size() > 0xffff)
        return false;
    appendId(out, quint16(utf8.size()));
    out.append(utf8);
    return true;
}

Parse peek(const QByteArray &buffer, int maxRemaining, quint8 *header, int *bodyOffset, int *bodyLength)
{
    if (buffer.size() < 2)
        return Parse::Incomplete;
    qint64 length = 0;
    qint64 multiplier = 1;
    int pos = 1;
    for (;;) {
        if (pos >= buffer.size())
            return Parse::Incomplete;
        if (pos > 4)
            return Parse::Malformed; // more than four length bytes
        const quint8 digit = quint8(buffer.at(pos++));
        length += qint64(digit & 0x7f) * multiplier;
        if (!(digit & 0x80))
            break;
        multiplier *= 128;
    }
    // Tested before the wait for the body, so an oversized packet is refused without buffering it.
    if (length > maxRemaining)
        return Parse::TooLarge;
    if (buffer.size() - pos < length)
        return Parse::Incomplete;
    *header = quint8(buffer.at(0));
    *bodyOffset = pos;
    *bodyLength = int(length);
    return Parse::Complete;
}

bool readId(const QByteArray &body, int pos, quint16 *id)
{
    if (pos < 0 || pos + 2 > body.size())
        return false;
    *id = quint16((quint8(body.at(pos)) << 8) | quint8(body.at(pos + 1)));
    return true;
}

} // namespace Frame
} // namespace QMQTT
