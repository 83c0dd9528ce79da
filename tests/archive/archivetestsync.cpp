#include "archivetestsync.h"

#include <QtCore/QFile>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The file whose fsync() fails: set while g_fileFailing is false, which is
// stored last.
std::atomic<dev_t> g_device{0};
std::atomic<ino_t> g_inode{0};
std::atomic<int> g_failuresLeft{0}; // -1: no end
std::atomic<bool> g_fileFailing{false};
std::atomic<bool> g_syncFsFailing{false};

// Takes one failure of the file's, when fd is that file and one is left.
bool takeFailure(int fd)
{
    if (!g_fileFailing.load())
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_dev != g_device.load() || info.st_ino != g_inode.load())
        return false;
    int left = g_failuresLeft.load();
    while (left != 0) {
        if (left < 0 || g_failuresLeft.compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}

} // namespace

ArchiveTestSync::FileFailure::FileFailure(const QString &path, int times)
{
    struct stat info;
    m_ok = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (!m_ok)
        return;
    g_device = info.st_dev;
    g_inode = info.st_ino;
    g_failuresLeft = times;
    g_fileFailing = true;
}

ArchiveTestSync::FileFailure::~FileFailure()
{
    g_fileFailing = false;
}

ArchiveTestSync::SyncFsFailure::SyncFsFailure()
{
    g_syncFsFailing = true;
}

ArchiveTestSync::SyncFsFailure::~SyncFsFailure()
{
    g_syncFsFailing = false;
}

// Defined in the program, these bind every call of the program and its
// libraries; the system calls themselves are made directly. Visible: the
// build hides symbols by default, and a hidden one would bind only the
// program's own calls, not libvo7z's.
extern "C" __attribute__((visibility("default"))) int syncfs(int fd) noexcept
{
    if (g_syncFsFailing) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_syncfs, fd));
}

extern "C" __attribute__((visibility("default"))) int fsync(int fd)
{
    if (takeFailure(fd)) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}
