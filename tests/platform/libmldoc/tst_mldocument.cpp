#include "mldocfixtures.h"
#include "votestlog.h"

#include <mldocument.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <cstring>
#include <link.h>
#include <sys/stat.h>

// Documents opened through the factory: page sizes, outlines and failures.
class tst_MlDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfReaderLoadsWithFirstDocument();
    void opensPagesAndOutlines();
    void qtPdfOrientation();
    void failures_data();
    void failures();
    void pageSizeAtScaleAndRotation_data();
    void pageSizeAtScaleAndRotation();
    void renderAndAbort();
    void abortEndsALongRender();
    void referenceCounting();
    void declaredPagesAreNotBelieved();
    void pagesTheTreeHolds_data();
    void pagesTheTreeHolds();
    void pagesBeyondTheBound();
    void rootThatIsAPage();
    void pagePictureBeyondTheBound();
    void drawingBeyondItsBudget_data();
    void drawingBeyondItsBudget();

private:
    MlDocument *open(const QString &path);

    QTemporaryDir m_dir;
    MlDocFactory m_factory;
};

void tst_MlDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_factory.registerAllPlugins();
    QCOMPARE(m_factory.supportedSuffixes(), QStringList{QStringLiteral("pdf")});
}

MlDocument *tst_MlDocument::open(const QString &path)
{
    MlDocument *doc = m_factory.createDocument(path);
    return doc;
}

// poppler is loaded when the first document loads, not with the library.
// Runs before any other test opens a document.
void tst_MlDocument::pdfReaderLoadsWithFirstDocument()
{
    // poppler itself, whatever its version.
    const auto popplerLoaded = [] {
        bool found = false;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                if (info->dlpi_name && strstr(info->dlpi_name, "/libpoppler.so"))
                    *static_cast<bool *>(data) = true;
                return 0;
            },
            &found);
        return found;
    };
    QVERIFY(!popplerLoaded());
    const QString path = m_dir.filePath("first.pdf");
    QVERIFY(MlDocFixtures::writePdf(path, {{300, 200}}));
    MlDocument *doc = open(path);
    QVERIFY(!popplerLoaded());
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    QVERIFY(popplerLoaded());
    QCOMPARE(doc->page(0)->pointSize(), QSizeF(300, 200));
    doc->release();
}

void tst_MlDocument::opensPagesAndOutlines()
{
    const QString path = m_dir.filePath("steps.pdf");
    QVERIFY(MlDocFixtures::writePdf(path, {{595, 842}, {842, 595}, {400, 300}}, {"1:1-2", "2:3-3", "x"}));
    MlDocument *doc = open(path);
    QVERIFY(doc);
    QVERIFY(doc->ensureLoaded());
    QVERIFY(doc->ensureLoaded()); // loads once, answers again
    QVERIFY(doc->errorString().isEmpty());
    QCOMPARE(doc->pageCount(), 3);
    QCOMPARE(doc->page(0)->size(1.0, 0), QSize(595, 842));
    QCOMPARE(doc->page(1)->size(1.0, 0), QSize(842, 595));
    QCOMPARE(doc->page(2)->pointSize(), QSizeF(400, 300));
    QVERIFY(!doc->page(3));
    QVERIFY(!doc->page(-1));
    const QVector<MlOutline> outlines = doc->outlines();
    QCOMPARE(outlines.size(), 3);
    QCOMPARE(outlines.at(0).title(), QStringLiteral("1:1-2"));
    QCOMPARE(outlines.at(1).title(), QStringLiteral("2:3-3"));
    QCOMPARE(outlines.at(1).page(), 1);
    QCOMPARE(outlines.at(2).title(), QStringLiteral("x"));
    doc->release();
}

