// The web socket protocol's own arithmetic, built in here from its source:
// the bound of the largest message a setting gives, and the room a message
// of many frames grows by, near sizes no test can allocate; and the frame
// reader fed its bytes a piece at a time, as a socket gets them.
#include "wexawebsocket_p.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtTest/QtTest>

#include <cstring>

using namespace WexaWebSocket;

namespace {

// What one QByteArray holds (an int of size, the array's header and the
// terminating NUL in one block), and what one QString holds, in bytes of
// UTF-8 (a UTF-16 unit or more each).
constexpr qint64 BufferBound = 2147483622;
constexpr qint64 TextBound = 1073741810;
constexpr qint64 GiB = qint64(1) << 30;

QByteArray longHeader(uchar first, qint64 length)
{
    QByteArray out(1, char(first));
    out += char(127);
    uchar bytes[8];
    qToBigEndian<quint64>(quint64(length), bytes);
    return out + QByteArray(reinterpret_cast<const char *>(bytes), 8);
}

// A frame as a server sends it, its length in the shortest form.
QByteArray frame(uchar first, const QByteArray &payload)
{
    if (payload.size() > 0xffff)
        return longHeader(first, payload.size()) + payload;
    QByteArray out(1, char(first));
    if (payload.size() > 125) {
        out += char(126);
        uchar bytes[2];
        qToBigEndian<quint16>(quint16(payload.size()), bytes);
        out += QByteArray(reinterpret_cast<const char *>(bytes), 2);
    } else {
        out += char(payload.size());
    }
    return out + payload;
}

// A stream whose bytes come a piece at a time, as a socket's do: what has
// come is read, and more may follow.
class Arriving : public QIODevice
{
public:
    Arriving() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    void arrive(const QByteArray &bytes) { m_bytes += bytes; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int n = int(qMin<qint64>(maxSize, m_bytes.size()));
        std::memcpy(data, m_bytes.constData(), size_t(n));
        m_bytes.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};

// The items a reader gives until it needs more bytes, each as one line.
QStringList itemsNow(FrameReader &reader, QIODevice *in)
{
    QStringList items;
    for (;;) {
        const FrameReader::Item item = reader.next(in);
        if (item.kind == FrameReader::None)
            return items;
        items.append(QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(int(item.kind))
                         .arg(item.data.size())
                         .arg(QString::fromLatin1(QCryptographicHash::hash(item.data, QCryptographicHash::Md5).toHex()))
                         .arg(item.code)
                         .arg(item.text));
        if (item.kind == FrameReader::CloseFrame || item.kind == FrameReader::Violation)
            return items;
    }
}

} // namespace

class tst_WexaWebSocketProtocol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bounds();
    void maxMessageSetting_data();
    void maxMessageSetting();
    void messageRoom_data();
    void messageRoom();
    void headerOverTheBound_data();
    void headerOverTheBound();
    void fragmentsPastALimit();
    void cutAnywhere_data();
    void cutAnywhere();
};

void tst_WexaWebSocketProtocol::bounds()
{
    QCOMPARE(maxBinaryMessageBytes(), BufferBound);
    QCOMPARE(maxTextMessageBytes(), TextBound);
}

// WEXA_WEBSOCKET_MAX_MESSAGE: a count of bytes, bounded by what a buffer
// holds; anything that is not a positive count gives the default.
void tst_WexaWebSocketProtocol::maxMessageSetting_data()
{
    QTest::addColumn<QByteArray>("setting"); // empty: unset
    QTest::addColumn<qint64>("bytes");
    const qint64 byDefault = DefaultMaxMessageBytes;
    QTest::newRow("unset") << QByteArray() << byDefault;
    QTest::newRow("1024") << QByteArray("1024") << qint64(1024);
    QTest::newRow("1 GiB") << QByteArray("1073741824") << GiB;
    QTest::newRow("at the bound") << QByteArray("2147483622") << BufferBound;
    QTest::newRow("a byte over the bound") << QByteArray("2147483623") << BufferBound;
    QTest::newRow("3 GiB") << QByteArray("3221225472") << BufferBound;
    QTest::newRow("largest 64-bit number") << QByteArray("9223372036854775807") << BufferBound;
    QTest::newRow("zero") << QByteArray("0") << byDefault;
    QTest::newRow("negative") << QByteArray("-5") << byDefault;
    QTest::newRow("not a number") << QByteArray("lots") << byDefault;
    QTest::newRow("past 64 bits") << QByteArray("99999999999999999999") << byDefault;
}

