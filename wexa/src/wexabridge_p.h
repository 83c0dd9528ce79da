#ifndef WEXABRIDGE_P_H
#define WEXABRIDGE_P_H

#include "wexabridge.h"
#include <QtCore/QHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QVarLengthArray>
#include <QtCore/QWaitCondition>

#include <atomic>
#include <functional>
#include <deque>
#include <unordered_map>
#include <vector>
#include <memory>

struct WEXADelivery
{
    WEXABridge::DeliveryKind kind;
    QString target;
    QString name;
    QVariant payload;
    QString key;
    int tag;
    // Called on the script thread once the delivery has been handed to the
    // scripts, or when it is dropped.
    std::function<void()> delivered;
    qint64 callbackId = 0; // of a Callback: the id it answers
};

// One module's calls in the order the script makes them. The calls of a
// module that run on the GUI thread are handed over and the script goes
// on; a later call of the module that runs elsewhere (on the script
// thread, or one the script waits for) starts only once those have run.
// The script thread counts the calls it hands over (made), the GUI thread
// those that have run (ran); they are level when nothing of the module is
// on its way.
struct WEXAModuleCalls
{
    quint64 made = 0;            // script thread
    std::atomic<quint64> ran{0}; // written on the GUI thread
};

// The counts of every module, and where the script thread waits for the
// GUI thread to run a module's calls. The GUI thread never waits here: it
// only counts and wakes.
struct WEXACallOrder
{
    // The sums over all modules: level, and nothing of any module is on its
    // way, which one load tells a call on the script thread.
    quint64 made = 0;            // script thread
    std::atomic<quint64> ran{0}; // written on the GUI thread
    // Script thread: the counts of each module the script has made such
    // calls of, kept for the runtime's life (modules go at its end; the
    // calls of one gone before count as run when they are dropped).
    std::unordered_map<const QObject *, std::unique_ptr<WEXAModuleCalls>> modules;
    // Script thread: the module counted last (calls come in runs of one
    // module), and its counts.
    const QObject *lastModule = nullptr;
    WEXAModuleCalls *lastCalls = nullptr;

    QMutex mutex;
    QWaitCondition moved;
    std::atomic<int> waiters{0};
    std::atomic<bool> ending{false};

    // Script thread: counts a call of module handed to the GUI thread;
    // answers the module's counts for the call to carry (they live as long
    // as this, longer than any call on its way).
    WEXAModuleCalls *count(const QObject *module);
    // GUI thread: one more of the module's calls has run, or waits in an
    // event loop of its own.
    void callRan(WEXAModuleCalls *calls);
    // Script thread: true once the calls of module handed over before now
    // have run; false when the run ends first (the GUI thread then runs no
    // more calls).
    bool await(const QObject *module)
    {
        return ran.load(std::memory_order_acquire) >= made || awaitModule(module);
    }
    // The run ends: every wait ends, now and later.
    void end();

private:
    bool awaitModule(const QObject *module);
};

// Calls of script-callable methods queued from the script thread to the
// GUI thread. Calls made one after the other ride on one posted event as
// long as that event is still the last one waiting in the GUI thread's
// queue: nothing posted there by anyone can then come between them, so
// they run in their order among all the thread's events, with one event
// and one wake-up for the lot instead of one each.
// A call's arguments; as many as most methods take are held in place.
constexpr int MaxCallArgs = 10;
using WEXACallArgs = QVarLengthArray<QVariant, 4>;

struct WEXAGuiCall
{
    QPointer<WEXAModule> module;
    WEXAMethodInfo info;
    WEXACallArgs args;
    // Of a call the script thread made: its module's counts, told once the
    // call has run (or was dropped with its module).
    WEXAModuleCalls *order = nullptr;
};

struct WEXAGuiCallQueue
{
    // Recursive: postEvent() deletes an event it cannot queue at once, and
    // the event's destructor takes this lock, held while it posts.
    QRecursiveMutex mutex;
    // The event that still takes calls: posted, and not yet delivered,
    // dropped or overtaken by another event.
    class WEXAGuiCallsEvent *open = nullptr;
};

