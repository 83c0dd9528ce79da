#include "wexabridge.h"
#include "wexabridge_p.h"
#include "wexalog.h"
#include "wexamodule.h"
#include "wexaruntime.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <algorithm>
#include <functional>
#include <utility>

// The GUI thread's queue of posted events, read to tell whether an event is
// still the last one waiting there (WEXAGuiCallsEvent).
#include <private/qobject_p.h>
#include <private/qthread_p.h>

WEXAScriptSink::~WEXAScriptSink() = default;

void WEXAScriptSink::deviceEvents(const QString &name, const WEXAEventRows &rows)
{
    const int count = rows.rowCount();
    for (int i = 0; i < count; ++i)
        deviceEvent(name, QVariant(rows.rowMap(i)));
}

WEXAEventRows::WEXAEventRows(const QStringList &keys)
    : m_keys(keys)
{
    Q_ASSERT(std::adjacent_find(keys.cbegin(), keys.cend(), std::greater_equal<QString>()) == keys.cend());
}

QVariantMap WEXAEventRows::rowMap(int row) const
{
    QVariantMap map;
    const QVariant *values = this->row(row);
    for (int k = 0; k < m_keys.size(); ++k)
        map.insert(m_keys.at(k), values[k]);
    return map;
}

WEXAMethodInfo WEXAMethodInfo::fromMethod(const QMetaMethod &m)
{
    WEXAMethodInfo info;
    const QByteArray tag = m.tag();
    if (!tag.startsWith("WEXA_") || m.methodType() != QMetaMethod::Method)
        return info;
    if (tag == "WEXA_METHOD_UI" || tag == "WEXA_METHOD_JS")
        info.kind = WEXAMethodKind::Method;
    else if (tag == "WEXA_SYNC_UI" || tag == "WEXA_SYNC_JS")
        info.kind = WEXAMethodKind::Sync;
    else if (tag == "WEXA_PROMISE_UI" || tag == "WEXA_PROMISE_JS")
        info.kind = WEXAMethodKind::Promise;
    else
        return info;
    for (int i = 0; i < m.parameterCount(); ++i) {
        if (m.parameterType(i) != QMetaType::QVariant) {
            wexa_warning("bridge", "method %s: argument %d is not a QVariant", m.methodSignature().constData(), i);
            info.kind = WEXAMethodKind::None;
            return info;
        }
    }
    info.method = m;
    info.onGuiThread = tag.endsWith("_UI");
    info.name = m.name();
    info.parameterCount = m.parameterCount();
    return info;
}

WEXABridge::WEXABridge(WEXARuntime *runtime)
    : QObject(nullptr)
    , d_ptr(new WEXABridgePrivate)
{
    d_ptr->runtime = runtime;
    d_ptr->guiCalls.reset(new WEXAGuiCallQueue);
    d_ptr->guiRunner.reset(new WEXAGuiCallRunner(&d_ptr->callOrder));
    setObjectName(QStringLiteral("WEXABridge"));
    // Ids are compared as values (test kits look answers up by id).
    static const bool registered = [] {
        qRegisterMetaType<WEXACallbackId>();
        return QMetaType::registerEqualsComparator<WEXACallbackId>();
    }();
    Q_UNUSED(registered);
}

WEXABridge::~WEXABridge() = default;

UIManager *WEXABridge::uiManager() const { return d_func()->uiManager; }
EventDispatcher *WEXABridge::eventDispatcher() const { return d_func()->dispatcher; }
Networking *WEXABridge::networking() const { return d_func()->networking; }
ImageLoader *WEXABridge::imageLoader() const { return d_func()->imageLoader; }
QThread *WEXABridge::jsThread() const { return d_func()->jsThread; }
WEXARuntime *WEXABridge::runtime() const { return d_func()->runtime; }

QList<WEXAModule *> WEXABridge::modules() const
{
    return d_func()->runtime ? d_func()->runtime->modules() : QList<WEXAModule *>();
}

