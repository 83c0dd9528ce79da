// The input side of the board scene: pointer presses, moves, releases and
// double clicks, keys and tablet moves become drawing, in-place text
// editing, moving, resizing, nudging and erasing of items. Every user action
// is applied here first, then recorded for undo, then sent to the peers,
// through the board (QWBSceneBoard). GUI thread only, inside Qt's event
// delivery; nothing is locked.
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbpathitem.h"
#include "whiteboard/scene/qwbsceneboard.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QTabletEvent>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsSceneMouseEvent>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QScrollBar>

static const int kEraseRadius = 20;
// Merge id of arrow-key nudges: repeated nudges merge into one undo step.
static const int kNudgeMergeId = 3;
static const int kNeverMerge = -1;
// Qt's item type of text items (QGraphicsTextItem and the board's base).
static const int kTextItemType = 8;

using QWBRecord::roundPoint;

int QWBScene::tool() const
{
    return m_board ? m_board->currentTool() : QWBTool::None;
}

static bool isSelectOrText(int tool)
{
    return tool == QWBTool::Select || tool == QWBTool::Text;
}

void QWBScene::removeAndDelete(QWBItem *item)
{
    QGraphicsItem *graphics = item->graphicsItem();
    removeItem(graphics);
    // The graphics item is the item: this runs the whole destructor, and
    // deleteItem drops it from every state and map.
    delete graphics;
}

void QWBScene::itemEdited(const QWBItemInfo &info)
{
    if (m_board)
        m_board->sendEdit(QList<QWBItemInfo>{ info }, nullptr);
}

void QWBScene::beginDraw(const QPointF &scenePos)
{
    if (m_drawItem) {
        wexa_warning(VoTag::WBScene, "pending draw item");
        return;
    }
    const int kind = QWBTool::drawKind(tool());
    if (kind == 0)
        return;
    // Peers refuse items of user 0, so drawing waits for the board's user
    // id: an item made before it would stay on this board alone.
    if (m_board && m_board->userId() < 1) {
        wexa_warning(VoTag::WBScene, "no user id: drawing waits");
        return;
    }
    QWBItem *item = createItem(kind, 0, 0);
    if (!item)
        return;
    const bool text = kind == QWBTool::drawKind(QWBTool::Text);
    if (text)
        item->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
    const QPointF p = roundPoint(scenePos);
    if (m_board) {
        item->setDrawFont(m_board->sceneDrawFont());
        item->setDrawPen(text ? m_board->sceneTextPen() : m_board->sceneDrawPen());
    }
    m_drawItem = item;
    if (item->beginDraw(p)) {
        if (m_board)
            m_board->sendAdd(item->info(QWBRecord::All), &p);
        m_lastDrawPos = scenePos;
        if (!text)
            return;
        // A text is complete after its press: it opens for typing at once.
        if (item->endDraw(p)) {
            m_drawItem = nullptr;
            beginEdit(item, true);
            return;
        }
        if (m_board)
            m_board->sendDel(QList<QWBItemInfo>{ item->info(QWBRecord::Ids) }, &p);
    }
    m_drawItem = nullptr;
    removeAndDelete(item);
}

void QWBScene::drawingStep(const QPointF &point, const QPointF &rawPos)
{
    // A record carries 1000 points of a stroke: a full stroke ends at its
    // last point (recorded and sent whole, as at a release) and a new one of
    // the same pen goes on from there, so every board keeps what is drawn.
    // Nothing of the full stroke changes on screen as it ends, so it asks
    // for no repaint: one of the whole stroke would repaint every stroke
    // under it, a cost that grows with the page.
    auto *stroke = dynamic_cast<QWBPathItem *>(m_drawItem);
    if (stroke && stroke->isFull() && stroke->takesMove(point)) {
        const QPointF last = stroke->lastPoint();
        stroke->endFull();
        keepDrawn(stroke);
        beginDraw(last);
        if (!m_drawItem)
            return;
    }
    if (!m_drawItem->drawing(point))
        return;
    m_lastDrawPos = rawPos;
    if (m_board)
        m_board->sendDrawing(m_drawItem->info(QWBRecord::Geometry), point);
}

