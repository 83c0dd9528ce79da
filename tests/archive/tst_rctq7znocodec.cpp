// Without a usable codec library: run with VO7Z_CODEC_LIBRARY naming a
// missing file, a file that is no library, or a codec library too old.

#include "archivetestutil.h"

#include <rctq7zarchive.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace ArchiveTest;

class tst_RCTQ7zNoCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void supportedExtsEmpty();
    void openFails();
};

void tst_RCTQ7zNoCodec::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("VO7Z_CODEC_LIBRARY"))
        qputenv("VO7Z_CODEC_LIBRARY", "/nonexistent/7z.so");
}

void tst_RCTQ7zNoCodec::supportedExtsEmpty()
{
    QTest::ignoreMessage(QtWarningMsg, "initialize 7zip library fail!");
    QTest::ignoreMessage(QtWarningMsg, "get supported exts fail");
    QCOMPARE(RCTQ7zArchive::supportedExts(), QStringList());
}

void tst_RCTQ7zNoCodec::openFails()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("t.zip");
    QVERIFY(writeFile(archive, zipArchive({{"a.txt", "a"}})));
    RCTQ7zArchive object(archive);
    QVERIFY(!object.open());
    QCOMPARE(object.lastError(), QString("Not initialize"));
}

QTEST_GUILESS_MAIN(tst_RCTQ7zNoCodec)
#include "tst_rctq7znocodec.moc"
