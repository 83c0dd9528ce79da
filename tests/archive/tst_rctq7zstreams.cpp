// The file streams that the kit reads archives from and writes items to.

#include "archivetestutil.h"

#include <rctq7zstreams.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace ArchiveTest;

// Checks the file streams' contract with ten known bytes, "0123456789", written once before the
// tests run. Calls return 0 for success and 1 for failure, and results come back through pointers
// that may be null. The extension and seek tests run once for each row of their data functions.
// Tests that provoke a failure announce the expected warning first, since an announced message
// that never arrives fails the test.
class tst_RCTQ7zStreams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void extension_data();
    void extension();
    void read();
    void seek_data();
    void seek();
    void seekFailures();
    void write();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void tst_RCTQ7zStreams::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath("data.bin");
    QVERIFY(writeFile(m_file, "0123456789"));
}

void tst_RCTQ7zStreams::extension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::newRow("zip") << "/x/a.zip" << "zip";
    QTest::newRow("last suffix") << "/x/a.tar.gz" << "gz";
    QTest::newRow("upper case kept") << "/x/A.ZIP" << "ZIP";
    QTest::newRow("none") << "/x/archive" << "";
    // Only the file name counts, so the dot in "/x.d" yields no extension.
    QTest::newRow("dot in folder") << "/x.d/archive" << "";
    QTest::newRow("non-latin") << QString::fromUtf8("/x/\xe6\xa1\xa3.\xe5\x8e\x8b") << QString::fromUtf8("\xe5\x8e\x8b");
}

void tst_RCTQ7zStreams::extension()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    // The stream is never opened, so the extension must come from the name alone and these paths
    // need not exist.
    const RCTQ7zInStream stream(name);
    QCOMPARE(rctq7zFromWide(stream.GetExt()), ext);
    QCOMPARE(rctq7zFromWide(rctq7zToWide(name)), name);
}

void tst_RCTQ7zStreams::read()
{
    RCTQ7zInStream stream(m_file);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    std::uint64_t size = 0;
    QCOMPARE(stream.GetSize(&size), 0);
    QCOMPARE(size, std::uint64_t(10));
    QCOMPARE(stream.GetSize(nullptr), 0);
    char buffer[8] = {};
    // Starts at a value no read here can give, so a Read that leaves it unset shows up.
    unsigned int done = 99;
    QCOMPARE(stream.Read(buffer, 4, &done), 0);
    QCOMPARE(done, 4u);
    QCOMPARE(QByteArray(buffer, 4), QByteArray("0123"));
    // Six bytes are left after the first four, so asking for 8 is a short read that still
    // succeeds. It moves to the end, where the next Read returns 0 with a count of 0: the end is
    // no error.
    QCOMPARE(stream.Read(buffer, 8, nullptr), 0);
    QCOMPARE(stream.Read(buffer, 8, &done), 0);
    QCOMPARE(done, 0u); // at the end

    RCTQ7zInStream closed(m_file);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device not open"));
    QCOMPARE(closed.Read(buffer, 4, &done), 1);
}

void tst_RCTQ7zStreams::seek_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("offset");
    // Origin 0 counts from the start, 1 from the current position and 2 from the end: offset -4
    // from the end of ten bytes gives 6.
    QTest::addColumn<uint>("origin");
    QTest::addColumn<qint64>("position");
    QTest::newRow("from start") << qint64(5) << qint64(3) << 0u << qint64(3);
    QTest::newRow("from current") << qint64(5) << qint64(3) << 1u << qint64(8);
    QTest::newRow("back from current") << qint64(5) << qint64(-2) << 1u << qint64(3);
    QTest::newRow("from end") << qint64(5) << qint64(-4) << 2u << qint64(6);
    QTest::newRow("end") << qint64(0) << qint64(0) << 2u << qint64(10);
}

void tst_RCTQ7zStreams::seek()
{
    QFETCH(qint64, start);
    QFETCH(qint64, offset);
    QFETCH(uint, origin);
    QFETCH(qint64, position);
    RCTQ7zInStream in(m_file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    RCTQ7zOutStream out(m_dir.filePath("out.bin"));
    QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
    // The same ten bytes as the input file, so one expected position fits both streams.
    QVERIFY(out.write("0123456789") == 10);
    for (C7ZipInStream *stream : {static_cast<C7ZipInStream *>(&in)}) {
        QVERIFY(in.seek(start));
        std::uint64_t newPosition = 0;
        QCOMPARE(stream->Seek(offset, origin, &newPosition), 0);
        QCOMPARE(qint64(newPosition), position);
        QCOMPARE(in.pos(), position);
    }
    QVERIFY(out.seek(start));
    std::uint64_t newPosition = 0;
    QCOMPARE(static_cast<C7ZipOutStream &>(out).Seek(offset, origin, &newPosition), 0);
    QCOMPARE(qint64(newPosition), position);
    // Only the result is checked, because a seek from the current position moves again: the row 5,
    // 3 goes from 8 to 11.
    QCOMPARE(static_cast<C7ZipOutStream &>(out).Seek(offset, origin, nullptr), 0);
}

void tst_RCTQ7zStreams::seekFailures()
{
    RCTQ7zInStream in(m_file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // A failed seek must leave this value untouched.
    std::uint64_t newPosition = 77;
    QTest::ignoreMessage(QtWarningMsg, "invalid seek origin: 3");
    QCOMPARE(in.Seek(0, 3, &newPosition), 1);
    // The message gives the origin before the offset.
    QTest::ignoreMessage(QtWarningMsg, "seek failed: 0 -5");
    QCOMPARE(in.Seek(-5, 0, &newPosition), 1);
    QCOMPARE(newPosition, std::uint64_t(77));
}

void tst_RCTQ7zStreams::write()
{
    const QString name = m_dir.filePath("written.bin");
    {
        // The inner block destroys the stream, and so closes the file, before it is read back.
        RCTQ7zOutStream out(name);
        QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        unsigned int done = 0;
        QCOMPARE(out.Write("hello", 5, &done), 0);
        QCOMPARE(done, 5u);
        QCOMPARE(out.Write(" world", 6, nullptr), 0);
        // The size is only reported: the file is not resized.
        QTest::ignoreMessage(QtDebugMsg, "SetSize: 1000");
        QCOMPARE(out.SetSize(1000), 0);
    }
    QCOMPARE(readFile(name), QByteArray("hello world"));

    RCTQ7zOutStream closed(name);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device not open"));
    QCOMPARE(closed.Write("x", 1, nullptr), 1);
}

QTEST_GUILESS_MAIN(tst_RCTQ7zStreams)
#include "tst_rctq7zstreams.moc"
