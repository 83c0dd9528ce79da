#include "rctq7zpaths.h"

#include <wexareplacerule.h>

#include <QtCore/QVector>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The system's own bound on the links of one path (its MAXSYMLINKS).
constexpr int kMaxLinks = 40;

// Cleared for good once the kernel answers that it has no openat2().
std::atomic<bool> g_hasOpenat2{true};

bool idOf(int fd, RCTQ7zFileId *id)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    *id = RCTQ7zFileId::of(info);
    return true;
}

// The parts of path, last first, on the stack of parts still to walk.
void pushParts(QVector<QByteArray> *pending, const QByteArray &path)
{
    const QList<QByteArray> parts = path.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!it->isEmpty() && *it != ".")
            pending->append(*it);
    }
}

// The text of the link name in dir, or false (errno set; EINVAL: no link).
bool readLink(int dir, const QByteArray &name, QByteArray *text)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(dir, name.constData(), target, sizeof(target));
    if (length < 0)
        return false;
    if (size_t(length) >= sizeof(target)) {
        errno = ENAMETOOLONG;
        return false;
    }
    *text = QByteArray(target, int(length));
    return true;
}

// What a link's text leads to from the folder (from the target) it is in:
// the text written after the folder, as the kernel reads it; an absolute
// one leads out of the target.
bool followLink(const QByteArray &folder, const QByteArray &text, QByteArray *path)
{
    if (text.isEmpty() || text.startsWith('/')) {
        errno = text.isEmpty() ? ENOENT : EXDEV;
        return false;
    }
    *path = folder.isEmpty() ? text : folder + '/' + text;
    return true;
}

} // namespace

void rctq7zCloseKeepingErrno(int fd)
{
    if (fd < 0)
        return;
    const int error = errno;
    ::close(fd);
    errno = error;
}

QByteArray rctq7zEncodeItemPath(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size() + 16);
    int runStart = 0;
    for (int i = 0; i < path.size(); ++i) {
        const ushort c = path.at(i).unicode();
        if (c < 0xEF80 || c > 0xEFFF)
            continue;
        bytes += path.midRef(runStart, i - runStart).toUtf8();
        bytes += char(c - 0xEF00);
        runStart = i + 1;
    }
    if (runStart == 0)
        return path.toUtf8();
    bytes += path.midRef(runStart).toUtf8();
    return bytes;
}

// -- RCTQ7zPlace

RCTQ7zPlace::~RCTQ7zPlace()
{
    rctq7zCloseKeepingErrno(m_owned);
}

QByteArray RCTQ7zFileId::key() const
{
    QByteArray bytes(reinterpret_cast<const char *>(&dev), int(sizeof(dev)));
    return bytes.append(reinterpret_cast<const char *>(&ino), int(sizeof(ino)));
}

QByteArray RCTQ7zPlace::key() const
{
    return dirId.key() + name;
}

// -- RCTQ7zTree

RCTQ7zTree::~RCTQ7zTree()
{
    rctq7zCloseKeepingErrno(m_cachedFd);
    rctq7zCloseKeepingErrno(m_fd);
}

