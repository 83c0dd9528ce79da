#include "mldocfixtures.h"

#include <mlimagereader.h>
#include <votestimages.h>

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtTest/QtTest>

#include <sys/stat.h>

namespace {

// Writes bytes, the whole of them, to a file at path (made anew).
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// Pictures read at a size chosen from their header.
class tst_MlImageReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void reducedSize_data();
    void reducedSize();
    void read_data();
    void read();
    void hugeHeaderFailsCleanly_data();
    void hugeHeaderFailsCleanly();
    void notAFile_data();
    void notAFile();
    void svgPictures_data();
    void svgPictures();
    void decodedPastItsHeader_data();
    void decodedPastItsHeader();
    void svgNamingFifoWithoutSuffix();
    void heldWholeWhateverTheSize_data();
    void heldWholeWhateverTheSize();
    void svgSourceBeyondTheBound();

private:
    QTemporaryDir m_dir;
};

void tst_MlImageReader::reducedSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("3 MP toward 1501x1125") << QSize(2000, 1500) << qint64(1690000) << QSize(1500, 1125);
    QTest::newRow("exactly the limit") << QSize(1300, 1300) << qint64(1690000) << QSize(1300, 1300);
    QTest::newRow("small") << QSize(10, 10) << qint64(1690000) << QSize(10, 10);
    QTest::newRow("no limit") << QSize(5000, 5000) << qint64(0) << QSize(5000, 5000);
    QTest::newRow("thin strip keeps a pixel") << QSize(100000, 1) << qint64(100) << QSize(3162, 1);
    QTest::newRow("30000 square") << QSize(30000, 30000) << qint64(1690000) << QSize(1300, 1300);
}

void tst_MlImageReader::reducedSize()
{
    QFETCH(QSize, size);
    QFETCH(qint64, maxPixels);
    QFETCH(QSize, expected);
    QCOMPARE(MlImageReader::reducedSize(size, maxPixels), expected);
}

void tst_MlImageReader::read_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("png small") << "png" << QSize(640, 480) << QSize(640, 480);
    QTest::newRow("png reduced after decode") << "png" << QSize(2000, 1500) << QSize(1500, 1125);
    QTest::newRow("jpeg decoded reduced") << "jpg" << QSize(4000, 3000) << QSize(1500, 1125);
    QTest::newRow("bmp") << "bmp" << QSize(1300, 1300) << QSize(1300, 1300);
}

void tst_MlImageReader::read()
{
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(QSize, expected);
    const QString path = m_dir.filePath(QStringLiteral("picture.") + format);
    QVERIFY(MlDocFixtures::writeImage(path, size.width(), size.height(), qPrintable(format)));
    QString error;
    const QImage image = MlImageReader::read(path, 1690000, &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), expected);
    QVERIFY(error.isEmpty());
}

void tst_MlImageReader::hugeHeaderFailsCleanly_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("refusal");
    // PNG decodes row by row into the reduced picture: the missing data ends
    // the read, with a 1300 x 1300 buffer and one row allocated.
    QTest::newRow("png 30000 square") << "png" << 30000 << 30000 << QString();
    QTest::newRow("png beyond a gigapixel") << "png" << 60000 << 60000 << "picture too large: 60000x60000";
    // BMP can only decode whole: refused from the header alone.
    // Qt's reader gives no size past 16384 x 16384: the header's counts.
    QTest::newRow("bmp 30000 square") << "bmp" << 30000 << 30000 << "picture too large: 30000x30000";
    QTest::newRow("bmp just over the full-decode cap") << "bmp" << 8000 << 5001 << "picture too large: 8000x5001";
}

