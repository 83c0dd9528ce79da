#include "rctq7zplace.h"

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

bool RCTQ7zPlacedFile::refusesWrite(struct stat *info, bool *exists) const
{
    *exists = ::stat(m_path.constData(), info) == 0;
    if (!*exists)
        return false; // nothing there yet (or nothing reachable: the create says why)
    if (S_ISDIR(info->st_mode)) {
        errno = EISDIR;
        return true;
    }
    return S_ISREG(info->st_mode) && ::faccessat(AT_FDCWD, m_path.constData(), W_OK, AT_EACCESS) != 0;
}

int RCTQ7zPlacedFile::create(mode_t umask)
{
    discard();
    struct stat info;
    bool exists = false;
    if (refusesWrite(&info, &exists))
        return -1;
    const bool replacing = exists && S_ISREG(info.st_mode);
    const mode_t mode = replacing ? (info.st_mode & 0777) : (0666 & ~umask);
    QByteArray name = tempTemplate();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    m_temp = name;
    if (::fchmod(fd, mode) != 0) {
        closeKeepingErrno(fd);
        discard();
        return -1;
    }
    return fd;
}

bool RCTQ7zPlacedFile::linkTo(const QByteArray &existing)
{
    discard();
    struct stat info;
    bool exists = false;
    if (refusesWrite(&info, &exists))
        return false;
    // link() makes no name of its own: try random ones until one is free.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray pattern = tempTemplate();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = pattern;
        for (int i = name.size() - kRandomChars; i < name.size(); ++i)
            name[i] = kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))];
        if (::link(existing.constData(), name.constData()) == 0) {
            m_temp = name;
            m_linked = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

int RCTQ7zPlacedFile::copyFrom(const QByteArray &existing)
{
    discard();
    const int source = ::open(existing.constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return -1;
    struct stat info;
    if (::fstat(source, &info) != 0) {
        closeKeepingErrno(source);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(source);
        errno = EINVAL;
        return -1;
    }
    const int fd = create(0);
    if (fd < 0 || ::fchmod(fd, info.st_mode & 0777) != 0) {
        if (fd >= 0)
            closeKeepingErrno(fd);
        closeKeepingErrno(source);
        discard();
        return -1;
    }
    char buffer[65536];
    for (;;) {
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
    if (::rename(m_temp.constData(), m_path.constData()) != 0) {
        discard();
        return false;
    }
    // A rename between two names of one file does nothing: the temporary
    // name of a link would stay.
    struct stat temp, placed;
    if (m_linked && ::lstat(m_temp.constData(), &temp) == 0 && ::stat(m_path.constData(), &placed) == 0
        && temp.st_dev == placed.st_dev && temp.st_ino == placed.st_ino)
        ::unlink(m_temp.constData());
    m_temp.clear();
    m_linked = false;
    return true;
}

void RCTQ7zPlacedFile::discard()
{
    if (m_temp.isEmpty())
        return;
    const int error = errno;
    ::unlink(m_temp.constData());
    errno = error;
    m_temp.clear();
    m_linked = false;
}
