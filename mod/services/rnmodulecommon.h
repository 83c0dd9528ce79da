#ifndef RNMODULECOMMON_H
#define RNMODULECOMMON_H

#include "vomodglobal.h"

#include <wexaglobal.h>

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>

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
VOMOD_EXPORT QVariantMap rnEventBody(const char *event, const char *ownerKey, int id);
VOMOD_EXPORT void rnSendDeviceEvent(EventDispatcher *dispatcher, const char *channel, const QVariantMap &body);
VOMOD_EXPORT void rnSendCoalesceDeviceEvent(EventDispatcher *dispatcher, const char *channel,
                                            const QVariantMap &body, const QString &key);

// Answers a callback (or a resolver) with a list of values, and a rejecter
// with the list holding the error text. Nothing happens without a bridge.
VOMOD_EXPORT void rnAnswer(WEXABridge *bridge, const QVariant &callback, const QVariantList &values);
VOMOD_EXPORT void rnReject(WEXABridge *bridge, const QVariant &rejecter, const QString &error);

// "<operation> invalid <kind>: <id>" as a warning under tag.
VOMOD_EXPORT void rnWarnInvalid(const char *tag, const char *operation, const char *kind, int id);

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
VOMOD_EXPORT void rnWarnPending(const char *tag, const char *format, int count) WEXA_PRINTF_FORMAT(2, 0);

#endif // RNMODULECOMMON_H
