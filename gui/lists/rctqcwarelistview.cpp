/*
 * Shows a courseware list and turns the user's actions on it into signals and events for the
 * scripts. Calls that change entries go through to the model, while the delegate holds the item
 * sizes and the entry whose delete mark is hovered or pressed. A drag over the view sets
 * m_dropRow, paintEvent draws the line there, and dropEvent reports it through reportDrop. A
 * reported drop counts as a pending action, which blocks further drags until restorePendingAction
 * has been called as often as setPendingAction. Each paint ends by releasing the coursewares of
 * rows far out of view.
 */
#include "lists/rctqcwarelistview.h"
#include "lists/cwarelistmanagerlookup.h"
#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistmodel.h"
#include "lists/rctqcwarelistviewdelegate.h"
#include "core/kit/voguikit.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QMimeData>
#include <QtCore/QTimerEvent>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <cmath>

namespace {
// The wait cursor appears only when an action is still pending after this time, so short ones
// don't make the cursor flicker.
constexpr int PendingCursorMs = 1000;
const QColor DropIndicator(158, 195, 239);
// Rows kept with their thumbnails on either side of the visible ones: a
// short scroll back shows them at once, yet scrolling through the list holds
// no more than a row either side beyond one screenful (a row holds a
// courseware and a rendered thumbnail, about 400 KB).
constexpr int KeptRows = 1;
} // namespace