class WEXAGuiCallsEvent : public QEvent
{
public:
    explicit WEXAGuiCallsEvent(const QSharedPointer<WEXAGuiCallQueue> &queue);
    ~WEXAGuiCallsEvent() override;
    static QEvent::Type eventType();

    QSharedPointer<WEXAGuiCallQueue> queue;
    std::vector<WEXAGuiCall> calls; // under queue->mutex while open
};

// Lives on the GUI thread and runs the calls of the events posted to it,
// in order. A call that processes events itself (a modal overlay, a
// dialog, any nested loop) lets the calls queued behind it run inside, as
// they did when each call was an event of its own: when such a loop is
// about to wait, an event of the first priority hands them over before
// anything posted after them.
//
// A call that waits in such a loop (a message box's, or a wait for the
// script thread) counts as run for the order of its module's calls (see
// WEXAModuleCalls) once the loop is about to wait: it has done what it does
// before it waits, and the script thread, which may wait for that, never
// waits on the end of a loop that may itself need the script thread.
class WEXAGuiCallRunner : public QObject
{
public:
    explicit WEXAGuiCallRunner(WEXACallOrder *order) : m_order(order) {}
    bool event(QEvent *event) override;

private:
    void runPending();
    void loopAboutToWait();

    WEXACallOrder *m_order;
    std::deque<WEXAGuiCall> m_pending; // queued, not yet started
    // The counts of the calls running (innermost last) that have not been
    // told yet; null for a call that keeps no order.
    std::vector<WEXAModuleCalls *> m_untold;
    int m_running = 0; // calls running, counting those nested in others
    bool m_watching = false;
    bool m_wakePosted = false;
};

class WEXABridgePrivate
{
public:
    WEXARuntime *runtime = nullptr;
    UIManager *uiManager = nullptr;
    EventDispatcher *dispatcher = nullptr;
    Networking *networking = nullptr;
    ImageLoader *imageLoader = nullptr;
    QThread *jsThread = nullptr;
    QPointer<QObject> jsContext; // lives on the script thread

    mutable QMutex deliveryMutex;
    std::deque<WEXADelivery> pending;
    bool flushScheduled = false;
    WEXAScriptSink *sink = nullptr;

    QMutex callbackMutex;
    qint64 nextCallbackId = 1;
    // The ids of one call are consecutive: each live id maps to the first
    // id of its call and their number. Answering one releases them all.
    struct CallbackGroup
    {
        qint64 first;
        int count;
    };
    QHash<qint64, CallbackGroup> liveCallbacks;

    bool debug = false;

    // Calls to the GUI thread (see WEXAGuiCallsEvent); the runner is made
    // with the bridge, on its thread.
    QSharedPointer<WEXAGuiCallQueue> guiCalls;
    WEXACallOrder callOrder;
    std::unique_ptr<WEXAGuiCallRunner> guiRunner;
    // Script thread: callOrder.await(), with the error of a refused call.
    bool awaitGuiCalls(WEXAModule *module, QString *error);
    // Queues a call to the GUI thread; hands over the calls held
    // (gathered), in order. Under no lock.
    void queueGuiCall(WEXAGuiCall &&call);
    void handOverGathered();
    // Under guiCalls->mutex: the event that takes the next calls, a new
    // one (*isNew) to post once filled.
    WEXAGuiCallsEvent *openGuiCallsEvent(bool *isNew);
    void postGuiCallsEvent(WEXAGuiCallsEvent *event);
    // Script thread: the depth of open gatherings and the calls they hold.
    int gatherDepth = 0;
    std::vector<WEXAGuiCall> gathered;
    qint64 gatheredBytes = 0; // the bytes of their byte-array arguments
    QElapsedTimer gatheredSince; // started with the first call held

    // Under deliveryMutex: has flushDeliveries() run on the script thread
    // unless it is already on its way.
    void scheduleFlush(WEXABridge *q);
    // Script thread: flushDeliveries() at every turn of its event loop
    // when one is due; false when the thread has no event dispatcher.
    bool watchJsLoop(WEXABridge *q);
    bool watchingJsLoop = false; // script thread
    bool inLoopTurn = false;     // script thread: in such a flush
};

#endif // WEXABRIDGE_P_H
