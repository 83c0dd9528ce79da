#include "rctq7zpaths.h"

#include <QtCore/QList>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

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

bool rctq7zIsInside(const QByteArray &folder, const QByteArray &path)
{
    if (folder == "/")
        return path.startsWith('/') && path.size() > 1;
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == '/';
}

QByteArray rctq7zResolveOnDisk(const QByteArray &base, const QByteArray &relative)
{
    QByteArray resolved = base;
    QList<QByteArray> pending = relative.split('/');
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            const int slash = resolved.lastIndexOf('/');
            resolved.truncate(slash <= 0 ? 1 : slash);
            continue;
        }
        const QByteArray next = resolved.endsWith('/') ? resolved + part : resolved + '/' + part;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(next.constData(), target, sizeof(target));
        if (length < 0) {
            resolved = next; // a plain file or folder, or nothing yet
            continue;
        }
        if (++links > 40)
            return QByteArray();
        const QByteArray linkTarget(target, int(length));
        if (linkTarget.startsWith('/'))
            resolved = "/";
        pending = linkTarget.split('/') + pending;
    }
    return resolved;
}

QByteArray RCTQ7zItemResolver::resolve(const QByteArray &relative)
{
    const int slash = relative.lastIndexOf('/');
    const QByteArray last = relative.mid(slash + 1);
    if (last.isEmpty() || last == "." || last == "..")
        return rctq7zResolveOnDisk(m_base, relative);
    const QByteArray folder = slash > 0 ? relative.left(slash) : QByteArray();
    if (!m_known || folder != m_folder) {
        m_folder = folder;
        m_folderOnDisk = folder.isEmpty() ? m_base : rctq7zResolveOnDisk(m_base, folder);
        m_known = true;
    }
    if (m_folderOnDisk.isEmpty())
        return QByteArray();
    return m_folderOnDisk.endsWith('/') ? m_folderOnDisk + last : m_folderOnDisk + '/' + last;
}

QByteArray RCTQ7zItemResolver::look(const QByteArray &relative, const QByteArray &path, struct stat *info,
                                    bool *exists) const
{
    *exists = ::lstat(path.constData(), info) == 0;
    if (!*exists || !S_ISLNK(info->st_mode))
        return path;
    const QByteArray followed = rctq7zResolveOnDisk(m_base, relative);
    *exists = !followed.isEmpty() && ::lstat(followed.constData(), info) == 0;
    return followed;
}

bool rctq7zMakePath(const QByteArray &path)
{
    struct stat info;
    if (::stat(path.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const int slash = path.lastIndexOf('/');
    if (slash > 0 && !rctq7zMakePath(path.left(slash)))
        return false;
    if (::mkdir(path.constData(), 0777) == 0)
        return true;
    return errno == EEXIST && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool rctq7zExists(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0;
}
