#include "wexabridge_p.h"

// Calls in script order (WEXACallOrder): the counts of the script thread and
// the GUI thread, and the script thread's wait.

WEXAModuleCalls *WEXACallOrder::count(const QObject *module)
{
    if (module != lastModule) {
        std::unique_ptr<WEXAModuleCalls> &calls = modules[module];
        if (!calls)
            calls.reset(new WEXAModuleCalls);
        lastModule = module;
        lastCalls = calls.get();
    }
    ++lastCalls->made;
    ++made;
    return lastCalls;
}

void WEXACallOrder::callRan(WEXAModuleCalls *calls)
{
    // The module's count before the sum: a sum seen level means every
    // module's is. Sequentially consistent with a waiter's count of itself
    // and its loads: either it sees these counts or this sees it waiting.
    calls->ran.fetch_add(1);
    ran.fetch_add(1);
    if (waiters.load() > 0) {
        QMutexLocker lock(&mutex);
        moved.wakeAll();
    }
}

bool WEXACallOrder::awaitModule(const QObject *module)
{
    const auto it = modules.find(module);
    if (it == modules.end())
        return true; // none of its calls handed over
    const WEXAModuleCalls *calls = it->second.get();
    const quint64 target = calls->made;
    if (calls->ran.load() >= target)
        return true;
    // The GUI thread runs them in time, in whatever loop it is: it never
    // waits for this thread without running its posted events, and a call
    // that waits in a loop of its own counts as run.
    waiters.fetch_add(1);
    {
        QMutexLocker lock(&mutex);
        while (calls->ran.load() < target && !ending.load())
            moved.wait(&mutex);
    }
    waiters.fetch_sub(1);
    return calls->ran.load() >= target;
}

void WEXACallOrder::end()
{
    ending.store(true);
    QMutexLocker lock(&mutex);
    moved.wakeAll();
}
