// The board's two ends of the peer exchange: the dispatch operations every
// user action ends in, and (below) the messages of peers applied to the
// board. GUI thread only.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/scene/qwbgeometry.h"
#include "whiteboard/events/qwbeventdisp.h"
#include "whiteboard/events/qwbpeermessage.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>

#include <QtCore/QDebug>
#include <QtWidgets/QGraphicsItem>

#include <cmath>


static QPointF cursorOf(const QPointF *pos)
{
    return pos ? *pos : QWBEventDisp::noCursorPoint();
}

void QWhiteBoard::setEventDispatch(QWBEventDisp *dispatch)
{
    d->eventDispatch = dispatch;
    d->noEventDispatch = !dispatch;
}

QWBEventDisp *QWhiteBoard::eventDispatch() const
{
    return d->eventDispatch;
}

// The dispatcher to send through, or null after the one warning that says
// why nothing goes out.
static QWBEventDisp *dispatcherOf(const QWhiteBoardPrivate *d)
{
    if (d->eventDispatch)
        return d->eventDispatch;
    if (!d->noEventDispatch)
        wexa_warning(VoTag::WhiteBd, "event dispatch not set!!!");
    return nullptr;
}

void QWhiteBoard::dispatchTracingEvent(const QPointF &pos)
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchTracingEvent(d->wid, d->m_userId, pos);
}

void QWhiteBoard::dispatchDrawingEvent(const QWBItemInfo &info, const QPointF &pos)
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchDrawingEvent(d->wid, d->m_userId, info, pos, d->enableLaser);
}

void QWhiteBoard::dispatchEndAction()
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchEndAction(d->wid, d->m_userId);
}

void QWhiteBoard::dispatchAddEvent(const QWBItemInfo &info, const QPointF *pos)
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchAddEvent(d->wid, d->m_userId, info, cursorOf(pos));
}

void QWhiteBoard::dispatchAddEvent(const QList<QWBItemInfo> &infos, const QPointF *pos)
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchAddEvent(d->wid, d->m_userId, infos, cursorOf(pos));
}

void QWhiteBoard::dispatchDelEvent(const QWBItemInfo &info, const QPointF *pos)
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchDelEvent(d->wid, d->m_userId, info, cursorOf(pos));
}

void QWhiteBoard::dispatchDelEvent(const QList<QWBItemInfo> &infos, const QPointF *pos)
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchDelEvent(d->wid, d->m_userId, infos, cursorOf(pos));
}

void QWhiteBoard::dispatchEditEvent(const QWBItemInfo &info, const QPointF *pos)
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchEditEvent(d->wid, d->m_userId, info, cursorOf(pos), d->enableLaser);
}

void QWhiteBoard::dispatchEditEvent(const QList<QWBItemInfo> &infos, const QPointF *pos)
{
    if (QWBEventDisp *disp = dispatcherOf(d))
        disp->dispatchEditEvent(d->wid, d->m_userId, infos, cursorOf(pos), d->enableLaser);
}

int QWhiteBoard::whiteboardId() const
{
    return d->wid;
}

QWBItem *QWhiteBoard::findItem(qint64 itemId) const
{
    return d->scene ? d->scene->itemFromItemId(itemId) : nullptr;
}

QWBItem *QWhiteBoard::addItem(const QWBItemInfo &info)
{
    QWBItem *item = d->scene ? d->scene->addItemFromInfo(info) : nullptr;
    if (item)
        updateItemFlags(item);
    return item;
}

// The selectable rule for one item made from a peer's message, a snapshot
// or an undo command. It only ever sets the flag: the scene's recomputation
// for a new tool, user or speaker state also clears it.
void QWhiteBoard::updateItemFlags(QWBItem *item)
{
    if (!item)
        return;
    if (item->uid() != d->m_userId && !d->m_isSpeaker)
        return;
    const int tool = d->m_currentTool;
    if (tool == QWBTool::Select || (tool == QWBTool::Text && item->itemType() == 9))
        item->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
}

QMap<int, QPointF> QWhiteBoard::tracingCursors() const
{
    return d->tracings;
}