void QWBScene::endDraw(const QPointF &scenePos)
{
    if (!m_drawItem)
        return;
    QWBItem *item = m_drawItem;
    const QPointF p = roundPoint(scenePos);
    if (item->endDraw(p)) {
        keepDrawn(item);
        return;
    }
    // Nothing worth keeping: peers saw its add, so they get its delete.
    if (m_board)
        m_board->sendDel(QList<QWBItemInfo>{ item->info(QWBRecord::Ids) }, nullptr);
    m_drawItem = nullptr;
    removeAndDelete(item);
}

// An ended drawing is kept: recorded for undo and sent whole.
void QWBScene::keepDrawn(QWBItem *item)
{
    m_drawItem = nullptr;
    const QWBItemInfo record = item->info(QWBRecord::All);
    if (m_board) {
        m_board->recordAdd(record);
        m_board->sendEdit(QList<QWBItemInfo>{ record }, nullptr);
    }
}

void QWBScene::beginEdit(QWBItem *item, bool fromDraw)
{
    if (m_editItem) {
        wexa_warning(VoTag::WBScene, "pending edit item");
        return;
    }
    if (!item || !item->beginEdit())
        return;
    m_editItem = item;
    m_editFromDraw = fromDraw;
    m_editOldInfo = item->info(QWBRecord::All);
}

void QWBScene::endEdit()
{
    if (!m_editItem)
        return;
    // The state is cleared before anything else: removing the item moves
    // the focus, and nothing reached from there may find the edit running.
    QWBItem *item = m_editItem;
    const bool fromDraw = m_editFromDraw;
    const QWBItemInfo oldInfo = m_editOldInfo;
    m_editItem = nullptr;
    m_editFromDraw = false;
    m_editOldInfo = QWBItemInfo();
    if (!item->endEdit()) {
        // An emptied text goes; one that was recorded before comes back on undo.
        if (m_board) {
            if (!fromDraw)
                m_board->recordDel(QList<QWBItemInfo>{ oldInfo });
            m_board->sendDel(QList<QWBItemInfo>{ item->info(QWBRecord::Ids) }, nullptr);
        }
        removeAndDelete(item);
        return;
    }
    const QWBItemInfo record = item->info(QWBRecord::All);
    if (m_board) {
        if (fromDraw)
            m_board->recordAdd(record);
        else
            m_board->recordEdit(kNeverMerge, QWBRecord::All, QList<QWBItemInfo>{ oldInfo },
                                QList<QWBItemInfo>{ record });
        m_board->sendEdit(QList<QWBItemInfo>{ record }, nullptr);
    }
}

bool QWBScene::beginMove(const QPointF &scenePos)
{
    if (!m_moveItems.isEmpty()) {
        wexa_warning(VoTag::WBScene, "pending move item");
        return true;
    }
    if (!mouseGrabberItem())
        return false;
    const QList<QGraphicsItem *> selected = selectedItems();
    for (QGraphicsItem *graphics : selected) {
        QWBItem *item = itemFromGraphicsItem(graphics);
        if (!item)
            continue;
        m_moveItems.insert(graphics, MoveItem{ item, item->itemPos() });
        m_moveOldInfos.append(item->info(QWBRecord::Geometry));
    }
    m_moveStart = scenePos;
    return !m_moveItems.isEmpty();
}

void QWBScene::moveStep(const QPointF &scenePos)
{
    QList<QWBItemInfo> infos;
    const QList<QGraphicsItem *> selected = selectedItems();
    for (QGraphicsItem *graphics : selected) {
        auto it = m_moveItems.constFind(graphics);
        if (it == m_moveItems.constEnd())
            continue;
        const QPointF a = graphics->mapToParent(graphics->mapFromScene(scenePos));
        const QPointF b = graphics->mapToParent(graphics->mapFromScene(m_moveStart));
        it->item->setItemPos(roundPoint(it->startPos + a - b));
        infos.append(it->item->info(QWBRecord::Geometry));
    }
    if (!infos.isEmpty() && m_board) {
        const QPointF p = roundPoint(scenePos);
        m_board->sendEdit(infos, &p);
    }
}

