#ifndef WEXABRIDGE_H
#define WEXABRIDGE_H

#include "wexaglobal.h"
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtCore/QMetaMethod>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <functional>

class QThread;
class WEXAModule;
class UIManager;
class EventDispatcher;
class Networking;
class ImageLoader;
class WEXARuntime;
class WEXAScriptSink;
class WEXABridgePrivate;
class WEXAEventRows;

// What the scripts receive. Every call runs on the script thread, in the
// order the natives sent them. The script host implements it; the test kit
// records it.
class WEXA_EXPORT WEXAScriptSink
{
public:
    virtual ~WEXAScriptSink();
    virtual void invokeCallback(const QVariant &id, const QVariantList &args) = 0;
    virtual void moduleEvent(const QString &module, const QString &name, const QVariant &body) = 0;
    virtual void deviceEvent(const QString &name, const QVariant &body) = 0;
    // Device events of one name sent together (EventDispatcher::
    // sendDeviceEvents()). By default each row goes to deviceEvent() as
    // its own map body, in order.
    virtual void deviceEvents(const QString &name, const WEXAEventRows &rows);
    virtual void appEvent(const QString &name, const QVariant &body) = 0;
    // A view event: a prop event of the view or an input event targeted at it.
    virtual void viewEvent(int tag, const QString &name, const QVariantMap &body) = 0;
    // A root view asks for its application; the sink builds its views and then
    // calls UIManager::applicationLoaded(rootTag) (from any thread).
    virtual void startApplication(int rootTag, const QString &appName, const QVariant &props) = 0;
    virtual void stopApplication(int rootTag) { Q_UNUSED(rootTag); }
    // The end of one round of deliveries: a sink that gathers events hands
    // them over now.
    virtual void deliveriesDone() {}
};

// The id of one callback of a script call, made by the bridge
// (allocateCallbacks(), allocateCallbackRange()); modules pass it back
// unchanged. It is a type of its own: no value a script passes (a number in
// a callback's place, say) is one, so only the runtime's own ids answer
// callbacks.
struct WEXACallbackId
{
    qint64 value = 0;
};
inline bool operator==(WEXACallbackId a, WEXACallbackId b) { return a.value == b.value; }
inline bool operator!=(WEXACallbackId a, WEXACallbackId b) { return a.value != b.value; }

// Bodies of device events of one name that share their keys, sent as one
// delivery: row after row of values, each row one event whose body maps
// the keys to the row's values. A stream of events (the packets one read
// brings, say) costs one delivery and no map per event. Implicitly shared.
class WEXA_EXPORT WEXAEventRows
{
public:
    WEXAEventRows() = default;
    // keys in ascending order, the order of a QVariantMap's keys, each once.
    explicit WEXAEventRows(const QStringList &keys);

    const QStringList &keys() const { return m_keys; }
    int columnCount() const { return m_keys.size(); }
    int rowCount() const { return m_keys.isEmpty() ? 0 : m_values.size() / m_keys.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    void reserve(int rows) { m_values.reserve(rows * m_keys.size()); }
    // Appends one value of the row being filled; a row is whole after
    // columnCount() values, in the order of the keys.
    void append(const QVariant &value) { m_values.append(value); }
    void append(QVariant &&value) { m_values.append(std::move(value)); }
    // The values of row, in the order of the keys.
    const QVariant *row(int row) const { return m_values.constData() + row * m_keys.size(); }
    // Row as a map body.
    QVariantMap rowMap(int row) const;
    void clear() { m_values.clear(); }

private:
    QStringList m_keys;
    QVector<QVariant> m_values;
};

// The form of a tagged method.
enum class WEXAMethodKind { None, Method, Sync, Promise };

struct WEXA_EXPORT WEXAMethodInfo
{
    QMetaMethod method;
    WEXAMethodKind kind = WEXAMethodKind::None;
    bool onGuiThread = true;
    QByteArray name;
    int parameterCount = 0;