WEXAModule *WEXABridge::findModule(const QMetaObject *metaObject) const
{
    if (!metaObject)
        return nullptr;
    const QList<WEXAModule *> all = modules();
    for (WEXAModule *m : all) {
        if (m->metaObject() == metaObject)
            return m;
    }
    for (WEXAModule *m : all) {
        if (m->metaObject()->inherits(metaObject))
            return m;
    }
    return nullptr;
}

WEXAModule *WEXABridge::findModule(const QString &name) const
{
    const QList<WEXAModule *> all = modules();
    for (WEXAModule *m : all) {
        if (QLatin1String(m->moduleName()) == name)
            return m;
    }
    return nullptr;
}

void WEXABridge::enableDebug() { d_func()->debug = true; }

QVariantList WEXABridge::allocateCallbacks(int count)
{
    QVariantList ids;
    const qint64 first = allocateCallbackRange(count);
    ids.reserve(qMax(count, 0));
    for (int i = 0; i < count; ++i)
        ids.append(QVariant::fromValue(WEXACallbackId{first + i}));
    return ids;
}

qint64 WEXABridge::allocateCallbackRange(int count)
{
    Q_D(WEXABridge);
    if (count <= 0)
        return 0;
    QMutexLocker lock(&d->callbackMutex);
    const WEXABridgePrivate::CallbackGroup group{d->nextCallbackId, count};
    for (int i = 0; i < count; ++i)
        d->liveCallbacks.insert(d->nextCallbackId++, group);
    return group.first;
}

void WEXABridge::enqueueCallback(const QVariant &callbackId, const QVariant &args)
{
    Q_D(WEXABridge);
    if (!callbackId.isValid())
        return; // the caller gave no callback
    // A module may pass on whatever a script put in a callback's place; only
    // an id of ours answers, so a script's number never settles another call.
    if (callbackId.userType() != qMetaTypeId<WEXACallbackId>()) {
        wexa_warning("bridge", "answer to a value of type %s, not a callback id; ignored", callbackId.typeName());
        return;
    }
    const qint64 n = callbackId.value<WEXACallbackId>().value;
    {
        QMutexLocker lock(&d->callbackMutex);
        auto it = d->liveCallbacks.find(n);
        if (it == d->liveCallbacks.end()) {
            const bool answered = n >= 1 && n < d->nextCallbackId;
            lock.unlock();
            if (answered)
                wexa_warning("bridge", "callback %lld already answered; ignored", (long long)n);
            else
                wexa_warning("bridge", "callback %lld was never given; ignored", (long long)n);
            return;
        }
        const WEXABridgePrivate::CallbackGroup group = it.value();
        for (qint64 m = group.first; m < group.first + group.count; ++m)
            d->liveCallbacks.remove(m);
    }
    WEXADelivery answer{Callback, QString(), QString(), args, QString(), 0, std::function<void()>()};
    answer.callbackId = n;
    QMutexLocker lock(&d->deliveryMutex);
    d->pending.push_back(std::move(answer));
    d->scheduleFlush(this);
}

void WEXABridgePrivate::scheduleFlush(WEXABridge *q)
{
    if (flushScheduled || !jsContext)
        return;
    flushScheduled = true;
    // On the script thread itself (a web socket's message, an answer made
    // there) the loop is awake: the deliveries go out at its next turn,
    // without a posted event that would wake it once more (a round trip of
    // the event loop each). Not from such a flush: the loop would then wait
    // with them.
    if (QThread::currentThread() == jsThread && !inLoopTurn && watchJsLoop(q))
        return;
    QMetaObject::invokeMethod(jsContext.data(), [q] { q->flushDeliveries(); }, Qt::QueuedConnection);
}

