#include "wexareaper.h"
#include "wexadescendants.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// While the first ended child is not adopted: how soon the reaper looks
// again (Qt reaps its own through its event loop or its handler),
// and after how long it rather goes through the children one by one, at
// most once in that time.
constexpr milliseconds LookAgain(20);
constexpr milliseconds GoThrough(250);
// How often the handler is checked to be in place.
constexpr milliseconds CheckHandler(1000);
// The most ended children one look reaps before it lets the loop run.
constexpr int LookBound = 4096;

// Written by the handler, read on the reaper's thread; made once and kept
// for the process's life (the handler may run at any time).
int wakeFds[2] = {-1, -1};
std::atomic<bool> handlerInstalled{false};

// Every handler ours was put in place over, called from ours in the order
// they came, for the process's life: Qt's (QProcess reaps what it forks in
// it), then any a library set later, each of which may call only the one
// it replaced (ours). Forgetting one would cut it out for good. Append-only
// and written on one thread (the reaper's): an entry is whole before the
// count that shows it to the handler grows.
struct Chained
{
    void (*handler)(int);
    void (*action)(int, siginfo_t *, void *); // with SA_SIGINFO
};
constexpr int ChainCapacity = 32;
Chained chained[ChainCapacity];
std::atomic<int> chainedCount{0};
// Whether a chained handler wants to hear of its children's stops.
bool stopsWanted = false;

// The threads running the handler now. A chained handler that calls the one
// it replaced calls ours again, on the same thread: ours then returns at
// once, and each handler runs once a signal.
constexpr int HandlerSlots = 64;
std::atomic<pid_t> inHandler[HandlerSlots];

void onChild(int signal, siginfo_t *info, void *context);

bool isOurs(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == onChild;
}

// The function action calls; none for SIG_DFL and SIG_IGN.
Chained entryOf(const struct sigaction &action)
{
    Chained entry = {};
    if (action.sa_flags & SA_SIGINFO)
        entry.action = action.sa_sigaction;
    else if (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)
        entry.handler = action.sa_handler;
    return entry;
}

void onChild(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    const pid_t thread = ::gettid();
    for (int i = 0; i < HandlerSlots; ++i) {
        if (inHandler[i].load() == thread) {
            errno = savedErrno;
            return;
        }
    }
    int slot = -1;
    for (int i = 0; i < HandlerSlots && slot < 0; ++i) {
        pid_t none = 0;
        if (inHandler[i].compare_exchange_strong(none, thread))
            slot = i;
    }
    // Without a slot a handler calling back would not be told from a new
    // signal: the others are not called (64 threads in the handler at once).
    const int count = slot >= 0 ? chainedCount.load(std::memory_order_acquire) : 0;
    // While another handler is in place (until the check puts ours back)
    // ours runs because that one called it: that one has run.
    Chained top = {};
    struct sigaction current;
    if (count > 0 && ::sigaction(SIGCHLD, nullptr, &current) == 0 && !isOurs(current))
        top = entryOf(current);
    for (int i = 0; i < count; ++i) {
        if (chained[i].action == top.action && chained[i].handler == top.handler)
            continue;
        errno = savedErrno;
        if (chained[i].action)
            chained[i].action(signal, info, context);
        else
            chained[i].handler(signal);
    }
    // After the others: what Qt reaps in its handler is gone when the
    // reaper looks.
    if (wakeFds[1] >= 0) {
        const char byte = 0;
        // Non-blocking: a full pipe has a wake-up in it already.
        [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
    }
    if (slot >= 0)
        inHandler[slot].store(0);
    errno = savedErrno;
}

// Adds the handler of action to those ours calls, unless it is there or is
// none (SIG_DFL, SIG_IGN); false when there is no room.
bool chain(const struct sigaction &action)
{
    const Chained entry = entryOf(action);
    if (!entry.action && !entry.handler)
        return true;
    const int count = chainedCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        if (chained[i].action == entry.action && chained[i].handler == entry.handler)
            return true;
    }
    if (count == ChainCapacity)
        return false;
    chained[count] = entry;
    chainedCount.store(count + 1, std::memory_order_release);
    // A handler that wants the stops of its children keeps getting them.
    if (!(action.sa_flags & SA_NOCLDSTOP))
        stopsWanted = true;
    return true;
}

