// Courseware pages on the board, against the whiteboard manager's real
// courseware manager and PDFs written at test time: the load reports, the
// page painted under the strokes and fitted into the scene, page changes,
// a courseware replaced while its renderer works, the peers' cursors, and
// the navigation bar that asks the scripts for pages.
#include "mldocfixtures.h"
#include "votestlog.h"

#include "whiteboard/bridge/rctqwhiteboardmanager.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/navibar/qwbnavibar.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/scene/qwbscene.h"

#include <mlpagedrendercache.h>

#include <QtCore/QPointer>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtTest/QtTest>
#include <QtWidgets/QToolButton>

#include <atomic>
#include <memory>

namespace {

// The colour writePdf fills page i with (poppler renders it exactly).
QColor pageColour(int i)
{
    return QColor::fromRgbF(0.1 + 0.8 * (i % 7) / 7.0, 0.4, 0.8);
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

// A board of 400 x 300 showing a scene of the same size, in a shown host,
// with the whiteboard manager as its data provider.
struct PagesBoard
{
    explicit PagesBoard(QWBDataProvider *provider)
    {
        host.resize(400, 300);
        board = new QWhiteBoard(&host, false, &host);
        board->setGeometry(0, 0, 400, 300);
        board->setDataProvider(provider);
        board->setBackgroundBrush(Qt::green);
        board->setHSceneSize(QSize(400, 300));
        host.show();
    }
    QColor at(int x, int y) const { return board->viewport()->grab().toImage().pixelColor(x, y); }

    QWidget host;
    QWhiteBoard *board;
};

// Exposes the board's layer painting.
class PaintingBoard : public QWhiteBoard
{
public:
    using QWhiteBoard::QWhiteBoard;
    using QWhiteBoard::drawBackground;
};

} // namespace

class tst_QWhiteBoardPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void emptyPathOnNewBoard();
    void loadReports();
    void failedLoad();
    void staleLoadFinishIgnored();
    void loadedPathAtOnce();
    void noDataProvider();
    void pageUnderStrokes();
    void pageChanges_data();
    void pageChanges();
    void renderOfAnotherPage();
    void pictureFitted();
    void replacedDuringRender();
    void destroyedDuringRender();
    void tracingCursors();
    void naviBarWithoutCourseWare();
    void naviBarWithCourseWare();
    void naviBarPlacement();

private:
    QString pdf(const QList<QSizeF> &pages, const QStringList &outline = {});
    QString endlessPdf();
    static QVariantMap lastInfo(const QSignalSpy &spy) { return spy.last().at(0).toMap(); }

    WexaTestKit *m_kit = nullptr; // captures the runtime's log
    QTemporaryDir m_dir;
    std::unique_ptr<RCTQWhiteBoardManager> m_provider;
    int m_files = 0;
};

void tst_QWhiteBoardPages::initTestCase()
{
    m_kit = new WexaTestKit;
    QVERIFY(m_dir.isValid());
}

void tst_QWhiteBoardPages::init()
{
    m_provider.reset(new RCTQWhiteBoardManager);
}

void tst_QWhiteBoardPages::cleanup()
{
    m_provider.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WEXAObject::liveCount("QCourseWare"), 0);
    WexaTestKit::clearLogs();
}

QString tst_QWhiteBoardPages::pdf(const QList<QSizeF> &pages, const QStringList &outline)
{
    const QString path = m_dir.filePath(QStringLiteral("cw%1.pdf").arg(++m_files));
    MlDocFixtures::writePdf(path, pages, outline);
    return path;
}

// A light first page, and a second one whose render goes on until it is
// aborted: the board shows page 0, so the renderer takes page 1 next.
QString tst_QWhiteBoardPages::endlessPdf()
{
    const QString path = m_dir.filePath(QStringLiteral("endless%1.pdf").arg(++m_files));
    MlDocFixtures::writeEndlessPagePdf(path);
    return path;
}