// A few dozen bytes that claim a huge picture load reduced or fail cleanly;
// no pixel buffer of the claimed size is ever made.
void tst_MlImageReader::hugeHeaderFailsCleanly()
{
    QFETCH(QString, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, refusal);
    const QString path = m_dir.filePath("huge." + format);
    if (format == "png")
        QVERIFY(MlDocFixtures::writePngHeader(path, quint32(width), quint32(height)));
    else
        QVERIFY(MlDocFixtures::writeBmpHeader(path, width, height));
    QVERIFY(QFileInfo(path).size() < 100);
    if (!refusal.isEmpty() && (format != "bmp" || width <= 16384))
        QCOMPARE(QImageReader(path).size(), QSize(width, height));
    QString error;
    const QImage image = MlImageReader::read(path, 1690000, &error);
    if (!refusal.isEmpty()) {
        QVERIFY(image.isNull());
        QCOMPARE(error, refusal);
    } else if (image.isNull()) {
        QVERIFY(!error.isEmpty());
    } else {
        QVERIFY(qint64(image.width()) * image.height() <= 1690000);
    }
}

void tst_MlImageReader::notAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Opening either for reading as a file would wait for a writer; a
    // reader that waits hangs this test until its time-out.
    QTest::newRow("fifo") << "fifo" << "not a regular file";
    QTest::newRow("folder") << "folder" << "not a regular file";
    QTest::newRow("missing") << "missing" << "No such file or directory";
}

// Refused at once, without blocking the reading thread.
void tst_MlImageReader::notAFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(kind + ".png");
    if (kind == "fifo")
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else if (kind == "folder")
        QVERIFY(QDir(m_dir.path()).mkdir(kind + ".png"));
    QString error;
    QVERIFY(MlImageReader::read(path, 1690000, &error).isNull());
    QCOMPARE(error, reason);
}

void tst_MlImageReader::svgPictures_data()
{
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QString>("refusal");
    QImage dot(2, 2, QImage::Format_ARGB32);
    dot.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    QTest::newRow("small embedded picture") << "data:image/png;base64," + png.toBase64() << QString();
    const QString huge = m_dir.filePath("beside.png");
    if (!MlDocFixtures::writePngHeader(huge, 16000, 16000))
        QFAIL("cannot write beside.png");
    QFile header(huge);
    if (!header.open(QIODevice::ReadOnly))
        QFAIL("cannot read beside.png");
    QTest::newRow("embedded 16000 square")
        << "data:image/png;base64," + header.readAll().toBase64() << "embedded picture too large: 16000x16000";
    QTest::newRow("named by its path") << QFile::encodeName(huge) << "embedded picture too large: 16000x16000";
    // The file is read through its descriptor: QtSvg reads a relative name
    // from the working folder, where there is none.
    QTest::newRow("relative name") << QByteArray("beside.png") << QString();
    // QtSvg would read itself again and again, until its stack overflows.
    QTest::newRow("naming itself") << QFile::encodeName(m_dir.filePath("picture.svg"))
                                   << "svg documents nested too deep";
    const QString fifo = m_dir.filePath("fifo.png");
    if (!QFileInfo::exists(fifo) && mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        QFAIL("cannot make a FIFO");
    // QtSvg would wait for a writer of the FIFO.
    QTest::newRow("FIFO") << QFile::encodeName(fifo) << "embedded picture not a regular file: " + fifo;
    // A name that does not open is read with a picture suffix appended.
    QTest::newRow("named without its suffix") << QFile::encodeName(m_dir.filePath("beside"))
                                              << "embedded picture too large: 16000x16000";
}

// An SVG document is drawn at a reduced size, but QtSvg decodes the pictures
// it shows whole as it reads it: those beyond the decoding bound, and
// documents that name themselves or a FIFO, are refused.
void tst_MlImageReader::svgPictures()
{
    QFETCH(QByteArray, href);
    QFETCH(QString, refusal);
    const QString path = m_dir.filePath("picture.svg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                       "width='4000' height='3000'><image width='4000' height='3000' xlink:href='" + href +
                       "'/></svg>") > 0);
    file.close();
    QString error;
    const QImage image = MlImageReader::read(path, 1690000, &error);
    QCOMPARE(error, refusal);
    QCOMPARE(image.isNull(), !refusal.isEmpty());
    if (!image.isNull())
        QCOMPARE(image.size(), QSize(1500, 1125));
    if (href.startsWith("data:") && !image.isNull())
        QCOMPARE(image.pixelColor(750, 560), QColor(Qt::green));
}

