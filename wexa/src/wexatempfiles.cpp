#include "wexatempfiles.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

// A record's life: Free -> Filling (its recorder writes the name) -> Held
// -> Free again when forgotten, or -> Removing when the forced end takes it;
// a record taken so is never freed, so no new name can be written into it
// while the end reads it.
enum State : int { Free, Filling, Held, Removing };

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

} // namespace

int wexa_record_temp_file(const char *path)
{
    if (!path)
        return -1;
    const size_t size = strlen(path);
    if (size == 0 || size >= PATH_MAX)
        return -1;
    for (int i = 0; i < kRecords; ++i) {
        int free = Free;
        if (!g_records[i].state.compare_exchange_strong(free, Filling, std::memory_order_acquire))
            continue;
        memcpy(g_records[i].path, path, size + 1);
        g_records[i].state.store(Held);
        // After the removal began, the file goes now. Either the removal
        // sees the record held or this load sees it began (both orders
        // sequentially consistent); whichever takes the record removes it.
        if (g_removed.load()) {
            int held = Held;
            if (g_records[i].state.compare_exchange_strong(held, Removing))
                ::unlink(path);
            return -1;
        }
        return i;
    }
    if (g_removed.load())
        ::unlink(path);
    return -1;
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
    int tried = 0;
    for (Record &record : g_records) {
        int held = Held;
        if (!record.state.compare_exchange_strong(held, Removing))
            continue;
        ::unlink(record.path);
        ++tried;
    }
    return tried;
}
