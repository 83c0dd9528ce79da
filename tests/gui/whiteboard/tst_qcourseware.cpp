/*
 * Writes small PDF and picture files into a temporary directory, loads them through QCourseWare
 * objects and compares page counts, step tables, sizes, log lines and error strings with expected
 * values. The tests share one factory and one manager, set up before the first test, while each
 * courseware belongs to the test that made it and ends with release(). PDF outlines supply the
 * step tables, and pictures go through the size reduction. The last tests check lifetimes: render
 * caches that outlive their courseware, and a courseware that outlives its manager.
 */
#include "mldocfixtures.h"
#include "votestlog.h"
#include "votestimages.h"

#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <mldocument.h>
#include <mlpagedrendercache.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

Q_DECLARE_METATYPE(QList<QSizeF>)

// Courseware files: pictures and PDF documents, their step tables, sizes and
// orientation. Loads run here directly (a manager without a worker thread).
class tst_QCourseWare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { delete m_kit; }
    void stepTable_data();
    void stepTable();
    void stepAndPageLookups();
    void toNormalSizeImage_data();
    void toNormalSizeImage();
    void picture();
    void hugePictureHeader();
    void pictureHeldWhole_data();
    void pictureHeldWhole();
    void orientation_data();
    void orientation();
    void mixedOrientationDocument();
    void failures_data();
    void failures();
    void secondLoadRefused();
    void renderCache();
    void renderCacheWithoutManager();

private:
    QCourseWare *loaded(const QString &path);

    WexaTestKit *m_kit = nullptr; // captures the runtime's log
    QTemporaryDir m_dir;
    MlDocFactory m_factory;
    // A child of the test object and shared by the tests. The test that has to delete a manager
    // makes its own instead.
    QCWareManager *m_manager = nullptr;
    // Raised before each use so that data rows get distinct file names. The thirteen stepTable
    // rows take steps1.pdf to steps13.pdf, so in a full run orientation starts at orient14.pdf.
    int m_files = 0;
};

// The manager gets a pointer to the factory, so the factory is a member that lasts through the
// tests rather than a local.
void tst_QCourseWare::initTestCase()
{
    m_kit = new WexaTestKit;
    QVERIFY(m_dir.isValid());
    m_factory.registerAllPlugins();
    m_manager = new QCWareManager(this);
    m_manager->setDocFactory(&m_factory);
}

// Hands the caller a loaded courseware that it must release, or null. A failed one is released
// here, which loses its error string, so tests that look at errorString() after a failure create
// the object themselves.
QCourseWare *tst_QCourseWare::loaded(const QString &path)
{
    auto *cw = new QCourseWare(m_manager);
    if (!cw->load(path)) {
        cw->release();
        return nullptr;
    }
    return cw;
}

// A title "n:a-b" makes step n out of pages a to b, counted from 1 with both ends included; the
// table holds them counted from 0. So "1:1-3" gives 0, 2 and "2:4-5" gives 3, 4.
void tst_QCourseWare::stepTable_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("steps"); // first, last, first, last, ...
    QTest::newRow("ranges") << 5 << QStringList{"1:1-3", "2:4-5"} << QList<int>{0, 2, 3, 4};
    // Pages 3 and 4 are in no range and get no step of their own; the table stays valid and simply
    // leaves them out.
    QTest::newRow("gap between ranges") << 6 << QStringList{"1:1-2", "2:5-6"} << QList<int>{0, 1, 4, 5};
    QTest::newRow("pages after the last range") << 8 << QStringList{"1:1-3", "2:4-4", "3:6-6"}
                                                << QList<int>{0, 2, 3, 3, 5, 5};
    // From here on the outline is unusable or absent, and the table falls back to one step per
    // page. Here 3 follows 1, so five pages give five steps instead of two.
    QTest::newRow("numbering skips") << 5 << QStringList{"1:1-3", "3:4-5"} << QList<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    QTest::newRow("b below a") << 3 << QStringList{"1:3-2"} << QList<int>{0, 0, 1, 1, 2, 2};
    QTest::newRow("a below 1") << 3 << QStringList{"1:0-3"} << QList<int>{0, 0, 1, 1, 2, 2};
    QTest::newRow("beyond the end") << 2 << QStringList{"1:1-9"} << QList<int>{0, 0, 1, 1};
    // Page 2 is claimed by both ranges, which rejects the outline even though each range is valid
    // by itself.
    QTest::newRow("overlap") << 3 << QStringList{"1:1-2", "2:2-3"} << QList<int>{0, 0, 1, 1, 2, 2};
    QTest::newRow("two colons") << 2 << QStringList{"1:1-1:2"} << QList<int>{0, 0, 1, 1};
    QTest::newRow("not a number") << 2 << QStringList{"one:1-2"} << QList<int>{0, 0, 1, 1};
    QTest::newRow("plain titles") << 2 << QStringList{"Introduction", "Summary"} << QList<int>{0, 0, 1, 1};
    QTest::newRow("no outline") << 3 << QStringList{} << QList<int>{0, 0, 1, 1, 2, 2};
    // One bad title discards the good ones before it: the result is four single pages, not the
    // steps 0-1 and 2-3.
    QTest::newRow("valid steps then a bad one") << 4 << QStringList{"1:1-2", "2:3-4", "chapter"}
                                                << QList<int>{0, 0, 1, 1, 2, 2, 3, 3};
}

