#include "wexahostwatchdog.h"
#include "wexascripthost.h"

#include <wexadescendants.h>
#include <wexatempfiles.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// How long an orderly end may take once the run is asked to end: time of
// the run's own. While a thread of the run stands ready without a processor
// (a loaded machine, a sanitizer build among forty other programs), the
// grace's clock waits for it, up to GraceBound in all; a run that hangs
// (its threads blocked, or spinning on a free machine) is ended after Grace.
const std::chrono::seconds Grace(5);
const std::chrono::seconds GraceBound(60);
// How often the grace's clock looks at the run's waits for a processor.
const std::chrono::milliseconds GraceTick(200);


void printLine(const QString &text)
{
    fprintf(stderr, "wexa-host: %s\n", text.toUtf8().constData());
    fflush(stderr);
}

// Stops what the host leaves: every process that descends from it and is
// still in its session, the programs the modules started and what those
// left (the host is their subreaper), in the way the orderly end stops a
// program's group: SIGTERM, a grace, SIGKILL, the adopted ones reaped. What
// left the session on purpose (setsid, startDetached) runs on. System calls
// only, on this thread's stack.
void stopDescendants()
{
    WEXADescendants::stop(WEXADescendants::Scope::Everything);
}

} // namespace

// The scheduler counts the time each thread stood ready to run without a
// processor (/proc/self/task/TID/schedstat: run time, run delay and
// slices, in ns), and adds a wait to it once the thread runs again. Answers
// the longest wait one thread had since the previous call; a thread that
// came meanwhile counts whole. 0 when nothing can be read (a kernel without
// the counts, no descriptor left).
qint64 WEXAHostWatchdog::runDelayGrowth()
{
    QVarLengthArray<ThreadDelay, 64> now;
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = tasks >= 0 ? ::fdopendir(tasks) : nullptr;
    if (!dir) {
        if (tasks >= 0)
            ::close(tasks);
        return 0;
    }
    qint64 longest = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        char path[64];
        if (tid <= 0 || std::snprintf(path, sizeof path, "%ld/schedstat", tid) >= int(sizeof path))
            continue;
        const int fd = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[96];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        text[n] = 0;
        char *end = nullptr;
        std::strtoll(text, &end, 10);
        const qint64 delay = std::strtoll(end, nullptr, 10);
        now.append({tid, delay});
        const auto before = std::find_if(m_delays.cbegin(), m_delays.cend(),
                                         [tid](const ThreadDelay &t) { return t.tid == tid; });
        longest = std::max(longest, delay - (before != m_delays.cend() ? before->delay : 0));
    }
    ::closedir(dir);
    m_delays = now;
    return longest;
}

WEXAHostWatchdog::~WEXAHostWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_running)
        ::pthread_join(m_thread, nullptr);
}

int WEXAHostWatchdog::start(double seconds, QObject *guiObject, std::function<void(int)> endOnGui,
                            const QString &tempDir)
{
    if (m_running)
        return 0;
    m_guiObject = guiObject;
    m_endOnGui = std::move(endOnGui);
    m_tempDir = tempDir;
    if (seconds > 0) {
        // The options bound seconds (24 days at most): the clock's arithmetic stays in range.
        m_timeoutEnd = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    m_seconds = seconds;
    // pthread_create answers its failure (a process limit) where
    // std::thread would throw.
    const int error = ::pthread_create(&m_thread, nullptr, [](void *self) -> void * {
        auto *watchdog = static_cast<WEXAHostWatchdog *>(self);
        watchdog->watch(watchdog->m_seconds);
        return nullptr;
    }, this);
    m_running = error == 0;
    // By its name a look at the host's threads (top -H, /proc) tells it.
    if (m_running)
        ::pthread_setname_np(m_thread, "wexa-watchdog");
    return error;
}

void WEXAHostWatchdog::setHost(WEXAScriptHost *host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_host = host;
    // A run asked to end before its script was there: the script does not start.
    if (m_host && m_ending && code() >= 0)
        m_host->interrupt();
}

bool WEXAHostWatchdog::choose(int code)
{
    int none = -1;
    return m_code.compare_exchange_strong(none, code & 0xff);
}

void WEXAHostWatchdog::endRun(int code, const QString &reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        endRunLocked(code, reason);
    }
    m_wake.notify_all();
}

