/*
 * Shows the pages of one courseware as a horizontal strip of thumbnails and reports clicks as
 * activateItem. Setting a path takes the courseware from the manager or waits for its loadFinish;
 * setCourseWare then holds a reference, makes a render cache and sets the row count. Scrolling,
 * resizing and showing lead to updateVisiblePages, which asks the cache for the rows in sight, and
 * renderFinished repaints a row once its page is ready. Cache and courseware are dropped together.
 */
#include "lists/rctqwbpagelistview.h"
#include "lists/cwarelistmanagerlookup.h"
#include "lists/listtags.h"
#include "lists/rctqwbpagelistmodel.h"
#include "lists/rctqwbpagelistviewdelegate.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <mlpagedrendercache.h>
#include <wexalog.h>

#include <QtCore/QTimer>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {
// One row's width: the step of the visible-range arithmetic.
constexpr int RowWidth = 110;
// Scrolling and resizing ask for rows once they settle; a new courseware and
// the first show ask at once.
constexpr int UpdateDelayMs = 100;
// The box a thumbnail is rendered into before it is fitted into its frame.
constexpr double ThumbWidth = 256.0;
constexpr double ThumbHeight = 192.0;
} // namespace

RCTQWBPageListView::RCTQWBPageListView(WEXABridge *bridge, QWidget *parent)
    : QListView(parent),
      WEXAView("RCTQWBPageListView", this, 0x100),
      m_bridge(bridge),
      m_cwareManager(cwareListCourseWareManager(bridge))
{
    if (m_cwareManager)
        connect(m_cwareManager.data(), &QCWareManager::loadFinish, this, &RCTQWBPageListView::courseWareLoadFinish);
    m_model = new RCTQWBPageListModel(m_cwareManager.data(), this);
    setModel(m_model);
    WEXAView::viewport = QListView::viewport();
    m_delegate = new RCTQWBPageListViewDelegate(this, m_model, bridge, m_cwareManager.data());
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The entered signal connected below is sent only with mouse tracking on.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFlow(QListView::LeftToRight);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &RCTQWBPageListView::updatePagesLater);
    connect(this, &QAbstractItemView::clicked, this, &RCTQWBPageListView::onActivated);
    // A double click follows a click, so activateItem goes out for both and its receiver has to
    // bear repeats.
    connect(this, &QAbstractItemView::doubleClicked, this, &RCTQWBPageListView::onActivated);
    connect(this, &QAbstractItemView::entered, this, &RCTQWBPageListView::pageItemEntered);
    connect(this, &QAbstractItemView::viewportEntered, this, [this] { pageItemEntered(); });
}

RCTQWBPageListView::~RCTQWBPageListView()
{
    withdrawLoad();
    dropCourseWare();
}

// The load of the current path is not awaited any more.
void RCTQWBPageListView::withdrawLoad()
{
    // Cancels by m_courseWarePath, so this has to run before a new path is stored.
    if (m_loading && m_cwareManager)
        m_cwareManager->cancelLoadCourseWare(m_courseWarePath);
    m_loading = false;
}

void RCTQWBPageListView::dropCourseWare()
{
    // The cache renders from the courseware's document: it ends first.
    QCourseWare::dropRenderCache(m_renderCache, this, VoTag::WBPageList);
    m_renderCache = nullptr;
    if (m_courseWare) {
        m_courseWare->release();
        m_courseWare = nullptr;
        // Comes after the release, so that this list's own reference no longer counts.
        if (m_cwareManager)
            m_cwareManager->clearNorefCourseWare();
    }
}

void RCTQWBPageListView::setCourseWare(const QString &path)
{
    if (path == m_courseWarePath)
        return;
    // The cast picks the courseware overload, since a bare nullptr would fit both. The old pages
    // go at once, not when the new load ends.
    setCourseWare(static_cast<QCourseWare *>(nullptr));
    withdrawLoad();
    m_courseWarePath = path;
    if (!m_cwareManager || path.isEmpty())
        return;
    if (QCourseWare *found = m_cwareManager->queryCourseWare(path)) {
        setCourseWare(found);
        // Gives back the query's reference; setCourseWare takes its own if it keeps the
        // courseware.
        found->release();
        return;
    }
    // Set before the call, because courseWareLoadFinish ignores a finish that arrives while
    // m_loading is false, even one sent from within loadCourseWare.
    m_loading = true;
    m_cwareManager->loadCourseWare(path);
}

void RCTQWBPageListView::courseWareLoadFinish(const QString &path, const QString &errorString)
{
    // A finish for another path, or for a load already withdrawn, must not replace what is shown.
    if (path != m_courseWarePath || !m_loading)
        return;
    m_loading = false;
    if (!errorString.isEmpty()) {
        wexa_warning(VoTag::WBPageList, "course ware load error: %s: %s", path.toUtf8().constData(),
                     errorString.toUtf8().constData());
        return;
    }
    QCourseWare *found = m_cwareManager ? m_cwareManager->queryCourseWare(path) : nullptr;
    if (!found) {
        wexa_warning(VoTag::WBPageList, "query course ware failed: %s", path.toUtf8().constData());
        return;
    }
    setCourseWare(found);
    found->release();
}

