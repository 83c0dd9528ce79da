/*
 * Each dispatch operation packs its arguments into an EventInfo through action(), and
 * dispatchItem() turns that into the message body and passes it to the concrete dispatcher's
 * dispatchEvent(). This path runs synchronously on the calling thread and touches no member data.
 * The base queue is a separate path: flushBaseEventsQueue() takes the queued actions under
 * m_baseMutex and feeds them to the same dispatchItem(), and QWBEventDispThread polls it until its
 * destructor stops it.
 */
#include "whiteboard/events/qwbeventdisp.h"

#include <QtCore/QMutexLocker>

QWBEventDisp::QWBEventDisp(const char *name)
    : QObject(nullptr), WEXAObject(name)
{
}

QWBEventDisp::~QWBEventDisp()
{
    // Null when no thread was created, and the delete then does nothing. Otherwise it blocks until
    // run() has returned.
    delete m_baseThread;
}

// One action as the dispatch operations describe it; the single item and
// the list are each left empty where the operation gives none.
static QWBEventDisp::EventInfo action(int wid, int msg, int uid, const QPointF &cur, bool follow = false)
{
    QWBEventDisp::EventInfo e;
    e.wid = wid;
    e.msg = msg;
    e.uid = uid;
    e.cur = cur;
    e.follow = follow;
    // Peers learn only which items went, never their content.
    e.idsOnly = msg == QWBEventDisp::MsgDelItem;
    return e;
}

static QWBEventDisp::EventInfo action(int wid, int msg, int uid, const QWBItemInfo &info,
                                      const QPointF &cur, bool follow = false)
{
    QWBEventDisp::EventInfo e = action(wid, msg, uid, cur, follow);
    e.item = info;
    return e;
}

static QWBEventDisp::EventInfo action(int wid, int msg, int uid, const QList<QWBItemInfo> &infos,
                                      const QPointF &cur, bool follow = false)
{
    QWBEventDisp::EventInfo e = action(wid, msg, uid, cur, follow);
    e.items = infos;
    return e;
}

void QWBEventDisp::dispatchTracingEvent(int wid, int uid, const QPointF &cur)
{
    dispatchItem(action(wid, MsgTracing, uid, cur));
}

void QWBEventDisp::dispatchDrawingEvent(int wid, int uid, const QWBItemInfo &info,
                                        const QPointF &cur, bool follow)
{
    dispatchItem(action(wid, MsgDrawing, uid, info, cur, follow));
}

void QWBEventDisp::dispatchEndAction(int wid, int uid)
{
    // The no-pointer value must be passed explicitly: a default QPointF is (0, 0), which
    // hasCursor() accepts as a real position because 0 > -1000.
    dispatchItem(action(wid, MsgEndAction, uid, noCursorPoint()));
}

void QWBEventDisp::dispatchAddEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur)
{
    dispatchItem(action(wid, MsgAddItem, uid, info, cur));
}

void QWBEventDisp::dispatchAddEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                    const QPointF &cur)
{
    dispatchItem(action(wid, MsgAddItem, uid, infos, cur));
}

void QWBEventDisp::dispatchDelEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur)
{
    dispatchItem(action(wid, MsgDelItem, uid, info, cur));
}

void QWBEventDisp::dispatchDelEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                    const QPointF &cur)
{
    dispatchItem(action(wid, MsgDelItem, uid, infos, cur));
}

void QWBEventDisp::dispatchEditEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur,
                                     bool follow)
{
    dispatchItem(action(wid, MsgEditItem, uid, info, cur, follow));
}

void QWBEventDisp::dispatchEditEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                     const QPointF &cur, bool follow)
{
    dispatchItem(action(wid, MsgEditItem, uid, infos, cur, follow));
}

void QWBEventDisp::dispatchItem(const EventInfo &e)
{
    QVariantMap data;
    data.insert(QStringLiteral("uid"), e.uid);
    // The list wins when both are set, and a single item counts as present only with a nonzero
    // itemId. With neither, as for tracing or an end of action, the body has no "item" key and the
    // message is still sent.
    if (!e.items.isEmpty())
        addItemsData(data, e.items, e.idsOnly);
    else if (e.item.itemId != 0)
        addItemsData(data, QList<QWBItemInfo>{ e.item }, e.idsOnly);
    if (hasCursor(e.cur))
        addCursorData(data, e.cur, e.follow);
    // Every point of a stroke must reach the peers: a pencil's drawing step
    // is never merged into the previous one.
    const bool coalescable = !(e.msg == MsgDrawing && e.items.isEmpty() && e.item.type == 1);
    dispatchEvent(e.wid, e.msg, data, coalescable);
}

void QWBEventDisp::addItemsData(QVariantMap &data, const QList<QWBItemInfo> &infos, bool idsOnly)
{
    static const QString uidKey = QStringLiteral("uid");
    static const QString oidKey = QStringLiteral("oid");
    QVariantList list;
    list.reserve(infos.size());
    for (const QWBItemInfo &info : infos) {
        if (!idsOnly) {
            list.append(info.props);
            continue;
        }
        // Both keys are written even when the record lacks them; the value is then an invalid
        // QVariant.
        QVariantMap ids;
        ids.insert(uidKey, info.props.value(uidKey));
        ids.insert(oidKey, info.props.value(oidKey));
        list.append(ids);
    }
    data.insert(QStringLiteral("item"), list);
}

void QWBEventDisp::addCursorData(QVariantMap &data, const QPointF &cur, bool follow)
{
    data.insert(QStringLiteral("cur"), QVariantList{ cur.x(), cur.y() });
    if (follow)
        data.insert(QStringLiteral("f"), 1);
}

void QWBEventDisp::flushBaseEventsQueue()
{
    // The swap empties the queue in constant time, and dispatching waits until the lock is gone:
    // QMutex is not recursive, so a dispatchEvent() that led back to this lock would deadlock.
    QList<EventInfo> events;
    {
        QMutexLocker lock(&m_baseMutex);
        events.swap(m_baseEvents);
        m_baseFlushPending = false;
    }
    for (const EventInfo &e : qAsConst(events))
        dispatchItem(e);
}

QWBEventDispThread::QWBEventDispThread(QWBEventDisp *disp)
    : QThread(nullptr), m_disp(disp)
{
}

QWBEventDispThread::~QWBEventDispThread()
{
    // run() reads the flag once per turn, so the wait lasts until the current sleep, at most 50
    // ms, and a flush under way are over. Without it a running QThread would be destroyed, which
    // Qt treats as fatal.
    m_stop.storeRelease(1);
    wait();
}

void QWBEventDispThread::run()
{
    while (!m_stop.loadAcquire()) {
        // Swapping 1 for 0 consumes the wakeup atomically: several wakeup() calls during one sleep
        // give one flush, and a call made during the flush is kept for the next turn. The sleep
        // itself is not cut short.
        if (m_wakeup.testAndSetOrdered(1, 0)) {
            m_disp->flushBaseEventsQueue();
            m_intervalMs = 10;
        } else if (m_intervalMs < 50) {
            // Backing off does not flush: after a wakeup turn that sleeps 10 ms, idle turns sleep
            // 20, 30, 40 and 50 ms, and the fifth idle turn is the first to flush again.
            m_intervalMs += 10;
        } else {
            m_disp->flushBaseEventsQueue();
        }
        msleep(m_intervalMs);
    }
}