bool WEXAHostWatchdog::endRunLocked(int code, const QString &reason)
{
    if (!m_ending) {
        m_ending = true;
        // Where the run's waits for a processor stand as the grace begins:
        // the watchdog's own thread may get to run much later. Read before
        // the grace's clock starts: this thread, put aside while it reads
        // or before the watchdog may take the lock, has that wait counted
        // in the grace, not taken as where the waits stood.
        runDelayGrowth();
        m_graceEnd = Clock::now() + Grace;
    }
    if (!choose(code))
        return false;
    printLine(reason);
    if (m_host)
        m_host->interrupt();
    // Queued: the GUI thread ends its loop when it is free to.
    if (m_guiObject && m_endOnGui) {
        const std::function<void(int)> end = m_endOnGui;
        QMetaObject::invokeMethod(m_guiObject, [end, code] { end(code); }, Qt::QueuedConnection);
    }
    return true;
}

void WEXAHostWatchdog::endNow(int code)
{
    choose(code);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endNow = true;
    }
    m_wake.notify_all();
}

QDeadlineTimer WEXAHostWatchdog::forcedEnd() const
{
    Clock::time_point end;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_endNow)
            end = Clock::now();
        else if (m_ending)
            end = m_graceEnd;
        else if (m_timeoutEnd != Clock::time_point::max())
            end = m_timeoutEnd + Grace;
        else
            return QDeadlineTimer(QDeadlineTimer::Forever);
    }
    return QDeadlineTimer(end, Qt::PreciseTimer);
}

void WEXAHostWatchdog::watch(double seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto asked = [this] { return m_stopping || m_ending || m_endNow; };
    if (seconds > 0) {
        if (!m_wake.wait_until(lock, m_timeoutEnd, asked))
            endRunLocked(TimeoutCode, QStringLiteral("time-out after %1 s").arg(seconds));
    } else {
        m_wake.wait(lock, asked);
    }
    // A run that ends after wexa.exit() has its grace too, from the time-out.
    // Its clock stands while the run waits for a processor (runDelayGrowth).
    const auto stops = [this] { return m_stopping || m_endNow; };
    const Clock::time_point from = m_graceEnd - Grace;
    const Clock::time_point latest = from + GraceBound;
    Clock::duration added(0);
    for (;;) {
        if (m_wake.wait_until(lock, std::min(m_graceEnd, Clock::now() + GraceTick), stops)) {
            if (m_stopping)
                return;
            break;
        }
        const qint64 waited = runDelayGrowth();
        const Clock::time_point now = Clock::now();
        // The scheduler counts a wait once the thread runs again, all of it
        // at once: what a look finds may be longer than the time since the
        // last look, never longer than the grace's time so far.
        const auto more = std::min<Clock::duration>(std::chrono::nanoseconds(waited), now - from - added);
        if (more > Clock::duration(0)) {
            added += more;
            m_graceEnd = std::min(latest, m_graceEnd + more);
        }
        if (now >= m_graceEnd)
            break;
    }
    if (!m_endNow)
        printLine(QStringLiteral("the run did not stop; exiting"));
    // A run ended so is no success, whatever its script asked for.
    int success = 0;
    if (m_code.compare_exchange_strong(success, ForcedCode))
        printLine(QStringLiteral("its end was forced: exit code %1, not the script's 0").arg(ForcedCode));
    forceEnd();
}

void WEXAHostWatchdog::forceEnd()
{
    // A file being given its new data in place (it could not be renamed
    // over) would be left cut: such a copy stops and puts the file's old
    // content back before the end goes on (as long as the old content
    // takes, not the new), and no new one begins. It runs on a thread of a
    // module, which goes on.
    wexa_wait_whole_writes([](const char *path) {
        printLine(QStringLiteral("waiting for the copy into %1 to end").arg(QFile::decodeName(path)));
    });
    // Files the modules were writing under temporary names: the threads
    // that would remove them never get to.
    wexa_remove_temp_files();
    stopDescendants();
    if (!m_tempDir.isEmpty())
        QDir(m_tempDir).removeRecursively();
    _exit(code() >= 0 ? code() : 1);
}