bool WEXABridgePrivate::watchJsLoop(WEXABridge *q)
{
    if (watchingJsLoop)
        return true;
    QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(jsThread);
    if (!loop)
        return false;
    // Before the loop waits for more events, or looks for them without
    // waiting: whatever the last turn delivered goes to the scripts first.
    const auto turn = [this, q] {
        bool due;
        {
            QMutexLocker lock(&deliveryMutex);
            due = flushScheduled;
        }
        if (due) {
            const bool outer = std::exchange(inLoopTurn, true); // a nested loop's turn
            q->flushDeliveries();
            inLoopTurn = outer;
        }
    };
    QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, jsContext.data(), turn, Qt::DirectConnection);
    QObject::connect(loop, &QAbstractEventDispatcher::awake, jsContext.data(), turn, Qt::DirectConnection);
    watchingJsLoop = true;
    return true;
}

void WEXABridge::deliver(DeliveryKind kind, const QString &target, const QString &name, const QVariant &payload,
                         const QString &coalesceKey, int tag, std::function<void()> delivered)
{
    Q_D(WEXABridge);
    std::function<void()> replacedDone;
    QMutexLocker lock(&d->deliveryMutex);
    if (!coalesceKey.isEmpty()) {
        for (int i = int(d->pending.size()) - 1; i >= 0; --i) {
            const WEXADelivery &e = d->pending.at(i);
            if (kind == DeviceEvent && e.kind == DeviceEventRows && e.name == name)
                break; // plain events of the channel
            if (e.kind != kind || e.name != name || e.target != target || e.tag != tag)
                continue;
            if (e.key == coalesceKey) {
                replacedDone = std::move(d->pending[i].delivered);
                d->pending.erase(d->pending.begin() + i);
                break;
            }
            if (e.key.isEmpty())
                break; // a plain event of the channel: keep the order
        }
    }
    d->pending.push_back(WEXADelivery{kind, target, name, payload, coalesceKey, tag, std::move(delivered)});
    d->scheduleFlush(this);
    lock.unlock();
    if (replacedDone)
        replacedDone();
}

void WEXABridge::setScriptSink(WEXAScriptSink *sink)
{
    Q_D(WEXABridge);
    QMutexLocker lock(&d->deliveryMutex);
    d->sink = sink;
}

bool WEXABridge::hasScriptSink() const
{
    Q_D(const WEXABridge);
    QMutexLocker lock(&d->deliveryMutex);
    return d->sink != nullptr;
}

int WEXABridge::pendingDeliveries() const
{
    Q_D(const WEXABridge);
    QMutexLocker lock(&d->deliveryMutex);
    return int(d->pending.size());
}

void WEXABridge::flushDeliveries()
{
    Q_D(WEXABridge);
    std::deque<WEXADelivery> batch;
    WEXAScriptSink *sink = nullptr;
    {
        QMutexLocker lock(&d->deliveryMutex);
        batch.swap(d->pending);
        d->flushScheduled = false;
        sink = d->sink;
    }
    // Whoever waits for a delivery hears of it after the round, whether the
    // scripts got it or it was dropped.
    struct RunDelivered
    {
        std::deque<WEXADelivery> &batch;
        ~RunDelivered()
        {
            for (const WEXADelivery &e : batch) {
                if (e.delivered)
                    e.delivered();
            }
        }
    } runDelivered{batch};
    if (!sink)
        return;
    for (const WEXADelivery &e : batch) {
        switch (e.kind) {
        case Callback:
            sink->invokeCallback(QVariant::fromValue(WEXACallbackId{e.callbackId}), e.payload.toList());
            break;
        case ModuleEvent:
            sink->moduleEvent(e.target, e.name, e.payload);
            break;
        case DeviceEvent:
            sink->deviceEvent(e.name, e.payload);
            break;
        case DeviceEventRows:
            if (e.payload.userType() == qMetaTypeId<WEXAEventRows>())
                sink->deviceEvents(e.name, *static_cast<const WEXAEventRows *>(e.payload.constData()));
            break;
        case AppEvent:
            sink->appEvent(e.name, e.payload);
            break;
        case ViewEvent:
            sink->viewEvent(e.tag, e.name, e.payload.toMap());
            break;
        case StartApp:
            sink->startApplication(e.tag, e.name, e.payload);
            break;
        case StopApp:
            sink->stopApplication(e.tag);
            break;
        }
    }
    sink->deliveriesDone();
}