void tst_QWhiteBoardPages::emptyPathOnNewBoard()
{
    PagesBoard b(m_provider.get());
    QSignalSpy changed(b.board, &QWhiteBoard::courseWareChanged);
    QSignalSpy sized(b.board, &QWhiteBoard::sceneSizeChanged);
    b.board->setCourseWarePath(QString());
    QVERIFY(changed.isEmpty());
    QVERIFY(sized.isEmpty()); // the end of the change is queued
    QTRY_COMPARE(sized.size(), 1);
    QVERIFY(changed.isEmpty());
}

void tst_QWhiteBoardPages::loadReports()
{
    const QString path = pdf(MlDocFixtures::samePages(10, QSizeF(400, 300)), { "1:1-3", "2:4-4", "3:5-10" });
    PagesBoard b(m_provider.get());
    QSignalSpy changed(b.board, &QWhiteBoard::courseWareChanged);
    QSignalSpy sized(b.board, &QWhiteBoard::sceneSizeChanged);
    b.board->setCourseWarePath(path);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(lastInfo(changed), QVariantMap({ { "state", 0 }, { "path", path } }));
    QTRY_COMPARE(changed.size(), 2);
    const QVariantList pages{ QVariantList{ 0, 2 }, QVariantList{ 3, 3 }, QVariantList{ 4, 9 } };
    QCOMPARE(lastInfo(changed),
             QVariantMap({ { "state", 1 }, { "path", path }, { "pageCount", 10 }, { "pages", pages } }));
    QTRY_VERIFY(sized.size() >= 1);
    QVERIFY(b.board->courseWare());
    QCOMPARE(b.board->courseWarePath(), path);
    QVERIFY(b.board->renderCache());

    // The same path again changes nothing.
    changed.clear();
    b.board->setCourseWarePath(path);
    QCoreApplication::processEvents();
    QVERIFY(changed.isEmpty());

    // An empty path drops the courseware and says so.
    sized.clear();
    b.board->setCourseWarePath(QString());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(lastInfo(changed), QVariantMap({ { "state", 1 }, { "path", QString() } }));
    QVERIFY(!b.board->courseWare());
    QVERIFY(!b.board->renderCache());
    QTRY_VERIFY(sized.size() >= 1);
}

void tst_QWhiteBoardPages::failedLoad()
{
    const QString path = m_dir.filePath("missing.pdf");
    PagesBoard b(m_provider.get());
    QSignalSpy changed(b.board, &QWhiteBoard::courseWareChanged);
    b.board->setCourseWarePath(path);
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(lastInfo(changed),
             QVariantMap({ { "state", 1 }, { "path", path }, { "error", "file does not exists" } }));
    QVERIFY(!b.board->courseWare());
    QCOMPARE(b.board->courseWarePath(), path);
}

void tst_QWhiteBoardPages::staleLoadFinishIgnored()
{
    const QString first = pdf({ QSizeF(400, 300) });
    const QString second = pdf({ QSizeF(400, 300), QSizeF(400, 300) });
    PagesBoard b(m_provider.get());
    QSignalSpy changed(b.board, &QWhiteBoard::courseWareChanged);
    b.board->setCourseWarePath(first);
    b.board->setCourseWarePath(second);
    QTRY_COMPARE(changed.size(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 3); // the first path's end came and was ignored
    QCOMPARE(changed.at(0).at(0).toMap().value("path").toString(), first);
    QCOMPARE(changed.at(1).at(0).toMap(), QVariantMap({ { "state", 0 }, { "path", second } }));
    QCOMPARE(lastInfo(changed).value("path").toString(), second);
    QCOMPARE(lastInfo(changed).value("pageCount").toInt(), 2);
    // A repeated end for the shown path is ignored as well.
    emit b.board->courseWareManager()->loadFinish(second, QString());
    emit b.board->courseWareManager()->loadFinish(first, QStringLiteral("late"));
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 3);
    QCOMPARE(b.board->courseWare()->filePath(), second);
}