void QWBScene::endMove(const QPointF &)
{
    if (m_moveItems.isEmpty())
        return;
    QList<QWBItemInfo> oldInfos;
    QList<QWBItemInfo> newInfos;
    for (const QWBItemInfo &old : qAsConst(m_moveOldInfos)) {
        // An item a peer deleted meanwhile is gone from the map (and from
        // these records): only items still here count.
        QWBItem *item = itemFromItemId(old.itemId);
        if (!item)
            continue;
        const QWBItemInfo now = item->info(QWBRecord::Geometry);
        if (now != old) {
            oldInfos.append(old);
            newInfos.append(now);
        }
    }
    m_moveItems.clear();
    m_moveOldInfos.clear();
    // The steps carried the positions already: no event at the end. A move
    // that ends where it began records nothing.
    if (!oldInfos.isEmpty() && m_board)
        m_board->recordEdit(kNeverMerge, QWBRecord::Geometry, oldInfos, newInfos);
}

void QWBScene::endResize(const QPointF &point)
{
    QWBItem *item = m_resizeItem;
    const QWBItemInfo oldInfo = m_resizeOldInfo;
    m_resizeItem = nullptr;
    m_resizeOldInfo = QWBItemInfo();
    item->endResize(point);
    if (m_board)
        m_board->recordEdit(kNeverMerge, QWBRecord::Geometry, QList<QWBItemInfo>{ oldInfo },
                            QList<QWBItemInfo>{ item->info(QWBRecord::Geometry) });
}

void QWBScene::endAllAction()
{
    endMove(m_moveStart);
    // The last resize step's event carried the geometry: only the undo step.
    if (m_resizeItem)
        endResize(roundPoint(m_resizePressPos));
    endDraw(m_lastDrawPos);
    endEdit();
}

QWBItem *QWBScene::hitTestSizeMark(const QPointF &scenePos, int *mark) const
{
    const QList<QGraphicsItem *> selected = selectedItems();
    for (QGraphicsItem *graphics : selected) {
        QWBItem *item = itemFromGraphicsItem(graphics);
        if (!item || item->markCount() <= 0)
            continue;
        QWBSizeMark marks[QWBSizeMark::MaxMarks];
        const int count = qMin(item->sizeMarks(marks, graphics->boundingRect()),
                               int(QWBSizeMark::MaxMarks));
        // Scene and item coordinates agree for the kinds with marks; the
        // mapping keeps the test right for any other.
        const QPointF local = graphics->mapFromScene(scenePos);
        for (int i = 0; i < count; ++i) {
            if (marks[i].rect.contains(local)) {
                if (mark)
                    *mark = marks[i].id;
                return item;
            }
        }
    }
    if (mark)
        *mark = 0;
    return nullptr;
}

void QWBScene::updateSizeCursor(int mark)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (mark) {
    case 1: case 4: shape = Qt::SizeFDiagCursor; break;
    case 2: case 3: shape = Qt::SizeBDiagCursor; break;
    case 5: case 6: shape = Qt::SizeHorCursor; break;
    case 7: case 8: shape = Qt::SizeVerCursor; break;
    default: break;
    }
    if (shape == m_cursorShape)
        return;
    m_cursorShape = shape;
    if (m_board)
        m_board->setSceneCursor(shape);
}

void QWBScene::eraseItems(const QPointF &scenePos)
{
    const int user = m_board ? m_board->userId() : 0;
    const bool speaker = m_board && m_board->isSpeaker();
    // Stroking an item's shape is the dear part of the test: an item whose
    // shape (cached with its bounds) lies beyond the eraser's reach is
    // passed over without it. Walked by item id, so the order is the same on
    // every run.
    const qreal reach = kEraseRadius + 1;
    QList<QWBItem *> hits;
    for (QWBItem *item : qAsConst(m_itemsById)) {
        if (item->disableErase() || (!speaker && item->uid() != user))
            continue;
        item->setHitShapeRadius(kEraseRadius);
        const QPainterPath shape = item->shapePath();
        if (shape.isEmpty()
            || !shape.controlPointRect().adjusted(-reach, -reach, reach, reach).contains(scenePos))
            continue;
        if (item->hitShapePath(scenePos))
            hits.append(item);
    }
    if (hits.isEmpty())
        return;
    QList<QWBItemInfo> records;
    for (QWBItem *item : qAsConst(hits)) {
        records.append(item->info(QWBRecord::All));
        removeAndDelete(item);
    }
    if (!m_board)
        return;
    const QPointF p = roundPoint(scenePos);
    m_board->recordDel(records);
    m_board->sendDel(records, &p);
}

