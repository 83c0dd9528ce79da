#include "wexautils.h"
#include "wexasavefile_p.h"

// Recursive copy and delete of files and folders, the copy of one file, and
// the opening of a regular file that never waits: see wexautils.h.
//
// The recursive copy and delete never follow a symbolic link below the paths
// they are given: a link is copied as a link (its text unchanged) and deleted
// as a link. A trailing separator on a given path is dropped, so that a link
// named "dir/" is still treated as the link. Both go on after a failed entry
// and answer false at the end; what could be done is done.
//
// Every file a copy writes goes through WEXASaveFile (a link at the target
// replaced as a name, another user's file never replaced), and the
// recursive copy reaches each folder below its target from its parent's
// descriptor, so that a link swapped in for one never takes the copy
// elsewhere.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <voload.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { Missing, File, Dir, Link, Other, Error };

Kind kindOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Error;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    if (S_ISDIR(st.st_mode))
        return Kind::Dir;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The names in a folder; false when the folder cannot be read.
bool listFolder(const QString &path, QStringList *names)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names->append(QFile::decodeName(e->d_name));
        errno = 0;
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// Opens the regular file at path into file (see wexa_open_regular).
bool openRegular(QFile *file, const QString &path, int flags, QIODevice::OpenMode mode, QString *reason)
{
    const int fd = wexa_open_regular(path, flags, reason);
    if (fd < 0)
        return false;
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        // Qt gives the descriptor back unowned when it fails.
        ::close(fd);
        if (reason)
            *reason = file->errorString();
        return false;
    }
    return true;
}

// The content of the open file source goes to the new file of target, with
// the source's permission bits, which then replaces the target's name in
// one step: a failed copy leaves the old file as it was.
bool copyContent(QFile &source, WEXASaveFile &target, QString *reason)
{
    struct stat info;
    if (::fstat(source.handle(), &info) != 0) {
        if (reason)
            *reason = qt_error_string(errno);
        return false;
    }
    target.setMode(info.st_mode & 0777);
    QFile *out = target.file();
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            if (reason)
                *reason = source.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (out->write(buffer, n) != n) {
            if (reason)
                *reason = out->errorString();
            return false;
        }
    }
    return target.commit(reason);
}

WEXASaveFile::Options copyOptions(bool overwrite)
{
    // A link at the target is replaced as a name, never followed.
    return overwrite ? WEXASaveFile::Options() : WEXASaveFile::NoReplace;
}

// A file met in a tree: lstat called it a regular file. A link or a FIFO
// swapped in since is neither followed nor waited on.
bool copyFile(const QString &from, int toFolder, const QByteArray &to, bool overwrite)
{
    QFile source;
    WEXASaveFile target;
    return openRegular(&source, from, O_RDONLY | O_NOFOLLOW, QIODevice::ReadOnly, nullptr)
           && target.openAt(toFolder, to, copyOptions(overwrite)) && copyContent(source, target, nullptr);
}

// Removes what is at `to` in toFolder when a writer may replace it (see
// WexaFileRule::mayReplace): true when nothing is there any more.
bool clearEntry(int toFolder, const QByteArray &to, bool overwrite)
{
    struct stat info;
    bool absent = false;
    if (WexaFileRule::mayReplace(toFolder, to.constData(), !overwrite, &info, &absent) != 0)
        return false;
    return absent || ::unlinkat(toFolder, to.constData(), 0) == 0;
}

