#include "rctq7zplace.h"

#include <wexatempfiles.h>

#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRandomChars = 6; // the "XXXXXX" of a template

// Closes fd keeping errno.
void closeKeepingErrno(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A regular file at path opened with flags, never waiting: what is at
// path is looked at before the open, and again through the descriptor
// (it may have changed in between). -1, errno set, on failure.
int openRegular(const QByteArray &path, int flags, struct stat *info)
{
    if (::lstat(path.constData(), info) != 0)
        return -1;
    if (!S_ISREG(info->st_mode)) {
        errno = S_ISDIR(info->st_mode) ? EISDIR : RCTQ7zPlacedFile::NotRegularFile;
        return -1;
    }
    const int fd = ::open(path.constData(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, info) != 0) {
        closeKeepingErrno(fd);
        return -1;
    }
    if (!S_ISREG(info->st_mode)) {
        ::close(fd);
        errno = RCTQ7zPlacedFile::NotRegularFile;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        closeKeepingErrno(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= size_t(done);
    }
    return true;
}

} // namespace

RCTQ7zPlacedFile::RCTQ7zPlacedFile(const QByteArray &path)
    : m_path(path)
{
}

RCTQ7zPlacedFile::~RCTQ7zPlacedFile()
{
    discard();
}

// "folder/.name.XXXXXX": hidden, and named after the file it becomes. A long
// name is shortened to fit the file-name limit, not inside a UTF-8 sequence.
QByteArray RCTQ7zPlacedFile::tempTemplate() const
{
    const int slash = m_path.lastIndexOf('/');
    QByteArray name = m_path.mid(slash + 1);
    const int room = NAME_MAX - 2 - kRandomChars;
    if (name.size() > room) {
        int cut = room;
        while (cut > 0 && (quint8(name.at(cut)) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return m_path.left(slash + 1) + '.' + name + '.' + QByteArray(kRandomChars, 'X');
}

// The path is free of links (see the constructor): lstat() sees what a
// rename would replace.
bool RCTQ7zPlacedFile::refusesWrite(struct stat *info, bool *exists) const
{
    *exists = ::lstat(m_path.constData(), info) == 0;
    if (!*exists)
        return false; // nothing there yet (or nothing reachable: the create says why)
    if (!S_ISREG(info->st_mode)) {
        errno = S_ISDIR(info->st_mode) ? EISDIR : NotRegularFile;
        return true;
    }
    return ::faccessat(AT_FDCWD, m_path.constData(), W_OK, AT_EACCESS) != 0;
}

int RCTQ7zPlacedFile::create(mode_t umask)
{
    return createFor(umask, nullptr);
}

int RCTQ7zPlacedFile::createFor(mode_t umask, const struct stat *source)
{
    discard();
    struct stat info;
    bool exists = false;
    if (refusesWrite(&info, &exists))
        return -1;
    const mode_t mode = exists ? (info.st_mode & 0777) : (0666 & ~umask);
    QByteArray name = tempTemplate();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        // A folder that takes no new entries, holding a file that may be
        // written: that file is the only place the data can go.
        if (exists && (errno == EACCES || errno == EPERM))
            return openInPlace(source);
        return -1;
    }
    adoptTemp(name, false);
    if (::fchmod(fd, mode) != 0) {
        closeKeepingErrno(fd);
        discard();
        return -1;
    }
    return fd;
}

int RCTQ7zPlacedFile::openInPlace(const struct stat *source)
{
    struct stat info;
    const int fd = openRegular(m_path, O_WRONLY, &info);
    if (fd < 0)
        return -1;
    m_inPlace = true;
    // Emptying the file a copy is to read would lose its data; the path
    // already names it.
    m_sameAsSource = source && sameFile(info, *source);
    if (!m_sameAsSource && ::ftruncate(fd, 0) != 0) {
        closeKeepingErrno(fd);
        m_inPlace = false;
        return -1;
    }
    return fd;
}

void RCTQ7zPlacedFile::adoptTemp(const QByteArray &name, bool linked)
{
    m_temp = name;
    m_linked = linked;
    m_record = wexa_record_temp_file(name.constData());
}

bool RCTQ7zPlacedFile::linkTo(const QByteArray &existing)
{
    discard();
    struct stat info;
    bool exists = false;
    if (refusesWrite(&info, &exists))
        return false;
    struct stat source;
    if (::lstat(existing.constData(), &source) != 0)
        return false;
    if (!S_ISREG(source.st_mode)) {
        errno = S_ISDIR(source.st_mode) ? EISDIR : NotRegularFile;
        return false;
    }
    // Another user's file (one written in place): in a sticky folder a
    // second name of it could be neither renamed nor removed again, and
    // would stay hidden. It is copied instead.
    if (source.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    // link() makes no name of its own: try random ones until one is free.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray pattern = tempTemplate();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = pattern;
        for (int i = name.size() - kRandomChars; i < name.size(); ++i)
            name[i] = kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))];
        if (::link(existing.constData(), name.constData()) == 0) {
            adoptTemp(name, true);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

int RCTQ7zPlacedFile::copyFrom(const QByteArray &existing, const std::atomic<bool> *stop)
{
    discard();
    struct stat info;
    const int source = openRegular(existing, O_RDONLY, &info);
    if (source < 0)
        return -1;
    const int fd = createFor(0, &info);
    // A file written in place may belong to another user: its mode stays.
    if (fd < 0 || (::fchmod(fd, info.st_mode & 0777) != 0 && !m_inPlace)) {
        if (fd >= 0)
            closeKeepingErrno(fd);
        closeKeepingErrno(source);
        discard();
        return -1;
    }
    if (m_sameAsSource) {
        ::close(source);
        return fd;
    }
    char buffer[65536];
    for (;;) {
        if (stop && stop->load()) {
            ::close(fd);
            ::close(source);
            discard();
            errno = ECANCELED;
            return -1;
        }
        const ssize_t got = ::read(source, buffer, sizeof(buffer));
        if (got == 0)
            break;
        if ((got < 0 && errno != EINTR) || (got > 0 && !writeAll(fd, buffer, size_t(got)))) {
            closeKeepingErrno(fd);
            closeKeepingErrno(source);
            discard();
            return -1;
        }
    }
    ::close(source);
    return fd;
}

bool RCTQ7zPlacedFile::place()
{
    if (m_inPlace) {
        m_inPlace = false;
        m_sameAsSource = false;
        return true;
    }
    if (::rename(m_temp.constData(), m_path.constData()) != 0) {
        // A folder that takes new entries but keeps its files from being
        // replaced (sticky, the file another user's): a file that may be
        // written gets the data in place, as in a folder without write
        // permission.
        const bool written = (errno == EPERM || errno == EACCES) && copyIntoPlace();
        discard();
        return written;
    }
    // A rename between two names of one file does nothing: the temporary
    // name of a link would stay.
    struct stat temp, placed;
    if (m_linked && ::lstat(m_temp.constData(), &temp) == 0 && ::stat(m_path.constData(), &placed) == 0
        && temp.st_dev == placed.st_dev && temp.st_ino == placed.st_ino)
        ::unlink(m_temp.constData());
    wexa_forget_temp_file(m_record);
    m_record = -1;
    m_temp.clear();
    m_linked = false;
    return true;
}

bool RCTQ7zPlacedFile::copyIntoPlace()
{
    const int source = ::open(m_temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat temp, info;
    const int fd = ::fstat(source, &temp) == 0 ? openRegular(m_path, O_WRONLY, &info) : -1;
    if (fd < 0) {
        closeKeepingErrno(source);
        return false;
    }
    // Two names of one file (a hard link item) have its data already.
    const bool same = sameFile(temp, info);
    bool copied = same || ::ftruncate(fd, 0) == 0;
    char buffer[65536];
    while (copied && !same) {
        const ssize_t got = ::read(source, buffer, sizeof(buffer));
        if (got == 0)
            break;
        copied = got > 0 ? writeAll(fd, buffer, size_t(got)) : errno == EINTR;
    }
    if (copied) {
        // The mode and time the item gave the temporary file; a file of
        // another user keeps its own.
        const struct timespec times[2] = {temp.st_atim, temp.st_mtim};
        ::fchmod(fd, temp.st_mode & 0777);
        ::futimens(fd, times);
    }
    closeKeepingErrno(source);
    closeKeepingErrno(fd);
    return copied;
}

// A file written in place stays as far as it got.
void RCTQ7zPlacedFile::discard()
{
    m_inPlace = false;
    m_sameAsSource = false;
    if (m_temp.isEmpty())
        return;
    const int error = errno;
    ::unlink(m_temp.constData());
    wexa_forget_temp_file(m_record);
    errno = error;
    m_record = -1;
    m_temp.clear();
    m_linked = false;
}
