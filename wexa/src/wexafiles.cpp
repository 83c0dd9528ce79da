#include "wexautils.h"
#include "wexasavefile_p.h"

// Recursive copy and delete of files and folders, the copy of one file, and
// the opening of a regular file that never waits: see wexautils.h.
//
// The recursive copy and delete never follow a symbolic link below the paths
// they are given: a link is copied as a link (its text unchanged) and deleted
// as a link. A trailing separator on a given path is dropped, so that a link
// named "dir/" is still treated as the link. Both go on after a failed entry
// and answer false at the end; what could be done is done. The copy keeps
// the reason of the first entry that failed.
//
// Every file a copy writes goes through WEXASaveFile (a link at the target
// replaced as a name, another user's file never replaced), and the
// recursive copy reaches each folder below its target from its parent's
// descriptor, so that a link swapped in for one never takes the copy
// elsewhere.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVector>

#include <voattributes.h>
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

// Error: with errno.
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

// An entry of a folder: its name and the type the listing gives
// (DT_UNKNOWN where the file system gives none).
struct FolderEntry
{
    QString name;
    unsigned char type;
};

// The entries of a folder; false with errno when the folder cannot be read.
bool listFolder(const QString &path, QVector<FolderEntry> *entries)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            entries->append({QFile::decodeName(e->d_name), e->d_type});
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

// Keeps the reason of a recursive copy's first failure, which the copy goes
// on past: *reason is set when given and still empty. Answers false.
bool firstFailure(QString *reason, const QString &text)
{
    if (reason && reason->isEmpty())
        *reason = text;
    return false;
}

bool firstFailure(QString *reason, int error)
{
    return firstFailure(reason, WexaFileRule::errorText(error));
}

// Opens the regular file at name for reading, for this file's own use (see
// wexa_open_regular): the descriptor keeps its O_NONBLOCK, which the reads
// of a regular file never heed, and is closed by the caller. *info gets its
// status. -1 with *reason (when given).
int openRegularHere(const QByteArray &name, int flags, struct stat *info, QString *reason)
{
    int fd;
    do {
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const int error = fd < 0 || ::fstat(fd, info) != 0 ? errno : S_ISREG(info->st_mode) ? 0 : VoNotRegularFile;
    if (!error)
        return fd;
    if (fd >= 0)
        ::close(fd);
    if (reason) {
        // A socket (ENXIO) and a folder are no file either.
        struct stat st;
        const bool notRegular = error == VoNotRegularFile || error == EISDIR
                                || (error != ENOENT && ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode));
        *reason = notRegular ? QStringLiteral("not a regular file") : qt_error_string(error);
    }
    return -1;
}

