#include "pvtestsync.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> g_failing{PvTestSync::None};

} // namespace

PvTestSync::Failure::Failure(Call call)
{
    g_failing = call;
}

PvTestSync::Failure::~Failure()
{
    g_failing = None;
}

// Defined in the program, these bind every call of the program and its
// libraries; the system calls themselves are made directly.
extern "C" int syncfs(int fd) noexcept
{
    if (g_failing == PvTestSync::SyncFs) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_syncfs, fd));
}

extern "C" int fsync(int fd)
{
    struct stat st;
    if (g_failing == PvTestSync::FsyncFolder && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}