void tst_QCourseWare::stepTable()
{
    QFETCH(int, pages);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, steps);
    QList<QSizeF> sizes;
    for (int i = 0; i < pages; ++i)
        sizes.append(QSizeF(400, 300));
    const QString path = m_dir.filePath(QStringLiteral("steps%1.pdf").arg(++m_files));
    QVERIFY(MlDocFixtures::writePdf(path, sizes, titles));
    QCourseWare *cw = loaded(path);
    QVERIFY(cw);
    QCOMPARE(cw->pageCount(), pages);
    QVERIFY(cw->document());
    QCOMPARE(cw->filePath(), path);
    QList<int> actual;
    // Flattens the table into first, last pairs so that one comparison covers both the number of
    // steps and their bounds.
    for (const QCoursePage &page : cw->coursePages())
        actual << page.firstPage << page.lastPage;
    QCOMPARE(actual, steps);
    cw->release();
}

void tst_QCourseWare::stepAndPageLookups()
{
    const QString path = m_dir.filePath("lookups.pdf");
    // With counting from 0, step 0 covers pages 0 and 1, step 1 covers pages 4 and 5, and pages 2
    // and 3 lie between them.
    QVERIFY(MlDocFixtures::writePdf(path, MlDocFixtures::samePages(6, QSizeF(400, 300)), {"1:1-2", "2:5-6"}));
    QCourseWare *cw = loaded(path);
    QVERIFY(cw);
    // stepToPage takes a page and answers a step; pageToStep the reverse.
    QCOMPARE(cw->stepToPage(0), 0);
    QCOMPARE(cw->stepToPage(1), 0);
    QCOMPARE(cw->stepToPage(2), 1); // between two ranges: the following step
    QCOMPARE(cw->stepToPage(5), 1);
    // Six pages end at index 5, so 6 lies behind the last step and there is no following step to
    // answer with.
    QCOMPARE(cw->stepToPage(6), -1);
    // The answer is the first page of the step, here 4.
    QCOMPARE(cw->pageToStep(1), 4);
    QCOMPARE(cw->pageToStep(-1), -1);
    QCOMPARE(cw->pageToStep(2), -1);
    cw->release();
}

void tst_QCourseWare::toNormalSizeImage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");
    // The expected sizes stay within 1690000 pixels, which is 1300 x 1300, and keep the
    // proportions. Here 3000000 pixels shrink by 0.75 a side to 1687500.
    QTest::newRow("3 MP") << QSize(2000, 1500) << QSize(1500, 1125);
    // Exactly at the bound, so the picture must come back unscaled.
    QTest::newRow("1300 square") << QSize(1300, 1300) << QSize(1300, 1300);
    // 4000000 pixels times 0.65 squared is 1690000, so the bound applies to the area and not to
    // the longer side: 2600 is allowed.
    QTest::newRow("portrait") << QSize(1000, 4000) << QSize(650, 2600);
}

