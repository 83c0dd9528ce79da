#include "voattributes.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Where the kernel keeps a file's access ACL, in its own binary form: read
// and written whole, it passes from one file to another unchanged.
const char AccessAcl[] = "system.posix_acl_access";
// And a folder's default ACL, which a new entry of the folder gets.
const char DefaultAcl[] = "system.posix_acl_default";

// Whether an error of the extended attribute calls means that the file
// system keeps no ACL at all.
bool noAcls(int error)
{
    return error == ENOTSUP || error == ENOSYS;
}

// The tags of the kernel's ACL entries that stand for permission bits.
enum AclTag : unsigned { UserObj = 0x01, GroupObj = 0x04, Mask = 0x10, Other = 0x20 };

// The kernel's form of an ACL of the three entries that permission bits
// stand for: owner, group, others (the POSIX ACL extended attribute,
// version 2, little-endian).
struct MinimalAcl
{
    unsigned char bytes[4 + 3 * 8];

    explicit MinimalAcl(mode_t mode)
    {
        const auto put16 = [this](int at, unsigned value) {
            bytes[at] = value & 0xff;
            bytes[at + 1] = (value >> 8) & 0xff;
        };
        const auto entry = [&](int index, unsigned tag, unsigned permissions) {
            const int at = 4 + index * 8;
            put16(at, tag);
            put16(at + 2, permissions & 7);
            std::memset(bytes + at + 4, 0xff, 4); // no id
        };
        std::memset(bytes, 0, 4);
        bytes[0] = 2; // the version
        entry(0, UserObj, mode >> 6);
        entry(1, GroupObj, mode >> 3);
        entry(2, Other, mode);
    }
};

// getxattrat(2) (Linux 6.13), which reads an attribute of a name in a
// folder given by its descriptor; the C library does not wrap it yet.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct XattrArgs
{
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};
std::atomic<bool> g_hasGetxattrat{true};

// The attribute of the entry name of folder (not followed if a link) into
// value (size bytes; 0 asks for the size); as getxattr(2) answers.
ssize_t attributeAt(int folder, const char *name, void *value, size_t size)
{
    if (g_hasGetxattrat.load(std::memory_order_relaxed)) {
        XattrArgs args = {std::uint64_t(reinterpret_cast<std::uintptr_t>(value)), std::uint32_t(size), 0};
        const long n = ::syscall(SYS_getxattrat, folder, name, AT_SYMLINK_NOFOLLOW, AccessAcl, &args, sizeof args);
        if (n >= 0 || errno != ENOSYS)
            return ssize_t(n);
        g_hasGetxattrat.store(false, std::memory_order_relaxed);
    }
    // The entry by its name in the folder the descriptor stands for: it
    // may be one that reads no attributes (O_PATH).
    char path[PATH_MAX];
    if (std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folder, name) >= int(sizeof path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return ::lgetxattr(path, AccessAcl, value, size);
}

// Reads an ACL with get (which answers as getxattr(2) does) into small,
// or into *large where it does not fit; *acl points at it. Its size, or -1
// with errno.
template<typename Get>
ssize_t readAcl(const Get &get, char *small, size_t smallSize, std::unique_ptr<char[]> *large, char **acl)
{
    *acl = small;
    ssize_t size = get(small, smallSize);
    for (int tries = 0; size < 0 && errno == ERANGE && tries < 3; ++tries) {
        const ssize_t needed = get(nullptr, 0);
        if (needed < 0)
            break;
        large->reset(new char[size_t(needed)]);
        *acl = large->get();
        size = get(*acl, size_t(needed));
    }
    return size;
}

// The ACL of the file old, the entry name of folder, read again through a
// descriptor of that very file: a name may have been given to another file
// (another user's, with an ACL of its own) since the caller looked at it.
// EAGAIN when the name no longer leads to old.
ssize_t aclOf(int folder, const char *name, const struct stat &old, char *small, size_t smallSize,
              std::unique_ptr<char[]> *large, char **acl)
{
    const int file = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return -1;
    struct stat now;
    ssize_t size = -1;
    if (::fstat(file, &now) != 0) {
        // errno set
    } else if (now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
        errno = EAGAIN;
    } else {
        // A descriptor that reads no attributes (O_PATH), followed by the
        // kernel's link of it to the file.
        char path[32];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
        size = readAcl([&path](void *value, size_t bytes) { return ::getxattr(path, AccessAcl, value, bytes); },
                       small, smallSize, large, acl);
    }
    const int error = errno;
    ::close(file);
    errno = error;
    return size;
}

} // namespace