void tst_MlDocument::qtPdfOrientation()
{
    const QString path = m_dir.filePath("mixed.pdf");
    QVERIFY(MlDocFixtures::writeQtPdf(path, 4, {1, 3}));
    MlDocument *doc = open(path);
    QVERIFY(doc->ensureLoaded());
    QCOMPARE(doc->pageCount(), 4);
    QVERIFY(doc->outlines().isEmpty());
    for (int i = 0; i < 4; ++i) {
        const QSize size = doc->page(i)->size(1.0, 0);
        const bool landscape = i == 1 || i == 3;
        QCOMPARE(size.width() > size.height(), landscape);
        QVERIFY(qAbs(qMax(size.width(), size.height()) - 842) <= 1);
    }
    doc->release();
}

void tst_MlDocument::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // The reason given; empty: any.
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.pdf" << "none" << "";
    QTest::newRow("corrupt") << "corrupt.pdf" << "corrupt" << "";
    QTest::newRow("picture named pdf") << "picture.pdf" << "picture" << "";
    QTest::newRow("empty file") << "empty.pdf" << "empty" << "";
    QTest::newRow("unsupported suffix") << "doc.xps" << "pdf" << "";
    QTest::newRow("truncated") << "truncated.pdf" << "truncated" << "";
    // Opening either for reading as a file would wait for a writer; a
    // reader that waits hangs this test until its time-out.
    QTest::newRow("fifo") << "fifo.pdf" << "fifo" << "not a regular file";
    QTest::newRow("folder") << "folder.pdf" << "folder" << "not a regular file";
}

void tst_MlDocument::failures()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(name);
    if (kind == "fifo") {
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(m_dir.path()).mkdir(name));
    } else if (kind == "corrupt") {
        QVERIFY(MlDocFixtures::writeCorruptPdf(path));
    } else if (kind == "picture") {
        QVERIFY(MlDocFixtures::writeImage(path, 20, 20, "png"));
    } else if (kind == "empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "pdf") {
        QVERIFY(MlDocFixtures::writePdf(path, {{100, 100}}));
    } else if (kind == "truncated") {
        QVERIFY(MlDocFixtures::writeQtPdf(path, 3));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 5));
    }
    MlDocument *doc = open(path);
    QVERIFY(!doc->ensureLoaded());
    QVERIFY(!doc->isLoaded());
    QVERIFY2(!doc->errorString().isEmpty(), qPrintable(name));
    if (!reason.isEmpty())
        QCOMPARE(doc->errorString(), reason);
    QCOMPARE(doc->pageCount(), 0);
    QVERIFY(!doc->page(0));
    QVERIFY(doc->outlines().isEmpty());
    doc->release();
}

void tst_MlDocument::pageSizeAtScaleAndRotation_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("1") << 1.0 << 0 << QSize(600, 800);
    QTest::newRow("half") << 0.5 << 0 << QSize(300, 400);
    QTest::newRow("fraction rounds up") << 0.3333 << 0 << QSize(200, 267);
    QTest::newRow("90") << 1.0 << 90 << QSize(800, 600);
    QTest::newRow("180") << 2.0 << 180 << QSize(1200, 1600);
    QTest::newRow("-90") << 1.0 << -90 << QSize(800, 600);
    QTest::newRow("zero scale") << 0.0 << 0 << QSize();
    QTest::newRow("negative scale") << -1.0 << 0 << QSize();
}

void tst_MlDocument::pageSizeAtScaleAndRotation()
{
    QFETCH(double, scale);
    QFETCH(int, rotation);
    QFETCH(QSize, expected);
    const QString path = m_dir.filePath("sizes.pdf");
    QVERIFY(MlDocFixtures::writePdf(path, {{600, 800}}));
    MlDocument *doc = open(path);
    QVERIFY(doc->ensureLoaded());
    QCOMPARE(doc->page(0)->size(scale, rotation), expected);
    doc->release();
}