bool RCTQ7zTree::open(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!idOf(fd, &m_id)) {
        rctq7zCloseKeepingErrno(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool RCTQ7zTree::stopped() const
{
    if (!m_stop || !m_stop->load())
        return false;
    errno = ECANCELED;
    return true;
}

int RCTQ7zTree::folder(const QByteArray &relative, bool make, RCTQ7zFileId *id, mode_t mode)
{
    if (m_cachedFd < 0 || relative != m_cachedPath) {
        rctq7zCloseKeepingErrno(m_cachedFd);
        m_cachedFd = reach(relative, make, mode);
        if (m_cachedFd >= 0 && !idOf(m_cachedFd, &m_cachedId)) {
            rctq7zCloseKeepingErrno(m_cachedFd);
            m_cachedFd = -1;
        }
        m_cachedPath = m_cachedFd >= 0 ? relative : QByteArray();
    }
    if (id)
        *id = m_cachedId;
    return m_cachedFd;
}

int RCTQ7zTree::openFolder(const QByteArray &relative)
{
    return reach(relative, false);
}

int RCTQ7zTree::reach(const QByteArray &relative, bool make, mode_t mode)
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (stopped())
        return -1;
    if (relative.isEmpty())
        return ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (g_hasOpenat2.load(std::memory_order_relaxed)) {
        open_how how = {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const int fd = int(::syscall(SYS_openat2, m_fd, relative.constData(), &how, sizeof(how)));
        if (fd >= 0)
            return fd;
        if (errno == ENOSYS)
            g_hasOpenat2.store(false, std::memory_order_relaxed);
    }
    // Missing folders to make, or an answer to confirm: the walk decides.
    return walk(relative, make, mode);
}

// The kernel's RESOLVE_BENEATH, one name at a time: a link is read and its
// text walked in its place; ".." goes up only to a folder the walk came
// through, checked by its identity (a folder moved away meanwhile is not
// followed up), and never above the target.
int RCTQ7zTree::walk(const QByteArray &relative, bool make, mode_t mode)
{
    QVector<QByteArray> pending;
    pushParts(&pending, relative);
    QVector<RCTQ7zFileId> below{m_id}; // the folders from the target down
    int current = -1; // owned; -1 while at the target
    int links = 0;
    const auto fail = [&current](int error) {
        rctq7zCloseKeepingErrno(current);
        errno = error;
        return -1;
    };
    while (!pending.isEmpty()) {
        if (stopped())
            return fail(errno);
        const int at = current >= 0 ? current : m_fd;
        const QByteArray part = pending.takeLast();
        if (part == "..") {
            if (below.size() == 1)
                return fail(EXDEV);
            const int up = ::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            RCTQ7zFileId id;
            if (up < 0 || !idOf(up, &id) || id != below.at(below.size() - 2)) {
                rctq7zCloseKeepingErrno(up);
                return fail(up < 0 ? errno : EXDEV);
            }
            rctq7zCloseKeepingErrno(current);
            current = up;
            below.removeLast();
            continue;
        }
        int next = ::openat(at, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && make) {
            // Made now, or by someone else meanwhile: opened as any folder.
            // The last name left to walk is the folder itself.
            if (::mkdirat(at, part.constData(), pending.isEmpty() ? mode : 0777) != 0 && errno != EEXIST)
                return fail(errno);
            next = ::openat(at, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next >= 0) {
            RCTQ7zFileId id;
            if (!idOf(next, &id)) {
                rctq7zCloseKeepingErrno(next);
                return fail(errno);
            }
            rctq7zCloseKeepingErrno(current);
            current = next;
            below.append(id);
            continue;
        }
        // A link answers as no folder, not followed.
        if (errno != ENOTDIR && errno != ELOOP)
            return fail(errno);
        QByteArray text;
        if (!readLink(at, part, &text))
            return fail(errno == EINVAL ? ENOTDIR : errno);
        if (++links > kMaxLinks)
            return fail(ELOOP);
        if (text.startsWith('/'))
            return fail(EXDEV);
        pushParts(&pending, text);
    }
    return current >= 0 ? current : ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

bool RCTQ7zTree::place(const QByteArray &relative, bool make, RCTQ7zPlace *place)
{
    QByteArray path = relative;
    for (int links = 0;; ++links) {
        if (links > kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        const int slash = path.lastIndexOf('/');
        const QByteArray folderPath = slash >= 0 ? path.left(slash) : QByteArray();
        const QByteArray name = path.mid(slash + 1);
        rctq7zCloseKeepingErrno(place->m_owned);
        place->m_owned = -1;
        if (links == 0 && make) {
            place->dir = folder(folderPath, true, &place->dirId);
        } else {
            place->dir = place->m_owned = reach(folderPath, false);
            if (place->dir >= 0 && !idOf(place->dir, &place->dirId))
                return false;
        }
        if (place->dir < 0)
            return false;
        // A name that is a folder by itself (a link's text may end so).
        if (name.isEmpty() || name == "." || name == "..") {
            errno = EISDIR;
            return false;
        }
        place->name = name;
        place->path = path;
        place->exists = ::fstatat(place->dir, name.constData(), &place->info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!place->exists && errno != ENOENT)
            return false;
        if (!place->exists || !S_ISLNK(place->info.st_mode))
            return true;
        // The writers' rule: only a link of the user's own, or of the
        // folder's owner, is followed; another user's could lead the item's
        // data into any file the user may write.
        if (const int refused = wexaReplaceRule(place->dir, place->info, m_user)) {
            errno = refused;
            return false;
        }
        QByteArray text;
        if (!readLink(place->dir, name, &text) || !followLink(folderPath, text, &path))
            return false;
    }
}