void tst_WexaWebSocketProtocol::maxMessageSetting()
{
    QFETCH(QByteArray, setting);
    QFETCH(qint64, bytes);
    if (setting.isEmpty())
        qunsetenv("WEXA_WEBSOCKET_MAX_MESSAGE");
    else
        qputenv("WEXA_WEBSOCKET_MAX_MESSAGE", setting);
    const qint64 got = maxMessageBytes();
    qunsetenv("WEXA_WEBSOCKET_MAX_MESSAGE");
    QCOMPARE(got, bytes);
}

// At least twice the room before, at least what is needed, never past the
// limit: also where twice the room is past what an int holds.
void tst_WexaWebSocketProtocol::messageRoom_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("need");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("room");
    QTest::newRow("first frame") << qint64(0) << qint64(10) << qint64(100) << qint64(10);
    QTest::newRow("doubled") << qint64(1000) << qint64(1001) << qint64(1 << 20) << qint64(2000);
    QTest::newRow("a large frame") << qint64(1000) << qint64(5000) << qint64(1 << 20) << qint64(5000);
    QTest::newRow("doubled up to the limit") << qint64(600) << qint64(700) << qint64(1000) << qint64(1000);
    QTest::newRow("1.1 GiB and a byte, at the bound")
        << qint64(1.1 * GiB) << qint64(1.1 * GiB) + 1 << BufferBound << BufferBound;
    QTest::newRow("0.6 GiB doubled, at the text bound")
        << qint64(0.6 * GiB) << qint64(0.6 * GiB) + 1 << TextBound << TextBound;
    QTest::newRow("the bound itself") << BufferBound - 1 << BufferBound << BufferBound << BufferBound;
    QTest::newRow("1 GiB doubled under a 2 GiB limit")
        << GiB << GiB + 1 << qint64(2) * GiB - 100 << qint64(2) * GiB - 100;
}

void tst_WexaWebSocketProtocol::messageRoom()
{
    QFETCH(qint64, capacity);
    QFETCH(qint64, need);
    QFETCH(qint64, max);
    QFETCH(qint64, room);
    const qint64 got = WexaWebSocket::messageRoom(capacity, need, max);
    QCOMPARE(got, room);
    QVERIFY(got >= need);
    QVERIFY(got <= qMax(need, max));
    QVERIFY(got <= std::numeric_limits<int>::max());
}

// A header past the limit is refused before a byte of its payload is kept:
// with a setting of 3 GiB the limit is what a buffer holds, and for text
// what a string holds.
void tst_WexaWebSocketProtocol::headerOverTheBound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::newRow("binary over the buffer") << longHeader(0x82, BufferBound + 1) << BufferBound;
    QTest::newRow("binary of 3 GiB") << longHeader(0x82, 3 * GiB) << BufferBound;
    QTest::newRow("text over the string") << longHeader(0x81, TextBound + 1) << TextBound;
    QTest::newRow("text fragments over the string")
        << frame(0x01, "ab") + longHeader(0x80, TextBound - 1) << TextBound;
    QTest::newRow("binary fragments over the buffer")
        << frame(0x02, "ab") + longHeader(0x80, BufferBound - 1) << BufferBound;
}

void tst_WexaWebSocketProtocol::headerOverTheBound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    FrameReader reader(3 * GiB);
    const FrameReader::Item item = reader.next(&in);
    QCOMPARE(int(item.kind), int(FrameReader::Violation));
    QCOMPARE(item.code, int(CloseTooBig));
    QCOMPARE(item.text, QStringLiteral("a message over the limit of %1 bytes").arg(limit));
}