void tst_MlDocument::renderAndAbort()
{
    const QString path = m_dir.filePath("render.pdf");
    QVERIFY(MlDocFixtures::writePdf(path, {{200, 100}}));
    MlDocument *doc = open(path);
    QVERIFY(doc->ensureLoaded());
    const QImage image = doc->page(0)->render(2.0, 0);
    QCOMPARE(image.size(), QSize(400, 200));
    // The frame is filled, the 10-point margin is white.
    QVERIFY(image.pixelColor(200, 100) != QColor(Qt::white));
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
    QCOMPARE(doc->page(0)->render(1.0, 90).size(), QSize(100, 200));
    const QAtomicInt aborted(1);
    QVERIFY(doc->page(0)->render(1.0, 0, &aborted).isNull());
    QVERIFY(doc->page(0)->render(1000.0, 0).isNull()); // absurd scale refused
    doc->release();
}

// The first page draws one image of 100000 x 100000 pixels: poppler stays
// about half a minute in that one drawing operation and polls its abort
// flag only between operations. The render answers a null image as soon as
// its flag is set all the same; the next render (the second page) does not
// wait for the abandoned ones, even when there are more of them than the
// machine has cores, and the document may go while they still draw. The
// bound only tells "at once" from that half minute.
void tst_MlDocument::abortEndsALongRender()
{
    const QString path = m_dir.filePath("huge-image.pdf");
    QVERIFY(MlDocFixtures::writeHugeImagePdf(path, 100000));
    MlDocument *doc = open(path);
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    QCOMPARE(doc->pageCount(), 2);

    QScopedPointer<QThread> render;
    for (int given = 0; given <= QThread::idealThreadCount(); ++given) {
        QAtomicInt abort;
        QImage first(1, 1, QImage::Format_RGB32);
        render.reset(QThread::create([&] { first = doc->page(0)->render(1.0, 0, &abort); }));
        render->start();
        QTest::qWait(300); // poppler is inside the image by now
        abort.storeRelease(1);
        const bool gaveUp = render->wait(10000);
        if (!gaveUp)
            render->wait(); // never let the thread go while it runs
        QVERIFY2(gaveUp, "the render did not end within 10 s of its abort");
        QVERIFY(first.isNull());
    }

    QAtomicInt keepGoing;
    QImage page;
    render.reset(QThread::create([&] { page = doc->page(1)->render(1.0, 0, &keepGoing); }));
    render->start();
    const bool rendered = render->wait(10000);
    if (!rendered)
        render->wait();
    QVERIFY2(rendered, "the next render waited for the abandoned one");
    QCOMPARE(page.size(), QSize(200, 200));
    QVERIFY(page.pixelColor(100, 100) != QColor(Qt::white));
    doc->release();
}

void tst_MlDocument::referenceCounting()
{
    const int before = MlObject::liveCount("MlDocument");
    const QString path = m_dir.filePath("refs.pdf");
    QVERIFY(MlDocFixtures::writePdf(path, {{100, 100}, {100, 100}}));
    MlDocument *doc = open(path);
    QCOMPARE(doc->refCount(), 1);
    QCOMPARE(doc->addRef(), 2);
    QVERIFY(doc->ensureLoaded());
    QCOMPARE(MlObject::liveCount("MlDocPage"), 2);
    QCOMPARE(doc->release(), 1);
    QCOMPARE(MlObject::liveCount("MlDocument"), before + 1);
    QCOMPARE(doc->release(), 0);
    QCOMPARE(MlObject::liveCount("MlDocument"), before);
    QCOMPARE(MlObject::liveCount("MlDocPage"), 0);
}

