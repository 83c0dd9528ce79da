#ifndef WEXAHOSTSIGNALS_H
#define WEXAHOSTSIGNALS_H

#include <functional>
#include <thread>

// SIGINT and SIGTERM end the run in order, as wexa.exit() does, instead of
// killing the host on the spot: the children the modules started are
// stopped and the host's temporary folder goes.
//
// catchSignals() installs the handlers (before the application object, so
// that no signal is lost meanwhile); the handler only writes the signal's
// number to a pipe. A WEXAHostSignals reads the pipe on a thread of its own
// and calls its function there for each signal, also for those caught before
// it existed: a signal is seen whatever the GUI and the script thread do. The
// handlers stay for a second signal (the host then ends at once, see
// WEXAHostWatchdog::endNow()); a third signal of a kind takes its default
// action, for a host whose end hangs.
//
// Created and destroyed on the GUI thread; the function runs on the
// reading thread, which the destructor stops and joins.
class WEXAHostSignals
{
public:
    // Once per process; answers whether the handlers are in place.
    static bool catchSignals();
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