// Reads up to size bytes into data; n, 0 at the end, -1 with errno.
ssize_t readSome(int fd, char *data, size_t size)
{
    ssize_t n;
    do {
        n = ::read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The content of the open file source (info its status) goes to the new
// file of target, with the source's permission bits, which then replaces
// the target's name in one step: a failed copy leaves the old file as it
// was. A read shorter than asked for that reaches the size the status gave
// is the end.
bool copyContent(int source, const struct stat &info, WEXASaveFile &target, QString *reason)
{
    target.setMode(info.st_mode & 0777);
    char buffer[64 * 1024];
    qint64 copied = 0;
    for (;;) {
        const ssize_t n = readSome(source, buffer, sizeof buffer);
        if (n < 0) {
            if (reason)
                *reason = qt_error_string(errno);
            return false;
        }
        if (n == 0)
            break;
        if (!target.write(buffer, n, reason))
            return false;
        copied += n;
        if (copied == qint64(info.st_size) && size_t(n) < sizeof buffer)
            break;
    }
    return target.commit(reason);
}

WEXASaveFile::Options copyOptions(bool overwrite)
{
    // A link at the target is replaced as a name, never followed; a device
    // or a stream there (/dev/null, /dev/stdout) is written into, as cp
    // writes into it. Another user's entry is neither.
    return overwrite ? WEXASaveFile::WriteIntoStreams : WEXASaveFile::NoReplace;
}

// A file met in a tree: its listing or lstat called it a regular file. A
// link or a FIFO swapped in since is neither followed nor waited on.
bool copyFile(const QString &from, int toFolder, const QByteArray &to, bool overwrite, QString *reason)
{
    struct stat info;
    QString why;
    const int source = openRegularHere(QFile::encodeName(from), O_RDONLY | O_NOFOLLOW, &info, &why);
    if (source < 0)
        return firstFailure(reason, why);
    WEXASaveFile target;
    const bool ok = target.openAt(toFolder, to, copyOptions(overwrite), &why) && copyContent(source, info, target, &why);
    ::close(source);
    return ok || firstFailure(reason, why);
}

// Removes what is at `to` in toFolder when a writer may replace it (see
// WexaFileRule::mayReplace): 0 when nothing is there any more, else the
// errno that refused or failed it.
int clearEntry(int toFolder, const QByteArray &to, bool overwrite)
{
    struct stat info;
    bool absent = false;
    if (const int refused = WexaFileRule::mayReplace(toFolder, to.constData(), !overwrite, &info, &absent))
        return refused;
    return absent || ::unlinkat(toFolder, to.constData(), 0) == 0 ? 0 : errno;
}

bool copyLink(const QString &from, int toFolder, const QByteArray &to, bool overwrite, QString *reason)
{
    const QByteArray path = QFile::encodeName(from);
    QByteArray text(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(path.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return firstFailure(reason, errno);
        if (n < text.size()) {
            text.truncate(int(n));
            break;
        }
        text.resize(text.size() * 2);
    }
    if (const int error = clearEntry(toFolder, to, overwrite))
        return firstFailure(reason, error);
    return ::symlinkat(text.constData(), toFolder, to.constData()) == 0 || firstFailure(reason, errno);
}

bool copyEntry(const QString &from, unsigned char type, int toFolder, const QByteArray &to, bool overwrite,
               QString *reason);

// The folder's entries go into the folder `to` of toFolder, reached from
// that descriptor without following a link: a link planted in its place
// is replaced (with overwrite) by a folder, never entered.
bool copyFolder(const QString &from, int toFolder, const QByteArray &to, bool overwrite, QString *reason)
{
    // Listed before the target exists, so a target inside the source is
    // never copied into itself.
    QVector<FolderEntry> entries;
    if (!listFolder(from, &entries))
        return firstFailure(reason, errno);
    struct stat info;
    if (::fstatat(toFolder, to.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || ::mkdirat(toFolder, to.constData(), 0777) != 0)
            return firstFailure(reason, errno);
    } else if (!S_ISDIR(info.st_mode)) {
        if (const int error = clearEntry(toFolder, to, overwrite))
            return firstFailure(reason, error);
        if (::mkdirat(toFolder, to.constData(), 0777) != 0)
            return firstFailure(reason, errno);
    }
    const int fd = ::openat(toFolder, to.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return firstFailure(reason, errno);
    bool ok = true;
    for (const FolderEntry &entry : qAsConst(entries))
        ok = copyEntry(from + QLatin1Char('/') + entry.name, entry.type, fd, QFile::encodeName(entry.name), overwrite,
                       reason)
             && ok;
    ::close(fd);
    return ok;
}

// type: the listing's (DT_*), or DT_UNKNOWN to look (lstat). What the type
// says is checked again as the entry is read: a file opened is a regular
// file, a folder listed is a folder, a link read is a link.
bool copyEntry(const QString &from, unsigned char type, int toFolder, const QByteArray &to, bool overwrite,
               QString *reason)
{
    const Kind kind = type == DT_REG   ? Kind::File
                      : type == DT_DIR ? Kind::Dir
                      : type == DT_LNK ? Kind::Link
                      : type == DT_UNKNOWN ? kindOf(from)
                                           : Kind::Other;
    switch (kind) {
    case Kind::Link:
        return copyLink(from, toFolder, to, overwrite, reason);
    case Kind::Dir:
        return copyFolder(from, toFolder, to, overwrite, reason);
    case Kind::File:
        return copyFile(from, toFolder, to, overwrite, reason);
    case Kind::Missing:
        return firstFailure(reason, ENOENT);
    case Kind::Error:
        return firstFailure(reason, errno);
    case Kind::Other:
        // A device, pipe or socket.
        return firstFailure(reason, VoNotRegularFile);
    }
    return false;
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

bool ZUDCopyRecursively(const QString &from, const QString &to, bool overwrite, QString *reason)
{
    if (reason)
        reason->clear();
    QString source, target;
    // An empty path, or a relative one without a working folder.
    if (!absolutePaths(from, to, &source, &target))
        return firstFailure(reason, ENOENT);
    // A name ending in a slash names a folder: a file there is no source,
    // and a file is not copied to such a target.
    if (from.endsWith(QLatin1Char('/')) || to.endsWith(QLatin1Char('/'))) {
        struct stat info;
        if (::stat(QFile::encodeName(source + QLatin1Char('/')).constData(), &info) != 0)
            return firstFailure(reason, errno);
    }
    // A folder is never copied into itself, as rename(2) never moves one
    // there.
    const QString sourcePrefix = source.endsWith(QLatin1Char('/')) ? source : source + QLatin1Char('/');
    // The system's text: EINVAL is also the rules' code of "not a regular
    // file".
    if (target == source || target.startsWith(sourcePrefix))
        return firstFailure(reason, qt_error_string(EINVAL));
    errno = 0;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return firstFailure(reason, errno ? errno : EIO);
    // The target's folder is the caller's choice; what is made below it is
    // reached from its descriptor.
    QByteArray folder, name;
    WexaFileRule::splitPath(QFile::encodeName(target), &folder, &name);
    const int fd = WexaFileRule::openFolder(AT_FDCWD, folder);
    if (fd < 0)
        return firstFailure(reason, errno);
    const bool ok = copyEntry(source, DT_UNKNOWN, fd, name, overwrite, reason);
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
    const auto openRegular = [](QFile *file, const QString &path, int flags, QIODevice::OpenMode mode,
                                QString *reason) {
        const int fd = wexa_open_regular(path, flags, reason);
        if (fd < 0)
            return false;
        if (file->open(fd, mode, QFileDevice::AutoCloseHandle))
            return true;
        // Qt gives the descriptor back unowned when it fails.
        ::close(fd);
        if (reason)
            *reason = file->errorString();
        return false;
    };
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
    // A name ending in a slash names a folder, as open(2) takes it: a file
    // there fails "Not a directory" as the source and is never made nor
    // replaced as the target ("Is a directory", as the writers say).
    if (from.endsWith(QLatin1Char('/')))
        source += QLatin1Char('/');
    if (to.endsWith(QLatin1Char('/'))) {
        if (reason)
            *reason = qt_error_string(EISDIR);
        return false;
    }
    struct stat opened, existing;
    const int file = openRegularHere(QFile::encodeName(source), O_RDONLY, &opened, reason);
    if (file < 0)
        return false;
    // The same file under another name would be replaced by a copy of
    // itself: no copy.
    bool ok = false;
    if (::stat(QFile::encodeName(target).constData(), &existing) != 0 || existing.st_dev != opened.st_dev
        || existing.st_ino != opened.st_ino) {
        WEXASaveFile out;
        ok = out.open(target, copyOptions(overwrite), reason) && copyContent(file, opened, out, reason);
    }
    ::close(file);
    return ok;
}

namespace {

// The regular file fromName of fromFolder (info: its status) copied to the
// free name toName of toFolder with what it carries beside its bytes (its
// mode, owner where root moves it, group, ACL and times), then removed: a
// rename across file systems. Its set-user-ID and set-group-ID bits stay,
// as mv keeps them: they are given after the owner and the group (a change
// of owner takes them off), and only where both were kept (else the move
// fails). The new name appears whole or not at all, and never over
// anything: an entry put there meanwhile, a link included, fails the move
// with EEXIST and keeps the file. False with errno.
bool moveFileAcross(int fromFolder, const QByteArray &fromName, const struct stat &info, int toFolder,
                    const QByteArray &toName, QString *reason)
{
    int source;
    do {
        source = ::openat(fromFolder, fromName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (source < 0 && errno == EINTR);
    struct stat opened;
    if (source >= 0) {
        // Not the file looked at: moved meanwhile.
        const int error = ::fstat(source, &opened) != 0                                    ? errno
                          : opened.st_dev != info.st_dev || opened.st_ino != info.st_ino ? ENOENT
                                                                                         : 0;
        if (error) {
            ::close(source);
            source = -1;
            errno = error;
        }
    }
    if (source < 0) {
        if (reason)
            *reason = qt_error_string(errno);
        return false;
    }
    WEXASaveFile target;
    const mode_t mode = info.st_mode & 07777;
    target.setMode(mode);
    bool ok = target.openAt(toFolder, toName, WEXASaveFile::NoReplace, reason);
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = readSome(source, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && reason)
                *reason = qt_error_string(errno);
            ok = n == 0;
            break;
        }
        ok = target.write(buffer, n, reason);
    }
    struct stat made;
    if (ok) {
        const int fd = target.file()->handle();
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        int error = voKeepAttributes(fd, info, ::geteuid(), fromFolder, fromName.constData(), mode);
        if (!error && (::futimens(fd, times) != 0 || ::fstat(fd, &made) != 0))
            error = errno;
        if (error) {
            if (reason)
                *reason = qt_error_string(error);
            ok = false;
        }
    }
    ok = ok && target.commit(reason);
    ::close(source);
    if (!ok)
        return false;
    if (::unlinkat(fromFolder, fromName.constData(), 0) == 0)
        return true;
    // The old name stays: the copy goes again, so that the file has one
    // place, as after a rename that failed.
    const int error = errno;
    struct stat there;
    if (::fstatat(toFolder, toName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == made.st_dev
        && there.st_ino == made.st_ino)
        ::unlinkat(toFolder, toName.constData(), 0);
    if (reason)
        *reason = qt_error_string(error);
    return false;
}

// The link fromName of fromFolder made again at the free name toName of
// toFolder, then removed: a rename of a link across file systems.
bool moveLinkAcross(int fromFolder, const QByteArray &fromName, int toFolder, const QByteArray &toName,
                    QString *reason)
{
    QByteArray text(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(fromFolder, fromName.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            break;
        if (n < text.size()) {
            text.truncate(int(n));
            if (::symlinkat(text.constData(), toFolder, toName.constData()) != 0)
                break;
            if (::unlinkat(fromFolder, fromName.constData(), 0) == 0)
                return true;
            const int error = errno;
            ::unlinkat(toFolder, toName.constData(), 0);
            errno = error;
            break;
        }
        text.resize(text.size() * 2);
    }
    if (reason)
        *reason = qt_error_string(errno);
    return false;
}

} // namespace

bool wexa_rename(const QString &from, const QString &to, QString *reason)
{
    const auto fail = [reason](int error) {
        if (reason)
            *reason = qt_error_string(error);
        return false;
    };
    if (from.isEmpty() || to.isEmpty())
        return fail(ENOENT);
    QByteArray fromFolderPath, fromName, toFolderPath, toName;
    WexaFileRule::splitPath(QFile::encodeName(from), &fromFolderPath, &fromName);
    WexaFileRule::splitPath(QFile::encodeName(to), &toFolderPath, &toName);
    const int fromFolder = WexaFileRule::openFolder(AT_FDCWD, fromFolderPath);
    if (fromFolder < 0)
        return fail(errno);
    const int toFolder = WexaFileRule::openFolder(AT_FDCWD, toFolderPath);
    if (toFolder < 0) {
        const int error = errno;
        ::close(fromFolder);
        return fail(error);
    }
    int error = 0;
    struct stat info, existing;
    if (::fstatat(fromFolder, fromName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno;
    // A name ending in a slash names a folder, as rename(2) takes it.
    else if (!S_ISDIR(info.st_mode) && (from.endsWith(QLatin1Char('/')) || to.endsWith(QLatin1Char('/'))))
        error = ENOTDIR;
    // Anything at `to`, a link too (one that leads nowhere as well), is
    // kept and the rename fails.
    else if (::fstatat(toFolder, toName.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        error = EEXIST;
    else if (errno != ENOENT)
        error = errno;
    bool ok = false;
    if (!error) {
        // Never over an entry put there meanwhile.
        ok = ::renameat2(fromFolder, fromName.constData(), toFolder, toName.constData(), RENAME_NOREPLACE) == 0;
        if (!ok && (errno == EINVAL || errno == ENOSYS) && !S_ISDIR(info.st_mode)) {
            // A file system without that: a second name, which never
            // replaces an entry either, then the first one removed.
            ok = ::linkat(fromFolder, fromName.constData(), toFolder, toName.constData(), 0) == 0;
            if (ok)
                ::unlinkat(fromFolder, fromName.constData(), 0);
        }
        if (!ok && errno == EXDEV && S_ISREG(info.st_mode)) {
            ok = moveFileAcross(fromFolder, fromName, info, toFolder, toName, reason);
            error = -1; // reason set
        } else if (!ok && errno == EXDEV && S_ISLNK(info.st_mode)) {
            ok = moveLinkAcross(fromFolder, fromName, toFolder, toName, reason);
            error = -1;
        } else if (!ok) {
            error = errno;
        }
    }
    ::close(fromFolder);
    ::close(toFolder);
    if (error > 0)
        return fail(error);
    return ok;
}

int wexa_read_regular(const QString &path, QByteArray *data, QString *reason)
{
    // The descriptor never leaves this function, so that the O_NONBLOCK
    // the open needs stays on it (a regular file's reads never wait).
    struct stat info;
    const int fd = openRegularHere(QFile::encodeName(path), O_RDONLY, &info, reason);
    if (fd < 0)
        return WexaReadNotOpened;
    int error = 0;
    // The size the descriptor gives decides before anything is allocated;
    // a file that grows meanwhile, or says it holds nothing (as /proc's
    // do), is counted as it is read. One byte past the size is asked for
    // in the first read: a read that ends at the size has met the end.
    const qint64 size = qint64(info.st_size);
    QByteArray content;
    qint64 have = 0;
    int answer = WexaReadOk;
    if (size > WexaMaxWholeFile) {
        answer = WexaReadTooLarge;
    } else {
        content.resize(int(qMin<qint64>(size + 1, WexaMaxWholeFile)));
        for (;;) {
            if (have == content.size()) {
                if (have >= WexaMaxWholeFile) {
                    answer = WexaReadTooLarge;
                    break;
                }
                content.resize(int(qMin<qint64>(qMax<qint64>(have * 2, 64 * 1024), WexaMaxWholeFile)));
            }
            const ssize_t n = readSome(fd, content.data() + have, size_t(content.size() - have));
            if (n < 0) {
                error = errno;
                answer = WexaReadFailed;
                break;
            }
            have += n;
            if (n == 0 || (have == size && size > 0))
                break;
        }
    }
    ::close(fd);
    if (answer == WexaReadTooLarge && reason)
        *reason = QStringLiteral("file too large: %1 bytes or more").arg(WexaMaxWholeFile + 1);
    else if (answer == WexaReadFailed && reason)
        *reason = qt_error_string(error);
    if (answer != WexaReadOk)
        return answer;
    content.truncate(int(have));
    *data = content;
    return WexaReadOk;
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
