/*
 * Speaks the client side of the WebSocket protocol on text and buffers, without opening a
 * connection itself. handshakeRequest() writes the opening request and checkHandshakeAnswer()
 * judges the reply; both need the same key. Outgoing frames take their header from frameHeader()
 * and their payload through mask(), again with one shared mask key. Incoming bytes go through
 * FrameReader::next(), which reads a header, collects the payload and hands out one item per call,
 * keeping its place in members so that a frame may arrive in pieces. After a violation or a close
 * frame the reader stays broken and yields nothing more.
 */
#include "wexawebsocket_p.h"
#include "wexahttprequest_p.h"
#include "wexatext.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QtEndian>
#include <private/qbytearray_p.h>

#include <cstring>
#include <limits>

namespace WexaWebSocket {

namespace {

// The fixed GUID of RFC 6455. The server hashes it after the key, so a change of one character
// makes the check of Sec-WebSocket-Accept fail.
constexpr char AcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr qint64 MaxControlPayload = 125;

// The close codes a server may send (RFC 6455 section 7.4 and the IANA
// registry): not 1004-1006 or 1015, nothing under 1000, 1016-2999 unassigned.
bool closeCodeMaySend(int code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// The value of header name (lower case) in the answer's header lines; lines
// of the same name joined with ", ".
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name, bool *present = nullptr)
{
    QByteArray value;
    bool found = false;
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        // Also skips what is no header line: without a colon, or with nothing before it, such as
        // the empty lines that the split leaves at the end.
        if (colon <= 0 || line.left(colon).trimmed().toLower() != name)
            continue;
        // Asks found, not whether value is empty: an empty first line followed by "x" gives ", x".
        if (found)
            value += ", ";
        value += line.mid(colon + 1).trimmed();
        found = true;
    }
    // Tells an empty header from an absent one, as both return an empty value.
    if (present)
        *present = found;
    return value;
}

// Compares whole items and lowers only those of the list, so token must come in lower case:
// "keep-alive, Upgrade" holds "upgrade".
bool hasListToken(const QByteArray &list, const QByteArray &token)
{
    for (const QByteArray &item : list.split(','))
        if (item.trimmed().toLower() == token)
            return true;
    return false;
}

} // namespace

// The environment is read on each call. A value that is unset, no number, zero or negative gives
// the default; a larger one than a buffer holds is cut to that size.
qint64 maxMessageBytes()
{
    bool ok = false;
    const qint64 bytes = qEnvironmentVariable("WEXA_WEBSOCKET_MAX_MESSAGE").toLongLong(&ok);
    return ok && bytes > 0 ? qMin(bytes, maxBinaryMessageBytes()) : DefaultMaxMessageBytes;
}

qint64 maxBinaryMessageBytes()
{
    // setMaxMessageBytes() clamps to this, and the casts of message sizes to int in FrameReader
    // rely on it.
    return MaxByteArraySize;
}

qint64 maxTextMessageBytes()
{
    return MaxStringSize;
}

// In 64 bits: twice a room of over 1 GiB does not fit an int.
qint64 messageRoom(qint64 capacity, qint64 need, qint64 max)
{
    // With a max of 10000, a capacity of 1000 and a need of 1500 give 2000, a need of 5000 gives
    // 5000, and a capacity of 8000 with a need of 9000 gives 10000. need must already be within
    // max, as it wins over it.
    return qMax(need, qMin(2 * capacity, max));
}