RCTQCWareListView::RCTQCWareListView(WEXABridge *bridge, QWidget *parent)
    : QListView(parent),
      WEXAView("RCTQCWareListView", this, 0x100),
      m_bridge(bridge),
      m_cwareManager(cwareListCourseWareManager(bridge))
{
    // The model comes before the delegate, which is handed its pointer.
    m_model = new RCTQCWareListModel(m_cwareManager.data(), this);
    setModel(m_model);
    // Both base classes have a member called viewport, which is why the code below names QListView
    // each time it wants the widget.
    WEXAView::viewport = QListView::viewport();
    m_delegate = new RCTQCWareListViewDelegate(this, m_model, m_cwareManager.data(), bridge);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling per pixel makes verticalOffset a pixel count. The drop row, the drop line and
    // releaseFarThumbnails all calculate with it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Qt's own indicator is off because paintEvent draws the line itself.
    setDropIndicatorShown(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    connect(this, &QAbstractItemView::activated, this, &RCTQCWareListView::onActivated);
}

RCTQCWareListView::~RCTQCWareListView() = default;

void RCTQCWareListView::addCourseWare(RCTQCWareListData *entry) { m_model->addCourseWare(entry); }

void RCTQCWareListView::addCourseWares(const QList<RCTQCWareListData *> &entries)
{
    m_model->addCourseWares(entries);
}

void RCTQCWareListView::insertCourseWares(int row, const QList<RCTQCWareListData *> &entries)
{
    m_model->insertCourseWares(row, entries);
}

void RCTQCWareListView::updateCourseWare(const QString &md5, const QString &type, const QString &title,
                                         const QString &srcPath, const QString &docPath, int page, int step,
                                         int state, int flags, int progress)
{
    m_model->updateCourseWare(md5, type, title, srcPath, docPath, page, step, state, flags, progress);
}

void RCTQCWareListView::removeCourseWare(const QString &md5)
{
    // The delegate keeps a bare pointer without a reference, so it is reset before the model can
    // let the entry go. The calls below that remove several entries or clear the list do the same.
    m_delegate->hoverDeleteItem = nullptr;
    m_model->removeCourseWare(md5);
}

void RCTQCWareListView::removeCourseWares(const QStringList &md5s)
{
    m_delegate->hoverDeleteItem = nullptr;
    for (const QString &md5 : md5s)
        m_model->removeCourseWare(md5);
}

void RCTQCWareListView::clearCourseWares()
{
    m_delegate->hoverDeleteItem = nullptr;
    m_model->clearCourseWares(false);
}

void RCTQCWareListView::sortCourseWares(const QStringList &md5s)
{
    // The model resets itself when sorting, which clears the selection. It is remembered by entry,
    // not by row, because the rows change; an entry without a row afterwards is skipped.
    const QList<RCTQCWareListData *> remembered = selectedCourseWares();
    m_model->sortCourseWares(md5s);
    selectCourseWares(remembered, true);
}

void RCTQCWareListView::setAnnotations(const QString &md5, int page, const QVariant &items)
{
    m_model->setAnnotations(md5, page, items);
}

void RCTQCWareListView::updateAnnotations(const QString &md5, int page, const QVariant &message)
{
    m_model->updateAnnotations(md5, page, message);
}

QList<RCTQCWareListData *> RCTQCWareListView::courseWares() const { return m_model->courseWares(); }

int RCTQCWareListView::courseWareCount() const { return m_model->rowCount(); }

RCTQCWareListData *RCTQCWareListView::courseWare(const QModelIndex &index) const
{
    return m_model->courseWare(index);
}

QModelIndex RCTQCWareListView::index(RCTQCWareListData *entry, int column) const
{
    return m_model->index(entry, column);
}

QModelIndex RCTQCWareListView::index(const QString &md5, int column) const
{
    return m_model->index(md5, column);
}

QList<RCTQCWareListData *> RCTQCWareListView::selectedCourseWares() const
{
    QList<RCTQCWareListData *> entries;
    // Qt doesn't sort the selected indexes, so the result need not be in row order.
    const QModelIndexList indexes = selectedIndexes();
    for (const QModelIndex &index : indexes) {
        if (RCTQCWareListData *entry = m_model->courseWare(index))
            entries.append(entry);
    }
    return entries;
}

void RCTQCWareListView::selectCourseWares(const QStringList &md5s)
{
    QList<RCTQCWareListData *> entries;
    for (const QString &md5 : md5s) {
        if (RCTQCWareListData *entry = m_model->findCourseWare(md5))
            entries.append(entry);
    }
    selectCourseWares(entries, true);
}

void RCTQCWareListView::selectCourseWares(const QList<RCTQCWareListData *> &entries, bool clear)
{
    // Without clear the entries are added to the present selection.
    if (clear)
        clearSelection();
    for (RCTQCWareListData *entry : entries) {
        const QModelIndex index = m_model->index(entry, 0);
        if (index.isValid())
            selectionModel()->select(index, QItemSelectionModel::Select);
    }
}

void RCTQCWareListView::setPendingAction()
{
    // Calls nest, and only the first starts the timer. After two calls and one restore the count
    // is 1, so drags stay blocked.
    if (m_pendingCount++ == 0 && !m_pendingTimerId)
        m_pendingTimerId = startTimer(PendingCursorMs, Qt::CoarseTimer);
}

void RCTQCWareListView::restorePendingAction()
{
    // A restore without a matching set is reported and ignored, so the count can't go below zero.
    if (m_pendingCount < 1) {
        wexa_warning(VoTag::CWareList, "invalid pending action: %d", m_pendingCount);
        return;
    }
    if (--m_pendingCount == 0) {
        // An action that ends before the timer fires takes the timer with it, and the wait cursor
        // never shows.
        if (m_pendingTimerId) {
            killTimer(m_pendingTimerId);
            m_pendingTimerId = 0;
        }
        QListView::viewport()->setCursor(Qt::ArrowCursor);
    }
}

RCTQCWareListData *RCTQCWareListView::testHitDelete(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    RCTQCWareListData *entry = m_model->courseWare(index);
    // Only an entry with flag 0x1 that is also the hovered one can be hit; elsewhere the press
    // belongs to the row.
    if (!entry || !(entry->flags & 0x1) || entry != m_delegate->hoverDeleteItem)
        return nullptr;
    const QRect rect = visualRect(index);
    // The 16 by 16 square starts 4 pixels outside the top left corner of the centred item area. In
    // a row 200 wide with itemWidth 160 and thumbTop 10 it covers x 16 to 31 and y 6 to 21,
    // counted from the row's corner.
    const QRect del(rect.left() + (rect.width() - m_delegate->itemWidth) / 2 - 4,
                    rect.top() + m_delegate->thumbTop - 4, 16, 16);
    return del.contains(pos) ? entry : nullptr;
}

bool RCTQCWareListView::isDraggingOrSelectingState() const
{
    return state() == DraggingState || state() == DragSelectingState;
}

void RCTQCWareListView::releaseFarThumbnails()
{
    const int height = m_delegate->itemHeight;
    const int rows = m_model->rowCount();
    // The height is a divisor below, so nothing is done until it is known.
    if (height <= 0 || rows == 0)
        return;
    const int offset = verticalOffset();
    // With a height of 100, an offset of 250 and a viewport 400 high, first is 2 - 1 = 1 and last
    // is 6 + 1 = 7, so rows 1 to 7 keep their coursewares. A negative first does no harm in the
    // comparison.
    const int first = offset / height - KeptRows;
    const int last = (offset + QListView::viewport()->height()) / height + KeptRows;
    for (int row = 0; row < rows; ++row) {
        if (row >= first && row <= last)
            continue;
        RCTQCWareListData *entry = m_model->courseWareAtRow(row);
        // A load still awaited is withdrawn too: finished after the row has
        // gone, it would otherwise stay cached for a waiter that is not there.
        if (entry->hasCourseWare() || entry->isLoadPending())
            entry->releaseCourseWare();
    }
}

void RCTQCWareListView::setActiveCourseWare(const QString &md5)
{
    m_activeCourseWare = md5;
    QListView::viewport()->update();
}

void RCTQCWareListView::setHSceneSize(const QSize &size)
{
    // An unchanged size returns early and saves repainting the whole viewport.
    if (size == m_hsceneSize)
        return;
    m_hsceneSize = size;
    QListView::viewport()->update();
}

void RCTQCWareListView::setVSceneSize(const QSize &size)
{
    if (size == m_vsceneSize)
        return;
    m_vsceneSize = size;
    QListView::viewport()->update();
}

QStringList RCTQCWareListView::docfmts() const { return m_model->docfmts(); }
void RCTQCWareListView::setDocFmts(const QStringList &list) { m_model->setDocFmts(list); }
QStringList RCTQCWareListView::imgfmts() const { return m_model->imgfmts(); }
void RCTQCWareListView::setImgFmts(const QStringList &list) { m_model->setImgFmts(list); }
QStringList RCTQCWareListView::audiofmts() const { return m_model->audiofmts(); }
void RCTQCWareListView::setAudioFmts(const QStringList &list) { m_model->setAudioFmts(list); }
QStringList RCTQCWareListView::videofmts() const { return m_model->videofmts(); }
void RCTQCWareListView::setVideoFmts(const QStringList &list) { m_model->setVideoFmts(list); }

void RCTQCWareListView::setOnCWareMove(bool on)
{
    if (on == m_onCWareMove)
        return;
    // reportDrop tests this flag again before it reports a move.
    m_onCWareMove = on;
    setDragEnabled(on);
}

void RCTQCWareListView::setOnCWareDrop(bool on)
{
    if (on == m_onCWareDrop)
        return;
    m_onCWareDrop = on;
    setAcceptDrops(on);
}

void RCTQCWareListView::setCWareDropFilter(const QStringList &filter)
{
    m_cwareDropFilter = filter;
    // Both need the filter: the model tests files while they hover, the view picks the accepted
    // ones at the drop.
    m_model->setCWareDropFilter(m_cwareDropFilter);
}

void RCTQCWareListView::timerEvent(QTimerEvent *event)
{
    // The timer is used as a single shot, so it is killed on its first event. Other timer ids
    // belong to the base class and must be passed on.
    if (m_pendingTimerId && event->timerId() == m_pendingTimerId) {
        killTimer(m_pendingTimerId);
        m_pendingTimerId = 0;
        if (m_pendingCount > 0)
            QListView::viewport()->setCursor(Qt::WaitCursor);
        return;
    }
    QListView::timerEvent(event);
}

bool RCTQCWareListView::pressOnDelete(QMouseEvent *event)
{
    // A press elsewhere stores null, which also clears a mark left from before. A hit is accepted
    // here and kept from the base class, so it neither selects the row nor begins a drag.
    m_delegate->pressedDeleteItem = testHitDelete(event->pos());
    if (!m_delegate->pressedDeleteItem)
        return false;
    event->accept();
    return true;
}

void RCTQCWareListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && pressOnDelete(event))
        return;
    QAbstractItemView::mousePressEvent(event);
}

void RCTQCWareListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a quick pair as a double click. It has to count as a press
    // on the mark too, or it would activate the row.
    if (event->button() == Qt::LeftButton && pressOnDelete(event))
        return;
    QAbstractItemView::mouseDoubleClickEvent(event);
}

void RCTQCWareListView::mouseMoveEvent(QMouseEvent *event)
{
    // While the delete mark is held down, moves are swallowed so that they start no drag or
    // selection.
    if (m_delegate->pressedDeleteItem) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void RCTQCWareListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_delegate->pressedDeleteItem) {
        RCTQCWareListData *pressed = m_delegate->pressedDeleteItem;
        // The deletion is asked for only if the button comes up over the same entry's mark, so
        // moving away first cancels it. The row itself stays until someone removes it.
        if (testHitDelete(event->pos()) == pressed)
            emit deleteItem(pressed->md5);
        m_delegate->pressedDeleteItem = nullptr;
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void RCTQCWareListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    QWidget *port = QListView::viewport();
    // The line is drawn after the rows, so it lies on top of them. A forbidden cursor means that
    // no drop is possible here, and the line is left out.
    if (m_dropRow >= 0 && state() == DraggingState && port->cursor().shape() != Qt::ForbiddenCursor) {
        m_delegate->itemSizeHint();
        // The line is 2 pixels high and, except at row 0, lies at the end of the row before the
        // gap. With m_dropRow 3, a height of 100 and an offset of 50, y is 250 - 2 = 248 and
        // pixels 248 and 249 are filled.
        int y = m_dropRow * m_delegate->itemHeight - verticalOffset();
        if (m_dropRow > 0)
            y -= 2;
        QPainter painter(port);
        painter.fillRect(QRect(QPoint(4, y), QPoint(port->width() - 5, y + 1)), DropIndicator);
    }
    // Scrolling repaints the view, so doing this here keeps the number of held coursewares bounded
    // as the user moves through the list.
    releaseFarThumbnails();
}