void tst_QWhiteBoardPages::loadedPathAtOnce()
{
    const QString path = pdf({ QSizeF(400, 300) });
    PagesBoard a(m_provider.get());
    a.board->setCourseWarePath(path);
    QTRY_VERIFY(a.board->courseWare());
    PagesBoard b(m_provider.get());
    QSignalSpy changed(b.board, &QWhiteBoard::courseWareChanged);
    b.board->setCourseWarePath(path);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(lastInfo(changed).value("state").toInt(), 1);
    QCOMPARE(b.board->courseWare(), a.board->courseWare());
    QCOMPARE(a.board->courseWare()->refCount(), 3); // the cache and two boards
}

// Mended: without a data provider the board has no manager to ask and
// reports a failed load instead of using a null manager.
void tst_QWhiteBoardPages::noDataProvider()
{
    PagesBoard b(nullptr);
    QSignalSpy changed(b.board, &QWhiteBoard::courseWareChanged);
    QSignalSpy sized(b.board, &QWhiteBoard::sceneSizeChanged);
    b.board->setCourseWarePath(QStringLiteral("/nowhere/a.pdf"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(lastInfo(changed), QVariantMap({ { "state", 1 }, { "path", "/nowhere/a.pdf" },
                                              { "error", "Query error" } }));
    QCOMPARE(VoTestLog::count(2, "qwhitebd", "no course ware manager"), 1);
    QTRY_COMPARE(sized.size(), 1);
}

void tst_QWhiteBoardPages::pageUnderStrokes()
{
    PagesBoard b(m_provider.get());
    QWBItem *stroke = b.board->wbScene()->createItem(1, 0, 0);
    QVERIFY(stroke);
    stroke->setDrawPen(QPen(Qt::red, 8));
    QVERIFY(stroke->changeProps({ { "path", QVariantList{ 40, 150, 200, 150, 360, 150 } } }));
    QCOMPARE(b.at(100, 50), QColor(Qt::green)); // no page yet: the background
    // The stroke takes its bounds at the scene's next repaint tick.
    QTRY_COMPARE(b.at(200, 150), QColor(Qt::red));
    b.board->setCourseWarePath(pdf(MlDocFixtures::samePages(2, QSizeF(400, 300))));
    QTRY_VERIFY(near(b.at(100, 50), pageColour(0)));
    QCOMPARE(b.at(200, 150), QColor(Qt::red)); // the stroke over the page
    QVERIFY(near(b.at(200, 100), pageColour(0)));
    QCOMPARE(b.at(3, 3), QColor(Qt::white)); // the page's unpainted margin
}

void tst_QWhiteBoardPages::pageChanges_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("shown");
    QTest::newRow("second") << 1 << 1;
    QTest::newRow("last") << 2 << 2;
    QTest::newRow("beyond the last") << 7 << 2;
    QTest::newRow("negative") << -2 << 0;
}

void tst_QWhiteBoardPages::pageChanges()
{
    QFETCH(int, step);
    QFETCH(int, shown);
    PagesBoard b(m_provider.get());
    b.board->setCourseStep(1);
    b.board->setCourseWarePath(pdf(MlDocFixtures::samePages(3, QSizeF(400, 300))));
    QTRY_VERIFY(near(b.at(200, 150), pageColour(1)));
    b.board->setCourseStep(step);
    QTRY_VERIFY2(near(b.at(200, 150), pageColour(shown)), qPrintable(b.at(200, 150).name()));
}

// A render of a page the board does not show repaints nothing; one of the
// shown page repaints the board. Only paints of these renders are counted:
// the work of the load (the page's renders, the preloaded next page, the
// repaints and scene updates they asked for) has ended before.
void tst_QWhiteBoardPages::renderOfAnotherPage()
{
    PagesBoard b(m_provider.get());
    b.board->setCourseWarePath(pdf(MlDocFixtures::samePages(3, QSizeF(400, 300))));
    QTRY_VERIFY(near(b.at(200, 150), pageColour(0)));
    MlPagedRenderCache *cache = b.board->renderCache();
    QVERIFY(cache);
    // Renders reported on the worker thread, and those delivered here after
    // the board's own connection (queued in the same order).
    std::atomic<int> reported{ 0 };
    int delivered = 0;
    QObject receiver;
    connect(cache, &MlPagedRenderCache::renderFinished, &receiver, [&reported] { ++reported; },
            Qt::DirectConnection);
    connect(cache, &MlPagedRenderCache::renderFinished, &receiver, [&delivered] { ++delivered; },
            Qt::QueuedConnection);
    // The renderer idle with the shown page done at the board's scale, and
    // every render it reported delivered; events posted before the
    // connections above are sent first.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QCoreApplication::sendPostedEvents();
            return cache->wait(0) && cache->isRendered(0) && delivered == reported;
        }(),
        30000);
    // The scene's queued updates, then what they and the renders marked
    // dirty, painted now.
    QCoreApplication::sendPostedEvents();
    b.board->viewport()->repaint();

    int paints = 0;
    struct Counter : QObject
    {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    b.board->viewport()->installEventFilter(&counter);
    emit cache->renderFinished(2);
    // As many rounds as a repaint takes: a queued scene update, the update
    // request it posts, the paint.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    QCOMPARE(paints, 0);
    emit cache->renderFinished(0);
    QTRY_VERIFY(paints > 0);
}

