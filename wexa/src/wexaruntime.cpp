/*
 * Builds the bridge, the script thread, the helper objects and the native modules, and takes them
 * down in a fixed order. The constructor starts the thread first, then copies the helpers'
 * pointers into the bridge's private data, so both sides refer to the same objects. Work reaches
 * the script thread as calls queued to jsContext, which lives there; the waiting variants hold the
 * caller until the work ends or releases it. Modules, built in or from libraries, are registered
 * through addModule() and deleted by shutdown(), which the destructor also runs.
 */
#include "wexaruntime.h"
#include "wexabridge.h"
#include "wexabridge_p.h"
#include "wexaeventdispatcher.h"
#include "wexaimage.h"
#include "wexalog.h"
#include "wexamodule.h"
#include "wexanetworking.h"
#include "wexaview.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QLibrary>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <memory>

class WEXARuntimePrivate
{
public:
    WEXABridge *bridge = nullptr;
    QThread *jsThread = nullptr;
    // Target of the queued calls to the script thread. Null after shutdown(), and work posted then
    // is dropped.
    QObject *jsContext = nullptr;
    UIManager *ui = nullptr;
    EventDispatcher *dispatcher = nullptr;
    Networking *networking = nullptr;
    ImageLoader *images = nullptr;
    // Guards the list, not the modules it points to.
    mutable QMutex modulesMutex;
    QList<WEXAModule *> modules;
    QList<QLibrary *> libraries;
    bool shutDown = false;
};

WEXARuntime::WEXARuntime(QObject *parent)
    : QObject(parent)
    , d_ptr(new WEXARuntimePrivate)
{
    Q_D(WEXARuntime);
    d->bridge = new WEXABridge(this);
    d->jsThread = new QThread;
    d->jsThread->setObjectName(QStringLiteral("wexa-js"));
    d->jsContext = new QObject;
    // Moved from the thread that made it, and without a parent: Qt allows the move on no other
    // terms.
    d->jsContext->moveToThread(d->jsThread);
    d->jsThread->start();
    d->ui = new UIManager(d->bridge);
    d->dispatcher = new EventDispatcher(d->bridge);
    d->networking = new Networking;
    d->images = new ImageLoader(d->bridge);

    WEXABridgePrivate *bp = d->bridge->d_func();
    bp->uiManager = d->ui;
    bp->dispatcher = d->dispatcher;
    bp->networking = d->networking;
    bp->imageLoader = d->images;
    bp->jsThread = d->jsThread;
    bp->jsContext = d->jsContext;

    addModule(d->networking);
    addModule(new WebSocketModule);
}

WEXARuntime::~WEXARuntime()
{
    shutdown();
}

WEXABridge *WEXARuntime::bridge() const { return d_func()->bridge; }
QThread *WEXARuntime::jsThread() const { return d_func()->jsThread; }

bool WEXARuntime::loadLibrary(const QString &path, QString *error)
{
    Q_D(WEXARuntime);
    Q_ASSERT_X(QThread::currentThread() == thread(), "WEXARuntime::loadLibrary", "module libraries load on the GUI thread");
    auto *lib = new QLibrary(path);
    if (!lib->load()) {
        if (error)
            *error = lib->errorString();
        delete lib;
        return false;
    }
    auto entry = reinterpret_cast<wexa_load_module_func>(lib->resolve("wexa_load_module"));
    if (!entry) {
        if (error)
            *error = QStringLiteral("%1 has no wexa_load_module").arg(path);
        lib->unload();
        delete lib;
        return false;
    }
    d->libraries.append(lib);
    QList<WEXAModule *> list;
    // The entry function fills the list; its modules then belong to the runtime, which deletes
    // them in shutdown().
    entry(&list);
    for (WEXAModule *module : qAsConst(list))
        addModule(module);
    return true;
}

void WEXARuntime::addModule(WEXAModule *module)
{
    Q_D(WEXARuntime);
    if (!module)
        return;
    {
        QMutexLocker lock(&d->modulesMutex);
        d->modules.append(module);
    }
    // Called with the mutex released, so that a module may call modules() from here without a
    // deadlock.
    module->setBridge(d->bridge);
}

QList<WEXAModule *> WEXARuntime::modules() const
{
    Q_D(const WEXARuntime);
    QMutexLocker lock(&d->modulesMutex);
    return d->modules;
}