// Puts the handler in place over the one there now, which it then calls
// with every other it was put over. On the reaper's thread.
bool installHandler()
{
    struct sigaction current;
    if (::sigaction(SIGCHLD, nullptr, &current) != 0)
        return false;
    if (isOurs(current))
        return true;
    // The other handler is recorded before ours can run and call it. With
    // no room left it stays in place, ours out (it may call ours).
    if (!chain(current))
        return false;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = onChild;
    action.sa_flags = SA_SIGINFO | SA_RESTART | (stopsWanted ? 0 : SA_NOCLDSTOP);
    sigfillset(&action.sa_mask);
    struct sigaction replaced;
    if (::sigaction(SIGCHLD, &action, &replaced) != 0)
        return false;
    // One set between the two calls is called too.
    if (!isOurs(replaced) && !chain(replaced)) {
        ::sigaction(SIGCHLD, &replaced, nullptr);
        return false;
    }
    handlerInstalled.store(true);
    return true;
}

// Reaps the ended children that are adopted, on the reaper's thread.
class Reaper : public QObject
{
public:
    Reaper()
        : m_notifier(wakeFds[0], QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            char bytes[256];
            while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
            }
            look();
        });
        m_again.setSingleShot(true);
        connect(&m_again, &QTimer::timeout, this, [this] { look(); });
        m_check.setInterval(CheckHandler);
        connect(&m_check, &QTimer::timeout, this, [this] {
            struct sigaction current;
            if (::sigaction(SIGCHLD, nullptr, &current) == 0 && !isOurs(current) && installHandler())
                look();
        });
        m_check.start();
    }

    // Reaps the adopted children that have ended; answers how many.
    int look()
    {
        int reaped = 0;
        const pid_t ownGroup = ::getpgrp();
        for (int i = 0; i < LookBound; ++i) {
            siginfo_t info;
            memset(&info, 0, sizeof info);
            // The first ended child, left ended (WNOWAIT): it may be Qt's.
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
                if (errno == EINTR)
                    continue;
                break; // no children
            }
            const pid_t pid = info.si_pid;
            if (pid == 0)
                break; // none ended
            if (!WEXADescendants::isKept(pid) && ::getpgid(pid) != ownGroup) {
                memset(&info, 0, sizeof info);
                if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG) == 0 && info.si_pid == pid)
                    ++reaped;
                continue;
            }
            // Qt's, or a fork of a library in this process's group: the ones
            // that ended after it wait behind it.
            return reaped + blockedBy(pid);
        }
        if (reaped == LookBound)
            m_again.start(0);
        m_blocker = 0;
        return reaped;
    }

private:
    int blockedBy(pid_t pid)
    {
        const Clock::time_point now = Clock::now();
        if (pid != m_blocker) {
            m_blocker = pid;
            m_blockedSince = now;
        }
        if (now - m_blockedSince < GoThrough) {
            m_again.start(LookAgain);
            return 0;
        }
        const Clock::duration sinceLast = now - m_lastGoneThrough;
        if (sinceLast < GoThrough) {
            m_again.start(std::chrono::duration_cast<milliseconds>(GoThrough - sinceLast) + milliseconds(1));
            return 0;
        }
        // It stays: the ended ones behind it are found one child at a time.
        // Then only the next end looks again.
        m_lastGoneThrough = now;
        return WEXADescendants::reapEndedChildren();
    }

    QSocketNotifier m_notifier;
    QTimer m_again;
    QTimer m_check;
    pid_t m_blocker = 0;
    Clock::time_point m_blockedSince;
    Clock::time_point m_lastGoneThrough;
};

// The reaper of the running application, on its thread.
QPointer<Reaper> reaper;

} // namespace

bool WEXAReaper::start()
{
    if (reaper)
        return true;
    if (wakeFds[0] < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        wakeFds[0] = fds[0];
        wakeFds[1] = fds[1];
    }
    if (!installHandler())
        return false;
    auto *created = new Reaper;
    // Goes with the application, before its thread's dispatcher does.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        created->setParent(app);
    reaper = created;
    // What ended before the handler was there.
    reaper->look();
    return true;
}

bool WEXAReaper::isRunning()
{
    return !reaper.isNull();
}

int WEXAReaper::reapNow()
{
    return reaper ? reaper->look() : 0;
}
