#include "wexautils.h"
#include "wexasavefile_p.h"

// The one way the runtime's writers put a file at a path a script gives
// (WEXASaveFile, wexa_save_image), and the rules by which they reach and
// replace an entry (WexaFileRule): see wexautils.h and wexasavefile_p.h.
//
// A path checked by name and then used by name lets whoever changes the name
// in between choose where the data goes. So the folder is opened once and
// every step after it is taken relative to its descriptor; the content goes
// only into a file made new (O_EXCL|O_NOFOLLOW), and a rename, which
// replaces a name and never writes through it, puts it in place.

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include <voload.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's own bound on the links one lookup follows (MAXSYMLINKS).
constexpr int MaxLinks = 40;

// The text of the link name in folderFd (the link folderFd is when name is
// empty); false with errno.
bool readLinkAt(int folderFd, const char *name, QByteArray *text)
{
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(folderFd, name, buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return false;
        if (n < buffer.size()) {
            buffer.truncate(int(n));
            *text = buffer;
            return true;
        }
        if (buffer.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

QByteArray randomLetters(int count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray text(count, Qt::Uninitialized);
    for (char &c : text)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return text;
}

} // namespace

namespace WexaFileRule {

void splitPath(const QByteArray &path, QByteArray *folder, QByteArray *name)
{
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    if (p == "/") {
        *folder = p;
        *name = ".";
        return;
    }
    const int slash = p.lastIndexOf('/');
    *folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : p.left(slash);
    *name = p.mid(slash + 1);
}

int openFolder(int base, const QByteArray &path)
{
    int fd;
    do {
        fd = ::openat(base, path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int mayReplace(int folderFd, const char *name, bool noReplace, struct stat *info, bool *absent)
{
    *absent = false;
    if (::fstatat(folderFd, name, info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        *absent = true;
        return 0;
    }
    if (noReplace)
        return EEXIST;
    if (S_ISDIR(info->st_mode))
        return EISDIR;
    if (S_ISLNK(info->st_mode))
        return 0;
    return info->st_uid == ::geteuid() ? 0 : EACCES;
}

QString errorText(int error)
{
    return error == VoNotRegularFile ? QStringLiteral("not a regular file") : qt_error_string(error);
}

} // namespace WexaFileRule

// Owned by its WEXASaveFile; the thread that uses it.
class WEXASaveFilePrivate
{
public:
    ~WEXASaveFilePrivate() { closeFolder(); }

    bool start(const QByteArray &entry, WEXASaveFile::Options how, QString *reason);
    bool fail(int error, QString *reason) const;
    bool followLinks(QString *reason);
    bool makeFile(QString *reason);
    int openTemporary();
    bool putInPlace(bool absent);
    bool removeFile();
    void closeFolder();

    int folderFd = -1;
    QByteArray name;      // what the file replaces, in the folder
    QByteArray temporary; // the new file's name, in the folder
    QByteArray suffix;
    dev_t device = 0;     // the new file, as made
    ino_t inode = 0;
    QFile file;
    WEXASaveFile::Options options;
    int permissions = -1; // set by setMode
    bool autoRemove = true;
    bool made = false; // a new file is there and not yet in place
};

bool WEXASaveFilePrivate::fail(int error, QString *reason) const
{
    if (reason)
        *reason = WexaFileRule::errorText(error);
    return false;
}

void WEXASaveFilePrivate::closeFolder()
{
    if (folderFd >= 0)
        ::close(folderFd);
    folderFd = -1;
}

bool WEXASaveFilePrivate::start(const QByteArray &entry, WEXASaveFile::Options how, QString *reason)
{
    name = entry;
    options = how;
    if (name.isEmpty() || name.contains('/'))
        return fail(EINVAL, reason);
    if (options & WEXASaveFile::FollowOwnLinks) {
        if (!followLinks(reason))
            return false;
    } else if (options & WEXASaveFile::NoReplace) {
        struct stat info;
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            return fail(EEXIST, reason);
        if (errno != ENOENT)
            return fail(errno, reason);
    }
    return makeFile(reason);
}

bool WEXASaveFilePrivate::followLinks(QString *reason)
{
    const uid_t me = ::geteuid();
    for (int links = 0;; ++links) {
        // The entry itself, not followed (O_PATH opens nothing, never
        // waits): its owner and a link's text come from one object,
        // whatever is put at the name meanwhile.
        const int entry = ::openat(folderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0)
            return errno == ENOENT || fail(errno, reason); // a new file
        struct stat info;
        QByteArray target;
        int error = ::fstat(entry, &info) == 0 ? 0 : errno;
        if (!error && S_ISLNK(info.st_mode) && !readLinkAt(entry, "", &target))
            error = errno;
        ::close(entry);
        if (error)
            return fail(error, reason);
        if (!S_ISLNK(info.st_mode)) {
            if (options & WEXASaveFile::NoReplace)
                return fail(EEXIST, reason);
            if (S_ISDIR(info.st_mode))
                return fail(EISDIR, reason);
            if (info.st_uid != me)
                return fail(EACCES, reason);
            if (!S_ISREG(info.st_mode))
                return fail(VoNotRegularFile, reason);
            // As QSaveFile: a file its owner may not write is not replaced.
            if (::faccessat(folderFd, name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
                return fail(errno, reason);
            return true;
        }
        // The kernel's rule for a link in a sticky folder: followed when it
        // is the follower's or the folder owner's. Here it holds in every
        // folder, so that no one else's link picks the file replaced.
        struct stat folder;
        if (::fstat(folderFd, &folder) != 0)
            return fail(errno, reason);
        if (info.st_uid != me && info.st_uid != folder.st_uid)
            return fail(EACCES, reason);
        if (links == MaxLinks)
            return fail(ELOOP, reason);
        if (target.endsWith('/'))
            return fail(EISDIR, reason);
        QByteArray nextFolder, nextName;
        WexaFileRule::splitPath(target, &nextFolder, &nextName);
        // A relative link is taken from the folder that holds it.
        const int next = WexaFileRule::openFolder(folderFd, nextFolder);
        if (next < 0)
            return fail(errno, reason);
        closeFolder();
        folderFd = next;
        name = nextName;
    }
}

int WEXASaveFilePrivate::openTemporary()
{
    int fd;
    do {
        fd = ::openat(folderFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WEXASaveFilePrivate::makeFile(QString *reason)
{
    int fd = -1;
    if (!suffix.isEmpty()) {
        temporary = name + suffix;
        for (int tries = 0; (fd = openTemporary()) < 0; ++tries) {
            if (errno != EEXIST || tries == 3)
                return fail(errno, reason);
            // Only a file of the user's own with no other name, left by an
            // earlier write, is removed; nothing is written through a name.
            struct stat info;
            if (::fstatat(folderFd, temporary.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                return fail(errno, reason);
            }
            if (S_ISLNK(info.st_mode) || info.st_uid != ::geteuid() || (S_ISREG(info.st_mode) && info.st_nlink > 1))
                return fail(EACCES, reason);
            if (!S_ISREG(info.st_mode))
                return fail(VoNotRegularFile, reason);
            if (::unlinkat(folderFd, temporary.constData(), 0) != 0 && errno != ENOENT)
                return fail(errno, reason);
        }
    } else {
        // ".NAME.XXXXXX", the name cut to leave room for the rest.
        const QByteArray base = name.left(NAME_MAX - 8);
        for (int tries = 0;; ++tries) {
            temporary = '.' + base + '.' + randomLetters(6);
            if ((fd = openTemporary()) >= 0)
                break;
            if (errno != EEXIST || tries == 99)
                return fail(errno, reason);
        }
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folderFd, temporary.constData(), 0);
        return fail(error, reason);
    }
    device = info.st_dev;
    inode = info.st_ino;
    made = true;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        // Qt gives the descriptor back unowned when it fails.
        ::close(fd);
        if (reason)
            *reason = file.errorString();
        removeFile();
        return false;
    }
    return true;
}

bool WEXASaveFilePrivate::putInPlace(bool absent)
{
    if (!absent)
        return ::renameat(folderFd, temporary.constData(), folderFd, name.constData()) == 0;
    // Nothing was there: nothing that appears meanwhile is replaced.
    if (::renameat2(folderFd, temporary.constData(), folderFd, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a second name, which never
    // replaces an entry either, and then the first one removed.
    if (::linkat(folderFd, temporary.constData(), folderFd, name.constData(), 0) != 0)
        return false;
    ::unlinkat(folderFd, temporary.constData(), 0);
    return true;
}

bool WEXASaveFilePrivate::removeFile()
{
    if (!made)
        return true;
    made = false;
    // Removed only while the name is still the file made here.
    struct stat info;
    if (::fstatat(folderFd, temporary.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (info.st_dev != device || info.st_ino != inode)
        return true;
    return ::unlinkat(folderFd, temporary.constData(), 0) == 0 || errno == ENOENT;
}

WEXASaveFile::WEXASaveFile()
    : d(new WEXASaveFilePrivate)
{
}

WEXASaveFile::~WEXASaveFile()
{
    if (d->autoRemove) {
        cancel();
    } else {
        d->file.close();
        d->made = false;
    }
}

void WEXASaveFile::setTemporarySuffix(const QByteArray &suffix) { d->suffix = suffix; }

void WEXASaveFile::setAutoRemove(bool remove) { d->autoRemove = remove; }

void WEXASaveFile::setMode(uint mode) { d->permissions = int(mode & 0777); }

bool WEXASaveFile::open(const QString &path, Options options, QString *reason)
{
    cancel();
    if (path.isEmpty())
        return d->fail(ENOENT, reason);
    // A name ending in a slash names a folder, as open(2) takes it.
    if (path.endsWith(QLatin1Char('/')))
        return d->fail(EISDIR, reason);
    QByteArray folder, name;
    WexaFileRule::splitPath(QFile::encodeName(path), &folder, &name);
    d->folderFd = WexaFileRule::openFolder(AT_FDCWD, folder);
    if (d->folderFd < 0)
        return d->fail(errno, reason);
    if (d->start(name, options, reason))
        return true;
    d->closeFolder();
    return false;
}

bool WEXASaveFile::openAt(int folderFd, const QByteArray &name, Options options, QString *reason)
{
    cancel();
    d->folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (d->folderFd < 0)
        return d->fail(errno, reason);
    if (d->start(name, options, reason))
        return true;
    d->closeFolder();
    return false;
}

QFile *WEXASaveFile::file() const { return d->made ? &d->file : nullptr; }

QByteArray WEXASaveFile::temporaryName() const { return d->temporary; }

QByteArray WEXASaveFile::name() const { return d->name; }

bool WEXASaveFile::commit(QString *reason)
{
    if (!d->made || !d->file.isOpen())
        return d->fail(EBADF, reason);
    // A write that failed before leaves its error on the file.
    if (d->file.error() != QFileDevice::NoError) {
        if (reason)
            *reason = d->file.errorString();
        return false;
    }
    const int fd = d->file.handle();
    if (d->options.testFlag(SyncToDisk) && ::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return d->fail(errno, reason);
    struct stat info;
    bool absent = false;
    const int refused = WexaFileRule::mayReplace(d->folderFd, d->name.constData(), d->options.testFlag(NoReplace),
                                                 &info, &absent);
    if (refused)
        return d->fail(refused, reason);
    mode_t mode = 0666 & ~voUmask();
    if (d->permissions >= 0)
        mode = mode_t(d->permissions);
    else if (!absent && S_ISREG(info.st_mode))
        mode = info.st_mode & 0777;
    if (::fchmod(fd, mode) != 0)
        return d->fail(errno, reason);
    if (!d->putInPlace(absent))
        return d->fail(errno, reason);
    d->made = false;
    d->file.close();
    d->closeFolder();
    return true;
}

bool WEXASaveFile::cancel()
{
    d->file.close();
    const bool removed = d->removeFile();
    d->closeFolder();
    return removed;
}

bool wexa_save_image(const QImage &image, const QString &path, const char *format, int quality, QString *reason)
{
    WEXASaveFile file;
    if (!file.open(path, WEXASaveFile::FollowOwnLinks, reason))
        return false;
    // Qt takes the format from a file's name; the new file has none.
    QByteArray type(format);
    if (type.isEmpty())
        type = QFileInfo(path).suffix().toLower().toLatin1();
    QImageWriter writer(file.file(), type);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        if (reason)
            *reason = writer.errorString();
        return false;
    }
    return file.commit(reason);
}
