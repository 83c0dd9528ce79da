#include <wexautils.h>

#include <QtCore/QProcess>
#include <QtTest/QtTest>

class tst_WexaGzip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void readableByGzipTool();
    void acceptsZlib();
    void refusesBadInput_data();
    void refusesBadInput();
};

static QByteArray pack(const QByteArray &data, const char *prefix)
{
    char *out = nullptr;
    const int n = gzipData(data.constData(), data.size(), prefix, &out);
    QByteArray result = n > 0 ? QByteArray(out, n) : QByteArray();
    wexa_free(out);
    return result;
}

static QByteArray unpack(const QByteArray &data, int *n = nullptr)
{
    char *out = nullptr;
    const int len = ungzipData(data.constData(), data.size(), &out);
    if (n)
        *n = len;
    QByteArray result = len > 0 ? QByteArray(out, len) : QByteArray();
    wexa_free(out);
    return result;
}

void tst_WexaGzip::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("text") << QByteArray("hello hello hello hello");
    QTest::newRow("1001 bytes") << QByteArray(1001, 'x');
    QByteArray random(300000, Qt::Uninitialized);
    for (int i = 0; i < random.size(); ++i)
        random[i] = char(QRandomGenerator::global()->bounded(256));
    QTest::newRow("random 300k") << random;
}

void tst_WexaGzip::roundTrip()
{
    QFETCH(QByteArray, data);
    const QByteArray packed = pack(data, "z");
    QVERIFY(packed.startsWith("z\x1f\x8b"));
    QCOMPARE(unpack(packed.mid(1)), data);
}

void tst_WexaGzip::readableByGzipTool()
{
    const QByteArray data = QByteArray("interoperable payload ").repeated(100);
    QProcess gz;
    gz.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
    QVERIFY(gz.waitForStarted());
    gz.write(pack(data, nullptr));
    gz.closeWriteChannel();
    QVERIFY(gz.waitForFinished());
    QCOMPARE(gz.readAllStandardOutput(), data);
}

void tst_WexaGzip::acceptsZlib()
{
    const QByteArray data = QByteArray("zlib framed ").repeated(50);
    const QByteArray zlib = qCompress(data).mid(4); // qCompress puts a 4-byte size first
    QCOMPARE(unpack(zlib), data);
}

void tst_WexaGzip::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("input");
    const QByteArray good = pack(QByteArray(5000, 'a'), nullptr);
    QTest::newRow("garbage") << QByteArray("definitely not deflate");
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("empty") << QByteArray();
    // 17 MiB of zeros packs small but inflates beyond the 16 MiB cap.
    QTest::newRow("over the cap") << pack(QByteArray(17 * 1024 * 1024, '\0'), nullptr);
}

void tst_WexaGzip::refusesBadInput()
{
    QFETCH(QByteArray, input);
    int n = 0;
    QVERIFY(unpack(input, &n).isEmpty());
    QVERIFY(n < 1);
}

QTEST_GUILESS_MAIN(tst_WexaGzip)
#include "tst_wexagzip.moc"
