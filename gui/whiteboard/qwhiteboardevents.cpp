// The board's two ends of the peer exchange: the dispatch operations every
// user action ends in, and (below) the messages of peers applied to the
// board. GUI thread only.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/events/qwbeventdisp.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbscene.h"

#include <wexalog.h>

static const char kTag[] = "qwhitebd";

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
        wexa_warning(kTag, "event dispatch not set!!!");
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

// Incoming side: not built yet. The selectable rule for one item, applying
// a peer's message and replacing the items with a page snapshot follow.
void QWhiteBoard::updateItemFlags(QWBItem *item)
{
    Q_UNUSED(item);
    if (d->scene)
        d->scene->updateItemFlags();
}

void QWhiteBoard::annotMessage(const QVariant &message)
{
    Q_UNUSED(message);
}

void QWhiteBoard::setAnnotations(int wid, const QVariant &annots)
{
    Q_UNUSED(annots);
    d->switchUndoStack(wid);
}
