#include "rctq7zstat.h"
#include "kit/lib7zip.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <endian.h>
#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// FILETIME counts 100 ns steps from 1601-01-01; Unix time seconds from 1970.
constexpr std::uint64_t kFileTimeSteps = 10000000;
constexpr std::int64_t kFileTimeToUnixSeconds = 11644473600LL;

// Where the kernel keeps a folder's default ACL, in its own binary form.
const char DefaultAcl[] = "system.posix_acl_default";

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
    // The kernel's rule for a new entry of a folder with a default ACL: the
    // umask is not used; the mode keeps of the owner's, the group class's
    // (the mask's, else the owning group's) and the others' bits those the
    // default ACL's entries for them hold. Either way the sticky bit stays.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", folder);
    mode &= 01777;
    const mode_t lessUmask = mode & ~(umask & 0777);
    ssize_t size = ::getxattr(path, DefaultAcl, nullptr, 0);
    if (size < ssize_t(sizeof(posix_acl_xattr_header)))
        return lessUmask; // none (ENODATA), or no ACLs on this file system
    std::vector<char> acl(size_t(size) + 1);
    size = ::getxattr(path, DefaultAcl, acl.data(), acl.size());
    posix_acl_xattr_header header;
    if (size < ssize_t(sizeof header))
        return lessUmask;
    std::memcpy(&header, acl.data(), sizeof header);
    if (le32toh(header.a_version) != POSIX_ACL_XATTR_VERSION)
        return lessUmask;
    int owner = -1, group = -1, mask = -1, others = -1;
    for (size_t at = sizeof header; at + sizeof(posix_acl_xattr_entry) <= size_t(size);
         at += sizeof(posix_acl_xattr_entry)) {
        posix_acl_xattr_entry entry;
        std::memcpy(&entry, acl.data() + at, sizeof entry);
        const int perm = le16toh(entry.e_perm) & 07;
        switch (le16toh(entry.e_tag)) {
        case ACL_USER_OBJ:
            owner = perm;
            break;
        case ACL_GROUP_OBJ:
            group = perm;
            break;
        case ACL_MASK:
            mask = perm;
            break;
        case ACL_OTHER:
            others = perm;
            break;
        default:
            break;
        }
    }
    if (owner < 0 || group < 0 || others < 0)
        return lessUmask;
    const mode_t cap = mode_t(owner << 6 | (mask >= 0 ? mask : group) << 3 | others);
    return mode & (cap | S_ISVTX);
}

bool rctq7zSetStat(int fd, const RCTQ7zEntryStat &stat)
{
    bool ok = true;
    if (stat.hasMode && ::fchmod(fd, stat.mode) != 0)
        ok = false;
    if (stat.hasModified) {
        const timespec times[2] = {{0, UTIME_OMIT}, stat.modified};
        if (::futimens(fd, times) != 0)
            ok = false;
    }
    return ok;
}