QList<WEXAMethodInfo> WEXABridge::methodsOf(const QObject *module)
{
    QList<WEXAMethodInfo> list;
    const QMetaObject *mo = module->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        WEXAMethodInfo info = WEXAMethodInfo::fromMethod(mo->method(i));
        if (info.isValid())
            list.append(info);
    }
    return list;
}

namespace {

QVariant invokeDirect(QObject *module, const WEXAMethodInfo &info, const QVariant *args, int count)
{
    // Straight through the class's meta-call: every parameter is a QVariant
    // (WEXAMethodInfo::fromMethod()), so there are no types to check.
    QVariant result;
    void *argv[1 + MaxCallArgs];
    argv[0] = info.method.returnType() == QMetaType::QVariant ? &result : nullptr;
    for (int i = 0; i < count && i < MaxCallArgs; ++i)
        argv[1 + i] = const_cast<QVariant *>(args + i);
    if (QMetaObject::metacall(module, QMetaObject::InvokeMetaMethod, info.method.methodIndex(), argv) >= 0)
        wexa_warning("bridge", "invoke failed: %s", info.method.methodSignature().constData());
    return result;
}

} // namespace

// ---- calls queued to the GUI thread -------------------------------------

WEXAGuiCallsEvent::WEXAGuiCallsEvent(const QSharedPointer<WEXAGuiCallQueue> &queue)
    : QEvent(eventType()), queue(queue)
{
}

WEXAGuiCallsEvent::~WEXAGuiCallsEvent()
{
    // Delivered or dropped: it takes no more calls.
    QMutexLocker lock(&queue->mutex);
    if (queue->open == this)
        queue->open = nullptr;
}

QEvent::Type WEXAGuiCallsEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

namespace {

QEvent::Type wakeEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

bool WEXAGuiCallRunner::event(QEvent *event)
{
    if (event->type() == wakeEventType()) {
        m_wakePosted = false;
        runPending();
        return true;
    }
    if (event->type() != WEXAGuiCallsEvent::eventType())
        return QObject::event(event);
    if (!m_watching) {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &WEXAGuiCallRunner::loopAboutToWait);
        m_watching = true;
    }
    auto *batch = static_cast<WEXAGuiCallsEvent *>(event);
    {
        QMutexLocker lock(&batch->queue->mutex);
        if (batch->queue->open == batch)
            batch->queue->open = nullptr;
        for (WEXAGuiCall &call : batch->calls)
            m_pending.push_back(std::move(call));
        batch->calls.clear();
    }
    runPending();
    return true;
}

void WEXAGuiCallRunner::runPending()
{
    while (!m_pending.empty()) {
        const WEXAGuiCall call = std::move(m_pending.front());
        m_pending.pop_front();
        if (!call.module) {
            // Its module is gone: nothing of it is left to wait for.
            if (call.order)
                m_order->callRan(call.order);
            continue;
        }
        ++m_running;
        const size_t slot = m_untold.size();
        m_untold.push_back(call.order);
        invokeDirect(call.module.data(), call.info, call.args.constData(), call.args.size());
        // Told here unless it waited in a loop of its own, which told it
        // (and emptied the list) then.
        if (m_untold.size() > slot) {
            m_untold.pop_back();
            if (call.order)
                m_order->callRan(call.order);
        }
        --m_running;
    }
}

void WEXAGuiCallRunner::loopAboutToWait()
{
    // Outside a call the thread's own loop is about to wait: nothing to do.
    if (m_running == 0)
        return;
    for (WEXAModuleCalls *calls : m_untold) {
        if (calls)
            m_order->callRan(calls);
    }
    m_untold.clear();
    if (!m_pending.empty() && !m_wakePosted) {
        m_wakePosted = true;
        QCoreApplication::postEvent(this, new QEvent(wakeEventType()), Qt::HighEventPriority);
    }
}