void tst_QCourseWare::toNormalSizeImage()
{
    QFETCH(QSize, size);
    QFETCH(QSize, expected);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QCOMPARE(QCourseWare::toNormalSizeImage(image).size(), expected);
}

void tst_QCourseWare::picture()
{
    const QString path = m_dir.filePath("big.jpg");
    QVERIFY(MlDocFixtures::writeImage(path, 2000, 1500, "jpg"));
    QCourseWare *cw = loaded(path);
    QVERIFY(cw);
    QVERIFY(!cw->document());
    QCOMPARE(cw->pageCount(), 1);
    QCOMPARE(cw->coursePages().size(), 1);
    QCOMPARE(cw->coursePages().first().firstPage, 0);
    QCOMPARE(cw->coursePages().first().lastPage, 0);
    // Asked before pixmap() is first called, and again after it below: the reduced size must be
    // known from the load on and must not change with the conversion.
    QCOMPARE(cw->pageSize(0), QSize(1500, 1125));
    QCOMPARE(cw->pageSize(7), QSize(1500, 1125)); // the index is not looked at
    QVERIFY(!cw->isPageVertical(0));
    QVERIFY(!cw->createRenderCache(false));
    const QPixmap pixmap = cw->pixmap();
    QCOMPARE(pixmap.size(), QSize(1500, 1125));
    QCOMPARE(cw->pixmap().cacheKey(), pixmap.cacheKey()); // converted once
    QCOMPARE(cw->pageSize(0), QSize(1500, 1125));
    cw->release();
}

// A few bytes claiming a 30000 x 30000 picture load reduced or fail cleanly,
// never allocating the claimed size.
void tst_QCourseWare::hugePictureHeader()
{
    VoTestLog log;
    const QString path = m_dir.filePath("huge.png");
    QVERIFY(MlDocFixtures::writePngHeader(path, 30000, 30000));
    // Created directly because either outcome is accepted and the failing one needs the object for
    // its error string.
    auto *cw = new QCourseWare(m_manager);
    if (cw->load(path)) {
        QVERIFY(qint64(cw->pageSize(0).width()) * cw->pageSize(0).height() <= 1690000);
    } else {
        QCOMPARE(cw->errorString(), QStringLiteral("load file error"));
        QCOMPARE(log.count(2, "qcware", "load course ware error: " + path + ": load file error"), 1);
    }
    cw->release();
}

void tst_QCourseWare::pictureHeldWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("reason");
    QTest::newRow("progressive JPEG 16000 square")
        << "progressive.jpg" << voJpegClaiming(16000, 16000, VoJpegScans::Progressive) << "picture too large: 16000x16000";
    QTest::newRow("interlaced PNG 6400 square")
        << "interlaced.png" << voZeroPng(6400, 6400, 2, true) << "picture too large: 6400x6400";
    QTest::newRow("BMP 20000 square") << "claims.bmp" << voBmpClaiming(20000, 20000) << "picture too large: 20000x20000";
}

// A picture its decoder holds whole, whatever size the page asks of it, is
// refused past the decoding bound with the reason, and the process does
// not grow by it.
void tst_QCourseWare::pictureHeldWhole()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, picture);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(picture), qint64(picture.size()));
    // Closing writes out buffered bytes, so the load below sees the complete file.
    file.close();
    VoTestLog log;
    VoPeakWatch peak;
    // Started once the test data exists and the file is written, so that the growth measured is
    // that of the load.
    QVERIFY(peak.start());
    auto *cw = new QCourseWare(m_manager);
    QVERIFY(!cw->load(path));
    const qint64 grown = peak.grown();
    QCOMPARE(cw->errorString(), QStringLiteral("load file error"));
    QCOMPARE(log.count(2, "qcware", "load picture error: " + path + ": " + reason), 1);
    // Even the smallest row would break this limit if it were decoded at four bytes a pixel: 6400
    // x 6400 x 4 bytes is about 156 MiB.
    QVERIFY2(grown < (qint64(128) << 20), qPrintable(QStringLiteral("grew by %1 MiB").arg(grown >> 20)));
    cw->release();
}

