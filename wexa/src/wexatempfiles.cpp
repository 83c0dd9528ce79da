#include "wexatempfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A record's life: Free -> Filling (its recorder writes the name) ->
// Making (the writer makes the file) -> Held, or Free again when the file
// was not made; Held -> Free when forgotten, or -> Removing when the forced
// end or, once the end began, the writer itself takes it, and -> Removed
// once the file is unlinked; a record taken so is never freed, so no new
// name can be written into it while the end reads it.
enum State : unsigned { Free, Filling, Making, Held, Removing, Removed };

// A record's word holds its state and, while its writer is on its way
// through it (Filling, Making, and Removing by the writer), the writer's
// thread, which the removal watches as it waits. A thread id is below
// 2^22 (the kernel's bound on pid_max).
constexpr unsigned kStateBits = 3;
constexpr unsigned kStateMask = (1u << kStateBits) - 1;

constexpr unsigned word(State state, pid_t thread = 0)
{
    return unsigned(thread) << kStateBits | state;
}

State stateOf(unsigned word)
{
    return State(word & kStateMask);
}

pid_t threadOf(unsigned word)
{
    return pid_t(word >> kStateBits);
}

// The same word in another state, its thread kept.
unsigned withState(unsigned word, State state)
{
    return (word & ~kStateMask) | state;
}

constexpr int kRecords = 64;

// Every member has a constant initialiser, so the records are zeroes the
// loader maps, not a constructor's writes: no page of them is touched before
// a name is recorded.
struct Record
{
    std::atomic<unsigned> state{Free};
    char path[PATH_MAX] = {};
};

static_assert(std::atomic<unsigned>::is_always_lock_free, "records are claimed from any thread at any moment");

Record g_records[kRecords];

// Set by the removal, before it looks at the records: the forced end goes
// on for a while after it (children reaped, folders removed), and the
// writers keep running meanwhile.
std::atomic<bool> g_removed{false};

// How long the removal waits for a writer on its way through a record (a
// name being written, its file being made, or removed by the writer): as
// long as the writer runs, stands ready to run without a processor (a busy
// machine puts a thread aside for seconds) or is in the kernel, which is
// where the making's system call is; up to kWaitBoundNs in all. Time in
// which the writer does none of these (stopped by a debugger, blocked)
// counts against kHeldWaitNs in all: such a writer may not get to the
// making before the process ends. Each look at the writer counts for at
// most kLookNs, so that the removal's own time aside counts for no
// writer's time aside.
constexpr long long kHeldWaitNs = 1000000000LL;
constexpr long long kWaitBoundNs = 60000000000LL;
constexpr long long kLookNs = 100000000LL;
constexpr useconds_t kMakingPoll = 1000;

// The writes that must end whole, with the same life as a record: Free ->
// Filling -> Held while the write runs -> Free (no thread in their words).
constexpr int kWholeWrites = 64;
Record g_wholeWrites[kWholeWrites];
// Set by the forced end before it looks at the marks; no write begins from
// then on, and those running stop.
std::atomic<bool> g_closing{false};
constexpr useconds_t kWholeWritePoll = 10000;

long long monotonicNs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The calling thread's id, asked of the kernel once per thread; a process
// made by fork() has its one thread under a new id.
thread_local pid_t t_thread = 0;
[[maybe_unused]] const int g_forkHandler = ::pthread_atfork(nullptr, nullptr, [] { t_thread = 0; });

pid_t currentThread()
{
    if (t_thread == 0)
        t_thread = pid_t(::syscall(SYS_gettid));
    return t_thread;
}

enum class Progress { OnItsWay, Held, Gone };

// Where thread (of this process) is, from the state the kernel shows of it
// (/proc/self/task/TID/stat, "TID (NAME) S ..."): running, ready to run,
// or in an uninterruptible wait in the kernel (R, D) is on its way; gone
// (no such thread of this process, or the caller itself) makes no more
// progress; anything else, or what cannot be read (no /proc, no descriptor
// left), is held. System calls only: the removal runs where other threads
// may be stuck anywhere.
Progress progressOf(pid_t thread)
{
    if (thread <= 0)
        return Progress::Held;
    if (thread == currentThread())
        return Progress::Gone;
    char path[48] = "/proc/self/task/";
    char digits[16];
    int n = 0;
    for (unsigned value = unsigned(thread); value; value /= 10)
        digits[n++] = char('0' + value % 10);
    size_t at = strlen(path);
    while (n > 0)
        path[at++] = digits[--n];
    memcpy(path + at, "/stat", sizeof "/stat");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ESRCH ? Progress::Gone : Progress::Held;
    char text[128];
    ssize_t size;
    do {
        size = ::read(fd, text, sizeof text);
    } while (size < 0 && errno == EINTR);
    ::close(fd);
    // The name (at most 15 bytes) may hold ')'; the fields after it do not.
    const char *close = size > 0 ? static_cast<const char *>(memrchr(text, ')', size_t(size))) : nullptr;
    if (!close || close + 2 >= text + size)
        return Progress::Held;
    switch (close[2]) {
    case 'R':
    case 'D':
    case 'W':
        return Progress::OnItsWay;
    default:
        return Progress::Held;
    }
}

// The removal's wait for writers on their way (see kHeldWaitNs).
class WriterWait
{
public:
    // Waits a moment for thread when it is worth it; false, at once, when
    // the thread is gone or a bound is reached: the record is not waited
    // for any longer.
    bool wait(pid_t thread)
    {
        const long long now = monotonicNs();
        if (m_start == 0)
            m_start = m_last = now;
        const Progress progress = progressOf(thread);
        if (progress == Progress::Held)
            m_held += std::min(now - m_last, kLookNs);
        m_last = now;
        if (progress == Progress::Gone || m_held >= kHeldWaitNs || now - m_start >= kWaitBoundNs)
            return false;
        ::usleep(kMakingPoll);
        return true;
    }

private:
    long long m_start = 0;
    long long m_last = 0;
    long long m_held = 0;
};

