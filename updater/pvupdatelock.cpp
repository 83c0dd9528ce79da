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
void giveToFolderOwner(int fd, int folder, const QString &path)
{
    struct stat st;
    if (::geteuid() != 0 || ::fstat(folder, &st) != 0 || st.st_uid == 0)
        return;
    if (::fchown(fd, st.st_uid, gid_t(-1)) != 0)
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
    const auto failed = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return Failed;
    };
    // Every step is taken in the folder as it is opened here, whatever its
    // path leads to later.
    const QFileInfo info(path);
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return failed(errnoText(errno));
    const QByteArray name = QFile::encodeName(info.fileName());
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool made = true;
        int fd = ::openat(folder, name.constData(), flags | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::openat(folder, name.constData(), flags);
            // Removed by a holder that let go meanwhile.
            if (fd < 0 && errno == ENOENT)
                continue;
        }
        if (fd < 0) {
            const int error = errno;
            ::close(folder);
            // ELOOP: a link stands at the name.
            return failed(error == ELOOP ? QString::fromLatin1(kNotPlain) : errnoText(error));
        }
        struct stat opened;
        int error = ::fstat(fd, &opened) == 0 ? 0 : errno;
        if (error == 0 && (!S_ISREG(opened.st_mode) || opened.st_nlink != 1)) {
            ::close(fd);
            ::close(folder);
            return failed(QString::fromLatin1(kNotPlain));
        }
        if (error == 0 && made)
            giveToFolderOwner(fd, folder, path);
        if (error == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            error = errno;
        if (error != 0) {
            ::close(fd);
            ::close(folder);
            return error == EWOULDBLOCK ? Busy : failed(errnoText(error));
        }
        // Held; but the file is the lock only while its name leads to it:
        // a holder that let go removed it, and another may stand there now.
        struct stat named;
        if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, opened)) {
            ::close(fd);
            continue;
        }
        m_folder = folder;
        m_fd = fd;
        m_name = name;
        return Locked;
    }
    ::close(folder);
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
    if (::fstat(m_fd, &opened) == 0 && ::fstatat(m_folder, m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && sameFile(opened, named) && ::unlinkat(m_folder, m_name.constData(), 0) != 0) {
        qWarning() << "remove lock file error:" << QFile::decodeName(m_name) << errnoText(errno);
    }
    ::close(m_fd);
    ::close(m_folder);
    m_fd = -1;
    m_folder = -1;
    m_name.clear();
}
