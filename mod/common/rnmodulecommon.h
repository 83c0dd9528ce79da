#ifndef RNMODULECOMMON_H
#define RNMODULECOMMON_H

#include "vomodglobal.h"

#include <wexaglobal.h>

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <utility>

class EventDispatcher;
class WEXABridge;

// What every module of the service library shares: log tags, device-event
// channels and bodies, answers, object ids and the warnings about unknown ids
// and objects left at destruction. Every function is thread-safe.

// Log tags.
namespace RNTag {
constexpr char Module[] = "module";
constexpr char AppUtils[] = "apputils";
constexpr char FileMgr[] = "filemgr";
constexpr char TransTask[] = "transtask";
constexpr char ProcMgr[] = "procmgr";
constexpr char LocSockMgr[] = "locsockmgr";
constexpr char LocSock[] = "locsock";
constexpr char LocServMgr[] = "locservmgr";
constexpr char Sqlite[] = "sqlite";
constexpr char Mqtt[] = "mqtt";
constexpr char MqttCli[] = "mqttcli";
} // namespace RNTag

// Device-event channels, one per family of objects, and the key under which
// a body carries its owner's id.
namespace RNChannel {
constexpr char Trans[] = "trans_events";
constexpr char Extract[] = "extract_events";
constexpr char Server[] = "server_events";
constexpr char Socket[] = "socket_events";
constexpr char Mqtt[] = "mqtt_events";
} // namespace RNChannel

namespace RNOwnerKey {
constexpr char TaskId[] = "taskId";
constexpr char ServerId[] = "serverId";
constexpr char SocketId[] = "socketId";
constexpr char ClientRef[] = "clientRef";
} // namespace RNOwnerKey

// An object id chosen by the script: a value that is not a number, or none,
// is id 0.
inline int rnObjectId(const QVariant &id) { return id.toInt(); }

// The key under which the runtime may merge pending progress events of one
// owner: its id as decimal text.
inline QString rnCoalesceKey(int id) { return QString::number(id); }

// A device-event body {"event": event, ownerKey: id}; the sender adds the
// values of its kind.
QVariantMap rnEventBody(const char *event, const char *ownerKey, int id);
void rnSendDeviceEvent(EventDispatcher *dispatcher, const char *channel, const QVariantMap &body);
void rnSendCoalesceDeviceEvent(EventDispatcher *dispatcher, const char *channel,
                                            const QVariantMap &body, const QString &key);

// Answers a callback (or a resolver) with a list of values, and a rejecter
// with the list holding the error text. Nothing happens without a bridge.
void rnAnswer(WEXABridge *bridge, const QVariant &callback, const QVariantList &values);
void rnReject(WEXABridge *bridge, const QVariant &rejecter, const QString &error);

// "<operation> invalid <kind>: <id>" as a warning under tag.
void rnWarnInvalid(const char *tag, const char *operation, const char *kind, int id);

// The object of the map with id, or null after the "invalid" warning.
template<class T>
T *rnFindObject(const QMap<int, T *> &map, int id, const char *tag, const char *operation, const char *kind)
{
    T *object = map.value(id);
    if (!object)
        rnWarnInvalid(tag, operation, kind, id);
    return object;
}

// The warning about objects still owned at destruction; format takes the
// count as its one %d. Nothing is logged for a count of 0.
void rnWarnPending(const char *tag, const char *format, int count) WEXA_PRINTF_FORMAT(2, 0);

// A warning with one %d for an id, under tag.
void rnWarnId(const char *tag, const char *format, int id) WEXA_PRINTF_FORMAT(2, 0);

// The objects of one kind that a module keeps for the scripts, by the id
// the script (or the module) chose: processes, local sockets, local servers,
// MQTT clients. The table owns nothing by itself: release() deletes what it
// still holds, and the module deletes what it takes out. Not thread-safe:
// used on the thread of its module (the GUI thread for every module so far).
template<class T>
class RNObjectTable
{
public:
    // tag and kind name the module and the objects in the warnings
    // ("connect invalid socket: 5").
    RNObjectTable(const char *tag, const char *kind) : m_tag(tag), m_kind(kind) {}

    // Puts object under id. An object already there is dropped from the
    // table and returned (its owner decides what becomes of it); with a
    // reuseWarning (one %d for the id), reusing an id is also logged.
    T *insert(int id, T *object, const char *reuseWarning = nullptr)
    {
        T *previous = m_objects.value(id);
        if (previous && reuseWarning)
            rnWarnId(m_tag, reuseWarning, id);
        m_objects.insert(id, object);
        return previous;
    }

    // The object under id, or null.
    T *value(int id) const { return m_objects.value(id); }
    bool contains(int id) const { return m_objects.contains(id); }

    // The object under id, or null after the "<operation> invalid <kind>"
    // warning.
    T *find(int id, const char *operation) const
    {
        return rnFindObject(m_objects, id, m_tag, operation, m_kind);
    }

    // Takes the object under id out of the table (null when none).
    T *take(int id) { return m_objects.take(id); }

    // Drops the entry under id when it still names object (the id may
    // already belong to a newer one); true when it did.
    bool remove(int id, const T *object)
    {
        auto it = m_objects.find(id);
        if (it == m_objects.end() || it.value() != object)
            return false;
        m_objects.erase(it);
        return true;
    }

    int size() const { return m_objects.size(); }

    // Deletes every object still in the table and empties it, after the
    // pending warning when one is given (one %d for the count): a module's
    // destructor passes it, invalidate() does not. The table is empty before
    // the first deletion, so a deleted object that looks itself up finds
    // nothing. Objects that must be told before they go (a client that
    // stops reporting) pass their own deleter.
    template<class Deleter = std::default_delete<T>>
    void release(const char *pendingWarning = nullptr, Deleter deleter = Deleter())
    {
        if (pendingWarning)
            rnWarnPending(m_tag, pendingWarning, m_objects.size());
        const QMap<int, T *> gone = std::exchange(m_objects, {});
        for (T *object : gone)
            deleter(object);
    }

private:
    QMap<int, T *> m_objects;
    const char *m_tag;
    const char *m_kind;
};

#endif // RNMODULECOMMON_H
