#include "wexatempfiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// A record's life: Free -> Filling (its recorder writes the name) ->
// Making (the writer makes the file) -> Held, or Free again when the file
// was not made; Held -> Free when forgotten, or -> Removing when the forced
// end takes it; a record taken so is never freed, so no new name can be
// written into it while the end reads it.
enum State : int { Free, Filling, Making, Held, Removing };

constexpr int kRecords = 64;

struct Record
{
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "records are claimed from any thread at any moment");

Record g_records[kRecords];

// Set by the removal, before it looks at the records: the forced end goes
// on for a while after it (children reaped, folders removed), and the
// writers keep running meanwhile.
std::atomic<bool> g_removed{false};

// How long the removal waits, in all, for files being made under recorded
// names: a making is one system call, which a writer held where nothing
// runs (a debugger) may not end.
constexpr long long kMakingWaitNs = 1000000000LL;
constexpr useconds_t kMakingPoll = 1000;

// The writes that must end whole, with the same life as a record: Free ->
// Filling -> Held while the write runs -> Free.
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

// A held record that the removal, should it have begun, did not take: its
// file goes now. Either the removal sees the record held or this load sees
// that it began (both orders sequentially consistent); whichever takes the
// record removes the file.
void removeIfEnding(Record &record)
{
    if (!g_removed.load())
        return;
    int held = Held;
    if (record.state.compare_exchange_strong(held, Removing))
        ::unlink(record.path);
}

} // namespace

int wexa_reserve_temp_file(const char *path)
{
    const size_t size = path ? strlen(path) : 0;
    if (size == 0 || size >= PATH_MAX) {
        errno = EINVAL;
        return -1;
    }
    for (int i = 0; i < kRecords && !g_removed.load(); ++i) {
        Record &record = g_records[i];
        int free = Free;
        if (!record.state.compare_exchange_strong(free, Filling, std::memory_order_acquire))
            continue;
        memcpy(record.path, path, size + 1);
        record.state.store(Making);
        // Either the removal sees the record making and waits for it, or
        // this load sees that it began and no file is made.
        if (g_removed.load()) {
            record.state.store(Free);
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
    int making = Making;
    if (entry.state.compare_exchange_strong(making, made ? Held : Free) && made)
        removeIfEnding(entry);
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
    return g_records[record].state.load() == Held ? record : -1;
}

void wexa_forget_temp_file(int record)
{
    if (record < 0 || record >= kRecords)
        return;
    // Fails only when the forced end took the record: it stays so.
    int held = Held;
    g_records[record].state.compare_exchange_strong(held, Free, std::memory_order_acq_rel);
}

int wexa_remove_temp_files()
{
    g_removed.store(true);
    const long long deadline = monotonicNs() + kMakingWaitNs;
    int tried = 0;
    for (Record &record : g_records) {
        // A name being written or its file being made: the writer ends
        // either in a moment (held, or free again).
        int state;
        while (((state = record.state.load()) == Filling || state == Making) && monotonicNs() < deadline)
            ::usleep(kMakingPoll);
        int held = Held;
        if (!record.state.compare_exchange_strong(held, Removing))
            continue;
        ::unlink(record.path);
        ++tried;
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
        int free = Free;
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
        int state;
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