void RCTQWBPageListView::setCourseWare(QCourseWare *courseWare)
{
    if (courseWare == m_courseWare)
        return;
    // The caller must hold a reference to courseWare: dropCourseWare also has the manager clear
    // unreferenced coursewares, and addRef comes only further down.
    dropCourseWare();
    if (!courseWare || !courseWare->document()) {
        m_model->setPageCount(0);
        updatePagesLater();
        return;
    }
    m_courseWare = courseWare;
    m_courseWare->addRef();
    m_renderCache = m_courseWare->createRenderCache(true);
    if (m_renderCache) {
        m_renderCache->setMaxPreloadPages(1);
        connect(m_renderCache, &MlPagedRenderCache::renderFinished, this, &RCTQWBPageListView::renderFinished);
    }
    m_model->setPageCount(m_courseWare->coursePages().size());
    // setActivePage stores its row even before the pages exist, and that row is scrolled to here.
    // The zero timer waits until control is back in the event loop; ensureActiveVisible checks the
    // row again, since the pages can change in between.
    if (m_activePage >= 0 && m_activePage < m_model->rowCount())
        QTimer::singleShot(0, this, &RCTQWBPageListView::ensureActiveVisible);
    // The rows in sight are asked now; a hidden list asks when it is shown.
    updateVisiblePages();
}

void RCTQWBPageListView::setActivePage(int page)
{
    if (page == m_activePage)
        return;
    m_activePage = page;
    if (page >= 0 && page < m_model->rowCount()) {
        QTimer::singleShot(0, this, &RCTQWBPageListView::ensureActiveVisible);
        updatePagesLater();
    }
    QListView::viewport()->update();
}

void RCTQWBPageListView::setHSceneSize(const QSize &size)
{
    if (size == m_hsceneSize)
        return;
    m_hsceneSize = size;
    QListView::viewport()->update();
}

void RCTQWBPageListView::setVSceneSize(const QSize &size)
{
    if (size == m_vsceneSize)
        return;
    m_vsceneSize = size;
    QListView::viewport()->update();
}

QPixmap RCTQWBPageListView::pagePixmap(int row) const
{
    return m_renderCache ? m_renderCache->pixmap(row) : QPixmap();
}

QPair<int, int> RCTQWBPageListView::visibleRange(int scrollValue, int viewportWidth, int rowCount)
{
    // At scroll 250 in a 400 wide viewport, first is 2 and last is 2 + 3 + 1 = 6; the extra 1
    // covers a row cut off at the right edge. With 5 rows last becomes 4. If first is already past
    // the end, last equals first, so the range does not run backwards.
    const int first = scrollValue / RowWidth;
    int last = first + viewportWidth / RowWidth + 1;
    if (last >= rowCount)
        last = rowCount > first ? rowCount - 1 : first;
    return qMakePair(first, last);
}

void RCTQWBPageListView::updatePagesLater(int)
{
    // Calls during the wait are dropped and do not restart the timer. updateVisiblePages runs 100
    // ms after the first one and reads the scroll position of that moment.
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(UpdateDelayMs, this, &RCTQWBPageListView::updateVisiblePages);
}

void RCTQWBPageListView::updateVisiblePages()
{
    m_updatePending = false;
    if (!m_courseWare || !m_renderCache || !isVisible())
        return;
    const QScrollBar *bar = horizontalScrollBar();
    const QPair<int, int> range =
        visibleRange(bar ? bar->value() : 0, QListView::viewport()->width(), m_model->rowCount());
    // The first row in sight sets the scale for the whole range. A 1280 by 720 page gives the
    // smaller of 0.2 and 0.267, so it is rendered at 256 by 144. An empty size is kept out of the
    // division.
    const QSize size = m_courseWare->pageSize(m_courseWare->pageToStep(range.first));
    if (size.width() > 0 && size.height() > 0) {
        m_renderCache->setScaleRotation(std::min(ThumbWidth / size.width(), ThumbHeight / size.height()), 0);
        m_renderCache->setPageRange(range.first, range.second, range.first);
        m_requestedRange = range;
        ++m_pageRequests;
    } else {
        // No range is asked: the thumbnails stay at "Loading ...".
        m_renderCache->setScaleRotation(1.0, 0);
    }
}

void RCTQWBPageListView::ensureActiveVisible()
{
    if (m_activePage >= 0 && m_activePage < m_model->rowCount())
        scrollTo(m_model->index(m_activePage, 0), QAbstractItemView::EnsureVisible);
}

void RCTQWBPageListView::onActivated(const QModelIndex &index)
{
    if (!m_courseWare)
        return;
    const int step = m_courseWare->pageToStep(index.row());
    // A negative step means the row has none to activate, so no signal goes out.
    if (step < 0)
        return;
    Q_EMIT activateItem(step, index.row());
}

void RCTQWBPageListView::pageItemEntered(const QModelIndex &) {}

void RCTQWBPageListView::renderFinished(int page)
{
    // The page number doubles as the row number.
    m_model->rowChanged(page);
}

void RCTQWBPageListView::resizeEvent(QResizeEvent *event)
{
    // Only the request is put off: the width is read when the timer fires, after the base class
    // has handled the resize.
    updatePagesLater();
    QListView::resizeEvent(event);
}

void RCTQWBPageListView::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    // Qt has sent the pending resize, so the viewport has its width.
    updateVisiblePages();
}

void RCTQWBPageListView::timerEvent(QTimerEvent *event) { QListView::timerEvent(event); }

void RCTQWBPageListView::mousePressEvent(QMouseEvent *event) { QListView::mousePressEvent(event); }

void RCTQWBPageListView::mouseDoubleClickEvent(QMouseEvent *event) { QListView::mouseDoubleClickEvent(event); }

void RCTQWBPageListView::mouseReleaseEvent(QMouseEvent *event) { QListView::mouseReleaseEvent(event); }
