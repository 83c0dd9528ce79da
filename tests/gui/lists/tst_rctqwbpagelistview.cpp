// The whiteboard page list over real courseware files: the visible-range
// table, loading and its answers, rows and thumbnails, the active row,
// activation, and the render cache dropped before its courseware while
// pages still render. The manager's props and event through the test kit.
#include "mldocfixtures.h"
#include "votestlog.h"
#include "viewfixture.h"

#include "core/voguientry.h"
#include "lists/rctqwbpagelistmodel.h"
#include "lists/rctqwbpagelistview.h"
#include "lists/rctqwbpagelistviewdelegate.h"
#include "lists/rctqwbpagelistviewmanager.h"
#include "whiteboard/courseware/qcourseware.h"

#include <mlpagedrendercache.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QScrollBar>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

// Feeds the page list PDF files written on the spot, a PNG and a missing path, and checks what it
// loads, asks to render and draws. init() shows a 400 x 90 list with a model tester attached.
// Loading, rendering and updating finish later in the event loop, so the tests wait for a state
// before they probe it. The range and rectangle tests call static functions and need no
// courseware. cleanup() takes the objects down in order and waits until the render caches are
// gone.
class tst_RCTQWBPageListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void visibleRange_data();
    void visibleRange();
    void fittedRect_data();
    void fittedRect();
    void loadsAndShowsPages();
    void samePathTwiceIsNothing();
    void asksAtOnceWhenShown();
    void loadAnswers();
    void pictureHasNoRows();
    void activePage();
    void activation();
    void switchingWhileRendering();
    void managerPropsAndEvent();

private:
    QString pdf(int pages, const QSizeF &size = QSizeF(400, 300));

    // Kept for the whole run, so no file disappears while a list may still be reading it.
    QTemporaryDir m_dir;
    int m_files = 0;
    ViewFixture m_views{QStringLiteral("RCTQWBPageListView")};
    WexaTestKit *m_kit = nullptr;
    RCTQWBPageListView *m_view = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
};

// The counter gives each call a new path. A reused path could count as the courseware already set,
// and setting the same path twice does nothing.
QString tst_RCTQWBPageListView::pdf(int pages, const QSizeF &size)
{
    const QString path = m_dir.filePath(QStringLiteral("pages%1.pdf").arg(++m_files));
    MlDocFixtures::writePdf(path, MlDocFixtures::samePages(pages, size));
    return path;
}

void tst_RCTQWBPageListView::initTestCase() { m_views.showHost(); }

