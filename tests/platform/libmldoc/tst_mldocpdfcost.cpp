#include "mldocfixtures.h"
#include "votestlog.h"
#include "votestresources.h"

#include <mldocument.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <ctime>
#include <functional>

using MlDocFixtures::Repeated;
using MlDocFixtures::RotationOn;

Q_DECLARE_METATYPE(Repeated)
Q_DECLARE_METATYPE(RotationOn)

namespace {

// The CPU time this thread has taken, in seconds.
double threadCpu()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The least CPU time of runs of what (each run on this thread): the one the
// machine's load disturbed least.
double leastCpu(int runs, const std::function<bool()> &what)
{
    double least = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double before = threadCpu();
        if (!what())
            return -1;
        least = qMin(least, threadCpu() - before);
    }
    return least;
}

} // namespace

// What opening a PDF and weighing a page's images before drawing it cost:
// in proportion to the file, whatever it repeats; CPU time against a file
// of the same kind without the repetition, or against a quarter of it,
// with factors that hold on a loaded machine and in the sanitizer build.
class tst_MlDocPdfCost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openingCostsInProportion_data();
    void openingCostsInProportion();
    void pageCostsInProportion_data();
    void pageCostsInProportion();
    void weighingHoldsNoStream();
    void weighingEndsWhenTheRenderIsGivenUp();

private:
    QTemporaryDir m_dir;
    MlDocFactory m_factory;
    // The CPU time of the last render timed.
    double m_took = 0;
};

void tst_MlDocPdfCost::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_factory.registerAllPlugins();
}

void tst_MlDocPdfCost::openingCostsInProportion_data()
{
    QTest::addColumn<qint64>("rotate");
    QTest::addColumn<RotationOn>("on");
    QTest::addColumn<bool>("turned");
    // poppler brings a rotation into 0..359 360 degrees at a time.
    const auto page = RotationOn::Page;
    QTest::newRow("2147483647 (127)") << qint64(2147483647) << page << false;
    QTest::newRow("2147483610 (90)") << qint64(2147483610) << page << true;
    QTest::newRow("-2147483648 (232)") << qint64(-2147483647 - 1) << page << false;
    QTest::newRow("-2147483250 (270)") << qint64(-2147483250) << page << true;
    QTest::newRow("2147483610 (90) on the root") << qint64(2147483610) << RotationOn::Node << true;
    QTest::newRow("2147483610 (90) on a node listed 10000 times")
        << qint64(2147483610) << RotationOn::ListedNode << true;
}

// A page tree that holds one page 10000 times (60 KB) whose rotation, on
// the page or on a node above it, is some million turns: it opens with its
// 10000 pages, turned as poppler turns them, for about what the same file
// with a rotation of 90 costs.
void tst_MlDocPdfCost::openingCostsInProportion()
{
    QFETCH(qint64, rotate);
    QFETCH(RotationOn, on);
    QFETCH(bool, turned);
    const int times = 10000;
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    const QString path = m_dir.filePath(QStringLiteral("rotated.pdf"));
    QVERIFY(MlDocFixtures::writeRepeatedPagePdf(plain, times, 90, on));
    QVERIFY(MlDocFixtures::writeRepeatedPagePdf(path, times, rotate, on));
    QVERIFY(QFileInfo(path).size() < 70000);
    const QSizeF points = turned ? QSizeF(200, 300) : QSizeF(300, 200);
    const auto open = [this](const QString &file, const QSizeF &size) {
        MlDocument *doc = m_factory.createDocument(file);
        const bool ok = doc->ensureLoaded() && doc->pageCount() == times &&
            doc->page(times - 1)->pointSize() == size;
        doc->release();
        return ok;
    };
    const double rotated = leastCpu(2, [&] { return open(path, points); });
    const double base = leastCpu(2, [&] { return open(plain, QSizeF(200, 300)); });
    QVERIFY2(rotated >= 0 && base >= 0, "the document did not open with its pages");
    QVERIFY2(rotated < 3 * base + 0.5,
             qPrintable(QStringLiteral("opening took %1 s of CPU, %2 s with a rotation of 90").arg(rotated).arg(base)));

    MlDocument *doc = m_factory.createDocument(path);
    QVERIFY(doc->ensureLoaded());
    QCOMPARE(doc->page(times - 1)->render(1.0, 0).size(), points.toSize());
    doc->release();
}

void tst_MlDocPdfCost::pageCostsInProportion_data()
{
    QTest::addColumn<Repeated>("kind");
    QTest::addColumn<int>("count");
    QTest::newRow("image by names in an indirect dictionary") << Repeated::ImageByIndirectNames << 1000;
    QTest::newRow("image by names in a direct dictionary") << Repeated::ImageByDirectNames << 1000;
    QTest::newRow("image drawn again") << Repeated::ImageDrawn << 1000;
    QTest::newRow("form drawn again") << Repeated::FormDrawn << 1000;
    QTest::newRow("forms nested") << Repeated::FormsNested << 1000;
    QTest::newRow("forms sharing their resources") << Repeated::FormsSharingResources << 1000;
    QTest::newRow("Type 3 font, direct") << Repeated::Type3Direct << 500;
    QTest::newRow("Type 3 font, indirect") << Repeated::Type3Indirect << 500;
    QTest::newRow("Type 3 glyphs") << Repeated::Type3Glyphs << 1000;
    QTest::newRow("patterns") << Repeated::Patterns << 1000;
    QTest::newRow("shadings") << Repeated::Shadings << 1000;
    QTest::newRow("inline images") << Repeated::InlineImages << 1000;
    QTest::newRow("soft masks") << Repeated::SoftMasks << 1000;
    QTest::newRow("annotations") << Repeated::Annotations << 1000;
    QTest::newRow("resources inherited from the page tree") << Repeated::InheritedResources << 1000;
}