void QWBScene::tabletEvent(QTabletEvent *event)
{
    QGraphicsView *view = m_board ? m_board->sceneView() : nullptr;
    if (event->type() != QEvent::TabletMove || !m_drawItem || m_drawItem->itemType() != 1
        || !view) {
        event->ignore();
        return;
    }
    const QPointF mapped = view->mapToScene(event->posF().toPoint());
    const QPointF p = roundPoint(mapped);
    // The board drops the mouse echo of tablet moves for a while after this.
    m_lastTabletMoveMs = monotonicMs();
    drawingStep(p, mapped);
    event->accept();
}

bool QWBScene::startResizeAt(const QPointF &scenePos)
{
    m_resizeItem = hitTestSizeMark(scenePos, &m_resizeMarkId);
    if (!m_resizeItem)
        return false;
    endEdit();
    // Text items have no marks, so ending the edit cannot take this item;
    // still, never resize what is gone.
    if (!m_resizeItem)
        return false;
    updateSizeCursor(m_resizeMarkId);
    m_resizeOldInfo = m_resizeItem->info(QWBRecord::Geometry);
    m_resizePressPos = scenePos;
    m_resizeItem->beginResize(m_resizeMarkId, roundPoint(scenePos));
    return true;
}

// A press or double click of the select and text tools on a size mark
// starts a resize; one while a resize is pending is dropped. True when the
// event was taken.
bool QWBScene::takeResizePress(QGraphicsSceneMouseEvent *event)
{
    if (m_resizeItem) {
        wexa_warning(VoTag::WBScene, "pending size item");
        return true;
    }
    if (!startResizeAt(event->scenePos()))
        return false;
    event->accept();
    return true;
}

void QWBScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const int current = tool();
    const bool selectOrText = isSelectOrText(current);
    const QPointF pos = event->scenePos();
    if (selectOrText && takeResizePress(event))
        return;
    QGraphicsScene::mousePressEvent(event);
    if (current == QWBTool::Text) {
        // A press on a text item never makes a new text: it moves the
        // selection (or places the cursor in the text being edited).
        QWBItem *top = itemAtPos(pos);
        if (top && top->graphicsItem()->type() == kTextItemType) {
            if (top != m_editItem)
                endEdit();
            beginMove(pos);
            return;
        }
    }
    endEdit();
    if (selectOrText && beginMove(pos))
        return;
    if ((event->buttons() & Qt::LeftButton) && current == QWBTool::Erase) {
        eraseItems(pos);
        return;
    }
    if (!event->isAccepted())
        beginDraw(pos);
}

void QWBScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF pos = event->scenePos();
    const QPointF p = roundPoint(pos);
    if (m_resizeItem && (event->buttons() & Qt::LeftButton)) {
        m_resizeItem->resizing(p);
        if (m_board)
            m_board->sendEdit(QList<QWBItemInfo>{ m_resizeItem->info(QWBRecord::Geometry) }, &p);
        return;
    }
    if (!m_moveItems.isEmpty()) {
        // Items are never Qt-movable: the move is the scene's own.
        moveStep(pos);
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
    if (m_drawItem) {
        drawingStep(p, pos);
        event->accept();
        return;
    }
    const int current = tool();
    if (isSelectOrText(current)) {
        int mark = 0;
        hitTestSizeMark(pos, &mark);
        updateSizeCursor(mark);
    }
    if (m_board && (m_board->laserEnabled() || current == QWBTool::Laser))
        m_board->sendTracing(p);
    if ((event->buttons() & Qt::LeftButton) && current == QWBTool::Erase)
        eraseItems(pos);
}

void QWBScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF pos = event->scenePos();
    QGraphicsScene::mouseReleaseEvent(event);
    endMove(pos);
    endDraw(pos);
    if (m_resizeItem) {
        endResize(roundPoint(pos));
        int mark = 0;
        hitTestSizeMark(pos, &mark);
        updateSizeCursor(mark);
    }
}

void QWBScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    const int current = tool();
    const bool selectOrText = isSelectOrText(current);
    const QPointF pos = event->scenePos();
    if (selectOrText && takeResizePress(event))
        return;
    QGraphicsScene::mouseDoubleClickEvent(event);
    if (current == QWBTool::Text) {
        QWBItem *top = itemAtPos(pos);
        if (top && top->graphicsItem()->type() == kTextItemType) {
            if (top == m_editItem)
                return;
            // The selectable rule: own texts, or any text for the speaker.
            if (m_board && top->uid() != m_board->userId() && !m_board->isSpeaker())
                return;
            endEdit();
            beginEdit(top, false);
            return;
        }
    }
    endEdit();
    if (selectOrText && beginMove(pos))
        return;
    // A double click does not erase.
    if (!event->isAccepted())
        beginDraw(pos);
}

bool QWBScene::nudgeSelection(const QPointF &step)
{
    if (m_drawItem || m_editItem || m_resizeItem || selectedItems().isEmpty())
        return false;
    QList<QWBItemInfo> oldInfos;
    QList<QWBItemInfo> newInfos;
    const QList<QWBItem *> selected = selectedWBItems();
    for (QWBItem *item : selected) {
        oldInfos.append(item->info(QWBRecord::Geometry));
        item->setItemPos(item->itemPos() + step);
        newInfos.append(item->info(QWBRecord::Geometry));
    }
    if (m_board && !newInfos.isEmpty()) {
        m_board->recordEdit(kNudgeMergeId, QWBRecord::Geometry, oldInfos, newInfos);
        m_board->sendEdit(newInfos, nullptr);
    }
    return true;
}

void QWBScene::keyPressEvent(QKeyEvent *event)
{
    // A text being edited takes its keys first.
    QGraphicsScene::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape) {
        endEdit();
        clearSelection();
        return;
    }
    // The board's own shortcuts never act on a key the edited text took:
    // Ctrl+V pastes into the text, Ctrl+A selects its letters.
    if (!m_editItem || !event->isAccepted()) {
        if (event->matches(QKeySequence::Undo)) {
            if (m_board)
                m_board->triggerUndo();
            return;
        }
        if (event->matches(QKeySequence::Redo)) {
            if (m_board)
                m_board->triggerRedo();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            if (m_board)
                m_board->triggerPaste();
            return;
        }
        if (event->matches(QKeySequence::SelectAll)) {
            selectAll();
            return;
        }
        if (event->matches(QKeySequence::Deselect)) {
            clearSelection();
            return;
        }
    }
    if (event->isAccepted())
        return;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (m_board)
            m_board->triggerDeleteSelected();
        return;
    }
    QGraphicsView *view = m_board ? m_board->sceneView() : nullptr;
    if (event->matches(QKeySequence::MoveToNextPage)
        || event->matches(QKeySequence::MoveToPreviousPage)) {
        // The view would scroll; with its scroll bar off nothing happens.
        if (view && !view->verticalScrollBar()->isEnabled())
            event->accept();
        return;
    }
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left: step = QPointF(-1, 0); break;
    case Qt::Key_Right: step = QPointF(1, 0); break;
    case Qt::Key_Up: step = QPointF(0, -1); break;
    case Qt::Key_Down: step = QPointF(0, 1); break;
    default: return;
    }
    if (event->modifiers() & Qt::ShiftModifier)
        step *= 10;
    if (view) {
        const QScrollBar *bar = step.x() != 0 ? view->horizontalScrollBar()
                                              : view->verticalScrollBar();
        if (!bar->isEnabled())
            event->accept();
    }
    // An arrow that moves nothing and is not accepted goes on to the view,
    // which scrolls.
    if (nudgeSelection(step))
        event->accept();
}

void QWBScene::keyReleaseEvent(QKeyEvent *event)
{
    QGraphicsScene::keyReleaseEvent(event);
}
