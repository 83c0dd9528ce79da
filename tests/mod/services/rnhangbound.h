// A bound on calls that must come back at once.

#ifndef RNHANGBOUND_H
#define RNHANGBOUND_H

#include <QtCore/QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the test process when it is still alive after seconds: a call that
// waits on a peer that never comes (a FIFO's writer) then fails the test at
// the bound instead of holding CI until the run's time-out. Make one on the
// stack around the calls; its end lifts the bound.
class RNHangBound
{
public:
    RNHangBound(const char *what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; }))
                  qFatal("%s: no answer within %d s", what, seconds);
          })
    {
    }
    ~RNHangBound()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    RNHangBound(const RNHangBound &) = delete;
    RNHangBound &operator=(const RNHangBound &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

#endif // RNHANGBOUND_H