// Unlinks the file of a record taken for removal (word: Removing) and marks
// it removed.
void removeTaken(Record &record)
{
    ::unlink(record.path);
    record.state.store(word(Removed));
}

// A held record that the removal, should it have begun, did not take: its
// file goes now. Either the removal sees the record held or this load sees
// that it began (both orders sequentially consistent); whichever takes the
// record removes the file, and the removal waits for this thread to.
void removeIfEnding(Record &record, unsigned held)
{
    if (!g_removed.load())
        return;
    if (record.state.compare_exchange_strong(held, withState(held, Removing)))
        removeTaken(record);
}

} // namespace

int wexa_reserve_temp_file(const char *path)
{
    const size_t size = path ? strlen(path) : 0;
    if (size == 0 || size >= PATH_MAX) {
        errno = EINVAL;
        return -1;
    }
    const pid_t self = currentThread();
    for (int i = 0; i < kRecords && !g_removed.load(); ++i) {
        Record &record = g_records[i];
        unsigned free = word(Free);
        if (!record.state.compare_exchange_strong(free, word(Filling, self), std::memory_order_acquire))
            continue;
        memcpy(record.path, path, size + 1);
        record.state.store(word(Making, self));
        // Either the removal sees the record making and waits for it, or
        // this load sees that it began and no file is made.
        if (g_removed.load()) {
            record.state.store(word(Free));
            break;
        }
        return i;
    }
    errno = g_removed.load() ? ECANCELED : EBUSY;
    return -1;
}

void wexa_made_temp_file(int record, int made)
{
    if (record < 0 || record >= kRecords)
        return;
    const int error = errno;
    Record &entry = g_records[record];
    unsigned making = entry.state.load();
    if (stateOf(making) == Making) {
        const unsigned next = made ? withState(making, Held) : word(Free);
        if (entry.state.compare_exchange_strong(making, next) && made)
            removeIfEnding(entry, next);
    }
    errno = error;
}

int wexa_record_temp_file(const char *path)
{
    const int record = wexa_reserve_temp_file(path);
    if (record < 0) {
        if (errno == ECANCELED)
            ::unlink(path);
        return -1;
    }
    wexa_made_temp_file(record, 1);
    // Taken by the removal (or by the call above): the file is gone.
    return stateOf(g_records[record].state.load()) == Held ? record : -1;
}

void wexa_forget_temp_file(int record)
{
    if (record < 0 || record >= kRecords)
        return;
    // Fails only when the forced end took the record: it stays so.
    unsigned held = g_records[record].state.load();
    if (stateOf(held) == Held)
        g_records[record].state.compare_exchange_strong(held, word(Free), std::memory_order_acq_rel);
}

int wexa_remove_temp_files()
{
    g_removed.store(true);
    WriterWait writers;
    int tried = 0;
    for (Record &record : g_records) {
        for (;;) {
            unsigned current = record.state.load();
            const State state = stateOf(current);
            if (state == Held) {
                // Fails when forgotten or taken by its writer meanwhile:
                // looked at again.
                if (!record.state.compare_exchange_strong(current, word(Removing, currentThread())))
                    continue;
                removeTaken(record);
                ++tried;
                break;
            }
            // A writer on its way (a name being written, its file being
            // made or removed) ends in a moment of its own time: held, free
            // again, or removed.
            if (state == Free || state == Removed || !writers.wait(threadOf(current)))
                break;
        }
    }
    return tried;
}

int wexa_begin_whole_write(const char *path)
{
    const size_t size = path ? strlen(path) : 0;
    if (size == 0 || size >= PATH_MAX) {
        errno = EINVAL;
        return -1;
    }
    for (int i = 0; i < kWholeWrites && !g_closing.load(); ++i) {
        Record &mark = g_wholeWrites[i];
        unsigned free = Free;
        if (!mark.state.compare_exchange_strong(free, Filling, std::memory_order_acquire))
            continue;
        memcpy(mark.path, path, size + 1);
        mark.state.store(Held);
        // Either the forced end sees the mark held and waits for it, or
        // this load sees that it began (both sequentially consistent).
        if (g_closing.load()) {
            mark.state.store(Free);
            break;
        }
        return i;
    }
    errno = g_closing.load() ? ECANCELED : EBUSY;
    return -1;
}

void wexa_end_whole_write(int mark)
{
    if (mark >= 0 && mark < kWholeWrites)
        g_wholeWrites[mark].state.store(Free, std::memory_order_release);
}

int wexa_whole_writes_ending()
{
    return g_closing.load(std::memory_order_acquire) ? 1 : 0;
}

int wexa_wait_whole_writes(void (*report)(const char *path))
{
    g_closing.store(true);
    int waited = 0;
    for (Record &mark : g_wholeWrites) {
        unsigned state;
        while ((state = mark.state.load()) == Filling)
            ::usleep(kWholeWritePoll);
        if (state != Held)
            continue;
        ++waited;
        if (report) {
            // Taken while held: a later mark of this record could write
            // its own name meanwhile (one that gives up at once).
            char path[PATH_MAX];
            memcpy(path, mark.path, sizeof path);
            path[PATH_MAX - 1] = '\0';
            report(path);
        }
        while (mark.state.load() == Held)
            ::usleep(kWholeWritePoll);
    }
    return waited;
}
