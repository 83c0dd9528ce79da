#include "wexahostwatchdog.h"
#include "wexascripthost.h"

#include <wexatempfiles.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// How long an orderly end may take once the run is asked to end.
const std::chrono::seconds Grace(5);
// How long a forced end waits for the children it killed to go.
const std::chrono::seconds ReapWait(2);

void printLine(const QString &text)
{
    fprintf(stderr, "wexa-host: %s\n", text.toUtf8().constData());
    fflush(stderr);
}

// The parent's process id in /proc/PID/stat, -1 when it cannot be read.
pid_t parentOf(long pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[512];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return -1;
    text[size] = '\0';
    // "PID (NAME) STATE PPID ...": the name may hold anything, ')' too.
    const char *end = strrchr(text, ')');
    int parent = -1;
    if (!end || sscanf(end + 1, " %*c %d", &parent) != 1)
        return -1;
    return pid_t(parent);
}

// Kills the host's child processes and waits a little for them to go. They
// are the programs the modules started with QProcess, which forks them from
// the host (detached programs have left it); the orderly end kills them the
// same way. The kernel's process list tells them, whatever module made them.
void killChildren()
{
    const pid_t self = ::getpid();
    std::vector<pid_t> children;
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(proc)) {
            char *end = nullptr;
            const long pid = strtol(entry->d_name, &end, 10);
            if (pid > 0 && *end == '\0' && parentOf(pid) == self)
                children.push_back(pid_t(pid));
        }
        ::closedir(proc);
    }
    // A child that leads a group of its own (the process module's programs
    // do) takes what it started with it; unreaped, its id is still its
    // group's.
    for (pid_t child : children) {
        if (::getpgid(child) == child)
            ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
    }
    // Reaped here, so that they are gone, not zombies waiting for their new
    // parent, when the host has ended. One Qt reaped meanwhile answers ECHILD.
    const auto deadline = std::chrono::steady_clock::now() + ReapWait;
    while (!children.empty() && std::chrono::steady_clock::now() < deadline) {
        for (auto it = children.begin(); it != children.end();) {
            const pid_t done = ::waitpid(*it, nullptr, WNOHANG);
            if (done == *it || (done < 0 && errno != EINTR))
                it = children.erase(it);
            else
                ++it;
        }
        if (!children.empty())
            ::usleep(10000);
    }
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

void WEXAHostWatchdog::start(double seconds, QObject *guiObject, std::function<void(int)> endOnGui,
                             const QString &tempDir)
{
    if (m_thread.joinable())
        return;
    m_guiObject = guiObject;
    m_endOnGui = std::move(endOnGui);
    m_tempDir = tempDir;
    m_thread = std::thread([this, seconds] { watch(seconds); });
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

void WEXAHostWatchdog::watch(double seconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto asked = [this] { return m_stopping || m_ending || m_endNow; };
    if (seconds > 0) {
        // The options bound seconds (24 days at most): the clock's arithmetic stays in range.
        const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        if (!m_wake.wait_until(lock, Clock::now() + delay, asked))
            endRunLocked(TimeoutCode, QStringLiteral("time-out after %1 s").arg(seconds));
    } else {
        m_wake.wait(lock, asked);
    }
    // A run that ends after wexa.exit() has its grace too, from the time-out.
    if (m_wake.wait_until(lock, m_graceEnd, [this] { return m_stopping || m_endNow; }) && m_stopping)
        return;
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
    // over) would be left cut: such a copy, once begun, ends first, and no
    // new one begins. It runs on a thread of a module, which goes on.
    wexa_wait_whole_writes([](const char *path) {
        printLine(QStringLiteral("waiting for the copy into %1 to end").arg(QFile::decodeName(path)));
    });
    // Files the modules were writing under temporary names: the threads
    // that would remove them never get to.
    wexa_remove_temp_files();
    killChildren();
    if (!m_tempDir.isEmpty())
        QDir(m_tempDir).removeRecursively();
    _exit(code() >= 0 ? code() : 1);
}
