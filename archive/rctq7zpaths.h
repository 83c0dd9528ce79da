// Internal to libvo7z: item paths as the file system sees them, and the
// target folder of an extraction reached through descriptors.
//
// Item paths are kept as byte strings from here on: the codec library hands
// name bytes that are not UTF-8 over as the characters U+EF80-U+EFFF, and
// they go back to disk as the bytes they stand for, as the 7-Zip tool does.

#ifndef RCTQ7ZPATHS_H
#define RCTQ7ZPATHS_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The path's bytes on disk: UTF-8, except that U+EF80-U+EFFF become the
// single bytes 0x80-0xFF. Reentrant.
QByteArray rctq7zEncodeItemPath(const QString &path);

// Closes fd (-1: nothing), keeping errno. Reentrant.
void rctq7zCloseKeepingErrno(int fd);

// Which file or folder a descriptor or an entry is, whatever its names.
struct RCTQ7zFileId
{
    dev_t dev = 0;
    ino_t ino = 0;

    static RCTQ7zFileId of(const struct stat &info) { return {info.st_dev, info.st_ino}; }
    // The identity as bytes, for a key of a hash.
    QByteArray key() const;
    bool operator==(const RCTQ7zFileId &other) const { return dev == other.dev && ino == other.ino; }
    bool operator!=(const RCTQ7zFileId &other) const { return !(*this == other); }
};

// Where an item's file goes: an entry of a folder below the target, the
// links on the way followed. Closes the folder's descriptor when it owns it.
class RCTQ7zPlace
{
public:
    RCTQ7zPlace() = default;
    ~RCTQ7zPlace();

    int dir = -1; // the folder's descriptor (O_PATH); see RCTQ7zTree::place()
    RCTQ7zFileId dirId;
    QByteArray name; // the entry in it
    QByteArray path; // from the target, as reached (a link's text written out)
    bool exists = false;
    struct stat info = {}; // of the entry (not followed), when it exists

    // The place as a key: the same for every name that leads to it.
    QByteArray key() const;

private:
    friend class RCTQ7zTree;
    RCTQ7zPlace(const RCTQ7zPlace &) = delete;
    RCTQ7zPlace &operator=(const RCTQ7zPlace &) = delete;
    int m_owned = -1;
};

// The target folder of one extraction, opened once, and every folder below
// it reached from that descriptor one name at a time, so that no name is
// resolved again once it was checked. A link already in the folder is
// followed only while it stays inside: one that climbs out of it or is
// absolute leads out (EXDEV), and more than 40 links in one path (the
// system's own bound) are a loop (ELOOP). The kernel's openat2() with
// RESOLVE_BENEATH does it in one call where it has it; a walk of the same
// rule, name by name (O_NOFOLLOW, readlinkat()), does it otherwise and
// makes missing folders. Nothing is walked by recursion, and every walk
// ends (ECANCELED) once stop is set. The descriptors are O_PATH ones.
// A link at a file's own place is followed only when it is the running
// user's own or its folder owner's (the writers' rule, wexareplacerule.h).
// Reentrant; one object per extraction, used by one thread.
class RCTQ7zTree
{
public:
    explicit RCTQ7zTree(const std::atomic<bool> *stop) : m_stop(stop), m_user(::geteuid()) {}
    ~RCTQ7zTree();

    // Opens the folder at path (the caller's path: its links are followed).
    // False, errno set, when it is no folder that can be opened.
    bool open(const QByteArray &path);
    RCTQ7zFileId id() const { return m_id; }

    // The folder at relative below the target (empty: the target itself),
    // made with its missing parents when make: itself with mode, its
    // parents with 0777 (what the umask or a default ACL leaves of it).
    // The descriptor stays the tree's and open until the next call (the
    // folders of consecutive items are mostly one); -1 with errno on
    // failure. *id gets the folder's identity when given.
    int folder(const QByteArray &relative, bool make, RCTQ7zFileId *id = nullptr, mode_t mode = 0777);
    // As folder(), without making anything, with a descriptor of its own
    // that the caller closes.
    int openFolder(const QByteArray &relative);

    // The place of the file at relative: its folder through folder()
    // (made when make) and a link at its last name followed as the folders
    // are, to the entry it names there, when it is the user's own or its
    // folder owner's. False, errno set, when it cannot be reached; EISDIR
    // when a link leads to a folder, EACCES for another user's link.
    bool place(const QByteArray &relative, bool make, RCTQ7zPlace *place);

private:
    RCTQ7zTree(const RCTQ7zTree &) = delete;
    RCTQ7zTree &operator=(const RCTQ7zTree &) = delete;

    // A descriptor of the folder at relative, owned by the caller.
    int reach(const QByteArray &relative, bool make, mode_t mode = 0777);
    int walk(const QByteArray &relative, bool make, mode_t mode);
    bool stopped() const;

    const std::atomic<bool> *m_stop;
    const uid_t m_user; // the effective user, read once per extraction
    int m_fd = -1;
    RCTQ7zFileId m_id;
    // The last folder() asked for.
    QByteArray m_cachedPath;
    int m_cachedFd = -1;
    RCTQ7zFileId m_cachedId;
};

#endif // RCTQ7ZPATHS_H
