#include "pvupdatelock.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kNotPlain[] = "not a plain file";

// Each new attempt follows a holder that let go and removed the file
// between this process's open and its lock: a few are plenty.
const int kAttempts = 16;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file made by root in another user's folder goes to that user: a run of
// the folder's owner can take the lock over after this one is killed.
void giveToFolderOwner(int fd, const QString &path)
{
    if (::geteuid() != 0)
        return;
    struct stat folder;
    const QByteArray name = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::stat(name.constData(), &folder) != 0 || folder.st_uid == 0)
        return;
    if (::fchown(fd, folder.st_uid, gid_t(-1)) != 0)
        qWarning() << "lock file owner not set:" << path << errnoText(errno);
}

} // namespace

PvUpdateLock::~PvUpdateLock()
{
    unlock();
}

PvUpdateLock::Result PvUpdateLock::tryLock(const QString &path, QString *reason)
{
    unlock();
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return Failed;
    };
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool made = true;
        int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(name.constData(), flags);
            // Removed by a holder that let go meanwhile.
            if (fd < 0 && errno == ENOENT)
                continue;
        }
        if (fd < 0) {
            // ELOOP: a link stands at the name.
            return failed(errno == ELOOP ? QString::fromLatin1(kNotPlain) : errnoText(errno));
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            return failed(errnoText(error));
        }
        if (!S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
            ::close(fd);
            return failed(QString::fromLatin1(kNotPlain));
        }
        if (made)
            giveToFolderOwner(fd, path);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Busy;
            return failed(errnoText(error));
        }
        // Held; but the file is the lock only while its name leads to it:
        // a holder that let go removed it, and another may stand there now.
        struct stat named;
        if (::lstat(name.constData(), &named) != 0 || !sameFile(named, opened)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_path = path;
        return Locked;
    }
    // The name changed hands at every attempt: others are taking it.
    return Busy;
}

void PvUpdateLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held: whoever opened it meanwhile sees that its
    // name leads elsewhere once it has the lock, and tries again.
    struct stat opened;
    struct stat named;
    const QByteArray name = QFile::encodeName(m_path);
    if (::fstat(m_fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && sameFile(opened, named)
        && ::unlink(name.constData()) != 0) {
        qWarning() << "remove lock file error:" << m_path << errnoText(errno);
    }
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