bool QWhiteBoardPrivate::getCursorPos(const QVariantMap &data, QPointF *pos, bool *follow) const
{
    bool sound = true;
    return QWBPeerMessage::readCursor(data, pos, follow, &sound);
}

static const char *const kNoUserWarnings[] = {
    nullptr,
    "MsgTracing invalid userid!!!",
    "MsgDrawing invalid userid!!!",
    "MsgAddItem invalid userid!!!",
    "MsgDelItem invalid userid!!!",
    "MsgEditItem invalid userid!!!",
    "MsgEndAction invalid userid!!!",
};

// One peer's message, checked first (QWBPeerMessage): a fault of the message
// itself changes nothing; a bad record, and an element that meets the
// board's state (no such item, an id already taken), is logged and skipped
// and the others applied.
// Nothing here records undo or sends a message. GUI thread.
void QWhiteBoard::annotMessage(const QVariant &message)
{
    const QWBPeerMessage m = QWBPeerMessage::read(message, d->wid);
    switch (m.error) {
    case QWBPeerMessage::None:
        break;
    case QWBPeerMessage::WrongWid:
        wexa_warning(VoTag::WhiteBd, "invalid wid: %d: %d", d->wid, m.wid);
        return;
    case QWBPeerMessage::BadType:
        wexa_warning(VoTag::WhiteBd, "invalid message: %d", m.msg);
        return;
    default:
        wexa_warning(VoTag::WhiteBd, "invalid peer message: %s", qUtf8Printable(m.errorText()));
        return;
    }
    if (m.uid == 0)
        wexa_warning(VoTag::WhiteBd, "%s", kNoUserWarnings[m.msg]);
    for (const QWBPeerMessage::SkippedRecord &skipped : m.skipped)
        wexa_warning(VoTag::WhiteBd, "invalid peer record: %s", qUtf8Printable(skipped.text()));

    switch (m.msg) {
    case QWBPeerMessage::MsgTracing:
        if (m.hasCursor)
            d->onTracing(m.uid, m.cursor);
        else
            wexa_warning(VoTag::WhiteBd, "MsgTracing invalid cur: %d", m.uid);
        break;
    case QWBPeerMessage::MsgDrawing:
        if (!m.hasCursor)
            wexa_warning(VoTag::WhiteBd, "MsgDrawing invalid cur: %d", m.uid);
        else if (m.follow)
            d->onTracing(m.uid, m.cursor);
        for (const QWBItemInfo &info : m.items) {
            QWBItem *item = findItem(info.itemId);
            if (!item) {
                wexa_warning(VoTag::WhiteBd, "MsgDrawing no item: %d: %d", info.uid, info.oid);
                continue;
            }
            // A stroke grows by the message's point: without one it would
            // gain a line to the scene's origin.
            if (!m.hasCursor && item->itemType() == 1) {
                wexa_warning(VoTag::WhiteBd, "MsgDrawing no point: %d: %d", info.uid, info.oid);
                continue;
            }
            item->drawingProps(m.hasCursor ? m.cursor : QPointF(), info.props);
        }
        break;
    case QWBPeerMessage::MsgAddItem:
        for (const QWBItemInfo &info : m.items) {
            QWBItem *item = d->scene->addItemFromInfo(info);
            if (item)
                updateItemFlags(item);
            else
                wexa_warning(VoTag::WhiteBd, "MsgAddItem failed: %d: %d: %d", info.type, info.uid, info.oid);
        }
        break;
    case QWBPeerMessage::MsgDelItem:
        for (const QWBItemInfo &info : m.items) {
            QWBItem *item = findItem(info.itemId);
            if (!item) {
                wexa_warning(VoTag::WhiteBd, "MsgDelItem no item: %d: %d", info.uid, info.oid);
                continue;
            }
            // The graphics item's destructor takes it out of the scene, and
            // the item's out of the scene's maps and running actions.
            delete item->graphicsItem();
        }
        break;
    case QWBPeerMessage::MsgEditItem:
        if (m.hasCursor && m.follow)
            d->onTracing(m.uid, m.cursor);
        for (const QWBItemInfo &info : m.items) {
            QWBItem *item = findItem(info.itemId);
            if (!item) {
                wexa_warning(VoTag::WhiteBd, "MsgEditItem no item: %d: %d", info.uid, info.oid);
                continue;
            }
            item->changeProps(info.props);
        }
        break;
    case QWBPeerMessage::MsgEndAction:
        d->onEndAction(m.uid);
        break;
    }
}

