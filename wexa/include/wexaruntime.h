#ifndef WEXARUNTIME_H
#define WEXARUNTIME_H

#include "wexaglobal.h"
#include <QtCore/QObject>
#include <QtCore/QStringList>

class QThread;
class WEXABridge;
class WEXAModule;
class WEXAScriptSink;
class WEXARuntimePrivate;

// The runtime: owns the bridge, the modules and the script thread. Create it
// on the GUI thread after the application object.
//
// Threads: the GUI thread (the creator's) runs views, windows and _UI
// methods; the script thread ("wexa-js") runs _JS methods and receives every
// delivery to the scripts. The GUI thread never waits on the script thread
// except in shutdown(), where it keeps handling its own events while it waits.
class WEXA_EXPORT WEXARuntime : public QObject
{
    Q_OBJECT
public:
    explicit WEXARuntime(QObject *parent = nullptr);
    ~WEXARuntime() override;

    WEXABridge *bridge() const;
    QThread *jsThread() const;

    // Loads a module library and adopts the modules its wexa_load_module
    // appends (on this, the GUI, thread). Returns false with *error set when
    // the library or its entry is missing.
    bool loadLibrary(const QString &path, QString *error = nullptr);
    // Adopts one module (test modules, built-in modules): sets its bridge.
    void addModule(WEXAModule *module);
    QList<WEXAModule *> modules() const;
    QStringList loadedLibraries() const;

    // The sink must live until shutdown(); called on the script thread.
    void setScriptSink(WEXAScriptSink *sink);

    // Runs fn on the script thread and returns at once.
    void runOnJsThread(std::function<void()> fn);
    // Runs fn on the script thread and waits, handling GUI events meanwhile
    // (tests and start-up only).
    void runOnJsThreadAndWait(std::function<void()> fn);
    // The same, but the wait ends when fn calls the function it is given (or
    // returns): what fn does after that call goes on on the script thread
    // while this thread goes on.
    void runOnJsThreadAndWaitFor(std::function<void(const std::function<void()> &goOn)> fn);

    // Teardown in order: views closed, modules invalidated, script thread
    // stopped and joined, modules deleted. Idempotent.
    void shutdown();
    bool isShutDown() const;

Q_SIGNALS:
    void aboutToShutdown();

private:
    Q_DECLARE_PRIVATE(WEXARuntime)
    QScopedPointer<WEXARuntimePrivate> d_ptr;
};

#endif // WEXARUNTIME_H
