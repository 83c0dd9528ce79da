// Built with pvtestsync.cpp into a library that a test preloads into a
// program it starts (LD_PRELOAD): PVTESTSYNC_FAIL, a comma list of
// "syncfs", "fsync", "exchange" and "syncfs-hangs", names the calls that
// fail (or hang) for the program's whole life, as pvtestsync.h describes
// them.

#include "pvtestsync.h"

#include <cstdlib>
#include <cstring>

namespace {

bool named(const char *list, const char *call)
{
    const size_t size = std::strlen(call);
    for (const char *at = list; (at = std::strstr(at, call)) != nullptr; at += size) {
        const bool starts = at == list || at[-1] == ',';
        const bool ends = at[size] == '\0' || at[size] == ',';
        if (starts && ends)
            return true;
    }
    return false;
}

__attribute__((constructor)) void failFromEnvironment()
{
    const char *list = std::getenv("PVTESTSYNC_FAIL");
    if (!list)
        return;
    int calls = PvTestSync::None;
    if (named(list, "syncfs"))
        calls |= PvTestSync::SyncFs;
    if (named(list, "fsync"))
        calls |= PvTestSync::FsyncFolder;
    if (named(list, "exchange"))
        calls |= PvTestSync::Exchange;
    if (named(list, "syncfs-hangs"))
        calls |= PvTestSync::SyncFsHangs;
    // Never destroyed: the calls fail until the program's very end.
    static PvTestSync::Failure *failure = new PvTestSync::Failure(calls);
    (void)failure;
}

} // namespace
