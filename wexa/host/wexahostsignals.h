#ifndef WEXAHOSTSIGNALS_H
#define WEXAHOSTSIGNALS_H

#include <atomic>
#include <functional>

#include <pthread.h>

// The signals that end a run end it in order, as wexa.exit() does, instead
// of killing the host on the spot: the children the modules started are
// stopped and the host's temporary folder goes. They are SIGINT, SIGTERM,
// SIGHUP (the terminal the run was started from closed) and SIGXCPU (the
// CPU time limit, `ulimit -t`, was reached); the exit code is the one a
// shell gives a program the signal ended. SIGHUP and SIGXCPU are left alone
// when the host was started with them ignored (`nohup`): the run goes on.
// Under equal soft and hard CPU time limits, where the kernel's first word
// would be SIGKILL at the hard limit, the host sends itself SIGXCPU a second
// of CPU time before it (half the limit for a limit under two seconds).
//
// From the process's first moment (holdSignals(), from main.cpp's preinit
// entry) every thread blocks them: no handler ever runs for them, and the
// kernel keeps them pending for the process. One thread takes them from
// there through a signalfd, and the kernel hands pending standard signals
// over lowest number first: SIGINT sent before SIGTERM, or with it, is
// always taken first, however busy the other threads are. A thread that
// unblocks them (a library's; none of Qt's, GStreamer's or Chromium's does)
// gets a handler that blocks them in it again and sends the signal back to
// the process, for the reading thread: the run still ends in order, but a
// signal such a thread took may count after one sent later.
//
// catchSignals(), first in main(), opens the signalfd. A WEXAHostSignals
// reads it on a thread of its own and calls its function there for each
// signal, also for those that came before it existed: a signal is seen
// whatever the GUI and the script thread do. An end that comes before there
// is one (a bad command line) asks takeCaught(). A second signal ends the
// host at once (WEXAHostWatchdog::endNow()); from then on the signals have
// their default actions, so that a third one ends a host whose end hangs.
// A SIGHUP that repeats one taken is not passed on and counts for nothing:
// a terminal that closes hangs up twice (the shell passes its hang-up on to
// its jobs, and the kernel hangs up the foreground group as the shell ends),
// and it stays held once taken, so that the repeat never kills a host whose
// end was forced.
//
// What is taken is what is sent to the process (kill(), a terminal, a
// service manager, the CPU time limit) or to the reading thread. A signal
// sent to another thread of the host (tgkill(), pthread_kill(), raise() in a
// library) stays pending on that thread, which holds it, for good: a
// signalfd reads only its reader's and the process's pending signals, and
// unblocking them anywhere for a handler that passes them on would give up
// the order above and make the blocking calls of every thread fail with
// EINTR.
//
// SIGPIPE and SIGXFSZ are ignored from the first moment on: a write without
// a reader fails with EPIPE, a write past the file size limit (`ulimit -f`)
// with EFBIG, and the script or module that wrote answers the error.
//
// Every program the host starts gets what a new program expects: no signal
// blocked, SIGPIPE and SIGXFSZ at their default actions, no descriptor of
// the host's beyond the standard three (WEXADescendants::prepareExec(), also
// from a fork handler for the programs Qt starts itself).
//
// Created and destroyed on the GUI thread; the function runs on the
// reading thread, which the destructor stops and joins.
class WEXAHostSignals
{
public:
    // Blocks the ending signals in the calling thread, the only one there
    // is then, and ignores SIGPIPE and SIGXFSZ; from main.cpp's preinit
    // entry. Async-signal-safe.
    static void holdSignals();
    // Once per process, on the main thread before any other thread starts;
    // answers whether the signals are taken (without a descriptor for them
    // they get their default actions back).
    static bool catchSignals();
    // The first signal that no WEXAHostSignals has read (taken from the
    // process's pending ones), 0 for none. For an end before a
    // WEXAHostSignals exists.
    static int takeCaught();
    // The exit code a shell gives a program ended by signal: 128 + its number.
    static int exitCode(int signal) { return 128 + signal; }
    // The signal's name ("SIGINT").
    static const char *name(int signal);

    // received(signal) runs on the reading thread.
    explicit WEXAHostSignals(std::function<void(int)> received);
    ~WEXAHostSignals();
    // The system's error number when the reading thread could not start
    // (a process limit reached, `ulimit -u`; no descriptor left for its
    // pipe, `ulimit -n`), else 0.
    int threadError() const { return m_threadError; }

private:
    void read();

    std::function<void(int)> m_received;
    // The destructor sets m_stopping and writes to m_stop to end the thread;
    // a byte from elsewhere (a script writing to /dev/fd/N) ends nothing.
    std::atomic<bool> m_stopping{false};
    int m_stop[2] = {-1, -1};
    pthread_t m_thread = {};
    bool m_running = false;
    int m_threadError = 0;
};

#endif // WEXAHOSTSIGNALS_H
