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

#include <functional>
#include <deque>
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
class WEXAGuiCallRunner : public QObject
{
public:
    bool event(QEvent *event) override;

private:
    void runPending();
    void loopAboutToWait();

    std::deque<WEXAGuiCall> m_pending; // queued, not yet started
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
    std::unique_ptr<WEXAGuiCallRunner> guiRunner;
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
