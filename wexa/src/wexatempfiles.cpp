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
        g_records[i].state.store(Held, std::memory_order_release);
        return i;
    }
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
    int tried = 0;
    for (Record &record : g_records) {
        int held = Held;
        if (!record.state.compare_exchange_strong(held, Removing, std::memory_order_acquire))
            continue;
        ::unlink(record.path);
        ++tried;
    }
    return tried;
}