// A page tree that declares a million pages and holds one, with as many
// objects declared, in a file of a few KB: the document has its one page,
// and reads as many outline entries as it has pages (a step of the outline
// takes a page at least; poppler finds an entry's page by walking every
// page declared).
void tst_MlDocument::declaredPagesAreNotBelieved()
{
    const QString path = m_dir.filePath("declared.pdf");
    QStringList titles;
    for (int i = 1; i <= 30; ++i)
        titles.append(QStringLiteral("%1:1-1").arg(i));
    QVERIFY(MlDocFixtures::writeDeclaredPagesPdf(path, 1000000, titles));
    QVERIFY(QFileInfo(path).size() < 4000);
    MlDocument *doc = open(path);
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    QCOMPARE(doc->pageCount(), 1);
    QVERIFY(!doc->page(1));
    QCOMPARE(doc->page(0)->pointSize(), QSizeF(400, 300));
    QCOMPARE(doc->outlines().size(), 1);
    QCOMPARE(doc->outlines().first().title(), QStringLiteral("1:1-1"));
    QCOMPARE(doc->outlines().first().page(), 0);
    QCOMPARE(doc->page(0)->render(1.0, 0).size(), QSize(400, 300));
    doc->release();
}

void tst_MlDocument::pagesTheTreeHolds_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<int>("declared");
    QTest::addColumn<int>("pages");
    // Declaring more pages than the file has objects.
    QTest::newRow("one page declaring 6") << QByteArray("[p]") << 6 << 1;
    QTest::newRow("one page declaring 10000000") << QByteArray("[p]") << 10000000 << 1;
    QTest::newRow("two pages declaring 1") << QByteArray("[pp]") << 1 << 2;
    QTest::newRow("two pages declaring 100") << QByteArray("[pp]") << 100 << 2;
    QTest::newRow("two pages declaring 0") << QByteArray("[pp]") << 0 << 2;
    QTest::newRow("nested nodes") << QByteArray("[p[pp][[p]]p]") << 2 << 5;
    // Kids that refer to the root and to their own node are skipped.
    QTest::newRow("cycle in kids") << QByteArray("[p[p^~p]p]") << 9 << 4;
    QByteArray many("[");
    for (int node = 0; node < 100; ++node)
        many += "[" + QByteArray(100, 'p') + "]";
    QTest::newRow("10001 pages in nested nodes declaring 5") << many + "p]" << 5 << 10000;
}

// A document has the pages its page tree holds, in the tree's order, the
// first 10000 of them, whatever count the tree's root declares.
void tst_MlDocument::pagesTheTreeHolds()
{
    QFETCH(QByteArray, tree);
    QFETCH(int, declared);
    QFETCH(int, pages);
    VoTestLog log;
    const QString path = m_dir.filePath(QStringLiteral("tree.pdf"));
    QVERIFY(MlDocFixtures::writePageTreePdf(path, tree, declared));
    MlDocument *doc = open(path);
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    QCOMPARE(doc->pageCount(), pages);
    for (int i = 0; i < pages; ++i)
        QCOMPARE(doc->page(i)->pointSize(), QSizeF(100 + i, 80));
    QVERIFY(!doc->page(pages));
    QCOMPARE(doc->page(pages - 1)->render(1.0, 0).size(), QSize(100 + pages - 1, 80));
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("more than 10000 pages: %1: the first 10000 are shown").arg(path)),
             tree.count('p') > 10000 ? 1 : 0);
    doc->release();
}

// A document shows its first 10000 pages, with a warning; 10000 pages are
// shown whole, without one.
void tst_MlDocument::pagesBeyondTheBound()
{
    VoTestLog log;
    for (const int pages : {10000, 10001}) {
        const QString path = m_dir.filePath(QStringLiteral("pages%1.pdf").arg(pages));
        QVERIFY(MlDocFixtures::writePdf(path, MlDocFixtures::samePages(pages, QSizeF(100, 80))));
        MlDocument *doc = open(path);
        QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
        QCOMPARE(doc->pageCount(), 10000);
        QCOMPARE(doc->page(9999)->pointSize(), QSizeF(100, 80));
        QCOMPARE(VoTestLog::qtCount(QStringLiteral("more than 10000 pages: %1: the first 10000 are shown").arg(path)),
                 pages > 10000 ? 1 : 0);
        doc->release();
    }
}

