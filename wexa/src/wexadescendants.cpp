#include "wexadescendants.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD idtype_t(3)
#endif

namespace {

using Process = WEXADescendants::Process;
using Clock = std::chrono::steady_clock;

// How often stop() looks again while processes are left.
constexpr long LookAgainNs = 10 * 1000 * 1000;

// What /proc/PID/stat tells of a process.
struct Stat
{
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    unsigned long long start = 0;
    bool live = false;
};

bool readStat(pid_t pid, Stat *out)
{
    char path[40];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    ssize_t size;
    do {
        size = ::read(fd, text, sizeof text - 1);
    } while (size < 0 && errno == EINTR);
    ::close(fd);
    if (size <= 0)
        return false;
    text[size] = '\0';
    // "PID (NAME) STATE PPID PGRP SESSION ... STARTTIME(22) ...": the name
    // may hold anything, ')' and blanks too.
    const char *at = strrchr(text, ')');
    if (!at || at[1] != ' ' || at[2] == '\0')
        return false;
    const char state = at[2];
    at += 3;
    // Fields 4 to 22; some of those between may be negative.
    long long fields[19];
    for (long long &field : fields) {
        while (*at == ' ')
            ++at;
        const bool negative = *at == '-';
        if (negative)
            ++at;
        if (*at < '0' || *at > '9')
            return false;
        unsigned long long value = 0;
        while (*at >= '0' && *at <= '9')
            value = value * 10 + unsigned(*at++ - '0');
        field = negative ? -(long long)value : (long long)value;
    }
    out->parent = pid_t(fields[0]);
    out->group = pid_t(fields[1]);
    out->session = pid_t(fields[2]);
    out->start = (unsigned long long)fields[18];
    out->live = state != 'Z' && state != 'X' && state != 'x';
    return true;
}

bool isNumber(const char *name)
{
    if (*name == '\0')
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// Calls fn(name) for each entry of the folder open as fd whose name is a
// number (a process or a thread id).
template<class Fn>
void forEachNumberedEntry(int fd, Fn fn)
{
    alignas(dirent64) char entries[4096];
    ssize_t size;
    while ((size = ::getdents64(fd, entries, sizeof entries)) > 0 || (size < 0 && errno == EINTR)) {
        for (ssize_t at = 0; at < size;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
            at += entry->d_reclen;
            if (isNumber(entry->d_name))
                fn(entry->d_name);
        }
    }
}

// Calls fn(number) for each number in the text that fd reads ("12 345 ").
template<class Fn>
void forEachNumberIn(int fd, Fn fn)
{
    char text[1024];
    unsigned long value = 0;
    bool inNumber = false;
    for (;;) {
        const ssize_t size = ::read(fd, text, sizeof text);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;
        for (ssize_t i = 0; i < size; ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                value = value * 10 + unsigned(text[i] - '0');
                inNumber = true;
            } else if (inNumber) {
                fn(pid_t(value));
                value = 0;
                inNumber = false;
            }
        }
    }
    if (inNumber)
        fn(pid_t(value));
}

// Calls fn(child) for each child that the kernel lists for pid's threads.
template<class Fn>
void forEachListedChild(pid_t pid, Fn fn)
{
    char path[40];
    snprintf(path, sizeof path, "/proc/%d/task", int(pid));
    const int tasks = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0)
        return; // ended meanwhile
    forEachNumberedEntry(tasks, [&](const char *thread) {
        char name[NAME_MAX + 16];
        snprintf(name, sizeof name, "%s/children", thread);
        const int fd = ::openat(tasks, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        forEachNumberIn(fd, fn);
        ::close(fd);
    });
    ::close(tasks);
}

// Calls fn(pid, stat) for each process of the machine.
template<class Fn>
void forEachProcess(Fn fn)
{
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return;
    forEachNumberedEntry(proc, [&](const char *name) {
        const pid_t pid = pid_t(strtol(name, nullptr, 10));
        Stat stat;
        if (readStat(pid, &stat))
            fn(pid, stat);
    });
    ::close(proc);
}

// A descriptor of the process, checked to be the one listed (its id may be
// another process's once the listed one has been reaped); -1 when it has
// gone, -2 when the kernel has no pidfds.
int openProcess(const Process &process)
{
    const int fd = int(::syscall(SYS_pidfd_open, process.pid, 0));
    if (fd < 0)
        return errno == ENOSYS ? -2 : -1;
    Stat stat;
    if (!readStat(process.pid, &stat) || stat.start != process.start) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendSignal(const Process &process, int signal)
{
    const int fd = openProcess(process);
    if (fd == -2)
        return ::kill(process.pid, signal) == 0;
    if (fd < 0)
        return false;
    const bool sent = ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

struct Identity
{
    pid_t pid;
    unsigned long long start;
};

// The kept children: an open-addressed table of process ids that one thread
// writes and any thread reads without a lock. 0 marks a slot never used
// (where a search ends), -1 one freed (reused by the writer).
constexpr int KeptSlots = 2 * WEXADescendants::KeptCapacity;
constexpr pid_t FreeSlot = -1;
std::atomic<pid_t> kept[KeptSlots];
int keptCount = 0; // the writer's

int keptSlotOf(pid_t pid)
{
    return int((unsigned(pid) * 2654435761u) % unsigned(KeptSlots));
}

// stop()'s work with the given room: a look's list and which of it is
// chosen (capacity entries each), and the processes signalled so far.
int stopWith(Process *processes, bool *chosen, Identity *signalled, int capacity, WEXADescendants::Scope scope,
             std::chrono::milliseconds grace)
{
    int signalledCount = 0;
    const pid_t session = ::getsid(0);
    const pid_t ownGroup = ::getpgrp();
    const auto wasSignalled = [&](const Process &process) {
        for (int i = 0; i < signalledCount; ++i) {
            if (signalled[i].pid == process.pid && signalled[i].start == process.start)
                return true;
        }
        return false;
    };
    // Signals the chosen processes of a look (each once with SIGTERM, at
    // every look with SIGKILL) until none is left or the deadline has come;
    // answers whether none is left.
    const auto round = [&](int signal, Clock::time_point deadline) {
        for (;;) {
            const int listed = WEXADescendants::list(processes, capacity);
            // A full list may not hold the whole tree.
            bool left = listed == capacity;
            for (int i = 0; i < listed; ++i) {
                const Process &process = processes[i];
                chosen[i] = process.session == session
                            && (scope == WEXADescendants::Scope::Everything
                                || (process.parent == -1 ? process.group != ownGroup : chosen[process.parent]));
                if (!chosen[i])
                    continue;
                if (!process.live) {
                    WEXADescendants::reapAdopted(process);
                    continue;
                }
                left = true;
                const bool known = wasSignalled(process);
                if (known && signal == SIGTERM)
                    continue;
                if (sendSignal(process, signal) && !known && signalledCount < capacity)
                    signalled[signalledCount++] = Identity{process.pid, process.start};
            }
            if (!left)
                return true;
            if (Clock::now() >= deadline)
                return false;
            const timespec pause{0, LookAgainNs};
            ::nanosleep(&pause, nullptr);
        }
    };
    if (!round(SIGTERM, Clock::now() + grace))
        round(SIGKILL, Clock::now() + WEXADescendants::StopGrace);
    return signalledCount;
}

// What one stop() works in: about 200 KiB, which is no caller's stack's to
// give (a thread's stack is as small as `ulimit -s`, the GUI thread's at
// most that). Static storage, taken without a lock, one for each caller
// that may stop at once: the orderly end on the GUI thread and the forced
// end on the watchdog's.
struct Workspace
{
    Process processes[WEXADescendants::Capacity];
    bool chosen[WEXADescendants::Capacity];
    Identity signalled[WEXADescendants::Capacity];
};
constexpr int Workspaces = 2;
Workspace workspaces[Workspaces];
std::atomic<bool> workspaceTaken[Workspaces];
// A call that finds every workspace taken works with this many entries on
// its own stack (under 2 KiB), a larger tree taken in parts.
constexpr int SmallCapacity = 32;

} // namespace

bool WEXADescendants::becomeSubreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

namespace {

// The descriptors above 2 the process was started with, each with the file
// it was then (keepGivenDescriptors()), in ascending order. Written once
// before any other thread runs; read in forked children.
struct Given
{
    int fd;
    dev_t device;
    ino_t inode;
};
constexpr int GivenCapacity = 64;
Given given[GivenCapacity];
int givenCount = 0;

// Calls each(fd) for every open descriptor above 2, as the kernel lists
// them (/proc/self/fd, read without allocating); false where it cannot be
// read.
template<class Each>
bool forEachOpen(Each each)
{
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    alignas(struct dirent64) char buffer[4096];
    ssize_t size;
    while ((size = ::getdents64(dir, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < size;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
            at += entry->d_reclen;
            long fd = 0;
            const char *c = entry->d_name;
            for (; *c >= '0' && *c <= '9' && fd <= INT_MAX / 10; ++c)
                fd = fd * 10 + (*c - '0');
            if (*c == '\0' && c != entry->d_name && fd > 2 && fd != dir)
                each(int(fd));
        }
    }
    ::close(dir);
    return true;
}

// The bound of the numbers looked at where /proc is missing.
int descriptorBound(int atMost)
{
    struct rlimit limit = {};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < rlim_t(atMost) ? int(limit.rlim_cur) : atMost;
}

// Whether given descriptor i is still the file the process was given: its
// number may have been closed and taken by one of the process's own.
bool stillGiven(int i)
{
    struct stat info;
    return ::fstat(given[i].fd, &info) == 0 && info.st_dev == given[i].device && info.st_ino == given[i].inode;
}

bool isKept(int fd)
{
    for (int i = 0; i < givenCount; ++i) {
        if (given[i].fd == fd)
            return stillGiven(i);
    }
    return false;
}

void markCloseOnExec(int fd)
{
    if (!isKept(fd))
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Linux 5.11 and later: the descriptors first to last marked in one call.
bool markRange(unsigned first, unsigned last)
{
    return ::syscall(SYS_close_range, first, last, CLOSE_RANGE_CLOEXEC) == 0;
}

} // namespace

void WEXADescendants::keepGivenDescriptors()
{
    givenCount = 0;
    const auto record = [](int fd) {
        struct stat info;
        const int flags = ::fcntl(fd, F_GETFD);
        if (givenCount == GivenCapacity || flags < 0 || (flags & FD_CLOEXEC) || ::fstat(fd, &info) != 0)
            return;
        int at = givenCount++;
        for (; at > 0 && given[at - 1].fd > fd; --at)
            given[at] = given[at - 1];
        given[at] = Given{fd, info.st_dev, info.st_ino};
    };
    if (!forEachOpen(record)) {
        for (int fd = 3, last = descriptorBound(1024); fd < last; ++fd)
            record(fd);
    }
}

void WEXADescendants::closeOnExec()
{
    // One call for each run of numbers between the given descriptors.
    unsigned from = 3;
    bool marked = true;
    for (int i = 0; i < givenCount && marked; ++i) {
        if (!stillGiven(i))
            continue; // its number is the process's own now
        const unsigned fd = unsigned(given[i].fd);
        if (fd > from)
            marked = markRange(from, fd - 1);
        from = fd + 1;
    }
    if (marked && markRange(from, ~0u))
        return;
    // Older kernels: each open descriptor; without /proc every number below
    // the descriptor limit, up to a bound.
    if (forEachOpen(markCloseOnExec))
        return;
    for (int fd = 3, last = descriptorBound(65536); fd < last; ++fd)
        markCloseOnExec(fd);
}

void WEXADescendants::prepareExec()
{
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    ::sigaction(SIGXFSZ, &defaultAction, nullptr);
    // The parent's handlers of the signals that end a run came with the
    // fork: one sent to the child before its exec would run the parent's
    // code here once unblocked. Their default actions instead, as the exec
    // gives them; one ignored stays ignored.
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGXCPU}) {
        struct sigaction current;
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_DFL
            && current.sa_handler != SIG_IGN)
            ::sigaction(signal, &defaultAction, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    closeOnExec();
}

bool WEXADescendants::hasChildrenLists()
{
    // 0: not looked at yet, 1: there, 2: missing. The kernel's build decides.
    static std::atomic<int> known{0};
    int state = known.load();
    if (state == 0) {
        char path[64];
        snprintf(path, sizeof path, "/proc/self/task/%d/children", int(::gettid()));
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        state = fd >= 0 ? 1 : 2;
        if (fd >= 0)
            ::close(fd);
        known.store(state);
    }
    return state == 1;
}

int WEXADescendants::list(Process *out, int capacity, Source source)
{
    if (!out || capacity <= 0)
        return 0;
    const pid_t self = ::getpid();
    const pid_t session = ::getsid(0);
    if (source == Source::Automatic)
        source = hasChildrenLists() ? Source::ChildrenLists : Source::ProcessTable;
    int count = 0;
    const auto add = [&](pid_t pid, const Stat &stat, int parent) {
        if (count < capacity)
            out[count++] = Process{pid, stat.group, stat.session, parent, stat.start, stat.live};
    };
    // What left the session is not followed further down, nor is a zombie
    // (whose children went to this process when it ended).
    const auto followed = [&](const Process &process) { return process.session == session && process.live; };

    if (source == Source::ChildrenLists) {
        const auto take = [&](pid_t parentPid, int parent, pid_t child) {
            Stat stat;
            // Listed, then ended and reaped: gone, or its id another's.
            if (count < capacity && readStat(child, &stat) && stat.parent == parentPid)
                add(child, stat, parent);
        };
        forEachListedChild(self, [&](pid_t child) { take(self, -1, child); });
        for (int i = 0; i < count && count < capacity; ++i) {
            if (!followed(out[i]))
                continue;
            const pid_t parentPid = out[i].pid;
            forEachListedChild(parentPid, [&](pid_t child) { take(parentPid, i, child); });
        }
        return count;
    }

    // One pass over the process table per level of the tree: each takes the
    // children of the level found before.
    forEachProcess([&](pid_t pid, const Stat &stat) {
        if (stat.parent == self)
            add(pid, stat, -1);
    });
    for (int from = 0, to = count; from < to && count < capacity; from = to, to = count) {
        forEachProcess([&](pid_t pid, const Stat &stat) {
            for (int i = from; i < to; ++i) {
                if (out[i].pid == stat.parent && followed(out[i])) {
                    add(pid, stat, i);
                    break;
                }
            }
        });
    }
    return count;
}

bool WEXADescendants::keep(pid_t pid)
{
    if (pid <= 0 || isKept(pid))
        return pid > 0;
    if (keptCount >= KeptCapacity)
        return false;
    // The table is at most half full: a free or unused slot is near.
    for (int i = keptSlotOf(pid);; i = (i + 1) % KeptSlots) {
        const pid_t at = kept[i].load(std::memory_order_relaxed);
        if (at == 0 || at == FreeSlot) {
            kept[i].store(pid, std::memory_order_release);
            ++keptCount;
            return true;
        }
    }
}

void WEXADescendants::release(pid_t pid)
{
    if (pid <= 0)
        return;
    for (int i = keptSlotOf(pid), n = 0; n < KeptSlots; i = (i + 1) % KeptSlots, ++n) {
        const pid_t at = kept[i].load(std::memory_order_relaxed);
        if (at == 0)
            return;
        if (at == pid) {
            kept[i].store(FreeSlot, std::memory_order_release);
            --keptCount;
            return;
        }
    }
}

bool WEXADescendants::isKept(pid_t pid)
{
    if (pid <= 0)
        return false;
    for (int i = keptSlotOf(pid), n = 0; n < KeptSlots; i = (i + 1) % KeptSlots, ++n) {
        const pid_t at = kept[i].load(std::memory_order_acquire);
        if (at == 0)
            return false;
        if (at == pid)
            return true;
    }
    return false;
}

bool WEXADescendants::isAdopted(const Process &process)
{
    return process.parent == -1 && process.group != ::getpgrp() && !isKept(process.pid);
}

bool WEXADescendants::reapAdopted(const Process &process)
{
    if (process.live || !isAdopted(process))
        return false;
    siginfo_t info;
    const int fd = openProcess(process);
    if (fd == -2) // no pidfds: the zombie keeps its id until it is reaped
        return ::waitpid(process.pid, nullptr, WNOHANG) == process.pid;
    if (fd < 0)
        return false;
    memset(&info, 0, sizeof info);
    const bool reaped = ::waitid(P_PIDFD, id_t(fd), &info, WEXITED | WNOHANG) == 0 && info.si_pid == process.pid;
    ::close(fd);
    return reaped;
}

int WEXADescendants::reapEndedChildren()
{
    const pid_t self = ::getpid();
    const pid_t ownGroup = ::getpgrp();
    int reaped = 0;
    const auto tryChild = [&](pid_t child) {
        if (isKept(child) || ::getpgid(child) == ownGroup)
            return;
        siginfo_t info;
        memset(&info, 0, sizeof info);
        if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG) == 0 && info.si_pid == child)
            ++reaped;
    };
    if (hasChildrenLists()) {
        forEachListedChild(self, tryChild);
    } else {
        forEachProcess([&](pid_t pid, const Stat &stat) {
            if (stat.parent == self && !stat.live)
                tryChild(pid);
        });
    }
    return reaped;
}

int WEXADescendants::stop(Scope scope, std::chrono::milliseconds grace)
{
    for (int i = 0; i < Workspaces; ++i) {
        if (workspaceTaken[i].exchange(true, std::memory_order_acquire))
            continue;
        Workspace &workspace = workspaces[i];
        const int signalled = stopWith(workspace.processes, workspace.chosen, workspace.signalled, Capacity, scope,
                                       grace);
        workspaceTaken[i].store(false, std::memory_order_release);
        return signalled;
    }
    Process processes[SmallCapacity];
    bool chosen[SmallCapacity];
    Identity signalled[SmallCapacity];
    return stopWith(processes, chosen, signalled, SmallCapacity, scope, grace);
}
