// Without a usable codec library: run with VO7Z_CODEC_LIBRARY naming a
// missing file, a file that is no library, or a codec library too old; or
// with VO7Z_TEST_CUT_CODEC naming the real one, of which a copy cut short
// (an interrupted install) is made here and named instead.

#include "archivetestutil.h"

#include <rctq7zarchive.h>
#include <volazyload.h>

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

private:
    QTemporaryDir m_dir;
};

void tst_RCTQ7zNoCodec::initTestCase()
{
    const QString whole = qEnvironmentVariable("VO7Z_TEST_CUT_CODEC");
    if (!whole.isEmpty()) {
        const QString cut = m_dir.filePath(QStringLiteral("7z.so"));
        QVERIFY(voWriteCutCopy(whole, cut, QFileInfo(whole).size() / 2));
        qputenv("VO7Z_CODEC_LIBRARY", QFile::encodeName(cut));
    }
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
