#ifndef WEXAHOSTSIGNALS_H
#define WEXAHOSTSIGNALS_H

#include <functional>
#include <thread>

// SIGINT and SIGTERM end the run in order, as wexa.exit() does, instead of
// killing the host on the spot: the children the modules started are
// stopped and the host's temporary folder goes.
//
// catchSignals() installs the handlers. main() calls it first, before
// anything that takes time (the application object, the libraries). Before
// main(), while the system loads the libraries the host is linked with, a
// signal takes its default action and kills the host on the spot.
// The handler only writes the signal's number to a pipe, which keeps it for
// whatever reads it later. A WEXAHostSignals reads the pipe on a thread of
// its own and calls its function there for each signal, also for those
// caught before it existed: a signal is seen whatever the GUI and the script
// thread do. An end that comes before there is one (a bad command line)
// asks takeCaught(). The handlers stay for a second signal (the host then
// ends at once, see WEXAHostWatchdog::endNow()); a third signal of a kind
// takes its default action, for a host whose end hangs.
//
// SIGPIPE is not among them: it is ignored from the process's first moment
// on (main.cpp), and a write without a reader fails with EPIPE.
//
// Created and destroyed on the GUI thread; the function runs on the
// reading thread, which the destructor stops and joins.
class WEXAHostSignals
{
public:
    // Once per process, on the main thread before any other thread starts;
    // answers whether the handlers are in place. Also unblocks the signals:
    // a mask inherited from the parent would keep them pending for good (one
    // sent meanwhile, even before the host started, comes now).
    static bool catchSignals();
    // The first signal caught that no WEXAHostSignals has read (taken from
    // the pipe), 0 for none. For an end before a WEXAHostSignals exists.
    static int takeCaught();
    // The exit code a shell gives a program ended by signal: 128 + its number.
    static int exitCode(int signal) { return 128 + signal; }
    // The signal's name ("SIGINT").
    static const char *name(int signal);

    // received(signal) runs on the reading thread.
    explicit WEXAHostSignals(std::function<void(int)> received);
    ~WEXAHostSignals();

private:
    void read();

    std::function<void(int)> m_received;
    int m_stop[2] = {-1, -1}; // written by the destructor to end the thread
    std::thread m_thread;
};

#endif // WEXAHOSTSIGNALS_H
