#include "wexahostsignals.h"

#include <wexadescendants.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <ucontext.h>
#include <unistd.h>

#include <utility>

namespace {

// The signals that end a run, as far as they are taken: those the host was
// started with ignored are not among them.
const int Ending[] = {SIGHUP, SIGINT, SIGTERM, SIGXCPU};
// Ignored at start, these stay ignored (`nohup`, a service manager that
// ignores the hang-up): the user asked the run to go on.
bool keepsIgnored(int signal)
{
    return signal == SIGHUP || signal == SIGXCPU;
}

// Set once by holdSignals(), before any other thread exists; read only after.
sigset_t s_held;
bool s_holding = false;
// The descriptor the held signals are taken from; made once, kept for the
// life of the process.
int s_fd = -1;

// A thread that unblocked the held signals took one: blocks them in it from
// the handler's return on and sends the signal to the process again, where
// the reading thread takes it (or a thread that has them unblocked still,
// which comes here in turn).
void onStraySignal(int signal, siginfo_t *, void *context)
{
    const int saved = errno;
    auto *state = static_cast<ucontext_t *>(context);
    for (int held : Ending) {
        if (sigismember(&s_held, held) == 1)
            sigaddset(&state->uc_sigmask, held);
    }
    ::kill(::getpid(), signal);
    errno = saved;
}

void setAction(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// The held signals' default actions again, unblocked in the calling thread:
// the next one ends the host at once. With keepHangUp, SIGHUP stays held:
// a hang-up already taken comes again when a terminal closes, and a repeat
// is no new signal.
void restoreDefaults(bool keepHangUp)
{
    sigset_t restored = s_held;
    if (keepHangUp)
        sigdelset(&restored, SIGHUP);
    for (int signal : Ending) {
        if (sigismember(&restored, signal) == 1)
            setAction(signal, SIG_DFL);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &restored, nullptr);
}

// Under equal soft and hard CPU time limits (`ulimit -t N` sets both) the
// kernel's first word is SIGKILL at N seconds: no SIGXCPU comes before it,
// and the run would end without its end, its programs left running. A CPU
// time clock of the process's own then sends SIGXCPU first, Margin (half the
// limit for a limit under twice Margin) before the hard limit, which leaves
// the orderly end that much CPU time (it takes tens of milliseconds; built
// with AddressSanitizer more than a second on a loaded machine, so there
// Margin is three seconds in place of one). The
// limits stay as the user set them: the programs the host starts inherit
// them. Under a soft limit below the hard one the kernel sends SIGXCPU
// itself, at least a second before SIGKILL. The timer is not inherited by
// children and lives as long as the process.
void armCpuTimeLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    static const double Margin = 3.0; // seconds
#else
    static const double Margin = 1.0; // seconds
#endif
    struct rlimit limit = {};
    if (sigismember(&s_held, SIGXCPU) != 1 || ::getrlimit(RLIMIT_CPU, &limit) != 0
        || limit.rlim_max == RLIM_INFINITY || limit.rlim_max == 0 || limit.rlim_cur < limit.rlim_max)
        return;
    const double hard = double(limit.rlim_max);
    const double at = hard - std::min(Margin, hard / 2);
    struct sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    timer_t timer;
    if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0)
        return;
    struct itimerspec when = {};
    double whole = 0;
    when.it_value.tv_nsec = long(std::modf(at, &whole) * 1e9);
    when.it_value.tv_sec = time_t(whole);
    // From the process's start: the clock counts the CPU time the limit
    // counts, that of the program this process was before its exec too.
    ::timer_settime(timer, TIMER_ABSTIME, &when, nullptr);
}

// In a child of the host, after fork(): the signal state a new program
// expects, and none of the host's descriptors for it (libcurl makes its
// sockets without close-on-exec). Qt starts some programs itself
// (QProcess::startDetached, which QDesktopServices uses) with its own fork.
void prepareChild()
{
    WEXADescendants::prepareExec();
}

} // namespace