bool WEXABridgePrivate::awaitGuiCalls(WEXAModule *module, QString *error)
{
    if (callOrder.await(module))
        return true;
    if (error)
        *error = QStringLiteral("the run has ended before the module's earlier calls ran");
    return false;
}

WEXAGuiCallsEvent *WEXABridgePrivate::openGuiCallsEvent(bool *isNew)
{
    *isNew = false;
    if (WEXAGuiCallsEvent *open = guiCalls->open) {
        // The runner's thread data: the thread's queue of posted events.
        QThreadData *data = QObjectPrivate::get(guiRunner.get())->threadData.loadAcquire();
        QMutexLocker events(&data->postEventList.mutex);
        if (!data->postEventList.isEmpty() && data->postEventList.constLast().event == open)
            return open;
        // Something was posted after it: later calls wait behind that.
        guiCalls->open = nullptr;
    }
    *isNew = true;
    return new WEXAGuiCallsEvent(guiCalls);
}

void WEXABridgePrivate::postGuiCallsEvent(WEXAGuiCallsEvent *event)
{
    guiCalls->open = event;
    // Posted under the queue's lock: no call is added before it is queued.
    QCoreApplication::postEvent(guiRunner.get(), event);
}

void WEXABridgePrivate::queueGuiCall(WEXAGuiCall &&call)
{
    QMutexLocker lock(&guiCalls->mutex);
    bool isNew;
    WEXAGuiCallsEvent *event = openGuiCallsEvent(&isNew);
    event->calls.push_back(std::move(call));
    if (isNew)
        postGuiCallsEvent(event);
}

void WEXABridgePrivate::handOverGathered()
{
    std::vector<WEXAGuiCall> &calls = gathered;
    gatheredBytes = 0;
    if (calls.empty())
        return;
    QMutexLocker lock(&guiCalls->mutex);
    bool isNew;
    WEXAGuiCallsEvent *event = openGuiCallsEvent(&isNew);
    if (event->calls.empty()) {
        event->calls.swap(calls);
    } else {
        for (WEXAGuiCall &call : calls)
            event->calls.push_back(std::move(call));
        calls.clear();
    }
    if (isNew)
        postGuiCallsEvent(event);
}

void WEXABridge::beginGuiCalls()
{
    Q_D(WEXABridge);
    if (QThread::currentThread() == d->jsThread)
        ++d->gatherDepth;
}

void WEXABridge::endGuiCalls()
{
    Q_D(WEXABridge);
    if (QThread::currentThread() != d->jsThread || d->gatherDepth <= 0)
        return;
    if (--d->gatherDepth == 0)
        d->handOverGathered();
}

void WEXABridge::flushGuiCalls()
{
    Q_D(WEXABridge);
    if (QThread::currentThread() == d->jsThread)
        d->handOverGathered();
}

bool WEXABridge::invokeMethod(WEXAModule *module, const WEXAMethodInfo &info, const QVariantList &args,
                              QVariant *result, QString *error)
{
    const WEXACallArgs values(args.cbegin(), args.cend());
    return invokeMethod(module, info, values.constData(), values.size(), result, error);
}