void tst_QCourseWare::orientation_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("vertical");
    // A page counts as vertical when height divided by width is above 1.3. This one has 1.4, the
    // next only 1.25, and A4 portrait about 1.42.
    QTest::newRow("500 x 700") << QSizeF(500, 700) << true;
    QTest::newRow("400 x 500: too low") << QSizeF(400, 500) << false;
    // Pins the comparison as strict: a ratio of exactly 1.3 is not vertical.
    QTest::newRow("1000 x 1300: ratio exactly 1.3") << QSizeF(1000, 1300) << false;
    QTest::newRow("A4 portrait") << QSizeF(595, 842) << true;
    QTest::newRow("A4 landscape") << QSizeF(842, 595) << false;
}

void tst_QCourseWare::orientation()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, vertical);
    const QString path = m_dir.filePath(QStringLiteral("orient%1.pdf").arg(++m_files));
    QVERIFY(MlDocFixtures::writePdf(path, {size}));
    QCourseWare *cw = loaded(path);
    QVERIFY(cw);
    QCOMPARE(cw->pageSize(0), size.toSize());
    QCOMPARE(cw->isPageVertical(0), vertical);
    cw->release();
}

void tst_QCourseWare::mixedOrientationDocument()
{
    VoTestLog log;
    const QString path = m_dir.filePath("mixed.pdf");
    QVERIFY(MlDocFixtures::writeQtPdf(path, 5, {1, 2}));
    QCourseWare *cw = loaded(path);
    QVERIFY(cw);
    QCOMPARE(cw->pageCount(), 5);
    QCOMPARE(cw->coursePages().size(), 5);
    // Pages 1 and 2, counted from 0, are the ones passed to writeQtPdf above, and they are the
    // landscape ones.
    const QList<bool> expected{true, false, false, true, true};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(cw->isPageVertical(i), expected.at(i));
    QCOMPARE(cw->pageSize(5), QSize(-1, -1));
    QVERIFY(!cw->isPageVertical(5));
    // Two entries, because pageSize(5) and isPageVertical(5) each report the bad index.
    QCOMPARE(log.count(2, "qcware", "invalid course page: " + path + ": 5: 5"), 2);
    QVERIFY(cw->pixmap().isNull());
    cw->release();
}

void tst_QCourseWare::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // The additional log line expected for a PDF, with %1 standing for the path; empty where no
    // such line is checked.
    QTest::addColumn<QString>("pdfLog");
    QTest::newRow("missing") << "missing.png" << "file does not exists" << QString();
    QTest::newRow("missing pdf") << "missing.pdf" << "file does not exists" << QString();
    QTest::newRow("corrupt pdf") << "corrupt.pdf" << "load file error" << "load pdf error: %1: not a readable PDF document";
    QTest::newRow("unreadable picture") << "text.png" << "load file error" << QString();
}

void tst_QCourseWare::failures()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QFETCH(QString, pdfLog);
    const QString path = m_dir.filePath(name);
    if (name == "corrupt.pdf")
        QVERIFY(MlDocFixtures::writeCorruptPdf(path));
    if (name == "text.png") {
        // Scoped to this block so that the file is closed, and its bytes written, before the load.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    VoTestLog log;
    auto *cw = new QCourseWare(m_manager);
    QVERIFY(!cw->load(path));
    QCOMPARE(cw->errorString(), error);
    QCOMPARE(cw->filePath(), path);
    QVERIFY(cw->coursePages().isEmpty());
    QCOMPARE(log.count(2, "qcware", "load course ware error: " + path + ": " + error), 1);
    // A corrupt PDF logs its own reason as well as the general line checked above.
    if (!pdfLog.isEmpty()) {
        QCOMPARE(log.count(2, "qcware", pdfLog.arg(path)), 1);
        QVERIFY(cw->document()); // held even though loading failed
        QCOMPARE(cw->pageCount(), 0);
    }
    cw->release();
}