// A message of fragments that grow its room several times comes whole at
// the limit, and a byte past it is refused at the header that takes it there.
void tst_WexaWebSocketProtocol::fragmentsPastALimit()
{
    QByteArray whole, bytes;
    for (int i = 0; i < 100; ++i) {
        const QByteArray piece(100, char('a' + i % 26));
        whole += piece;
        bytes += frame(uchar((i == 99 ? 0x80 : 0) | (i == 0 ? 0x1 : 0x0)), piece);
    }
    {
        QBuffer in(&bytes);
        QVERIFY(in.open(QIODevice::ReadOnly));
        FrameReader reader(10000);
        const FrameReader::Item item = reader.next(&in);
        QCOMPARE(int(item.kind), int(FrameReader::TextMessage));
        QCOMPARE(item.data, whole);
    }
    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    FrameReader reader(9999);
    const FrameReader::Item item = reader.next(&in);
    QCOMPARE(int(item.kind), int(FrameReader::Violation));
    QCOMPARE(item.code, int(CloseTooBig));
    QCOMPARE(item.text, QStringLiteral("a message over the limit of 9999 bytes"));
    // Read up to the last fragment's header, no further.
    QCOMPARE(in.pos(), qint64(99 * 102 + 2));
}

// The bytes of a server come in reads cut anywhere: in a frame's first two
// bytes, in its length of 16 or 64 bits, in its payload. Whatever the cut,
// and a byte at a time, the reader gives the items it gives for the bytes
// in one read, each once: once it has read past the first two bytes of a
// header it went on answering "more bytes needed" whatever came, and the
// socket's messages stopped there for good, silently.
void tst_WexaWebSocketProtocol::cutAnywhere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray closeFrame = frame(0x88, QByteArray("\x03\xe8", 2));
    QTest::newRow("length of 7 bits") << frame(0x81, QByteArray(100, 'a')) + frame(0x82, "xyz") + closeFrame;
    QTest::newRow("length of 16 bits") << frame(0x82, QByteArray(300, '\x7f')) + frame(0x81, "after") + closeFrame;
    QTest::newRow("length of 64 bits") << frame(0x82, QByteArray(70000, '\x01')) + frame(0x81, "after") + closeFrame;
    QTest::newRow("fragments of 16 bits, a ping between")
        << frame(0x01, QByteArray(200, 'b')) + frame(0x89, "p") + frame(0x80, QByteArray(200, 'c')) + closeFrame;
}

void tst_WexaWebSocketProtocol::cutAnywhere()
{
    QFETCH(QByteArray, bytes);
    QStringList whole;
    {
        Arriving in;
        in.arrive(bytes);
        FrameReader reader;
        whole = itemsNow(reader, &in);
    }
    QCOMPARE(whole.size(), 3);
    QVERIFY(whole.last().startsWith(QString::number(int(FrameReader::CloseFrame))));
    // Every cut in the headers and around them; in a large payload only its
    // first and last bytes (the rest reads alike).
    QList<int> cuts;
    for (int at = 1; at < bytes.size(); ++at) {
        if (bytes.size() <= 4096 || at <= 40 || at >= bytes.size() - 40)
            cuts.append(at);
    }
    for (int at : qAsConst(cuts)) {
        Arriving in;
        FrameReader reader;
        in.arrive(bytes.left(at));
        QStringList got = itemsNow(reader, &in);
        in.arrive(bytes.mid(at));
        got += itemsNow(reader, &in);
        QVERIFY2(got == whole, qPrintable(QStringLiteral("cut after %1 bytes: %2").arg(at).arg(got.join(QLatin1String("; ")))));
    }
    Arriving in;
    FrameReader reader;
    QStringList got;
    for (const char c : qAsConst(bytes)) {
        in.arrive(QByteArray(1, c));
        got += itemsNow(reader, &in);
    }
    QCOMPARE(got, whole);
}

QTEST_GUILESS_MAIN(tst_WexaWebSocketProtocol)
#include "tst_wexawebsocketprotocol.moc"
