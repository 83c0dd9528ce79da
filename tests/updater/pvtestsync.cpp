/*
 * Replaces three C library calls with versions that consult one atomic set of flags, then either
 * fail with a chosen errno or enter the kernel directly. A Failure sets the flags and its
 * destructor clears them all, so Failures do not nest: the end of an inner one also ends the outer
 * one's effect.
 */
#include "pvtestsync.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> g_failing{PvTestSync::None};

bool failing(PvTestSync::Call call)
{
    return (g_failing & call) != 0;
}

} // namespace

PvTestSync::Failure::Failure(int calls)
{
    g_failing = calls;
}

PvTestSync::Failure::~Failure()
{
    g_failing = None;
}

// Defined in the program, these bind every call of the program and its
// libraries; the system calls themselves are made directly.
extern "C" int syncfs(int fd) noexcept
{
    // A signal handler makes pause() return, so the flag is read again and the hang goes on.
    while (failing(PvTestSync::SyncFsHangs))
        ::pause();
    if (failing(PvTestSync::SyncFs)) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_syncfs, fd));
}

extern "C" int fsync(int fd)
{
    struct stat st;
    if (failing(PvTestSync::FsyncFolder) && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int renameat2(int oldDir, const char *oldPath, int newDir, const char *newPath,
                         unsigned int flags) noexcept
{
    if (failing(PvTestSync::Exchange) && (flags & RENAME_EXCHANGE) != 0) {
        errno = EINVAL;
        return -1;
    }
    return int(::syscall(SYS_renameat2, oldDir, oldPath, newDir, newPath, flags));
}
