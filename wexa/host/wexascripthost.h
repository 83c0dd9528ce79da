#ifndef WEXASCRIPTHOST_H
#define WEXASCRIPTHOST_H

#include <wexabridge.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QScopedPointer>

class EventEmitter;
class WEXAModule;
class WEXARuntime;
class WEXAScriptHostPrivate;

// The arguments a script gives a method: a promise method's resolver and
// rejecter are appended by the host.
inline int wexaScriptArgumentCount(const WEXAMethodInfo &info)
{
    return info.parameterCount - (info.kind == WEXAMethodKind::Promise ? 2 : 0);
}

// The callback places of a callback method: its trailing parameters that its
// declaration names as callbacks ("callback", "success", "error", or a name
// ending in "callback"). Only there may the script give functions; 0 for a
// method that takes none. -1 when the declaration names none of its parameters:
// then every trailing function is a callback. Reads the method's meta data:
// look it up once, not per call.
int wexaCallbackPlaces(const WEXAMethodInfo &info);

// What the host knows of one module, gathered on the GUI thread before the
// script starts.
struct WEXAHostModule
{
    WEXAModule *module = nullptr;
    EventEmitter *emitter = nullptr; // the module, when it is one
    QString name;
    QVariant constants;
    QList<WEXAMethodInfo> methods;
};

// The script side of the runtime: owns the QJSEngine, gives the script its
// globals (NativeModules, NativeEventEmitter, DeviceEventEmitter, UIManager,
// AppRegistry, WebSocket, TextDecoder, TextEncoder, timers, console, wexa)
// and receives every delivery of the
// runtime.
//
// Lives on the script thread: create it there (WEXARuntime::runOnJsThread...)
// and delete it there, at the latest when the thread finishes. Only
// interrupt() may be called from another thread.
class WEXAScriptHost : public QObject, public WEXAScriptSink
{
    Q_OBJECT
public:
    // libraries: the names of the module libraries loaded (for messages).
    WEXAScriptHost(WEXARuntime *runtime, const QList<WEXAHostModule> &modules, const QStringList &libraries,
                   const QStringList &scriptArgs, const QString &scriptDir);
    ~WEXAScriptHost() override;

    // Runs the script's top level. fileName names it in error messages.
    void run(const QString &source, const QString &fileName);
    // Stops all script code for good (thread-safe): running code aborts,
    // later deliveries are dropped.
    void interrupt();

    void invokeCallback(const QVariant &id, const QVariantList &args) override;
    void moduleEvent(const QString &module, const QString &name, const QVariant &body) override;
    void deviceEvent(const QString &name, const QVariant &body) override;
    void deviceEvents(const QString &name, const WEXAEventRows &rows) override;
    void appEvent(const QString &name, const QVariant &body) override;
    void viewEvent(int tag, const QString &name, const QVariantMap &body) override;
    void startApplication(int rootTag, const QString &appName, const QVariant &props) override;
    void stopApplication(int rootTag) override;
    void deliveriesDone() override;

Q_SIGNALS:
    // The script ended the run: wexa.exit(code), or 1 after an uncaught
    // error. Emitted once.
    void exitRequested(int code);

private:
    Q_DECLARE_PRIVATE(WEXAScriptHost)
    QScopedPointer<WEXAScriptHostPrivate> d_ptr;
    friend class WEXAHostApi;
};

#endif // WEXASCRIPTHOST_H