// A catalog whose /Pages names a page rather than a node of pages: the
// document has that one page, as poppler's own tools read it, and keeps it
// whatever is asked after it.
void tst_MlDocument::rootThatIsAPage()
{
    const QString path = m_dir.filePath("root-page.pdf");
    QVERIFY(MlDocFixtures::writeRootPagePdf(path));
    QVERIFY(QFileInfo(path).size() < 600);
    MlDocument *doc = open(path);
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    QCOMPARE(doc->pageCount(), 1);
    QCOMPARE(doc->page(0)->pointSize(), QSizeF(300, 200));
    QVERIFY(!doc->page(1));
    QVERIFY(doc->outlines().isEmpty());
    for (int i = 0; i < 2; ++i) {
        const QImage image = doc->page(0)->render(1.0, 0);
        QCOMPARE(image.size(), QSize(300, 200));
        QVERIFY(image.pixelColor(150, 100).blue() > 150);
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
    }
    doc->release();
}

// A page's picture is bounded as any decoded picture is (40 M pixels): a
// page of 8000 x 6000 points is drawn at half its size, not at its own.
void tst_MlDocument::pagePictureBeyondTheBound()
{
    VoTestLog log;
    const QString path = m_dir.filePath("large-page.pdf");
    QVERIFY(MlDocFixtures::writePdf(path, {{8000, 6000}}));
    MlDocument *doc = open(path);
    QVERIFY(doc->ensureLoaded());
    QVERIFY(doc->page(0)->render(1.0, 0).isNull());
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("page too large to draw: 8000x6000: %1: page 0").arg(path)), 1);
    const QAtomicInt keepGoing;
    QVERIFY(doc->page(0)->render(1.0, 0, &keepGoing).isNull());
    QCOMPARE(doc->page(0)->render(0.5, 0).size(), QSize(4000, 3000));
    doc->release();
}

void tst_MlDocument::drawingBeyondItsBudget_data()
{
    QTest::addColumn<bool>("withFlag");
    QTest::newRow("on the caller's thread") << false;
    QTest::newRow("on the pool, abandonable") << true;
}

// A page of 400 KB that saves the graphics state 200 000 times, nested:
// poppler copies the whole state at each save, over a gigabyte in all. The
// drawing stops once it has taken its budget, with a warning, and the page
// is not drawn again, at any scale; the other page draws.
void tst_MlDocument::drawingBeyondItsBudget()
{
    QFETCH(bool, withFlag);
    VoTestLog log;
    const QString path = m_dir.filePath(QStringLiteral("nested%1.pdf").arg(withFlag));
    QVERIFY(MlDocFixtures::writeNestedSavesPdf(path, 200000));
    MlDocument *doc = open(path);
    QVERIFY2(doc->ensureLoaded(), qPrintable(doc->errorString()));
    QCOMPARE(doc->pageCount(), 2);
    const QAtomicInt keepGoing;
    const QAtomicInt *flag = withFlag ? &keepGoing : nullptr;
    QVERIFY(doc->page(0)->render(1.0, 0, flag).isNull());
    const QString warning = QStringLiteral("page drawing stopped past 256 MiB: %1: page 0").arg(path);
    QCOMPARE(VoTestLog::qtCount(warning), 1);
    QVERIFY(doc->page(0)->render(0.25, 0, flag).isNull());
    QCOMPARE(VoTestLog::qtCount(warning), 1);
    const QImage second = doc->page(1)->render(1.0, 0, flag);
    QCOMPARE(second.size(), QSize(400, 300));
    const QColor blue = second.pixelColor(200, 150);
    QVERIFY2(blue.red() < 60 && blue.blue() > 150, qPrintable(blue.name()));
    doc->release();
}

QTEST_MAIN(tst_MlDocument)
#include "tst_mldocument.moc"
