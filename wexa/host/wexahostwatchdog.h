#ifndef WEXAHOSTWATCHDOG_H
#define WEXAHOSTWATCHDOG_H

#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>
#include <QtCore/QVarLengthArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <pthread.h>

class QObject;
class WEXAScriptHost;

// Chooses the run's exit code once (the first of the script's end, a signal
// and the time-out holds) and makes sure that a run asked to end does end.
//
// A thread of its own watches the run, whatever thread is stuck (a timer on
// the GUI thread cannot fire while a module blocks that thread). At the
// time-out, or when endRun() is called (a signal), it prints why, stops the
// script and asks the GUI thread to end the run in order. When the run has
// not ended a grace period later (5 s of the run's own time: time its
// threads stood ready without a processor is added, up to 60 s in all) (the GUI or the script thread blocked in
// native code, a shutdown that hangs), it ends the process itself: it
// removes the files the modules recorded as temporary (wexatempfiles.h),
// stops what descends from the host in its session (the programs the
// modules started and what they left: WEXADescendants::stop()), removes
// the host's temporary folder and calls _exit() with the chosen code;
// a code of 0 becomes ForcedCode, for a run whose end was forced is no
// success.
//
// The script's code is chosen on the script thread as the script gives it,
// not when the GUI thread gets to the end it asks for: a forced end tells a
// script's 0 even when the GUI thread was held before it got there.
//
// Created and destroyed on the GUI thread; every function is thread-safe.
class WEXAHostWatchdog
{
public:
    static const int TimeoutCode = 124;
    // The exit code of a run the host ended by force after its script had
    // asked for 0 (its end hung, or never reached the GUI thread).
    static const int ForcedCode = 125;

    WEXAHostWatchdog() = default;
    ~WEXAHostWatchdog();

    // Starts the thread, and the clock of a time-out of seconds (none when
    // seconds <= 0). endOnGui(code) ends the run in order; it is called on
    // guiObject's thread, which outlives the watchdog. tempDir: the host's
    // own temporary folder, removed by an end the host forces; empty for none.
    // Answers 0, or the system's error number when the thread could not
    // start (a process limit reached, `ulimit -u`): nothing watches then.
    int start(double seconds, QObject *guiObject, std::function<void(int)> endOnGui, const QString &tempDir);
    // The script to stop at the end; nullptr before the host goes.
    void setHost(WEXAScriptHost *host);
    // Chooses code unless a code is chosen; answers whether this call chose.
    // What is chosen is the code as the process ends with it, its low 8 bits
    // (a script's -1 is 255, its 256 is 0).
    bool choose(int code);
    // The chosen code (0 to 255), -1 while none is.
    int code() const { return m_code.load(); }
    // Ends the run with code: when this call chooses it, prints
    // "wexa-host: <reason>", stops the script and asks the GUI thread to end
    // the run. Either way the grace period runs from the first such call.
    void endRun(int code, const QString &reason);
    // Ends the process now as the grace period's end does, with the chosen
    // code (code when none is).
    void endNow(int code);
    // When the host will end the process itself unless the run has ended by
    // then: the end of the grace period once it runs, the time-out's plus
    // the grace period before; forever without a time-out. What the run's
    // orderly end does (--grab's pictures) must be done before.
    QDeadlineTimer forcedEnd() const;

private:
    using Clock = std::chrono::steady_clock;
    void watch(double seconds);
    // Called with m_mutex held.
    bool endRunLocked(int code, const QString &reason);
    qint64 runDelayGrowth();
    [[noreturn]] void forceEnd();

    std::atomic<int> m_code{-1};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;              // guarded by m_mutex
    bool m_ending = false;                // guarded by m_mutex: the grace period runs
    bool m_endNow = false;                // guarded by m_mutex
    Clock::time_point m_graceEnd;         // guarded by m_mutex
    WEXAScriptHost *m_host = nullptr;     // guarded by m_mutex
    struct ThreadDelay
    {
        long tid;
        qint64 delay;
    };
    QVarLengthArray<ThreadDelay, 64> m_delays; // guarded by m_mutex
    // Set before the thread starts.
    Clock::time_point m_timeoutEnd = Clock::time_point::max(); // max: no time-out
    QObject *m_guiObject = nullptr;
    std::function<void(int)> m_endOnGui;
    QString m_tempDir;
    pthread_t m_thread = {};
    bool m_running = false;
    double m_seconds = 0;
};

#endif // WEXAHOSTWATCHDOG_H