void tst_RCTQWBPageListView::init()
{
    m_kit = new WexaTestKit;
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_view = new RCTQWBPageListView(m_kit->bridge(), m_views.host());
    // Rows are 110 wide, so rows 0 to 3 are in sight, the last of them cut off at 400.
    m_view->setGeometry(0, 0, 400, 90);
    m_view->show();
    // Checks the model's signals and indexes at every change and turns a breach into a failure of
    // the running test.
    m_tester = new QAbstractItemModelTester(m_view->pageModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_RCTQWBPageListView::cleanup()
{
    // The tester watches the view's model and goes before it; the view uses the kit's bridge and
    // goes before the kit.
    delete m_tester;
    delete m_view;
    m_view = nullptr;
    delete m_kit;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A cache may still be finishing a page in the background, so its end is waited for and not
    // just checked once.
    QTRY_COMPARE(MlObject::liveCount("MlPagedRenderCache"), 0);
    WexaTestKit::clearLogs();
}

void tst_RCTQWBPageListView::visibleRange_data()
{
    QTest::addColumn<int>("scroll");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // The first row is scroll / 110, and the last is the first plus 400 / 110 rounded up, here 0 +
    // 4. The spare row is needed between multiples of 110: scrolled by 109, the list shows up to x
    // = 508, which is in row 4.
    QTest::newRow("top, 400 wide, 20 rows") << 0 << 400 << 20 << 0 << 4;
    QTest::newRow("scrolled 330") << 330 << 400 << 20 << 3 << 7;
    QTest::newRow("3 rows, first visible 2") << 220 << 400 << 3 << 2 << 2;
    // The first row is not limited by the row count: 1100 / 110 = 10 although there are 5 rows.
    // The last is then not allowed below the first, so the range can name a row that does not
    // exist.
    QTest::newRow("past the last row") << 1100 << 400 << 5 << 10 << 10;
    QTest::newRow("clamped to the end") << 0 << 400 << 3 << 0 << 2;
    // Pixels 109 to 158 touch rows 0 and 1, although the list is narrower than a row.
    QTest::newRow("narrow") << 109 << 50 << 10 << 0 << 1;
}

void tst_RCTQWBPageListView::visibleRange()
{
    QFETCH(int, scroll);
    QFETCH(int, width);
    QFETCH(int, rows);
    QFETCH(int, first);
    QFETCH(int, last);
    QCOMPARE(RCTQWBPageListView::visibleRange(scroll, width, rows), qMakePair(first, last));
}

void tst_RCTQWBPageListView::fittedRect_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("fitted");
    // The frame of a row at 0, 0: 106 x 74 at 2, 4.
    QTest::newRow("4:3 page") << QSize(256, 192) << QRect(5, 4, 98, 74);
    // The height limits the size: 144 * 74 / 192 = 55.5, cut to 55. The left edge uses the uncut
    // width, 2 + (106 - 55.5) / 2 = 27.25, cut to 27. The row above shows the difference: 98.67
    // wide gives 5.67 and so 5, where centring the cut 98 would give 6.
    QTest::newRow("portrait page") << QSize(144, 192) << QRect(27, 4, 55, 74);
    // Here the width limits the size: 100 * 106 / 256 = 41.4, cut to 41, and the top is 4 + (74 -
    // 41.4) / 2 = 20.3, cut to 20.
    QTest::newRow("wide page") << QSize(256, 100) << QRect(2, 20, 106, 41);
}

void tst_RCTQWBPageListView::fittedRect()
{
    QFETCH(QSize, size);
    QFETCH(QRect, fitted);
    const QRect frame = RCTQWBPageListViewDelegate::frameRect(QRect(0, 0, 110, 82));
    QCOMPARE(frame, QRect(2, 4, 106, 74));
    // The label sits in the frame's bottom right corner: 2 + 106 - 40 = 68 and 4 + 74 - 20 = 58.
    QCOMPARE(RCTQWBPageListViewDelegate::labelRect(frame), QRect(68, 58, 40, 20));
    QCOMPARE(RCTQWBPageListViewDelegate::fittedRect(frame, size), fitted);
}

void tst_RCTQWBPageListView::loadsAndShowsPages()
{
    const QString path = pdf(6);
    m_view->setCourseWare(path);
    // The path is known at once; the rows follow when the load has ended.
    QCOMPARE(m_view->courseWare(), path);
    QTRY_COMPARE(m_view->pageModel()->rowCount(), 6);
    QVERIFY(!m_view->isLoading());
    QVERIFY(m_view->renderCache());
    // Rows in sight render; their thumbnails replace "Loading ...".
    QTRY_VERIFY(!m_view->pagePixmap(0).isNull());
    QTRY_VERIFY(!m_view->pagePixmap(3).isNull());
    // Row 5 lies outside the range 0..4 for this width, so it may have no thumbnail. If it has
    // one, it is at most 256 wide.
    QVERIFY(m_view->pagePixmap(5).isNull() || m_view->pagePixmap(5).width() <= 256);
    const QImage shot = m_view->viewport()->grab().toImage();
    auto label = [this](int row) {
        return RCTQWBPageListViewDelegate::labelRect(
            RCTQWBPageListViewDelegate::frameRect(m_view->visualRect(m_view->pageModel()->index(row, 0))));
    };
    // Row 0 is active: its label is green; the others' labels are dark.
    QCOMPARE(shot.pixelColor(label(0).topLeft() + QPoint(2, 2)), QColor(141, 173, 56));
    QVERIFY(shot.pixelColor(label(1).topLeft() + QPoint(2, 2)).red() < 100);
    // Row 1 shows the page over the white frame fill.
    const QColor page = shot.pixelColor(m_view->visualRect(m_view->pageModel()->index(1, 0)).center());
    QVERIFY2(page != QColor(Qt::white), qPrintable(page.name()));
}

void tst_RCTQWBPageListView::samePathTwiceIsNothing()
{
    const QString path = pdf(2);
    m_view->setCourseWare(path);
    QTRY_COMPARE(m_view->pageModel()->rowCount(), 2);
    // Set up after the load, so that the reset belonging to the load is not counted.
    QSignalSpy reset(m_view->pageModel(), &QAbstractItemModel::modelReset);
    MlPagedRenderCache *cache = m_view->renderCache();
    m_view->setCourseWare(path);
    QCOMPARE(reset.count(), 0);
    // The same cache object means that thumbnails already rendered are kept.
    QCOMPARE(m_view->renderCache(), cache);
}

// A hidden list asks for no rows; showing it asks for the rows in sight
// inside show(), and a shown list asks inside setCourseWare(), both before
// control returns to the event loop (no 100 ms wait).
void tst_RCTQWBPageListView::asksAtOnceWhenShown()
{
    const QString path = pdf(6);
    m_view->setCourseWare(path);
    QTRY_COMPARE(m_view->pageModel()->rowCount(), 6);

    RCTQWBPageListView hidden(m_kit->bridge(), m_views.host());
    hidden.setGeometry(0, 0, 400, 90);
    // Takes over the courseware that m_view has loaded. The rows are there without a wait, and the
    // request count is not blurred by a load.
    hidden.setCourseWare(m_view->heldCourseWare());
    QCOMPARE(hidden.pageModel()->rowCount(), 6);
    // Lets the scheduled update run first, so that the 0 below shows an update that asked for
    // nothing and not one still to come.
    QTRY_VERIFY(!hidden.isUpdatePending());
    QCOMPARE(hidden.pageRequests(), 0);
    hidden.show();
    // No event loop turn lies between show() and this check, so a request left to a timer would
    // fail it.
    QCOMPARE(hidden.pageRequests(), 1);
    QCOMPARE(hidden.requestedRange(), qMakePair(0, 4));

    RCTQWBPageListView shown(m_kit->bridge(), m_views.host());
    shown.setGeometry(0, 0, 400, 90);
    shown.show();
    // Shown but without rows, it has nothing to ask for.
    QCOMPARE(shown.pageRequests(), 0);
    shown.setCourseWare(m_view->heldCourseWare());
    QCOMPARE(shown.pageRequests(), 1);
    QCOMPARE(shown.requestedRange(), qMakePair(0, 4));
    // The thumbnails it asked for arrive.
    QTRY_VERIFY(!shown.pagePixmap(0).isNull());
}

void tst_RCTQWBPageListView::loadAnswers()
{
    VoTestLog log;
    const QString missing = m_dir.filePath(QStringLiteral("missing.pdf"));
    m_view->setCourseWare(missing);
    QVERIFY(m_view->isLoading());
    // Answers for other paths are ignored.
    m_view->courseWareLoadFinish(QStringLiteral("/other.pdf"), QString());
    // An answer is matched by its path, so one for a courseware no longer wanted cannot end the
    // current load.
    QVERIFY(m_view->isLoading());
    QTRY_VERIFY(!m_view->isLoading());
    QCOMPARE(VoTestLog::count(2, QStringLiteral("wbpagelist"), QStringLiteral("course ware load error: ")), 1);
    QCOMPARE(m_view->pageModel()->rowCount(), 0);
    // A late answer after loading ended changes nothing.
    m_view->courseWareLoadFinish(missing, QString());
    // The count stays 0 because the answer is dropped before the list looks for the courseware.
    QCOMPARE(VoTestLog::count(2, QStringLiteral("wbpagelist"), QStringLiteral("query course ware failed")), 0);
}

void tst_RCTQWBPageListView::pictureHasNoRows()
{
    const QString path = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(MlDocFixtures::writeImage(path, 64, 48, "png"));
    QSignalSpy activated(m_view, &RCTQWBPageListView::activateItem);
    m_view->setCourseWare(path);
    QTRY_VERIFY(!m_view->isLoading());
    QCOMPARE(m_view->pageModel()->rowCount(), 0);
    // The picture loads, but it has no pages to list, so neither a cache nor the courseware is
    // held.
    QCOMPARE(m_view->renderCache(), nullptr);
    QCOMPARE(m_view->heldCourseWare(), nullptr);
    QCOMPARE(activated.count(), 0);
}

void tst_RCTQWBPageListView::activePage()
{
    QCOMPARE(m_view->activePage(), 0);
    // The update that showing the list scheduled has run.
    QTRY_VERIFY(!m_view->isUpdatePending());
    // There are no rows yet, so the number is kept without a check against the row count, and no
    // update is scheduled.
    m_view->setActivePage(30);
    QCOMPARE(m_view->activePage(), 30);
    QVERIFY(!m_view->isUpdatePending());
    // A courseware that holds the active row scrolls to it.
    m_view->setCourseWare(pdf(40, QSizeF(200, 150)));
    QTRY_COMPARE(m_view->pageModel()->rowCount(), 40);
    // Row 30 starts at 30 * 110 = 3300, far outside the 400 in sight, so showing it needs
    // scrolling.
    QTRY_VERIFY(m_view->horizontalScrollBar()->value() > 0);
    // Waits for the last update to run, so that the pending one below can come only from
    // setActivePage(2).
    QTRY_VERIFY(!m_view->isUpdatePending());
    m_view->setActivePage(2);
    QVERIFY(m_view->isUpdatePending());
    // A render notice out of range repaints nothing.
    QSignalSpy changed(m_view->pageModel(), &QAbstractItemModel::dataChanged);
    // With 40 rows the valid pages are 0 to 39, so 40 and -1 lie just outside and 39 is the last
    // to repaint.
    m_view->renderFinished(40);
    m_view->renderFinished(-1);
    QCOMPARE(changed.count(), 0);
    m_view->renderFinished(39);
    QCOMPARE(changed.count(), 1);
}

void tst_RCTQWBPageListView::activation()
{
    m_view->setCourseWare(pdf(4));
    QTRY_COMPARE(m_view->pageModel()->rowCount(), 4);
    QSignalSpy activated(m_view, &RCTQWBPageListView::activateItem);
    const QRect row2 = m_view->visualRect(m_view->pageModel()->index(2, 0));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, row2.center());
    QCOMPARE(activated.count(), 1);
    // The signal carries the step first and the page second.
    QCOMPARE(activated.first(), (QList<QVariant>{m_view->heldCourseWare()->pageToStep(2), 2}));
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, row2.center());
    // A double click is several presses and releases to the list, so the test sets a lower bound
    // and no exact count.
    QVERIFY(activated.count() >= 2);
}