bool copyLink(const QString &from, int toFolder, const QByteArray &to, bool overwrite)
{
    const QByteArray path = QFile::encodeName(from);
    QByteArray text(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(path.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return false;
        if (n < text.size()) {
            text.truncate(int(n));
            break;
        }
        text.resize(text.size() * 2);
    }
    return clearEntry(toFolder, to, overwrite) && ::symlinkat(text.constData(), toFolder, to.constData()) == 0;
}

bool copyEntry(const QString &from, int toFolder, const QByteArray &to, bool overwrite);

// The folder's entries go into the folder `to` of toFolder, reached from
// that descriptor without following a link: a link planted in its place
// is replaced (with overwrite) by a folder, never entered.
bool copyFolder(const QString &from, int toFolder, const QByteArray &to, bool overwrite)
{
    // Listed before the target exists, so a target inside the source is
    // never copied into itself.
    QStringList names;
    if (!listFolder(from, &names))
        return false;
    struct stat info;
    if (::fstatat(toFolder, to.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || ::mkdirat(toFolder, to.constData(), 0777) != 0)
            return false;
    } else if (!S_ISDIR(info.st_mode)) {
        if (!clearEntry(toFolder, to, overwrite) || ::mkdirat(toFolder, to.constData(), 0777) != 0)
            return false;
    }
    const int fd = ::openat(toFolder, to.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (const QString &name : qAsConst(names))
        ok = copyEntry(from + QLatin1Char('/') + name, fd, QFile::encodeName(name), overwrite) && ok;
    ::close(fd);
    return ok;
}

bool copyEntry(const QString &from, int toFolder, const QByteArray &to, bool overwrite)
{
    switch (kindOf(from)) {
    case Kind::Link:
        return copyLink(from, toFolder, to, overwrite);
    case Kind::Dir:
        return copyFolder(from, toFolder, to, overwrite);
    case Kind::File:
        return copyFile(from, toFolder, to, overwrite);
    default:
        // Missing, unreadable, or a device, pipe or socket.
        return false;
    }
}

// Removes `name` inside the open folder dirFd; folders are opened without
// following links and emptied through their descriptors.
bool removeAt(int dirFd, const char *name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ok = removeAt(::dirfd(dir), e->d_name) && ok;
        errno = 0;
    }
    if (errno != 0)
        ok = false;
    ::closedir(dir);
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
}

// The absolute form of path; a relative one is taken from the working
// folder. Null when there is none to take it from: a process whose working
// folder was removed has none (getcwd fails), and Qt would then resolve the
// path against the file system root.
QString absoluteFromWorkingFolder(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    const QString working = QDir::currentPath();
    if (working.isEmpty() || !QFileInfo(working).isDir())
        return QString();
    return QDir::cleanPath(working + QLatin1Char('/') + path);
}

// The absolute forms of a copy's two paths; false when either is empty or
// has none.
bool absolutePaths(const QString &from, const QString &to, QString *source, QString *target)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    *source = absoluteFromWorkingFolder(from);
    *target = absoluteFromWorkingFolder(to);
    return !source->isEmpty() && !target->isEmpty();
}

} // namespace

bool ZUDCopyRecursively(const QString &from, const QString &to, bool overwrite)
{
    QString source, target;
    if (!absolutePaths(from, to, &source, &target))
        return false;
    const QString sourcePrefix = source.endsWith(QLatin1Char('/')) ? source : source + QLatin1Char('/');
    if (target == source || target.startsWith(sourcePrefix))
        return false;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // The target's folder is the caller's choice; what is made below it is
    // reached from its descriptor.
    QByteArray folder, name;
    WexaFileRule::splitPath(QFile::encodeName(target), &folder, &name);
    const int fd = WexaFileRule::openFolder(AT_FDCWD, folder);
    if (fd < 0)
        return false;
    const bool ok = copyEntry(source, fd, name, overwrite);
    ::close(fd);
    return ok;
}

int wexa_open_regular(const QString &path, int flags, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = voOpenRegular(name.constData(), flags, nullptr);
    if (fd >= 0)
        return fd;
    const int error = errno;
    // Besides what the descriptor showed, a folder opened for writing
    // (EISDIR), a socket (ENXIO) and a FIFO without a reader opened for
    // writing (ENXIO) are no file either.
    struct stat st;
    const bool notRegular = error == VoNotRegularFile || error == EISDIR
                            || (error != ENOENT && ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode));
    if (reason)
        *reason = notRegular ? QStringLiteral("not a regular file") : qt_error_string(error);
    return -1;
}

bool wexa_open_regular_file(QFile *file, const QString &path, QIODevice::OpenMode mode, QString *reason)
{
    int flags = O_RDONLY;
    if (mode & QIODevice::WriteOnly) {
        flags = ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY) | O_CREAT;
        if (mode & QIODevice::Truncate)
            flags |= O_TRUNC;
        if (mode & QIODevice::Append)
            flags |= O_APPEND;
    }
    return openRegular(file, path, flags, mode, reason);
}

bool ZUDCopyFile(const QString &from, const QString &to, bool overwrite, QString *reason)
{
    QString source, target;
    if (!absolutePaths(from, to, &source, &target))
        return false;
    QFile file;
    if (!openRegular(&file, source, O_RDONLY, QIODevice::ReadOnly, reason))
        return false;
    // The same file under another name would be replaced by a copy of
    // itself: no copy.
    struct stat opened, existing;
    if (::fstat(file.handle(), &opened) != 0)
        return false;
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0 && existing.st_dev == opened.st_dev
        && existing.st_ino == opened.st_ino)
        return false;
    WEXASaveFile out;
    return out.open(target, copyOptions(overwrite), reason) && copyContent(file, out, reason);
}

bool ZUDDeleteRecursively(const QString &path)
{
    const QString p = withoutTrailingSeparators(path);
    const QString name = QFileInfo(p).fileName();
    // "." and ".." cannot be removed from their parent; refuse before
    // emptying them.
    if (p.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return removeAt(AT_FDCWD, QFile::encodeName(p).constData());
}
