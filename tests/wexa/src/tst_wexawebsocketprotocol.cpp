// The web socket protocol's own arithmetic, built in here from its source:
// the bound of the largest message a setting gives, and the room a message
// of many frames grows by, near sizes no test can allocate.
#include "wexawebsocket_p.h"

#include <QtCore/QBuffer>
#include <QtTest/QtTest>

using namespace WexaWebSocket;

namespace {

// What one QByteArray holds (an int of size, the array's header and the
// terminating NUL in one block), and what one QString holds, in bytes of
// UTF-8 (a UTF-16 unit or more each).
constexpr qint64 BufferBound = 2147483622;
constexpr qint64 TextBound = 1073741810;
constexpr qint64 GiB = qint64(1) << 30;

QByteArray frame(uchar first, const QByteArray &payload)
{
    QByteArray out(1, char(first));
    out += char(payload.size()); // short payloads only
    return out + payload;
}

QByteArray longHeader(uchar first, qint64 length)
{
    QByteArray out(1, char(first));
    out += char(127);
    uchar bytes[8];
    qToBigEndian<quint64>(quint64(length), bytes);
    return out + QByteArray(reinterpret_cast<const char *>(bytes), 8);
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

QTEST_GUILESS_MAIN(tst_WexaWebSocketProtocol)
#include "tst_wexawebsocketprotocol.moc"
