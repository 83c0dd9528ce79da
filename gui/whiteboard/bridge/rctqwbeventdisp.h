#ifndef RCTQWBEVENTDISP_H
#define RCTQWBEVENTDISP_H

#include "whiteboard/events/qwbeventdisp.h"

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <atomic>

class WEXABridge;
class WebSocketModule;

// The event dispatcher of one whiteboard view. The board hands it every
// peer message on the GUI thread (dispatchEvent); it queues them under its
// mutex, merges a message into the last queued one of the same whiteboard,
// type and items when coalescing is on, and delivers the whole queue in one
// flush on the runtime's script thread: each message goes to the scripts as
// the view's input event {target, wid, msg, data} and, once the view has a
// socket id, as the frame 42["wbmsg", {wid, msg, data}] on the runtime's
// web socket.
//
// Owned by the view and moved to the script thread right after it is made;
// the flush and the destructor run there. dispatchEvent and the setters run
// on the GUI thread and never wait for the scripts: the lock is held only to
// touch the queue. Between flushes at most MaxQueuedEvents wait.
class RCTQWBEventDisp : public QWBEventDisp
{
    Q_OBJECT

public:
    // Beyond this many waiting events pointer positions and drawing steps
    // are dropped, oldest first, and the overflow is logged once.
    static constexpr int MaxPendingEvents = 1000;
    // Adds, deletes, edits and end actions are never dropped to make room:
    // up to this many events wait, in order. A change past it is refused
    // and overflowed() emitted once; both start again after a flush.
    static constexpr int MaxQueuedEvents = 20000;

    RCTQWBEventDisp(WEXABridge *bridge, int target, const QString &eventName);
    ~RCTQWBEventDisp() override;

    void setEnabled(bool enabled);
    void setEnableCoalesce(bool enabled);
    void setSocketId(int socketId);

    void dispatchEvent(int wid, int msg, const QVariantMap &data, bool coalescable) override;

    // Same items: the same number of records with equal "uid" and "oid",
    // position by position.
    bool itemsEqual(const QVariantList &a, const QVariantList &b) const;

    // The frame text of one message {wid, msg, data}, written by a JSON
    // writer: nothing a record holds can end the frame early.
    static QString frameText(const QVariantMap &message);

    // For tests and benchmarks: the events waiting now, and whether a flush
    // is scheduled.
    QList<QVariantMap> pendingEvents() const;
    bool isFlushPending() const;

Q_SIGNALS:
    // Emitted on the caller's thread of dispatchEvent, once a change had to
    // be refused because MaxQueuedEvents wait: the peers now miss it.
    void overflowed();

protected Q_SLOTS:
    void flushEventsQueue();

private:
    bool mergeInto(QVariantMap &last, int wid, int msg, const QVariantMap &data,
                   bool coalescable) const;
    bool makeRoom(int msg);

    WEXABridge *const m_bridge;
    const QPointer<WebSocketModule> m_webSocket;
    mutable QMutex m_mutex;
    // Guarded by m_mutex: the queue, how many of it may be dropped on
    // overflow, the flush flag and the socket (a flush sees an id together
    // with its flag).
    QList<QVariantMap> m_events;
    int m_droppable = 0;
    bool m_flushPending = false;
    // Since the last flush: the overflow was logged; a change was refused.
    bool m_overflowLogged = false;
    bool m_refusedChange = false;
    int m_socketId = 0;
    bool m_hasSocket = false;
    const QString m_eventName;
    const int m_target;
    // Written and read on the GUI thread; atomic so a test or a view that
    // calls from elsewhere stays defined.
    std::atomic<bool> m_enabled{ false };
    std::atomic<bool> m_coalesce{ false };
};

#endif // RCTQWBEVENTDISP_H