// A picture of 1000 x 500 in a scene of 1920 x 1080 lies at (0, 60, 1920, 960).
void tst_QWhiteBoardPages::pictureFitted()
{
    const QString path = m_dir.filePath("wide.png");
    QImage picture(1000, 500, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(path));
    QWidget host;
    auto *board = new PaintingBoard(&host, false, &host);
    board->setDataProvider(m_provider.get());
    board->setBackgroundBrush(Qt::green);
    board->setHSceneSize(QSize(1920, 1080));
    board->setCourseWarePath(path);
    QTRY_VERIFY(board->courseWare());
    QVERIFY(!board->renderCache()); // a picture needs no renderer
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        board->drawBackground(&painter, QRectF(0, 0, 1920, 1080));
    }
    for (int x : { 0, 960, 1919 }) {
        QCOMPARE(image.pixelColor(x, 59), QColor(Qt::green));
        QCOMPARE(image.pixelColor(x, 60), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(x, 1019), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(x, 1020), QColor(Qt::green));
    }
}

// Mended order: the old renderer is stopped, waited for and emptied before
// the old courseware is released; nothing of it reaches the board later.
void tst_QWhiteBoardPages::replacedDuringRender()
{
    PagesBoard b(m_provider.get());
    b.board->setCourseWarePath(endlessPdf());
    QTRY_VERIFY(b.board->renderCache());
    QPointer<MlPagedRenderCache> oldCache = b.board->renderCache();
    QTRY_VERIFY_WITH_TIMEOUT(oldCache->isRendered(0), 30000);
    b.board->setCourseStep(1);
    // The second page is being rendered now, and stays so until the
    // renderer is stopped from here.
    QTRY_VERIFY_WITH_TIMEOUT(!oldCache->wait(0), 30000);
    QVERIFY(oldCache->cachedPages() > 0);
    QPointer<QCourseWare> oldCourseWare = b.board->courseWare();
    bool released = false, idleAtRelease = false, emptyAtRelease = false;
    connect(oldCourseWare.data(), &QObject::destroyed, this, [&] {
        released = true;
        idleAtRelease = oldCache && oldCache->wait(0);
        emptyAtRelease = oldCache && oldCache->cachedPages() == 0;
    });
    // Hold the worker once the render has ended, so that the renderer's
    // deletion waits until it has been looked at.
    QSemaphore gate;
    struct Opener
    {
        QSemaphore &gate;
        ~Opener() { gate.release(); }
    } opener{ gate };
    QMetaObject::invokeMethod(m_provider->courseWareManager(), [&gate] { gate.acquire(); },
                              Qt::QueuedConnection);
    const QString next = pdf({ QSizeF(400, 300) });
    b.board->setCourseWarePath(next);
    QVERIFY(released);
    QVERIFY(idleAtRelease);
    QVERIFY(emptyAtRelease);
    QVERIFY(oldCourseWare.isNull());
    QVERIFY(!b.board->renderCache());
    gate.release();
    QTRY_VERIFY(oldCache.isNull()); // deleted on its own thread
    QTRY_VERIFY(b.board->renderCache());
    QTRY_VERIFY(near(b.at(200, 150), pageColour(0)));
    QCOMPARE(b.board->courseWarePath(), next);
}

