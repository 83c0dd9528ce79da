#include "rctq7zstat.h"
#include "kit/lib7zip.h"

#include <voattributes.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// FILETIME counts 100 ns steps from 1601-01-01; Unix time seconds from 1970.
constexpr std::uint64_t kFileTimeSteps = 10000000;
constexpr std::int64_t kFileTimeToUnixSeconds = 11644473600LL;

} // namespace

RCTQ7zEntryStat rctq7zEntryStat(const C7ZipItemStat &stat, bool isDir)
{
    RCTQ7zEntryStat entry;
    // A mode without the kind's type bits is none (a zip's empty Unix
    // attributes), and a link's mode does not fit the file written for it.
    const mode_t type = mode_t(stat.mode) & S_IFMT;
    if (stat.hasMode && type == (isDir ? S_IFDIR : S_IFREG)) {
        entry.hasMode = true;
        entry.mode = mode_t(stat.mode) & (isDir ? 01777 : 0777);
    }
    if (stat.hasModified) {
        entry.hasModified = true;
        entry.modified.tv_sec = time_t(std::int64_t(stat.modified / kFileTimeSteps) - kFileTimeToUnixSeconds);
        entry.modified.tv_nsec = long(stat.modified % kFileTimeSteps) * 100;
    }
    return entry;
}

mode_t rctq7zCreationMode(int folder, mode_t mode, mode_t umask)
{
    // The kernel's rule for a new entry, which leaves the sticky bit alone.
    return voCreationMode(folder, mode & 01777, umask & 0777);
}

bool rctq7zSetStat(int fd, const RCTQ7zEntryStat &stat)
{
    // Both are tried; the first failure's reason is the one told.
    int error = 0;
    if (stat.hasMode && ::fchmod(fd, stat.mode) != 0)
        error = errno;
    if (stat.hasModified) {
        const timespec times[2] = {{0, UTIME_OMIT}, stat.modified};
        if (::futimens(fd, times) != 0 && !error)
            error = errno;
    }
    if (error)
        errno = error;
    return error == 0;
}