QStringList WEXARuntime::loadedLibraries() const
{
    QStringList names;
    for (QLibrary *lib : d_func()->libraries)
        names.append(lib->fileName());
    return names;
}

void WEXARuntime::setScriptSink(WEXAScriptSink *sink) { d_func()->bridge->setScriptSink(sink); }

void WEXARuntime::runOnJsThread(std::function<void()> fn)
{
    Q_D(WEXARuntime);
    // Queued even when the caller is on the script thread: fn runs later, never inside this call.
    if (d->jsContext)
        QMetaObject::invokeMethod(d->jsContext, std::move(fn), Qt::QueuedConnection);
}

void WEXARuntime::runOnJsThreadAndWait(std::function<void()> fn)
{
    runOnJsThreadAndWaitFor([fn = std::move(fn)](const std::function<void()> &) { fn(); });
}

void WEXARuntime::runOnJsThreadAndWaitFor(std::function<void(const std::function<void()> &goOn)> fn)
{
    Q_D(WEXARuntime);
    // With no running script thread fn is not run at all, and the caller gets no sign of it.
    if (!d->jsContext || !d->jsThread->isRunning())
        return;
    if (QThread::currentThread() == d->jsThread) {
        // Queued and waited for here, fn would never start. Nobody waits, so its goOn does
        // nothing.
        fn([] {});
        return;
    }
    // The state is shared: the script thread may still touch it after this
    // thread has seen "done" and returned.
    auto done = std::make_shared<QAtomicInt>(0);
    QAbstractEventDispatcher *waiter = QAbstractEventDispatcher::instance();
    const std::function<void()> goOn = [done, waiter] {
        // The first call turns 0 into 1 and wakes the waiter; a later one finds 1 and does
        // nothing.
        if (done->fetchAndStoreOrdered(1) == 0 && waiter)
            waiter->wakeUp(); // thread-safe
    };
    QMetaObject::invokeMethod(d->jsContext, [fn = std::move(fn), goOn] {
        fn(goOn);
        // Releases the caller when fn returned without calling goOn itself.
        goOn();
    }, Qt::QueuedConnection);
    // The caller's own events are handled during the wait, so its other code may run before this
    // returns.
    while (!done->loadAcquire()) {
        if (waiter)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            QThread::msleep(1);
    }
}

void WEXARuntime::shutdown()
{
    Q_D(WEXARuntime);
    if (d->shutDown)
        return;
    // Set before the signal, so a slot that calls shutdown() again returns at once.
    d->shutDown = true;
    // This thread runs no more module calls: a script call that waits for
    // some (calls in script order) is refused instead.
    d->bridge->d_func()->callOrder.end();
    Q_EMIT aboutToShutdown();

    // 1. views closed
    d->ui->closeAllViews();
    // 2. modules invalidated
    const QList<WEXAModule *> mods = modules();
    for (WEXAModule *m : mods)
        m->invalidate();
    // 3. script thread stopped and joined; queued calls to this thread are
    //    still served so that a script-thread call waiting on us can end.
    d->bridge->setScriptSink(nullptr);
    d->jsThread->quit();
    // Each wait that times out after 10 ms is followed by one round of this thread's queued calls.
    while (!d->jsThread->wait(10))
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    d->bridge->d_func()->jsContext = nullptr;
    delete d->jsContext;
    d->jsContext = nullptr;
    // 4. modules deleted, the last loaded first
    {
        QMutexLocker lock(&d->modulesMutex);
        d->modules.clear();
    }
    // For modules A, B, C the order is C, B, A; networking, added first, goes last.
    for (int i = mods.size() - 1; i >= 0; --i)
        delete mods.at(i);
    // Already deleted as a module above, so the pointer is just cleared.
    d->networking = nullptr;
    WEXABridgePrivate *bp = d->bridge->d_func();
    bp->networking = nullptr;
    delete d->images;
    bp->imageLoader = nullptr;
    delete d->dispatcher;
    bp->dispatcher = nullptr;
    delete d->ui;
    bp->uiManager = nullptr;
    delete d->jsThread;
    bp->jsThread = nullptr;
    delete d->bridge;
    d->bridge = nullptr;
    // Libraries stay loaded: types they registered with Qt must outlive us.
    qDeleteAll(d->libraries);
    d->libraries.clear();
}

bool WEXARuntime::isShutDown() const { return d_func()->shutDown; }