void tst_MlImageReader::decodedPastItsHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("refusal"); // empty: read reduced
    QTest::addColumn<QSize>("size");
    const QByteArray hugePng = voBlankPng(16000, 16000);
    // An icon's directory says 256 x 256 at most; Qt decodes a PNG entry
    // whole at the PNG's own size.
    QTest::newRow("ICO of a 16000 x 16000 PNG")
        << "huge.ico" << voIconOf(hugePng) << "picture too large: 16000x16000" << QSize();
    QTest::newRow("CUR of a 16000 x 16000 PNG")
        << "huge.cur" << voIconOf(hugePng, true) << "picture too large: 16000x16000" << QSize();
    QTest::newRow("ICO of a PNG at the full-decode cap")
        << "cap.ico" << voIconOf(voBlankPng(8000, 5000)) << QString()
        << MlImageReader::reducedSize(QSize(8000, 5000), 1690000);
    // A GIF decodes to its logical screen, left out of its size beside a
    // small frame.
    QTest::newRow("GIF of a screen past the cap")
        << "screen.gif" << voGifOfScreen(8000, 5001) << "picture too large: 8000x5001" << QSize();
    // A BMP stored top-down declares a negative height.
    QTest::newRow("BMP stored top-down")
        << "topdown.bmp" << voBmpClaiming(16000, -16000) << "picture too large: 16000x16000" << QSize();
}

// A courseware picture that decodes to more than its header declares is
// judged by the size it decodes to.
void tst_MlImageReader::decodedPastItsHeader()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, picture);
    QFETCH(QString, refusal);
    QFETCH(QSize, size);
    const QString path = m_dir.filePath(name);
    QVERIFY(writeFile(path, picture));
    QString error;
    const QImage image = MlImageReader::read(path, 1690000, &error);
    QCOMPARE(error, refusal);
    QCOMPARE(image.size(), refusal.isEmpty() ? size : QImage().size());
}

// An SVG document naming a FIFO without its suffix: QtSvg would open the
// FIFO and wait for a writer. It is refused, and the FIFO never opened.
void tst_MlImageReader::svgNamingFifoWithoutSuffix()
{
    QTemporaryDir dir;
    VoFifoWatch fifo(dir.filePath("pipe.bmp"));
    QVERIFY(fifo.isMade());
    const QString path = dir.filePath("picture.svg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                       "width='40' height='30'><image width='40' height='30' xlink:href='"
                       + QFile::encodeName(dir.filePath("pipe")) + "'/></svg>")
            > 0);
    file.close();
    QString error;
    QVERIFY(MlImageReader::read(path, 1690000, &error).isNull());
    QCOMPARE(error, "embedded picture not a regular file: " + dir.filePath("pipe.bmp"));
    QCOMPARE(fifo.opened(), 0);
}