void RCTQCWareListView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_onCWareMenu) {
        QAbstractScrollArea::contextMenuEvent(event);
        return;
    }
    QVariantList selected;
    // Unlike the drag data, this list also takes entries whose md5 is empty.
    for (const RCTQCWareListData *entry : selectedCourseWares())
        selected.append(entry->md5);
    sendPropEvent(QStringLiteral("onCWareMenu"),
                  QVariantMap{{QStringLiteral("x"), event->x()},
                              {QStringLiteral("y"), event->y()},
                              {QStringLiteral("globalX"), event->globalX()},
                              {QStringLiteral("globalY"), event->globalY()},
                              {QStringLiteral("reason"), int(event->reason())},
                              {QStringLiteral("selectedItems"), selected}});
    event->accept();
}

void RCTQCWareListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Set even when the drag is refused below, since startDrag must know of it in either case.
    m_dragInside = true;
    if (m_pendingCount > 0) {
        event->ignore();
        return;
    }
    m_dropRow = -1;
    // startDrag sets this flag and doesn't return until the drag is over, so it is cleared here
    // for the repaints during the drag.
    m_delegate->dragPainting = false;
    QAbstractItemView::dragEnterEvent(event);
}

void RCTQCWareListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_pendingCount > 0) {
        event->ignore();
        return;
    }
    // Adding the scroll offset gives the position within the whole list, from which the row is
    // calculated.
    const int p = int(std::lround(event->posF().y())) + verticalOffset();
    m_delegate->itemSizeHint();
    const int height = m_delegate->itemHeight;
    if (height > 0) {
        const int row = p / height;
        const int rest = p % height;
        // m_dropRow is a gap between rows, and the lower half of a row selects the gap after it.
        // With a height of 100, position 240 gives gap 2 and position 260 gives gap 3.
        m_dropRow = rest > height / 2 ? row + 1 : row;
        const int count = m_model->rowCount();
        // Below the last row the gap is the end of the list. An empty list always gives 0, and the
        // count test in the next branch keeps it from reading a first row that isn't there.
        if (m_dropRow > count) {
            m_dropRow = count;
        } else if (count >= 1 && m_dropRow < 1 && m_model->courseWareAtRow(0)->md5.isEmpty()) {
            // Nothing goes in front of a blank first board.
            m_dropRow = 1;
        }
    }
    QListView::dragMoveEvent(event);
}

void RCTQCWareListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Cleared before the pending test, or a drag leaving during a pending action would keep
    // startDrag blocked.
    m_dragInside = false;
    if (m_pendingCount > 0)
        return;
    m_dropRow = -1;
    QListView::dragLeaveEvent(event);
}

void RCTQCWareListView::dropEvent(QDropEvent *event)
{
    m_dragInside = false;
    if (dragDropMode() == InternalMove && event->dropAction() != Qt::MoveAction) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    if (m_dropRow >= 0) {
        // The drop is reported while m_dropRow still holds the gap. Resetting it afterwards ends
        // the drop line and keeps the row from being used for a later drop.
        reportDrop(event->mimeData(), event->source() == this);
        m_dropRow = -1;
    }
    QListView::dropEvent(event);
}

bool RCTQCWareListView::reportDrop(const QMimeData *data, bool fromThisView)
{
    if (!data || m_dropRow < 0)
        return false;
    const QString mime = RCTQCWareListModel::mimeType();
    if (fromThisView) {
        qint64 token = 0;
        QStringList md5s;
        // The token must be this model's own, so md5s written by another list or another process
        // are never reported as a move.
        if (!m_onCWareMove || !data->hasFormat(mime)
            || !RCTQCWareListModel::readDragData(data->data(mime), &token, &md5s)
            || token != m_model->dragToken() || md5s.isEmpty())
            return false;
        // Counted before the event is sent, so that a receiver calling restorePendingAction at
        // once finds an action to end. The index sent counts the rows as they stand, with the
        // moved ones still in place.
        setPendingAction();
        sendPropEvent(QStringLiteral("onCWareMove"), QVariantMap{{QStringLiteral("index"), m_dropRow},
                                                                 {QStringLiteral("items"), QVariant(md5s).toList()}});
        return true;
    }
    // Everything from outside this view is taken as files, including a drag from another
    // courseware list that carries source paths.
    if (!m_onCWareDrop || !data->hasFormat(QStringLiteral("text/uri-list")))
        return false;
    const QStringList files = ZUDDropUrlToFileName(data->urls(), m_cwareDropFilter);
    if (files.isEmpty())
        return false;
    setPendingAction();
    sendPropEvent(QStringLiteral("onCWareDrop"), QVariantMap{{QStringLiteral("index"), m_dropRow},
                                                             {QStringLiteral("items"), QVariant(files).toList()}});
    return true;
}

void RCTQCWareListView::startDrag(Qt::DropActions supportedActions)
{
    // No new drag begins while one is over the view or an action is pending.
    if (m_dragInside || m_pendingCount > 0)
        return;
    // Set around the base call, which paints the dragged rows and runs the drag. It is cleared
    // afterwards as well, because the drag may never have entered this view.
    m_delegate->dragPainting = true;
    QListView::startDrag(supportedActions);
    m_delegate->dragPainting = false;
}

void RCTQCWareListView::onActivated(const QModelIndex &index)
{
    if (const RCTQCWareListData *entry = m_model->courseWare(index))
        emit activateItem(entry->md5);
}
