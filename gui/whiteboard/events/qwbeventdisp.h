#ifndef QWBEVENTDISP_H
#define QWBEVENTDISP_H

#include "whiteboard/items/qwbrecord.h"

#include <wexaobject.h>

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QThread>
#include <QtCore/QVariantMap>

class QWBEventDispThread;

// Turns the board's actions into peer messages. The board calls the
// dispatch operations on the GUI thread after each user action; they build
// the message body {"uid", "item", "cur", "f"} and hand it, with the
// whiteboard id and the message type, to dispatchEvent, which the concrete
// dispatcher implements (queueing and delivery to the scripts). The body
// builders touch only their arguments, so they need no lock.
class QWBEventDisp : public QObject, public WEXAObject
{
    Q_OBJECT

public:
    enum MessageType {
        MsgTracing = 1,
        MsgDrawing = 2,
        MsgAddItem = 3,
        MsgDelItem = 4,
        MsgEditItem = 5,
        MsgEndAction = 6
    };

    // One action in the form the dispatch parameters take.
    struct EventInfo
    {
        int wid = 0;
        int msg = 0;
        int uid = 0;
        QWBItemInfo item;
        QList<QWBItemInfo> items;
        QPointF cur;
        bool follow = false;
        bool idsOnly = false;
    };

    // A coordinate at or below this stands for "no pointer".
    static constexpr qreal NoCursor = -1000.0;
    static QPointF noCursorPoint() { return QPointF(NoCursor, NoCursor); }

    explicit QWBEventDisp(const char *name);
    ~QWBEventDisp() override;

    virtual void dispatchEvent(int wid, int msg, const QVariantMap &data, bool coalescable) = 0;

    virtual void dispatchTracingEvent(int wid, int uid, const QPointF &cur);
    virtual void dispatchDrawingEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur,
                                      bool follow);
    virtual void dispatchEndAction(int wid, int uid);
    virtual void dispatchAddEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur);
    virtual void dispatchAddEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                  const QPointF &cur);
    virtual void dispatchDelEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur);
    virtual void dispatchDelEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                  const QPointF &cur);
    virtual void dispatchEditEvent(int wid, int uid, const QWBItemInfo &info, const QPointF &cur,
                                   bool follow);
    virtual void dispatchEditEvent(int wid, int uid, const QList<QWBItemInfo> &infos,
                                   const QPointF &cur, bool follow);

    // Builds the body of one action and passes it to dispatchEvent.
    void dispatchItem(const EventInfo &event);
    // Same as dispatchItem; nothing is queued.
    void enqueueEvent(const EventInfo &event) { dispatchItem(event); }

    static void addItemsData(QVariantMap &data, const QList<QWBItemInfo> &infos, bool idsOnly);
    static void addCursorData(QVariantMap &data, const QPointF &cur, bool follow);
    static bool hasCursor(const QPointF &cur) { return cur.x() > NoCursor && cur.y() > NoCursor; }

protected Q_SLOTS:
    // Delivers what the base queue holds. Nothing adds to that queue; the
    // slot is kept for dispatchers that poll through QWBEventDispThread.
    void flushBaseEventsQueue();

private:
    friend class QWBEventDispThread;
    QList<EventInfo> m_baseEvents;
    QMutex m_baseMutex;
    QWBEventDispThread *m_baseThread = nullptr;
    bool m_baseFlushPending = false;
};

// A polling flush thread for the base queue: backs off from 10 ms to 50 ms
// while idle and flushes every 50 ms; wakeup() flushes on the next turn.
// Nothing in the application creates one.
class QWBEventDispThread : public QThread
{
    Q_OBJECT

public:
    explicit QWBEventDispThread(QWBEventDisp *disp);
    ~QWBEventDispThread() override;

    void wakeup() { m_wakeup.storeRelease(1); }

protected:
    void run() override;

private:
    QWBEventDisp *m_disp;
    int m_intervalMs = 10;
    QAtomicInt m_wakeup{ 0 };
    QAtomicInt m_stop{ 0 };
};

#endif // QWBEVENTDISP_H
