#ifndef WEXAHOSTWATCHDOG_H
#define WEXAHOSTWATCHDOG_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QObject;
class WEXAScriptHost;

// Chooses the run's exit code once: the first of the script's end and the
// time-out holds.
//
// With a time-out, a thread of its own ends a run that outlives it, whatever
// thread is stuck (a timer on the GUI thread cannot fire while a module
// blocks that thread). At the deadline it prints the time-out, stops the
// script and asks the GUI thread to end the run with code 124; when the run
// has not ended a grace period later (the GUI or the script thread blocked in
// native code, a shutdown that hangs) it ends the process with _exit() and
// the chosen code.
//
// Created and destroyed on the GUI thread; every function is thread-safe.
class WEXAHostWatchdog
{
public:
    static const int TimeoutCode = 124;

    WEXAHostWatchdog() = default;
    ~WEXAHostWatchdog();

    // Starts the clock. The end of the run is asked for by quitting the
    // event loop of guiObject's thread; guiObject outlives the watchdog.
    void start(double seconds, QObject *guiObject);
    // The script to stop at the deadline; nullptr before the host goes.
    void setHost(WEXAScriptHost *host);
    // Chooses code unless a code is chosen; answers whether this call chose.
    bool choose(int code);
    // The chosen code, -1 while none is.
    int code() const { return m_code.load(); }

private:
    void watch(double seconds);

    std::atomic<int> m_code{-1};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;              // guarded by m_mutex
    WEXAScriptHost *m_host = nullptr;     // guarded by m_mutex
    QObject *m_guiObject = nullptr;       // outlives the watchdog; set before the thread starts
    std::thread m_thread;
};

#endif // WEXAHOSTWATCHDOG_H