void tst_RCTQWBPageListView::switchingWhileRendering()
{
    // Each switch drops a cache that may be rendering; the cache goes first,
    // then the courseware it renders from (the sanitizers watch).
    const QStringList paths{pdf(30, QSizeF(1200, 900)), pdf(30, QSizeF(900, 1200))};
    // Two paths take turns, because setting the current path again would do nothing and drop no
    // cache.
    for (int round = 0; round < 8; ++round) {
        m_view->setCourseWare(paths.at(round % 2));
        QTRY_VERIFY(m_view->renderCache());
        // Called directly so that rendering starts now and not with the scheduled update.
        m_view->updateVisiblePages();
        // Long enough for rendering to begin, and short for 30 large pages, so the next switch is
        // likely to meet a cache at work.
        QTest::qWait(15);
    }
    // An empty path clears the list: courseware, cache and rows all go.
    m_view->setCourseWare(QString());
    QCOMPARE(m_view->heldCourseWare(), nullptr);
    QCOMPARE(m_view->renderCache(), nullptr);
    QCOMPARE(m_view->pageModel()->rowCount(), 0);
}

void tst_RCTQWBPageListView::managerPropsAndEvent()
{
    const QString path = pdf(3);
    auto *view = m_views.create<RCTQWBPageListView>(
        *m_kit, 5,
        {{"courseWare", path}, {"activePage", 1}, {"sceneColor", "#102030"},
         {"hsceneSize", QVariantMap{{"width", 400}, {"height", 300}}}, {"onActivate", true}});
    QVERIFY(view);
    // Placed below m_view, which takes up y 0 to 89.
    view->setGeometry(0, 100, 400, 90);
    QCOMPARE(view->courseWare(), path);
    // Page 1 was set before there were rows and is kept until they arrive.
    QCOMPARE(view->activePage(), 1);
    QCOMPARE(view->sceneColor(), QColor(0x10, 0x20, 0x30));
    QCOMPARE(view->hsceneSize(), QSize(400, 300));
    QTRY_COMPARE(view->pageModel()->rowCount(), 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->pageModel()->index(1, 0)).center());
    // Row 1 is already the active page, and the click on it is reported all the same.
    QTRY_COMPARE(m_kit->records(WEXABridge::ViewEvent, QStringLiteral("onActivate")).size(), 1);
    const QVariantMap body = m_kit->records(WEXABridge::ViewEvent, QStringLiteral("onActivate")).first().body.toMap();
    QCOMPARE(body.value(QStringLiteral("page")).toInt(), 1);
    QCOMPARE(body.value(QStringLiteral("step")).toInt(), 1);
    VoTestLog log;
    auto *manager = m_kit->module<RCTQWBPageListViewManager>();
    QCOMPARE(manager->getWBPageList(5), view);
    // An unknown tag gives a null pointer and one warning, so callers have to test the result.
    QCOMPARE(manager->getWBPageList(77), nullptr);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("wbpagelistmgr"), QStringLiteral("invalid view: 77")), 1);
}

QTEST_MAIN(tst_RCTQWBPageListView)
#include "tst_rctqwbpagelistview.moc"