void tst_QWhiteBoardPages::destroyedDuringRender()
{
    auto b = std::make_unique<PagesBoard>(m_provider.get());
    b->board->setCourseWarePath(endlessPdf());
    QTRY_VERIFY(b->board->renderCache());
    QPointer<MlPagedRenderCache> cache = b->board->renderCache();
    // The first page shown, the second being rendered.
    QTRY_VERIFY_WITH_TIMEOUT(cache->isRendered(0) && !cache->wait(0), 30000);
    b.reset();
    QTRY_VERIFY(cache.isNull());
    QCOMPARE(m_provider->courseWareManager()->cachedCount(), 0);
}

// A peer's cursor keeps the laser picture's pixel size at every zoom: with
// the view scaled by 2 a 32 x 32 picture covers 16 x 16 scene units.
void tst_QWhiteBoardPages::tracingCursors()
{
    QPixmap laser(32, 32);
    laser.fill(Qt::red);
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(2, 2);
        const QRectF onePixel = painter.transform().inverted().mapRect(QRectF(0, 0, 1, 1));
        QWhiteBoardPrivate::paintTracings(&painter, onePixel, { { 7, QPointF(24, 24) } }, laser);
        QWhiteBoardPrivate::paintTracings(&painter, onePixel, {}, laser); // no cursors: nothing
    }
    // Scene (16, 16, 16, 16), pixels 32 to 63 on both axes.
    QCOMPARE(image.pixelColor(31, 31), QColor(Qt::white));
    QCOMPARE(image.pixelColor(32, 32), QColor(Qt::red));
    QCOMPARE(image.pixelColor(63, 63), QColor(Qt::red));
    QCOMPARE(image.pixelColor(64, 64), QColor(Qt::white));
}

void tst_QWhiteBoardPages::naviBarWithoutCourseWare()
{
    PagesBoard b(m_provider.get());
    QSignalSpy asked(b.board, &QWhiteBoard::gotoCoursePage);
    b.board->gotoNextPage(); // no bar: nothing
    QVERIFY(asked.isEmpty());
    b.board->setShowNaviBar(true);
    b.board->setShowNaviBar(true);
    QCOMPARE(b.host.findChildren<QWBNaviBar *>().size(), 1);
    QWBNaviBar *bar = b.host.findChild<QWBNaviBar *>();
    QVERIFY(b.board->showNaviBar());
    b.board->setPageCount(1);
    QVERIFY(!bar->isVisible());
    b.board->setPageCount(5);
    b.board->setCourseStep(2);
    QVERIFY(bar->isVisible());
    QVERIFY(!bar->isPageListButtonShown());
    QCOMPARE(bar->counterText(), QStringLiteral("3/5"));
    b.board->gotoPrevPage();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0), QVariantList({ 1, 1 }));
    QCOMPARE(b.board->courseStep(), 2); // the scripts answer with a new step
    for (int step : { 7, -2 }) {
        b.board->setCourseStep(step);
        QCOMPARE(bar->counterText(), QStringLiteral("1/5"));
        asked.clear();
        b.board->gotoFirstPage();
        b.board->gotoPrevPage();
        QVERIFY(asked.isEmpty());
    }
    b.board->setShowNaviBar(false);
    QVERIFY(!b.board->showNaviBar());
    QVERIFY(b.host.findChildren<QWBNaviBar *>().isEmpty());
}