    bool isValid() const { return kind != WEXAMethodKind::None; }
    static WEXAMethodInfo fromMethod(const QMetaMethod &m);
};

// The bridge between the natives and the scripts. Owned by the runtime,
// lives on the GUI thread; every function is thread-safe.
class WEXA_EXPORT WEXABridge : public QObject
{
    Q_OBJECT
public:
    explicit WEXABridge(WEXARuntime *runtime);
    ~WEXABridge() override;

    // Answers a script call: the callback (or resolver, rejecter) id with a
    // QVariantList of values. The first answer of a call wins; later answers
    // to any id of the same call are logged and dropped, and so is an answer
    // to a value that is not a WEXACallbackId (an invalid QVariant, no
    // callback given, is dropped silently).
    void enqueueCallback(const QVariant &callbackId, const QVariant &args);

    UIManager *uiManager() const;
    EventDispatcher *eventDispatcher() const;
    Networking *networking() const;
    ImageLoader *imageLoader() const;
    QThread *jsThread() const;
    WEXARuntime *runtime() const;

    WEXAModule *findModule(const QMetaObject *metaObject) const;
    WEXAModule *findModule(const QString &name) const;
    QList<WEXAModule *> modules() const;

    void enableDebug();

    // --- runtime side ---------------------------------------------------
    // Allocates a group of callback ids (WEXACallbackId) for one call;
    // answering one of them releases the others.
    QVariantList allocateCallbacks(int count);
    // The same group as a range: its ids are first, first + 1, ...,
    // first + count - 1; returns first (0 when count is not positive).
    qint64 allocateCallbackRange(int count);
    // Calls a tagged method. args are the full argument list (callback ids
    // included). SYNC answers are returned; the others answer later. Called
    // from the script thread or, in tests, from the GUI thread. On a bad call
    // returns false and sets *error.
    bool invokeMethod(WEXAModule *module, const WEXAMethodInfo &info, const QVariantList &args,
                      QVariant *result, QString *error);
    // The same with the count arguments at args.
    bool invokeMethod(WEXAModule *module, const WEXAMethodInfo &info, const QVariant *args, int count,
                      QVariant *result, QString *error);
    static QList<WEXAMethodInfo> methodsOf(const QObject *module);
    // Script thread: while a gathering is open (they nest), the calls it
    // makes of methods that run on the GUI thread are held and handed over
    // together, under one lock and with one wake-up at most, when the
    // outermost gathering ends, when many are held, when a call comes
    // after the first has waited a few milliseconds, or before anything
    // else the thread hands to the GUI thread through the bridge (a waiting
    // call, a call that runs on the script thread). The script host opens
    // one around each run of script code; whatever else it posts to the
    // GUI thread itself, it hands the calls over first (flushGuiCalls()).
    // The calls a method running on the script thread makes are not held.
    // The calls keep their order among themselves and among the events of
    // the GUI thread as if each had been made at the handover.
    void beginGuiCalls();
    void endGuiCalls();
    void flushGuiCalls();

    // Queues a delivery to the script side. A non-empty coalesceKey lets a
    // newer delivery replace the last pending one of the same kind, name and key.
    // DeviceEventRows: device events whose payload is a WEXAEventRows.
    enum DeliveryKind { Callback, ModuleEvent, DeviceEvent, AppEvent, ViewEvent, StartApp, StopApp,
                        DeviceEventRows };
    // delivered, when given, runs on the script thread after the round that
    // handed the delivery to the scripts, or when the delivery is dropped
    // (replaced by a coalesced one, or no sink to take it).
    void deliver(DeliveryKind kind, const QString &target, const QString &name, const QVariant &payload,
                 const QString &coalesceKey = QString(), int tag = 0,
                 std::function<void()> delivered = std::function<void()>());
    void setScriptSink(WEXAScriptSink *sink);
    bool hasScriptSink() const;
    // Delivers everything pending now; only on the script thread.
    void flushDeliveries();
    int pendingDeliveries() const;

private:
    Q_DECLARE_PRIVATE(WEXABridge)
    QScopedPointer<WEXABridgePrivate> d_ptr;
    friend class WEXARuntime;
};

Q_DECLARE_METATYPE(WEXACallbackId)
Q_DECLARE_METATYPE(WEXAEventRows)

#endif // WEXABRIDGE_H