void tst_QCourseWare::secondLoadRefused()
{
    VoTestLog log;
    const QString first = m_dir.filePath("first.pdf");
    const QString second = m_dir.filePath("second.png");
    QVERIFY(MlDocFixtures::writePdf(first, {{400, 300}, {400, 300}}));
    // A readable picture, so the refusal below can only come from the courseware being loaded
    // already.
    QVERIFY(MlDocFixtures::writeImage(second, 10, 10, "png"));
    QCourseWare *cw = loaded(first);
    QVERIFY(cw);
    QVERIFY(!cw->load(second));
    QCOMPARE(log.count(2, "qcware", "course ware already loaded"), 1);
    // The refused load must leave the first one untouched: same path, same pages and no error
    // string.
    QCOMPARE(cw->filePath(), first);
    QCOMPARE(cw->pageCount(), 2);
    QVERIFY(cw->errorString().isEmpty());
    cw->release();
}

void tst_QCourseWare::renderCache()
{
    // Taken before the load, so that the comparison at the end shows whether the document made
    // here is gone.
    const int documents = MlObject::liveCount("MlDocument");
    const QString path = m_dir.filePath("cache.pdf");
    // Each page has its own width, so the width of a rendered pixmap tells which page it came
    // from. The outline skips page 3, which makes two steps out of four pages.
    QVERIFY(MlDocFixtures::writePdf(path, {{100, 100}, {200, 100}, {300, 100}, {400, 100}}, {"1:1-2", "2:4-4"}));
    QCourseWare *cw = loaded(path);
    QVERIFY(cw);
    MlPagedRenderCache *byPage = cw->createRenderCache(false);
    MlPagedRenderCache *byStep = cw->createRenderCache(true);
    QVERIFY(byPage && byStep);
    // 30 x 1024 x 1024.
    QCOMPARE(byPage->maxSize(), 31457280);
    QCOMPARE(byPage->pageCount(), 4);
    QCOMPARE(byStep->pageCount(), 2);
    QCOMPARE(byPage->thread(), QThread::currentThread()); // the manager has no worker here
    // Connected before the range is set, since that starts the rendering whose signal is counted.
    QSignalSpy spy(byStep, &MlPagedRenderCache::renderFinished);
    byStep->setPageRange(1, 1, 1);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(byStep->pixmap(1).size(), QSize(400, 100)); // step 1 starts on page 4
    // The caches hold the document past the courseware.
    cw->release();
    QCOMPARE(byPage->document()->pageCount(), 4);
    // Both caches have to go before the count of live documents can return to its starting value.
    delete byPage;
    delete byStep;
    QCOMPARE(MlObject::liveCount("MlDocument"), documents);
}

// A courseware that outlived its manager makes no render cache (there is no
// worker thread to give it) and is still released safely.
void tst_QCourseWare::renderCacheWithoutManager()
{
    VoTestLog log;
    const QString path = m_dir.filePath("orphan.pdf");
    QVERIFY(MlDocFixtures::writePdf(path, {{100, 100}}));
    // A manager of its own, because it is deleted halfway through and the shared one must survive.
    auto *manager = new QCWareManager;
    manager->setDocFactory(&m_factory);
    manager->loadCourseWare(path);
    QCourseWare *cw = manager->queryCourseWare(path);
    QVERIFY(cw);
    // One reference is the manager's and one came with queryCourseWare(). Deleting the manager
    // drops the first, which leaves 1 for this test to release.
    QCOMPARE(cw->refCount(), 2);
    delete manager;
    QCOMPARE(log.count(2, "qcwaremgr", "1 pending course ware!!!"), 1);
    QCOMPARE(cw->refCount(), 1);
    QVERIFY(!cw->createRenderCache(false));
    QCOMPARE(cw->pageSize(0), QSize(100, 100));
    // Counted right before the release, so the drop by one belongs to this courseware whatever
    // else is alive.
    const int coursewares = WEXAObject::liveCount("QCourseWare");
    cw->release();
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), coursewares - 1);
}

QTEST_MAIN(tst_QCourseWare)
#include "tst_qcourseware.moc"
