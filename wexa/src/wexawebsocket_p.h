#ifndef WEXAWEBSOCKET_P_H
#define WEXAWEBSOCKET_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the wexa API: the web socket protocol as the
// runtime's WebSocketModule speaks it (RFC 6455), for its own use.
//

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace WexaWebSocket {

enum OpCode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xa,
};

// Close codes of the protocol's own that the runtime sends or reports.
enum CloseCode {
    CloseNormal = 1000,
    CloseGoingAway = 1001,
    CloseProtocolError = 1002,
    CloseNoStatus = 1005, // never on the wire: a close frame without a code
    CloseAbnormal = 1006, // never on the wire: no close frame at all
    CloseInvalidData = 1007,
    CloseTooBig = 1009,
};

// The largest message and frame a connection takes in by default, as Node's
// common ws server has it; WEXA_WEBSOCKET_MAX_MESSAGE (bytes) sets another,
// up to what one message buffer holds (a larger setting is taken as that).
constexpr qint64 DefaultMaxMessageBytes = 100 * 1024 * 1024;
qint64 maxMessageBytes();
// The largest message of each kind whatever the setting: a message is put
// together in one QByteArray, and a text message then becomes one QString
// (a UTF-16 unit or more for each byte of UTF-8).
qint64 maxBinaryMessageBytes();
qint64 maxTextMessageBytes();
// The room to reserve for a message whose buffer has capacity bytes and
// must now hold need (at most max, the largest message): at least twice
// the room before, so that each byte is copied a bounded number of times
// however small the fragments, and never more than max.
qint64 messageRoom(qint64 capacity, qint64 need, qint64 max);

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Why a handshake with these protocols and script headers cannot be sent
// (a subprotocol that is not a token, a header name that is not one, a
// value with CR, LF or NUL), or an empty text.
QString requestProblem(const QStringList &protocols, const Headers &headers);

// The opening handshake a client sends (key: its Sec-WebSocket-Key).
QByteArray handshakeRequest(const QUrl &url, const QByteArray &key, const QStringList &protocols,
                            const Headers &headers);
// Checks the server's answer (status line and header lines, without the
// empty line that ends them). Answers an empty text and sets *protocol to
// the subprotocol the server chose, or why the answer is refused.
QString checkHandshakeAnswer(const QByteArray &answer, const QByteArray &key, const QStringList &protocols,
                             QString *protocol);

// The header of a frame as a client sends it: final, masked with maskKey.
QByteArray frameHeader(OpCode opCode, qint64 payloadSize, quint32 maskKey);
// Payload bytes masked from one place into another (or the same), the first
// of them at a multiple of 4 from the payload's start.
void mask(const char *from, char *to, qint64 size, quint32 maskKey);

// Incremental check of UTF-8 (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF).
class Utf8Checker
{
public:
    // False at the first byte that cannot be part of valid UTF-8.
    bool add(const char *data, qint64 size);
    // Whether the text so far ends on a character boundary.
    bool complete() const { return m_need == 0; }
    void reset() { m_need = 0; }

private:
    int m_need = 0;
    uchar m_low = 0x80;
    uchar m_high = 0xbf;
};

// Reads the bytes a server sends from its socket and cuts them into
// messages and control frames, checking the protocol as it goes: no
// reserved bits or opcodes, no masked frames, control frames final and at
// most 125 bytes, fragments in order, text in UTF-8, close codes that may
// be sent, and nothing over the largest message. A message's bytes go from
// the socket straight into it. Owned by one connection, used on its thread.
class FrameReader
{
public:
    enum Kind { None, TextMessage, BinaryMessage, PingFrame, PongFrame, CloseFrame, Violation };
    struct Item
    {
        Kind kind = None;
        QByteArray data; // a message, or a ping's or pong's payload
        int code = 0;    // a close frame's code (CloseNoStatus when it has none), a violation's
        QString text;    // a close frame's reason, what a violation is
    };

    explicit FrameReader(qint64 maxMessageBytes = DefaultMaxMessageBytes) { setMaxMessageBytes(maxMessageBytes); }
    // Bounded by what a message buffer holds.
    void setMaxMessageBytes(qint64 bytes);
    // The next whole item, reading from in as far as it needs, or kind None
    // once in has no more bytes. After a violation or a close frame the
    // reader reads and answers nothing more.
    Item next(QIODevice *in);
    // Whether part of a frame has come and the rest not yet.
    bool inFrame() const { return m_headerSize > 0 || m_inPayload; }

private:
    Item violation(int code, const QString &text);
    bool readHeader(QIODevice *in, Item *problem);
    Item finishFrame();

    qint64 m_max = DefaultMaxMessageBytes;
    // The frame being read.
    uchar m_header[14] = {};
    int m_headerSize = 0;
    bool m_inPayload = false;
    bool m_final = false;
    OpCode m_opCode = Continuation;
    qint64 m_left = 0;
    QByteArray m_control;
    // The message being put together from its frames.
    OpCode m_messageType = Continuation; // none
    QByteArray m_message;
    Utf8Checker m_utf8;
    bool m_broken = false;
};

} // namespace WexaWebSocket

#endif // WEXAWEBSOCKET_P_H
