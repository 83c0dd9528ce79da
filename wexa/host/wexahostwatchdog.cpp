#include "wexahostwatchdog.h"
#include "wexascripthost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

// How long an orderly end may take after the time-out.
const std::chrono::seconds Grace(5);

void printLine(const QString &text)
{
    fprintf(stderr, "wexa-host: %s\n", text.toUtf8().constData());
    fflush(stderr);
}

} // namespace

WEXAHostWatchdog::~WEXAHostWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WEXAHostWatchdog::start(double seconds, QObject *guiObject)
{
    if (seconds <= 0 || m_thread.joinable())
        return;
    m_guiObject = guiObject;
    m_thread = std::thread([this, seconds] { watch(seconds); });
}

void WEXAHostWatchdog::setHost(WEXAScriptHost *host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_host = host;
}

bool WEXAHostWatchdog::choose(int code)
{
    int none = -1;
    return m_code.compare_exchange_strong(none, code);
}

void WEXAHostWatchdog::watch(double seconds)
{
    using Clock = std::chrono::steady_clock;
    // The options bound seconds (24 days at most): the clock's arithmetic stays in range.
    const auto delay = std::chrono::duration<double>(seconds);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_until(lock, Clock::now() + std::chrono::duration_cast<Clock::duration>(delay),
                          [this] { return m_stopping; }))
        return;
    if (choose(TimeoutCode)) {
        printLine(QStringLiteral("time-out after %1 s").arg(seconds));
        if (m_host)
            m_host->interrupt();
        // Queued: the GUI thread ends its loop when it is free to.
        if (m_guiObject)
            QMetaObject::invokeMethod(m_guiObject, [] { QCoreApplication::exit(TimeoutCode); }, Qt::QueuedConnection);
    }
    if (m_wake.wait_for(lock, Grace, [this] { return m_stopping; }))
        return;
    printLine(QStringLiteral("the run did not stop; exiting"));
    _exit(code());
}