int voKeepAttributes(int fd, const struct stat &old, uid_t user, int folder, const char *name, mode_t mode)
{
    // First the owner and the group, which may be refused: nothing else has
    // changed then. The call is made even where both look the same: in a
    // folder with the set-group-ID bit the new file has the folder's group.
    const uid_t owner = old.st_uid == user ? uid_t(-1) : old.st_uid;
    if (::fchown(fd, owner, old.st_gid) != 0)
        return errno;

    char small[1024];
    std::unique_ptr<char[]> large;
    char *acl = small;
    ssize_t size = readAcl([=](void *value, size_t bytes) { return attributeAt(folder, name, value, bytes); }, small,
                           sizeof small, &large, &acl);
    // Read by the name, which is one call where the old file has none (the
    // common case); one found is taken only from the file judged, lest it
    // give another user's ACL to the new content.
    if (size >= 0)
        size = aclOf(folder, name, old, small, sizeof small, &large, &acl);
    if (size < 0) {
        if (noAcls(errno))
            return ::fchmod(fd, mode) == 0 ? 0 : errno;
        if (errno != ENODATA)
            return errno;
        // None on the old file: none on the new one either, though the
        // folder's default ACL gave it one. An ACL that only the permission
        // bits make is no ACL to the kernel: setting one gives the file
        // those bits and drops any ACL it had, in one call.
        const MinimalAcl minimal(mode);
        if (::fsetxattr(fd, AccessAcl, minimal.bytes, sizeof minimal.bytes, 0) == 0)
            return !(mode & ~mode_t(0777)) || ::fchmod(fd, mode) == 0 ? 0 : errno;
        if (!noAcls(errno))
            return errno;
        return ::fchmod(fd, mode) == 0 ? 0 : errno;
    }
    if (::fsetxattr(fd, AccessAcl, acl, size_t(size), 0) != 0)
        return errno;
    // The ACL holds the permission bits of the old file: its owner's, its
    // mask (the group's bits) and the others'; never the set-ID bits.
    if ((old.st_mode & 0777) == mode)
        return 0;
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

mode_t voCreationMode(int folder, mode_t mode, mode_t umask)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", folder);
    char small[1024];
    std::unique_ptr<char[]> large;
    char *acl = small;
    const ssize_t size = readAcl([&path](void *value, size_t bytes) { return ::getxattr(path, DefaultAcl, value, bytes); },
                                 small, sizeof small, &large, &acl);
    // None (ENODATA), none on this file system, or none that reads as the
    // kernel's form (version 2): the umask decides.
    const auto at = [acl](ssize_t offset) {
        return unsigned(static_cast<unsigned char>(acl[offset]))
               | unsigned(static_cast<unsigned char>(acl[offset + 1])) << 8;
    };
    if (size < 4 || at(0) != 2 || at(2) != 0)
        return mode & ~umask;
    // The kernel's rule (posix_acl_create): each of the three classes keeps
    // of mode the bits its entry holds; the group class is the mask's
    // where there is one.
    int owner = -1, group = -1, mask = -1, others = -1;
    for (ssize_t entry = 4; entry + 8 <= size; entry += 8) {
        const int permissions = int(at(entry + 2) & 7);
        switch (at(entry)) {
        case UserObj:
            owner = permissions;
            break;
        case GroupObj:
            group = permissions;
            break;
        case Mask:
            mask = permissions;
            break;
        case Other:
            others = permissions;
            break;
        default:
            break;
        }
    }
    if (owner < 0 || group < 0 || others < 0)
        return mode & ~umask;
    const mode_t kept = mode_t(owner << 6 | (mask >= 0 ? mask : group) << 3 | others);
    return mode & (kept | ~mode_t(0777));
}