// A page that repeats one kind of object, weighed and drawn: four times the
// repetitions cost about four times the CPU time, not sixteen.
void tst_MlDocPdfCost::pageCostsInProportion()
{
    QFETCH(Repeated, kind);
    QFETCH(int, count);
    const QString small = m_dir.filePath(QStringLiteral("small.pdf"));
    const QString large = m_dir.filePath(QStringLiteral("large.pdf"));
    QVERIFY(MlDocFixtures::writeRepeatedObjectsPdf(small, kind, count));
    QVERIFY(MlDocFixtures::writeRepeatedObjectsPdf(large, kind, 4 * count));
    // Opened each time (the weighing of a page is kept with its document),
    // the open not counted.
    const auto render = [this](const QString &file) {
        MlDocument *doc = m_factory.createDocument(file);
        bool drawn = false;
        if (doc->ensureLoaded() && doc->pageCount() == 1) {
            const double before = threadCpu();
            drawn = doc->page(0)->render(1.0, 0).size() == QSize(200, 200);
            m_took = threadCpu() - before;
        }
        doc->release();
        return drawn;
    };
    // Up to three runs of each, in turns, until the least of each fit.
    double least[2] = {1e9, 1e9};
    const auto fits = [&least] { return least[1] < 8 * least[0] + 0.05; };
    for (int run = 0; run < 3 && (run == 0 || !fits()); ++run) {
        for (int which : {run & 1, 1 - (run & 1)}) {
            QVERIFY2(render(which ? large : small), "the page was not drawn");
            least[which] = qMin(least[which], m_took);
        }
    }
    QVERIFY2(fits(),
             qPrintable(QStringLiteral("%1 repetitions took %2 s of CPU, %3 took %4 s")
                            .arg(4 * count).arg(least[1]).arg(count).arg(least[0])));
}

// A page whose Type 3 font has 20000 glyphs, each a deflated stream of its
// own (3 MB): poppler's decoder of each holds 32 KB, 600 MB for all of them.
// The weighing of the page reads each glyph once and holds none after it:
// the page is drawn, and the process's peak grows by a few MB (in the
// sanitizer build, by what its allocator keeps of what was freed, 256 MB at
// most).
void tst_MlDocPdfCost::weighingHoldsNoStream()
{
    VoTestLog log;
    const QString path = m_dir.filePath(QStringLiteral("glyphs.pdf"));
    QVERIFY(MlDocFixtures::writeRepeatedObjectsPdf(path, Repeated::Type3Glyphs, 20000));
    MlDocument *doc = m_factory.createDocument(path);
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    VoPeakWatch peak;
    QVERIFY(peak.start());
    QCOMPARE(doc->page(0)->render(1.0, 0).size(), QSize(200, 200));
    doc->release();
#if defined(__SANITIZE_ADDRESS__)
    const qint64 bound = qint64(400) << 20;
#else
    const qint64 bound = qint64(100) << 20;
#endif
    QVERIFY2(peak.grown() < bound, qPrintable(QStringLiteral("the peak grew by %1 MiB").arg(peak.grown() >> 20)));
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("page drawing stopped")), 0);
}

// A render given up while the page's images are weighed (hundreds of
// images, each read whole: minutes) stops weighing as drawing stops: the
// render lets go of the document's file within seconds, once the next
// render has opened it anew.
void tst_MlDocPdfCost::weighingEndsWhenTheRenderIsGivenUp()
{
    const QString path = m_dir.filePath(QStringLiteral("slow.pdf"));
    QVERIFY(MlDocFixtures::writeSlowScanPdf(path, 2000, 16));
    QVERIFY(QFileInfo(path).size() < 2000000);
    MlDocument *doc = m_factory.createDocument(path);
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    QCOMPARE(doc->pageCount(), 2);
    QCOMPARE(voDescriptorsOn(path), 1);

    QAtomicInt abort;
    QImage first(1, 1, QImage::Format_RGB32);
    QScopedPointer<QThread> render(QThread::create([&] { first = doc->page(0)->render(1.0, 0, &abort); }));
    render->start();
    QTest::qWait(500); // well inside the weighing by now
    abort.storeRelease(1);
    QVERIFY(render->wait(10000));
    QVERIFY(first.isNull());
    // The next render reads the file anew while the one given up holds it.
    const QImage second = doc->page(1)->render(1.0, 0);
    QCOMPARE(second.size(), QSize(200, 200));
    QTRY_COMPARE_WITH_TIMEOUT(voDescriptorsOn(path), 1, 20000);
    doc->release();
    QCOMPARE(voDescriptorsOn(path), 0);
}

QTEST_MAIN(tst_MlDocPdfCost)
#include "tst_mldocpdfcost.moc"