// Returns the first problem, or an empty string. It has to pass before handshakeRequest(), which
// writes protocols and headers into the request as they are.
QString requestProblem(const QStringList &protocols, const Headers &headers)
{
    for (const QString &p : protocols) {
        if (!WexaHttpRequest::isToken(p.toUtf8()))
            return QStringLiteral("invalid web socket protocol \"%1\": a token is required").arg(p);
    }
    for (const auto &h : headers) {
        const QString problem = WexaHttpRequest::headerProblem(h.first, h.second);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QByteArray handshakeRequest(const QUrl &url, const QByteArray &key, const QStringList &protocols,
                            const Headers &headers)
{
    QByteArray resource = url.path(QUrl::FullyEncoded).toLatin1();
    if (resource.isEmpty())
        resource = "/";
    if (url.hasQuery())
        resource += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 address without its brackets; with them its colons cannot be taken for
    // the one before the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool secure = url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
    const int port = url.port(-1);
    // The scheme's default port is left out: port 80 shows under wss but not under ws, and 443 the
    // other way round.
    if (port != -1 && port != (secure ? 443 : 80))
        host += ':' + QByteArray::number(port);

    QByteArray request = "GET " + resource + " HTTP/1.1\r\nHost: " + host +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                         "\r\nSec-WebSocket-Version: 13\r\n";
    if (!protocols.isEmpty())
        request += "Sec-WebSocket-Protocol: " + protocols.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    // Lower case, as the lookup lowers the caller's name. Extensions are in the list because
    // checkHandshakeAnswer() refuses any the server accepts.
    static const QList<QByteArray> own{"host", "upgrade", "connection", "sec-websocket-key", "sec-websocket-version",
                                       "sec-websocket-protocol", "sec-websocket-extensions"};
    for (const auto &h : headers) {
        // The handshake's own headers stay as the protocol needs them, and
        // it has no body to frame.
        if (!own.contains(h.first.toLower()) && !WexaHttpRequest::isFramingHeader(h.first))
            request += h.first + ": " + h.second + "\r\n";
    }
    return request + "\r\n";
}

// Returns the first problem found, or an empty string. *protocol is written only on success and is
// empty if the server chose none.
QString checkHandshakeAnswer(const QByteArray &answer, const QByteArray &key, const QStringList &protocols,
                             QString *protocol)
{
    // Split at the line feed with the carriage return cut off after, so lines that end in a bare
    // line feed are read too.
    QList<QByteArray> lines = answer.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // There is always a first element, even for an empty answer. Taking it off leaves only header
    // lines for headerValue().
    const QByteArray status = lines.takeFirst();
    const QList<QByteArray> parts = status.split(' ');
    if (parts.size() < 2 || !parts.at(0).startsWith("HTTP/1."))
        return QStringLiteral("the server did not answer in HTTP: \"%1\"").arg(QString::fromLatin1(status.left(80)));
    // The message quotes what follows the first space, at most 80 bytes: "HTTP/1.1 403 Forbidden"
    // gives "HTTP 403 Forbidden".
    if (parts.at(1) != "101") {
        return QStringLiteral("the server refused the web socket: HTTP %1")
            .arg(QString::fromLatin1(status.mid(status.indexOf(' ') + 1).left(80)));
    }
    // Upgrade must be this one value, in any case of letters, while Connection below may list
    // other tokens beside it.
    if (headerValue(lines, "upgrade").toLower() != "websocket")
        return QStringLiteral("invalid handshake answer: no \"Upgrade: websocket\"");
    if (!hasListToken(headerValue(lines, "connection"), "upgrade"))
        return QStringLiteral("invalid handshake answer: no \"Connection: Upgrade\"");
    // The key goes into the hash as the text sent in the request, not decoded. Base64 tells upper
    // from lower case, so this comparison is exact.
    const QByteArray accept = QCryptographicHash::hash(key + AcceptGuid, QCryptographicHash::Sha1).toBase64();
    if (headerValue(lines, "sec-websocket-accept") != accept)
        return QStringLiteral("invalid handshake answer: a wrong Sec-WebSocket-Accept");
    // No extension was offered, so none can be in use.
    if (!headerValue(lines, "sec-websocket-extensions").isEmpty())
        return QStringLiteral("invalid handshake answer: an extension that was not offered");
    bool chose = false;
    const QString chosen = QString::fromLatin1(headerValue(lines, "sec-websocket-protocol", &chose));
    // A server may leave the header out although protocols were offered; if it sends one, the name
    // must match an offered one exactly.
    if (chose && !protocols.contains(chosen))
        return QStringLiteral("invalid handshake answer: the protocol \"%1\" was not offered").arg(chosen);
    *protocol = chosen;
    return QString();
}

// The final bit is set in each header, so a message goes out as a single frame. The payload has to
// follow, masked with the same maskKey.
QByteArray frameHeader(OpCode opCode, qint64 payloadSize, quint32 maskKey)
{
    // The longest header: 2 bytes, 8 of length and 4 of mask key.
    uchar header[14];
    int n = 0;
    header[n++] = uchar(0x80 | opCode);
    if (payloadSize <= 125) {
        // The high bit says that the payload is masked, which a client must do. A text of 5 bytes
        // starts 0x81 0x85.
        header[n++] = uchar(0x80 | payloadSize);
    } else if (payloadSize <= 0xffff) {
        // 126 announces a length of 16 bits: 300 bytes give 0xfe 0x01 0x2c.
        header[n++] = 0x80 | 126;
        qToBigEndian<quint16>(quint16(payloadSize), header + n);
        n += 2;
    } else {
        // 127 announces a length of 64 bits, from 65536 bytes on.
        header[n++] = 0x80 | 127;
        qToBigEndian<quint64>(quint64(payloadSize), header + n);
        n += 8;
    }
    qToBigEndian<quint32>(maskKey, header + n);
    n += 4;
    return QByteArray(reinterpret_cast<const char *>(header), n);
}

// from and to may be the same buffer, as each step loads its bytes before it stores them. The key
// starts anew with each call, so a payload masked in parts must be split at multiples of 4. A
// second pass with the same key restores the data.
void mask(const char *from, char *to, qint64 size, quint32 maskKey)
{
    uchar key[4];
    qToBigEndian<quint32>(maskKey, key);
    quint64 wide;
    uchar *w = reinterpret_cast<uchar *>(&wide);
    // The key twice, laid out in memory order, so that the wide XOR gives the same bytes on
    // machines of either byte order.
    for (int i = 0; i < 8; ++i)
        w[i] = key[i % 4];
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 v;
        // memcpy, since neither buffer need be aligned for a quint64.
        std::memcpy(&v, from + i, 8);
        v ^= wide;
        std::memcpy(to + i, &v, 8);
    }
    // i is a multiple of 8 here, so the key goes on in step: of 11 bytes, the last three take key
    // bytes 0, 1 and 2.
    for (; i < size; ++i)
        to[i] = char(from[i] ^ key[i % 4]);
}

// True means no error so far. A character may be split between calls, as m_need, m_low and m_high
// carry over; whether the text ends on a whole character is for complete() to say.
bool Utf8Checker::add(const char *data, qint64 size)
{
    const uchar *p = reinterpret_cast<const uchar *>(data);
    const uchar *end = p + size;
    while (p < end) {
        if (m_need == 0) {
            // Runs of ASCII eight bytes at a time.
            while (end - p >= 8) {
                quint64 v;
                std::memcpy(&v, p, 8);
                // A high bit in one of the eight bytes marks something other than ASCII; the code
                // below then goes byte by byte up to it.
                if (v & Q_UINT64_C(0x8080808080808080))
                    break;
                p += 8;
            }
            // The run above may have used up the data; the next read would go past the end.
            if (p == end)
                break;
            const uchar c = *p++;
            if (c < 0x80)
                continue;
            // The range for the second byte, narrowed below for lead bytes that allow only part of
            // it.
            m_low = 0x80;
            m_high = 0xbf;
            // 0xc0 and 0xc1 are left out, as they could only start overlong forms of ASCII.
            if (c >= 0xc2 && c <= 0xdf) {
                m_need = 1;
            } else if (c >= 0xe0 && c <= 0xef) {
                m_need = 2;
                if (c == 0xe0)
                    m_low = 0xa0; // no overlong forms
                else if (c == 0xed)
                    m_high = 0x9f; // no surrogates
            } else if (c >= 0xf0 && c <= 0xf4) {
                m_need = 3;
                if (c == 0xf0)
                    m_low = 0x90;
                else if (c == 0xf4)
                    m_high = 0x8f; // nothing past U+10FFFF
            } else {
                return false;
            }
        } else {
            const uchar c = *p++;
            if (c < m_low || c > m_high)
                return false;
            // The narrowed range holds for the second byte only: 0xe0 0x80 is refused, but 0xe0
            // 0xa0 0x80 is U+0800.
            m_low = 0x80;
            m_high = 0xbf;
            --m_need;
        }
    }
    return true;
}

// A limit of 0 or less lets only empty messages through. readHeader() applies the limit, so a
// change counts from the next frame header on.
void FrameReader::setMaxMessageBytes(qint64 bytes)
{
    m_max = qBound<qint64>(0, bytes, maxBinaryMessageBytes());
}

// Ends the reader for good: with m_broken set, next() returns empty items. What was gathered of a
// message is dropped.
FrameReader::Item FrameReader::violation(int code, const QString &text)
{
    m_broken = true;
    m_message.clear();
    m_control.clear();
    Item item;
    item.kind = Violation;
    item.code = code;
    item.text = text;
    return item;
}

// Reads the header of the next frame as far as it has come; true once it is
// whole. Sets *problem to a violation found in it. A header cut between
// reads goes on where the last read left it, also past its first two bytes
// (the length of 16 or 64 bits then follows in the next read).
bool FrameReader::readHeader(QIODevice *in, Item *problem)
{
    // Whether the header holds its first upTo bytes, reading what it lacks.
    auto take = [this, in](int upTo) {
        if (m_headerSize < upTo) {
            // read() may give fewer bytes or fail; m_headerSize counts only what came, and the
            // next call asks for the rest.
            const qint64 n = in->read(reinterpret_cast<char *>(m_header) + m_headerSize, upTo - m_headerSize);
            if (n > 0)
                m_headerSize += int(n);
        }
        return m_headerSize >= upTo;
    };
    // While a header is incomplete, each call checks its first two bytes again. That does no harm,
    // as nothing but m_final and m_opCode changes before the header is whole.
    if (!take(2))
        return false;
    const uchar b0 = m_header[0];
    const uchar b1 = m_header[1];
    m_final = b0 & 0x80;
    m_opCode = OpCode(b0 & 0x0f);
    const bool control = m_opCode & 0x8;
    if (b0 & 0x70) {
        *problem = violation(CloseProtocolError, QStringLiteral("a frame with reserved bits set"));
        return false;
    }
    if (m_opCode != Continuation && m_opCode != Text && m_opCode != Binary && m_opCode != Close && m_opCode != Ping
        && m_opCode != Pong) {
        *problem = violation(CloseProtocolError, QStringLiteral("a frame with the reserved opcode %1").arg(int(m_opCode)));
        return false;
    }
    if (b1 & 0x80) {
        *problem = violation(CloseProtocolError, QStringLiteral("a masked frame from the server"));
        return false;
    }
    const int length7 = b1 & 0x7f;
    // This bound is what keeps m_control small; the message limit below leaves control frames out.
    if (control && (!m_final || length7 > MaxControlPayload)) {
        *problem = violation(CloseProtocolError, m_final ? QStringLiteral("a control frame over 125 bytes")
                                                         : QStringLiteral("a fragmented control frame"));
        return false;
    }
    if (!control) {
        // An m_messageType of Continuation stands for no message being open.
        if (m_opCode == Continuation && m_messageType == Continuation) {
            *problem = violation(CloseProtocolError, QStringLiteral("a continuation frame outside a message"));
            return false;
        }
        if (m_opCode != Continuation && m_messageType != Continuation) {
            *problem = violation(CloseProtocolError, QStringLiteral("a new message inside a fragmented one"));
            return false;
        }
    }
    // No room for a mask key, since masked frames were refused above.
    const int size = length7 == 127 ? 10 : length7 == 126 ? 4 : 2;
    if (!take(size))
        return false;
    quint64 length = length7;
    if (length7 == 126)
        length = qFromBigEndian<quint16>(m_header + 2);
    else if (length7 == 127)
        length = qFromBigEndian<quint64>(m_header + 2);
    // Has to come before the casts to qint64, which would turn such a length negative.
    if (length > quint64(std::numeric_limits<qint64>::max())) {
        *problem = violation(CloseProtocolError, QStringLiteral("a frame length with its highest bit set"));
        return false;
    }
    // Over the limit before a byte of it is kept. A text message also
    // becomes a string, which holds fewer bytes than a buffer.
    const bool text = m_opCode == Text || (m_opCode == Continuation && m_messageType == Text);
    const qint64 limit = text ? qMin(m_max, maxTextMessageBytes()) : m_max;
    // Subtracts instead of adding, so a huge length cannot overflow: with a limit of 1000 and 900
    // bytes gathered, 100 more pass and 101 do not.
    if (!control && qint64(length) > limit - m_message.size()) {
        *problem = violation(CloseTooBig,
                             QStringLiteral("a message over the limit of %1 bytes").arg(limit));
        return false;
    }
    m_left = qint64(length);
    m_headerSize = 0;
    m_inPayload = true;
    // Continuation frames keep the type of the frame that opened the message.
    if (!control && m_opCode != Continuation)
        m_messageType = m_opCode;
    // Room for the whole frame at once (it is within the limit), and for a
    // message of many frames at least twice the last room, within the limit
    // (which a buffer can hold).
    if (!control) {
        const qint64 need = m_message.size() + m_left;
        if (need > m_message.capacity())
            m_message.reserve(int(messageRoom(m_message.capacity(), need, limit)));
    }
    return true;
}

// Call it until it returns an item of kind None, as one read may bring several frames. None means
// that more bytes are needed, or that the reader is broken.
FrameReader::Item FrameReader::next(QIODevice *in)
{
    Item item;
    while (!m_broken) {
        if (!m_inPayload) {
            if (!readHeader(in, &item))
                return item; // more bytes needed, or a violation
        }
        const bool control = m_opCode & 0x8;
        // Never reads past this frame; the bytes of the next one stay in the device for its
        // header.
        const qint64 n = qMin(m_left, in->bytesAvailable());
        if (n > 0) {
            // Control frames may come between the fragments of a message, so they have a buffer of
            // their own.
            QByteArray &to = control ? m_control : m_message;
            const int at = to.size();
            to.resize(at + int(n));
            const qint64 got = in->read(to.data() + at, n);
            to.resize(at + int(qMax<qint64>(got, 0)));
            if (got > 0) {
                // Only the new bytes are checked, so bad text is refused without waiting for the
                // end of the message.
                if (!control && m_messageType == Text && !m_utf8.add(to.constData() + at, got))
                    return violation(CloseInvalidData, QStringLiteral("a text message that is not UTF-8"));
                m_left -= got;
            }
        }
        if (m_left > 0)
            return item; // more bytes needed
        m_inPayload = false;
        // A fragment that is not the last gives None, and the loop goes on with the next frame.
        item = finishFrame();
        if (item.kind != None)
            return item;
    }
    return item;
}

// A frame has come whole: the item it completes, if any.
FrameReader::Item FrameReader::finishFrame()
{
    Item item;
    switch (m_opCode) {
    case Ping:
    case Pong:
        item.kind = m_opCode == Ping ? PingFrame : PongFrame;
        item.data = m_control;
        m_control.clear();
        return item;
    case Close: {
        const QByteArray payload = m_control;
        m_control.clear();
        item.kind = CloseFrame;
        // Stands for a close frame with an empty payload.
        item.code = CloseNoStatus;
        if (payload.size() == 1)
            return violation(CloseProtocolError, QStringLiteral("a close frame of one byte"));
        if (payload.size() >= 2) {
            // Big endian: 0x03 0xe8 is 1000.
            item.code = qFromBigEndian<quint16>(payload.constData());
            if (!closeCodeMaySend(item.code))
                return violation(CloseProtocolError, QStringLiteral("the close code %1, which may not be sent").arg(item.code));
            // A checker of its own, as m_utf8 may be in the middle of a fragmented text.
            Utf8Checker reason;
            if (!reason.add(payload.constData() + 2, payload.size() - 2) || !reason.complete())
                return violation(CloseInvalidData, QStringLiteral("a close reason that is not UTF-8"));
            item.text = wexa_text_from_utf8(payload.constData() + 2, payload.size() - 2);
        }
        // Nothing after a close frame counts.
        m_broken = true;
        return item;
    }
    default:
        break;
    }
    if (!m_final)
        return item; // more fragments to come
    if (m_messageType == Text) {
        // Each byte was valid as it came, but the message may still end inside a character, such
        // as after 0xe2 0x82.
        if (!m_utf8.complete())
            return violation(CloseInvalidData, QStringLiteral("a text message that is not UTF-8"));
        item.kind = TextMessage;
    } else {
        item.kind = BinaryMessage;
    }
    // Shares the buffer instead of copying it; clear() then only lets go of the reader's
    // reference.
    item.data = m_message;
    m_message.clear();
    m_utf8.reset();
    m_messageType = Continuation;
    return item;
}

} // namespace WexaWebSocket
