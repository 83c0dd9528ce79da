#include "whiteboard/bridge/rctqwbeventdisp.h"
#include "whiteboard/wbtags.h"

#include <wexabridge.h>
#include <wexaeventdispatcher.h>
#include <wexalog.h>
#include <wexanetworking.h>
#include <wexautils.h>

#include <QtCore/QMutexLocker>

static const QString kTarget = QStringLiteral("target");
static const QString kWid = QStringLiteral("wid");
static const QString kMsg = QStringLiteral("msg");
static const QString kData = QStringLiteral("data");
static const QString kItem = QStringLiteral("item");
static const QString kUid = QStringLiteral("uid");
static const QString kOid = QStringLiteral("oid");

static WebSocketModule *findWebSocket(WEXABridge *bridge)
{
    return bridge ? qobject_cast<WebSocketModule *>(
                        bridge->findModule(&WebSocketModule::staticMetaObject))
                  : nullptr;
}

// Pointer positions and drawing steps: each is followed by a newer one or
// by the action's final record, so losing one loses nothing for good.
static bool isDroppable(int msg)
{
    return msg == QWBEventDisp::MsgTracing || msg == QWBEventDisp::MsgDrawing;
}

RCTQWBEventDisp::RCTQWBEventDisp(WEXABridge *bridge, int target, const QString &eventName)
    : QWBEventDisp("RCTQWBEventDisp"),
      m_bridge(bridge),
      m_webSocket(findWebSocket(bridge)),
      m_eventName(ZUDNormalizeInputEventName(eventName)),
      m_target(target)
{
}

RCTQWBEventDisp::~RCTQWBEventDisp() = default;

void RCTQWBEventDisp::setEnabled(bool enabled)
{
    m_enabled.store(enabled);
}

void RCTQWBEventDisp::setEnableCoalesce(bool enabled)
{
    m_coalesce.store(enabled);
}

void RCTQWBEventDisp::setSocketId(int socketId)
{
    QMutexLocker lock(&m_mutex);
    m_socketId = socketId;
    m_hasSocket = true;
}

bool RCTQWBEventDisp::itemsEqual(const QVariantList &a, const QVariantList &b) const
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const QVariantMap x = a.at(i).toMap();
        const QVariantMap y = b.at(i).toMap();
        if (x.value(kUid) != y.value(kUid) || x.value(kOid) != y.value(kOid))
            return false;
    }
    return true;
}

// Merges the new message into the last queued event when it repeats that
// one's whiteboard, type and items. A later record of an item does not hold
// every key of an earlier one (a style change, then a move), so the merged
// record keeps the earlier keys under the later values: the peers end as if
// they had applied both.
bool RCTQWBEventDisp::mergeInto(QVariantMap &last, int wid, int msg, const QVariantMap &data,
                                bool coalescable) const
{
    if (!coalescable || last.value(kWid).toInt() != wid || last.value(kMsg).toInt() != msg)
        return false;
    if (msg == MsgTracing) {
        last.insert(kData, data);
        return true;
    }
    if (msg != MsgDrawing && msg != MsgEditItem)
        return false;
    const QVariantList oldItems = last.value(kData).toMap().value(kItem).toList();
    const QVariantList newItems = data.value(kItem).toList();
    if (!itemsEqual(oldItems, newItems))
        return false;
    QVariantMap merged = data;
    if (!newItems.isEmpty()) {
        QVariantList items;
        items.reserve(newItems.size());
        for (int i = 0; i < newItems.size(); ++i) {
            QVariantMap record = oldItems.at(i).toMap();
            const QVariantMap newer = newItems.at(i).toMap();
            for (auto it = newer.constBegin(); it != newer.constEnd(); ++it)
                record.insert(it.key(), it.value());
            items.append(record);
        }
        merged.insert(kItem, items);
    }
    last.insert(kData, merged);
    return true;
}

// Called under the lock before msg is queued. Past MaxPendingEvents the
// oldest pointer position or drawing step goes; adds, deletes, edits and end
// actions are never dropped (peers that missed one would differ for good),
// so they wait until MaxQueuedEvents. False when msg cannot be queued.
bool RCTQWBEventDisp::makeRoom(int msg)
{
    if (m_events.size() < MaxPendingEvents)
        return true;
    if (!m_overflowLogged) {
        wexa_warning(VoTag::WBEventDisp, "too many pending events: %d", int(m_events.size()) + 1);
        m_overflowLogged = true;
    }
    if (m_droppable > 0) {
        for (int i = 0; i < m_events.size(); ++i) {
            if (isDroppable(m_events.at(i).value(kMsg).toInt())) {
                m_events.removeAt(i);
                --m_droppable;
                return true;
            }
        }
    }
    if (m_events.size() < MaxQueuedEvents)
        return true;
    // Full of changes: a new pointer event is not worth one of them.
    if (!isDroppable(msg) && !m_refusedChange) {
        wexa_warning(VoTag::WBEventDisp, "event queue full: %d", int(m_events.size()));
        m_refusedChange = true;
        return false;
    }
    return false;
}

void RCTQWBEventDisp::dispatchEvent(int wid, int msg, const QVariantMap &data, bool coalescable)
{
    if (!m_enabled.load())
        return;
    bool schedule = false;
    bool report = false;
    {
        QMutexLocker lock(&m_mutex);
        const bool merged = m_coalesce.load() && !m_events.isEmpty()
                            && mergeInto(m_events.last(), wid, msg, data, coalescable);
        if (!merged) {
            const bool hadRefused = m_refusedChange;
            if (makeRoom(msg)) {
                m_events.append(QVariantMap{ { kTarget, m_target }, { kWid, wid }, { kMsg, msg },
                                             { kData, data } });
                if (isDroppable(msg))
                    ++m_droppable;
            } else {
                report = !hadRefused && m_refusedChange;
            }
        }
        if (!m_flushPending) {
            m_flushPending = true;
            schedule = true;
        }
    }
    if (report)
        emit overflowed();
    // Always queued, also when called on the script thread: one flush serves
    // every message that arrives before it runs, and the scripts are never
    // entered from inside a board handler.
    if (schedule)
        QMetaObject::invokeMethod(this, &RCTQWBEventDisp::flushEventsQueue, Qt::QueuedConnection);
}

QString RCTQWBEventDisp::frameText(const QVariantMap &message)
{
    return QStringLiteral("42[\"wbmsg\", %1]").arg(QString::fromUtf8(wexa_variant_to_json_str(message)));
}

void RCTQWBEventDisp::flushEventsQueue()
{
    QList<QVariantMap> events;
    int socketId = 0;
    bool hasSocket = false;
    {
        QMutexLocker lock(&m_mutex);
        events.swap(m_events);
        m_droppable = 0;
        m_flushPending = false;
        m_overflowLogged = false;
        m_refusedChange = false;
        socketId = m_socketId;
        hasSocket = m_hasSocket;
    }
    EventDispatcher *dispatcher = m_bridge ? m_bridge->eventDispatcher() : nullptr;
    WebSocketModule *socket = hasSocket ? m_webSocket.data() : nullptr;
    for (QVariantMap &event : events) {
        if (dispatcher)
            dispatcher->sendInputEventWithName(m_eventName, event);
        if (socket) {
            event.remove(kTarget);
            socket->sendTextMessage(frameText(event), socketId);
        }
    }
}

QList<QVariantMap> RCTQWBEventDisp::pendingEvents() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

bool RCTQWBEventDisp::isFlushPending() const
{
    QMutexLocker lock(&m_mutex);
    return m_flushPending;
}