void tst_QWhiteBoardPages::naviBarWithCourseWare()
{
    PagesBoard b(m_provider.get());
    b.board->setShowNaviBar(true);
    QWBNaviBar *bar = b.host.findChild<QWBNaviBar *>();
    QSignalSpy asked(b.board, &QWhiteBoard::gotoCoursePage);
    QSignalSpy list(b.board, &QWhiteBoard::showPageList);
    b.board->setCourseStep(3);
    b.board->setCourseWarePath(
        pdf(MlDocFixtures::samePages(10, QSizeF(400, 300)), { "1:1-3", "2:4-4", "3:5-10" }));
    QTRY_VERIFY(b.board->courseWare());
    QVERIFY(bar->isVisible()); // the document has pages enough, whatever pageCount says
    QVERIFY(bar->isPageListButtonShown());
    QCOMPARE(bar->counterText(), QStringLiteral("2/3"));
    b.board->gotoNextPage();
    b.board->gotoPrevPage();
    b.board->gotoLastPage();
    b.board->gotoFirstPage();
    QCOMPARE(asked.size(), 4);
    QCOMPARE(asked.at(0), QVariantList({ 4, 2 }));
    QCOMPARE(asked.at(1), QVariantList({ 2, 0 }));
    QCOMPARE(asked.at(2), QVariantList({ 9, 2 }));
    QCOMPARE(asked.at(3), QVariantList({ 0, 0 }));
    // The page list button, pressed by the user.
    QToolButton *listButton = nullptr;
    for (QAction *action : bar->actions()) {
        if (action->toolTip() == QLatin1String("Page list"))
            listButton = qobject_cast<QToolButton *>(bar->widgetForAction(action));
    }
    QVERIFY(listButton);
    QTest::mouseClick(listButton, Qt::LeftButton);
    QCOMPARE(list.size(), 1);
    // The scripts answer with step 5: the bar follows.
    b.board->setCourseStep(5);
    QCOMPARE(bar->counterText(), QStringLiteral("3/3"));
    asked.clear();
    b.board->gotoPrevPage();
    QCOMPARE(asked.at(0), QVariantList({ 4, 2 }));

    // A courseware of one page: no list button, shown only by pageCount.
    b.board->setCourseWarePath(pdf({ QSizeF(400, 300) }));
    QTRY_VERIFY(b.board->courseWare() && b.board->courseWare()->pageCount() == 1);
    QVERIFY(!bar->isPageListButtonShown());
    QVERIFY(!bar->isVisible());
    b.board->setPageCount(2);
    QVERIFY(bar->isVisible());
}

void tst_QWhiteBoardPages::naviBarPlacement()
{
    PagesBoard b(m_provider.get());
    b.host.resize(800, 600);
    b.board->setShowNaviBar(true);
    b.board->setPageCount(5);
    QWBNaviBar *bar = b.host.findChild<QWBNaviBar *>();
    QVERIFY(QTest::qWaitForWindowExposed(&b.host));
    QTRY_COMPARE(bar->pos(), QPoint((800 - bar->width()) / 2, 600 - bar->height() - 5));
    // The board's resize places it again in its host.
    b.host.resize(640, 480);
    b.board->resize(640, 480);
    QTRY_COMPARE(bar->pos(), QPoint((640 - bar->width()) / 2, 480 - bar->height() - 5));
}

QTEST_MAIN(tst_QWhiteBoardPages)
#include "tst_qwhiteboardpages.moc"
