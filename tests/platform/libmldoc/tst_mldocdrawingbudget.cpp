#include "mldocfixtures.h"
#include "votestlog.h"
#include "votestresources.h"

#include <mldocument.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using MlDocFixtures::ImageCoding;
using MlDocFixtures::ImagePlacement;

Q_DECLARE_METATYPE(ImageCoding)
Q_DECLARE_METATYPE(ImagePlacement)

namespace {

// What a render of a 200 x 200 page may grow the process by: its budget,
// 256 MiB beyond twice its picture.
const qint64 Budget = qint64(256) << 20;

} // namespace

// Pages whose one image declares, in its coding, a size far beyond the few
// hundred bytes of its data. poppler's decoders size their buffers by what
// the coding declares and fill them inside one drawing operation, where
// the budget's polls between operators cannot stop them: a drawing that
// would go past the budget stops before the decoder runs, with the warning,
// and the process does not grow by the budget. Images of sensible sizes in
// the same codings draw.
class tst_MlDocDrawingBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imageBeyondTheBudget_data();
    void imageBeyondTheBudget();

private:
    QTemporaryDir m_dir;
    MlDocFactory m_factory;
};

void tst_MlDocDrawingBudget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_factory.registerAllPlugins();
    QVERIFY2(VoPeakWatch().start(), "cannot reset the peak resident memory");
}

void tst_MlDocDrawingBudget::imageBeyondTheBudget_data()
{
    QTest::addColumn<ImageCoding>("coding");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<ImagePlacement>("placement");
    QTest::addColumn<bool>("stopped");
    const auto object = ImagePlacement::XObject;
    // Beyond the budget, from a few hundred bytes (what poppler took).
    QTest::newRow("JBIG2 page 65536 x 61000") << ImageCoding::Jbig2 << 65536 << 61000 << object << true; // 500 MB
    QTest::newRow("JBIG2 page 131072 x 131000") << ImageCoding::Jbig2 << 131072 << 131000 << object << true; // 2 GB
    QTest::newRow("JPEG 2000 16000 x 16000") << ImageCoding::Jpx << 16000 << 16000 << object << true; // 1 GB
    QTest::newRow("JP2 file 16000 x 16000") << ImageCoding::Jp2 << 16000 << 16000 << object << true; // 1 GB
    QTest::newRow("progressive JPEG 16000 x 16000")
        << ImageCoding::DctProgressive << 16000 << 16000 << object << true; // 500 MB
    QTest::newRow("Flate 100000000 x 1") << ImageCoding::Flate << 100000000 << 1 << object << true; // 300 MB
    QTest::newRow("2 x 2 drawn 20000 x 20000 points")
        << ImageCoding::Scaled << 20000 << 20000 << object << true; // 1.2 GB
    QTest::newRow("inline JBIG2 page 65536 x 61000")
        << ImageCoding::Jbig2 << 65536 << 61000 << ImagePlacement::Inline << true;
    QTest::newRow("hidden inline JBIG2 page 65536 x 61000")
        << ImageCoding::Jbig2 << 65536 << 61000 << ImagePlacement::InlineHidden << true;
    QTest::newRow("inline JPEG 2000 16000 x 16000")
        << ImageCoding::Jpx << 16000 << 16000 << ImagePlacement::Inline << true;
    // Within it: codings that decode a line at a time, and sensible sizes.
    QTest::newRow("baseline JPEG 12000 x 12000") << ImageCoding::Dct << 12000 << 12000 << object << false;
    QTest::newRow("CCITT 1000000000 columns") << ImageCoding::Ccitt << 1000000000 << 1 << object << false;
    QTest::newRow("JBIG2 page 4000 x 4000") << ImageCoding::Jbig2 << 4000 << 4000 << object << false;
    QTest::newRow("JPEG 2000 2000 x 2000") << ImageCoding::Jpx << 2000 << 2000 << object << false;
    QTest::newRow("JP2 file 2000 x 2000") << ImageCoding::Jp2 << 2000 << 2000 << object << false;
    QTest::newRow("progressive JPEG 4000 x 4000")
        << ImageCoding::DctProgressive << 4000 << 4000 << object << false;
    QTest::newRow("2 x 2 drawn 150 x 150 points") << ImageCoding::Scaled << 150 << 150 << object << false;
    QTest::newRow("inline JBIG2 page 4000 x 4000")
        << ImageCoding::Jbig2 << 4000 << 4000 << ImagePlacement::Inline << false;
}

void tst_MlDocDrawingBudget::imageBeyondTheBudget()
{
    QFETCH(ImageCoding, coding);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(ImagePlacement, placement);
    QFETCH(bool, stopped);
    VoTestLog log;
    const QString path = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(MlDocFixtures::writeImagePdf(path, coding, width, height, placement));
    QVERIFY(QFileInfo(path).size() < 2000);
    MlDocument *doc = m_factory.createDocument(path);
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    QCOMPARE(doc->pageCount(), 2);

    VoPeakWatch peak;
    QVERIFY(peak.start());
    const QImage page = doc->page(0)->render(1.0, 0);
    const qint64 grown = peak.grown();
    QVERIFY2(grown < Budget, qPrintable(QStringLiteral("the render grew the process by %1 MiB").arg(grown >> 20)));
    const QString warning = QStringLiteral("page drawing stopped past 256 MiB: %1: page 0").arg(path);
    QCOMPARE(VoTestLog::qtCount(warning), stopped ? 1 : 0);
    QCOMPARE(page.isNull(), stopped);
    if (!stopped)
        QCOMPARE(page.size(), QSize(200, 200));
    // A page stopped is not drawn again; the other page draws.
    QVERIFY(doc->page(0)->render(0.5, 0).isNull() == stopped);
    const QImage second = doc->page(1)->render(1.0, 0);
    QCOMPARE(second.size(), QSize(200, 200));
    QVERIFY(second.pixelColor(100, 100).blue() > 150);
    doc->release();
}

QTEST_MAIN(tst_MlDocDrawingBudget)
#include "tst_mldocdrawingbudget.moc"
