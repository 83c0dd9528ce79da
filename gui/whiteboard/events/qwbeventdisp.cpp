#include "whiteboard/events/qwbeventdisp.h"

#include <QtCore/QMutexLocker>

QWBEventDisp::QWBEventDisp(const char *name)
    : QObject(nullptr), WEXAObject(name)
{
}

QWBEventDisp::~QWBEventDisp()
{
    delete m_baseThread;
}

void QWBEventDisp::dispatchTracingEvent(int wid, int uid, const QPointF &cur)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgTracing;
    e.uid = uid;
    e.cur = cur;
    dispatchItem(e);
}

void QWBEventDisp::dispatchDrawingEvent(int wid, int uid, const QWBItemInfo &info,
                                        const QPointF &cur, bool follow)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgDrawing;
    e.uid = uid;
    e.item = info;
    e.cur = cur;
    e.follow = follow;
    dispatchItem(e);
}

void QWBEventDisp::dispatchEndAction(int wid, int uid)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgEndAction;
    e.uid = uid;
    e.cur = noCursorPoint();
    dispatchItem(e);
}

void QWBEventDisp::dispatchAddEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgAddItem;
    e.uid = uid;
    e.item = info;
    e.cur = cur;
    dispatchItem(e);
}

void QWBEventDisp::dispatchAddEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                    const QPointF &cur)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgAddItem;
    e.uid = uid;
    e.items = infos;
    e.cur = cur;
    dispatchItem(e);
}

void QWBEventDisp::dispatchDelEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgDelItem;
    e.uid = uid;
    e.item = info;
    e.cur = cur;
    e.idsOnly = true;
    dispatchItem(e);
}

void QWBEventDisp::dispatchDelEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                    const QPointF &cur)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgDelItem;
    e.uid = uid;
    e.items = infos;
    e.cur = cur;
    e.idsOnly = true;
    dispatchItem(e);
}

void QWBEventDisp::dispatchEditEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur,
                                     bool follow)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgEditItem;
    e.uid = uid;
    e.item = info;
    e.cur = cur;
    e.follow = follow;
    dispatchItem(e);
}

void QWBEventDisp::dispatchEditEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                     const QPointF &cur, bool follow)
{
    EventInfo e;
    e.wid = wid;
    e.msg = MsgEditItem;
    e.uid = uid;
    e.items = infos;
    e.cur = cur;
    e.follow = follow;
    dispatchItem(e);
}

void QWBEventDisp::dispatchItem(const EventInfo &e)
{
    QVariantMap data;
    data.insert(QStringLiteral("uid"), e.uid);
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
    m_stop.storeRelease(1);
    wait();
}

void QWBEventDispThread::run()
{
    while (!m_stop.loadAcquire()) {
        if (m_wakeup.testAndSetOrdered(1, 0)) {
            m_disp->flushBaseEventsQueue();
            m_intervalMs = 10;
        } else if (m_intervalMs < 50) {
            m_intervalMs += 10;
        } else {
            m_disp->flushBaseEventsQueue();
        }
        msleep(m_intervalMs);
    }
}