bool WEXABridge::invokeMethod(WEXAModule *module, const WEXAMethodInfo &info, const QVariant *args, int count,
                              QVariant *result, QString *error)
{
    Q_D(WEXABridge);
    if (!module || !info.isValid()) {
        if (error)
            *error = QStringLiteral("not a native method");
        return false;
    }
    if (count != info.parameterCount) {
        if (error)
            *error = QStringLiteral("%1.%2: expected %3 arguments, got %4")
                         .arg(QLatin1String(module->moduleName()), QString::fromLatin1(info.name))
                         .arg(info.parameterCount)
                         .arg(count);
        return false;
    }
    if (count > MaxCallArgs) {
        if (error)
            *error = QStringLiteral("too many arguments");
        return false;
    }
    QThread *target = info.onGuiThread ? module->thread() : d->jsThread;
    const bool sync = info.kind == WEXAMethodKind::Sync;
    QThread *const current = QThread::currentThread();
    const bool gathering = current == d->jsThread && d->gatherDepth > 0;
    if (gathering && !sync && info.onGuiThread && target != current && d->guiRunner->thread() == target) {
        // Held for the next handover; many calls, calls that carry much
        // data (the GUI thread starts on a large packet at once), or calls
        // held a while by a long run of script code go over without waiting
        // for the end.
        constexpr size_t MaxGathered = 128;
        constexpr qint64 MaxGatheredBytes = 64 * 1024;
        constexpr qint64 MaxGatheredMs = 4;
        if (d->gathered.empty()) {
            d->gathered.reserve(MaxGathered); // not regrown as it fills
            d->gatheredSince.start();
        }
        d->gathered.push_back(WEXAGuiCall{module, info, WEXACallArgs(args, args + count), d->callOrder.count(module)});
        for (int i = 0; i < count; ++i) {
            if (args[i].userType() == QMetaType::QByteArray)
                d->gatheredBytes += static_cast<const QByteArray *>(args[i].constData())->size();
        }
        if (d->gathered.size() >= MaxGathered || d->gatheredBytes >= MaxGatheredBytes
            || d->gatheredSince.elapsed() >= MaxGatheredMs)
            d->handOverGathered();
        return true;
    }
    // Anything else goes after the calls held.
    if (current == d->jsThread)
        d->handOverGathered();
    if (current == target || !target) {
        // A call of the script's starts after the module's calls it handed
        // to the GUI thread before.
        if (current == d->jsThread && !d->awaitGuiCalls(module, error))
            return false;
        // What the method itself calls for the GUI thread goes there at
        // once: it may wait for it.
        const int depth = current == d->jsThread ? std::exchange(d->gatherDepth, 0) : 0;
        QVariant r = invokeDirect(module, info, args, count);
        if (current == d->jsThread)
            d->gatherDepth = depth;
        if (result)
            *result = r;
        return true;
    }
    QPointer<WEXAModule> guard(module);
    const WEXACallArgs values(args, args + count);
    if (!sync) {
        QObject *context = info.onGuiThread ? static_cast<QObject *>(module) : d->jsContext.data();
        if (!context) {
            if (error)
                *error = QStringLiteral("script thread stopped");
            return false;
        }
        if (info.onGuiThread && d->guiRunner->thread() == target) {
            d->queueGuiCall(WEXAGuiCall{module, info, values,
                                        current == d->jsThread ? d->callOrder.count(module) : nullptr});
            return true;
        }
        QMetaObject::invokeMethod(context, [guard, info, values] {
            if (guard)
                invokeDirect(guard.data(), info, values.constData(), values.size());
        }, Qt::QueuedConnection);
        return true;
    }
    QVariant r;
    if (info.onGuiThread) {
        // After the module's calls handed over before: inside a call that
        // runs a loop of its own, the GUI thread would take this one as soon
        // as it is posted, ahead of the calls queued behind that call.
        if (current == d->jsThread && !d->awaitGuiCalls(module, error))
            return false;
        // The script thread waits for the GUI thread, never the reverse.
        QMetaObject::invokeMethod(module, [guard, info, &values, &r] {
            if (guard)
                r = invokeDirect(guard.data(), info, values.constData(), values.size());
        }, Qt::BlockingQueuedConnection);
    } else if (d->runtime) {
        d->runtime->runOnJsThreadAndWait([guard, info, &values, &r] {
            if (guard)
                r = invokeDirect(guard.data(), info, values.constData(), values.size());
        });
    }
    if (result)
        *result = r;
    return true;
}