void WEXAHostSignals::holdSignals()
{
    if (s_holding)
        return;
    sigemptyset(&s_held);
    for (int signal : Ending) {
        struct sigaction current = {};
        if (keepsIgnored(signal) && ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaddset(&s_held, signal);
    }
    ::sigprocmask(SIG_BLOCK, &s_held, nullptr);
    s_holding = true;
    // A write into a pipe without a reader fails with EPIPE, a write past
    // the file size limit with EFBIG, instead of killing the host.
    setAction(SIGPIPE, SIG_IGN);
    setAction(SIGXFSZ, SIG_IGN);
}

bool WEXAHostSignals::catchSignals()
{
    if (s_fd >= 0)
        return true;
    holdSignals();
    ::pthread_atfork(nullptr, nullptr, prepareChild);
    // Close-on-exec: the children the modules start do not inherit it.
    s_fd = ::signalfd(-1, &s_held, SFD_CLOEXEC | SFD_NONBLOCK);
    if (s_fd < 0) {
        // Nothing would take them: they end the host as they would any
        // program.
        restoreDefaults(false);
        return false;
    }
    struct sigaction stray = {};
    stray.sa_sigaction = onStraySignal;
    stray.sa_mask = s_held;
    stray.sa_flags = SA_SIGINFO | SA_RESTART;
    for (int signal : Ending) {
        if (sigismember(&s_held, signal) == 1)
            ::sigaction(signal, &stray, nullptr);
    }
    armCpuTimeLimit();
    return true;
}

int WEXAHostSignals::takeCaught()
{
    if (s_fd < 0)
        return 0;
    signalfd_siginfo info = {};
    ssize_t read;
    do {
        read = ::read(s_fd, &info, sizeof info);
    } while (read < 0 && errno == EINTR);
    return read == ssize_t(sizeof info) ? int(info.ssi_signo) : 0;
}

const char *WEXAHostSignals::name(int signal)
{
    switch (signal) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGXCPU:
        return "SIGXCPU";
    default:
        return "a signal";
    }
}

WEXAHostSignals::WEXAHostSignals(std::function<void(int)> received)
    : m_received(std::move(received))
{
    if (s_fd < 0)
        return;
    // Without its pipe the thread could not be stopped: it does not start,
    // and the signals held for it would never be taken.
    if (::pipe2(m_stop, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_threadError = errno;
        return;
    }
    // pthread_create answers its failure (a process limit, `ulimit -u`)
    // where std::thread would throw.
    m_threadError = ::pthread_create(&m_thread, nullptr, [](void *self) -> void * {
        static_cast<WEXAHostSignals *>(self)->read();
        return nullptr;
    }, this);
    m_running = m_threadError == 0;
    // By its name a look at the host's threads (top -H, /proc) tells it.
    if (m_running)
        ::pthread_setname_np(m_thread, "wexa-signals");
}

WEXAHostSignals::~WEXAHostSignals()
{
    if (m_running) {
        m_stopping = true;
        const char stop = 0;
        while (::write(m_stop[1], &stop, 1) < 0 && errno == EINTR) {
        }
        ::pthread_join(m_thread, nullptr);
    }
    for (int fd : m_stop) {
        if (fd >= 0)
            ::close(fd);
    }
}

void WEXAHostSignals::read()
{
    int count = 0;
    bool hungUp = false;
    for (;;) {
        pollfd fds[2] = {{s_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0) {
            if (m_stopping)
                return;
            char stray[64];
            const ssize_t got = ::read(m_stop[0], stray, sizeof stray);
            if (m_stopping || got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                return;
        }
        // In the order the kernel hands them over: of those pending at once,
        // the lowest number first.
        signalfd_siginfo taken[8];
        ssize_t read;
        while ((read = ::read(s_fd, taken, sizeof taken)) > 0) {
            for (size_t i = 0; i < size_t(read) / sizeof *taken; ++i) {
                const int signal = int(taken[i].ssi_signo);
                // A terminal that closes hangs up twice: the shell passes
                // its SIGHUP on to its jobs, and the kernel hangs up the
                // foreground group as the shell ends. A repeat is the same
                // hang-up: it is not passed on, and counts for nothing.
                if (signal == SIGHUP) {
                    if (hungUp)
                        continue;
                    hungUp = true;
                }
                m_received(signal);
                // From the second signal on, the host is ending at once; a
                // third one need not wait for that.
                if (++count == 2)
                    restoreDefaults(hungUp);
            }
        }
    }
}
