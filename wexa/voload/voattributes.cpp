#include "voattributes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Where the kernel keeps a file's access ACL, in its own binary form: read
// and written whole, it passes from one file to another unchanged.
const char AccessAcl[] = "system.posix_acl_access";

// Whether an error of the extended attribute calls means that the file
// system keeps no ACL at all.
bool noAcls(int error)
{
    return error == ENOTSUP || error == ENOSYS;
}

} // namespace

int voKeepAttributes(int fd, const struct stat &old, int folder, const char *name, mode_t mode)
{
    // First the owner and the group, which may be refused: nothing else has
    // changed then. The call is made even where both look the same: in a
    // folder with the set-group-ID bit the new file has the folder's group.
    const uid_t owner = old.st_uid == ::geteuid() ? uid_t(-1) : old.st_uid;
    if (::fchown(fd, owner, old.st_gid) != 0)
        return errno;

    // The old file's ACL, read by its name in the folder: its descriptor
    // may be one that reads no attributes (O_PATH).
    char path[PATH_MAX];
    if (std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folder, name) >= int(sizeof path))
        return ENAMETOOLONG;
    char small[1024];
    std::unique_ptr<char[]> large;
    char *acl = small;
    ssize_t size = ::lgetxattr(path, AccessAcl, small, sizeof small);
    for (int tries = 0; size < 0 && errno == ERANGE && tries < 3; ++tries) {
        const ssize_t needed = ::lgetxattr(path, AccessAcl, nullptr, 0);
        if (needed < 0)
            break;
        large.reset(new char[size_t(needed)]);
        acl = large.get();
        size = ::lgetxattr(path, AccessAcl, acl, size_t(needed));
    }
    if (size < 0) {
        if (noAcls(errno))
            return ::fchmod(fd, mode) == 0 ? 0 : errno;
        if (errno != ENODATA)
            return errno;
        // None on the old file: none on the new one either, though the
        // folder's default ACL gave it one.
        if (::fremovexattr(fd, AccessAcl) != 0 && errno != ENODATA && !noAcls(errno))
            return errno;
    } else if (::fsetxattr(fd, AccessAcl, acl, size_t(size), 0) != 0) {
        return errno;
    } else if ((old.st_mode & 07777) == mode) {
        // The ACL holds the permission bits of the old file: its owner's,
        // its mask (the group's bits) and the others'.
        return 0;
    }
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}