void tst_MlImageReader::heldWholeWhateverTheSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("refusal"); // empty: read reduced
    QTest::addColumn<QSize>("size");
    // libjpeg keeps the coefficients of the whole picture (768 MB here) to
    // decode a progressive JPEG, or one whose components come in separate
    // scans, whatever size it is asked to decode at.
    QTest::newRow("progressive JPEG 16000 square")
        << "progressive.jpg" << voJpegClaiming(16000, 16000, VoJpegScans::Progressive)
        << "picture too large: 16000x16000" << QSize();
    QTest::newRow("JPEG of its components apart")
        << "apart.jpg" << voJpegClaiming(16000, 16000, VoJpegScans::ComponentsApart)
        << "picture too large: 16000x16000" << QSize();
    QTest::newRow("sequential JPEG 16000 square")
        << "sequential.jpg" << voJpegClaiming(16000, 16000, VoJpegScans::Sequential) << QString()
        << QSize(1300, 1300);
    QTest::newRow("progressive JPEG within the bound")
        << "small.jpg" << voJpegClaiming(2000, 1500, VoJpegScans::Progressive) << QString() << QSize(1500, 1125);
    // Qt decodes an interlaced, a grey (or palette, or 16-bit) PNG whole
    // before it scales it; 8-bit colour rows it reduces as it reads them.
    QTest::newRow("interlaced PNG 6400 square")
        << "interlaced.png" << voZeroPng(6400, 6400, 2, true) << "picture too large: 6400x6400" << QSize();
    QTest::newRow("grey PNG 6400 square")
        << "grey.png" << voZeroPng(6400, 6400, 0, false) << "picture too large: 6400x6400" << QSize();
    QTest::newRow("RGB PNG 6400 square")
        << "rgb.png" << voZeroPng(6400, 6400, 2, false) << QString() << QSize(1300, 1300);
    QTest::newRow("RGBA PNG 6400 square")
        << "rgba.png" << voZeroPng(6400, 6400, 6, false) << QString() << QSize(1300, 1300);
    QTest::newRow("interlaced PNG within the bound")
        << "interlaced-small.png" << voZeroPng(2000, 1500, 2, true) << QString() << QSize(1500, 1125);
    // Qt finds out whether bytes are an XBM by decoding them whole (134 MB
    // here), before it is asked for a size.
    QTest::newRow("XBM 32767 square")
        << "claims.xbm" << QByteArray("#define c_width 32767\n#define c_height 32767\nstatic char c_bits[] = {\n0x00 };\n")
        << "picture too large: 32767x32767" << QSize();
    QTest::newRow("XBM within the bound")
        << "small.xbm" << QByteArray("/* two rows */\n#define s_width 16\n#define s_height 2\nstatic char s_bits[] = {\n"
                                     "0xff, 0x00, 0x0f, 0xf0 };\n")
        << QString() << QSize(16, 2);
}

// A courseware picture is weighed at the size its decoder holds, not the
// size asked of it: one held whole past the bound is refused before a
// byte of it is decoded, and the process does not grow by it.
void tst_MlImageReader::heldWholeWhateverTheSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, picture);
    QFETCH(QString, refusal);
    QFETCH(QSize, size);
    QVERIFY(!picture.isEmpty() && picture.size() < (4 << 20));
    const QString path = m_dir.filePath(name);
    QVERIFY(writeFile(path, picture));
    VoPeakWatch peak;
    QVERIFY(peak.start());
    QString error;
    const QImage image = MlImageReader::read(path, 1690000, &error);
    const qint64 grown = peak.grown();
    QCOMPARE(error, refusal);
    QCOMPARE(image.size(), refusal.isEmpty() ? size : QImage().size());
    // Nothing is decoded of a picture refused.
    const qint64 allowed = qint64(refusal.isEmpty() ? 128 : 32) << 20;
    QVERIFY2(grown < allowed, qPrintable(QStringLiteral("grew by %1 MiB").arg(grown >> 20)));
}

// QtSvg reads an SVG document whole: one larger than a picture's body over
// http is refused from its length, none of it read.
void tst_MlImageReader::svgSourceBeyondTheBound()
{
    const QString path = m_dir.filePath("large.svg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><!--") > 0);
    QVERIFY(file.resize(qint64(300) << 20)); // sparse: no disk taken
    file.close();
    VoPeakWatch peak;
    QVERIFY(peak.start());
    QString error;
    QVERIFY(MlImageReader::read(path, 1690000, &error).isNull());
    QCOMPARE(error, QStringLiteral("svg document too large: more than 134217728 bytes"));
    QVERIFY2(peak.grown() < (qint64(64) << 20), qPrintable(QString::number(peak.grown() >> 20)));
}

QTEST_MAIN(tst_MlImageReader)
#include "tst_mlimagereader.moc"
