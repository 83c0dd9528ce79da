#ifndef WEXABRIDGE_H
#define WEXABRIDGE_H

#include "wexaglobal.h"
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtCore/QMetaMethod>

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
    static QList<WEXAMethodInfo> methodsOf(const QObject *module);

    // Queues a delivery to the script side. A non-empty coalesceKey lets a
    // newer delivery replace the last pending one of the same kind, name and key.
    enum DeliveryKind { Callback, ModuleEvent, DeviceEvent, AppEvent, ViewEvent, StartApp, StopApp };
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

#endif // WEXABRIDGE_H