// A page snapshot replaces every item. Interactions in progress end first,
// under the whiteboard id they began on: ended after the switch they would
// file their undo command and send their message under the new id, for an
// item the clear below removes.
void QWhiteBoard::setAnnotations(int wid, const QVariant &annots)
{
    d->scene->endAllAction();
    d->switchUndoStack(wid);
    d->clearTracings();
    d->scene->clear();

    const QVariantList list = annots.toList();
    for (const QVariant &element : list) {
        const QVariantMap record = element.toMap();
        if (!record.contains(QWBRecord::KeyType) || !record.contains(QWBRecord::KeyUid)
            || !record.contains(QWBRecord::KeyOid)) {
            qWarning() << "invalid item:" << record;
            continue;
        }
        // A record without ids in range would become the local user's item,
        // and values no board writes never reach an item.
        const QWBRecord::ValueCheck check = QWBRecord::checkPeerRecord(record);
        if (!check.ok()) {
            qWarning() << "invalid item:" << record;
            continue;
        }
        QWBItem *item = d->scene->createItem(QWBRecord::readInt(record.value(QWBRecord::KeyType)),
                                             QWBRecord::readInt(record.value(QWBRecord::KeyUid)),
                                             QWBRecord::readInt(record.value(QWBRecord::KeyOid)));
        if (!item) {
            qWarning() << "create item error:" << record;
            continue;
        }
        d->scene->placeBySequence(item, record);
        if (!item->changeProps(record))
            qWarning() << "change props error:" << record;
        updateItemFlags(item);
    }
}

// The cursor's picture centred on pos in whole viewport pixels.
QRect QWhiteBoardPrivate::tracingRect(const QPointF &pos)
{
    ensureLaserPixmap();
    const int w = laserPixmap.width();
    const int h = laserPixmap.height();
    // Mapped in reals and kept within a range of whole pixels, however far
    // out of the viewport a zoom or scroll puts the point.
    const QPointF v = board->viewportTransform().map(pos);
    const double range = QWBGeometry::MaxVisibleCoordinate;
    const int x = std::isnan(v.x()) ? 0 : qRound(qBound(-range, v.x(), range));
    const int y = std::isnan(v.y()) ? 0 : qRound(qBound(-range, v.y(), range));
    return QRect(x - w / 2, y - h / 2, w, h);
}

// Only the cursor's old and new places are repainted, never the viewport.
void QWhiteBoardPrivate::onTracing(int uid, const QPointF &pos)
{
    const QRect rect = tracingRect(pos);
    auto it = tracings.find(uid);
    if (it != tracings.end()) {
        const QRect old = tracingRect(*it);
        *it = pos;
        board->viewport()->update(old.united(rect).adjusted(-1, -1, 1, 1));
        return;
    }
    if (tracings.size() < QWBRecord::MaxTracingCursors)
        tracings.insert(uid, pos);
    else
        wexa_warning(VoTag::WhiteBd, "too many tracing: %d", int(tracings.size()));
    board->viewport()->update(rect.adjusted(-1, -1, 1, 1));
}

void QWhiteBoardPrivate::onEndAction(int uid)
{
    auto it = tracings.find(uid);
    if (it == tracings.end())
        return;
    const QRect rect = tracingRect(*it);
    tracings.erase(it);
    if (!rect.isEmpty())
        board->viewport()->update(rect.adjusted(-1, -1, 1, 1));
}

void QWhiteBoardPrivate::clearTracings()
{
    if (tracings.isEmpty())
        return;
    tracings.clear();
    board->viewport()->update();
}
