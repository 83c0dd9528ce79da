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
// again (Qt reaps its own in the same turn of the event loop or the next),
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
// The handler that was in place before ours, called from ours.
struct sigaction previousAction;
std::atomic<bool> handlerInstalled{false};

// The threads running the handler now. A handler set after ours that calls
// the one it replaced (Qt's forkfd does) is called from ours once ours is
// back in place: on the same thread, ours then returns at once.
constexpr int HandlerSlots = 64;
std::atomic<pid_t> inHandler[HandlerSlots];

void onChild(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    const pid_t thread = ::gettid();
    int slot = -1;
    for (int i = 0; i < HandlerSlots; ++i) {
        if (inHandler[i].load() == thread) {
            errno = savedErrno;
            return;
        }
    }
    for (int i = 0; i < HandlerSlots && slot < 0; ++i) {
        pid_t none = 0;
        if (inHandler[i].compare_exchange_strong(none, thread))
            slot = i;
    }
    if (wakeFds[1] >= 0) {
        const char byte = 0;
        // Non-blocking: a full pipe has a wake-up in it already.
        [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
    }
    errno = savedErrno;
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction)
            previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    }
    if (slot >= 0)
        inHandler[slot].store(0);
    errno = savedErrno;
}

bool isOurs(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == onChild;
}

// Puts the handler in place over the one there now, which it then calls.
bool installHandler()
{
    struct sigaction current;
    if (::sigaction(SIGCHLD, nullptr, &current) != 0)
        return false;
    if (isOurs(current))
        return true;
    // The other handler is called with what it asked for; a handler that
    // wants the stops of its children keeps getting them.
    const bool chained = (current.sa_flags & SA_SIGINFO) ? current.sa_sigaction != nullptr
                                                         : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = onChild;
    action.sa_flags = SA_SIGINFO | SA_RESTART | (chained ? (current.sa_flags & SA_NOCLDSTOP) : SA_NOCLDSTOP);
    sigfillset(&action.sa_mask);
    // The old handler is recorded before ours can run and call it; while
    // ours is being replaced (a handler running now on another thread)
    // the previous record still names a valid handler or none.
    previousAction = current;
    if (::sigaction(SIGCHLD, &action, nullptr) != 0)
        return false;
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
