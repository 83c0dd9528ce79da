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

#include <voattributes.h>
#include <voload.h>
#include <wexareplacerule.h>
#include <wexatempfiles.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

int mayReplace(int folderFd, const char *name, bool noReplace, struct stat *info, bool *absent, uid_t user)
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
    return wexaReplaceRule(folderFd, *info, user == uid_t(-1) ? ::geteuid() : user);
}

QString errorText(int error)
{
    return error == VoNotRegularFile ? QStringLiteral("not a regular file") : qt_error_string(error);
}

} // namespace WexaFileRule

// The mode of a new file whose mode the system did not choose (made with a
// name, the user's alone while it is written): what a plain open with 0666
// gives it in folderFd as it takes its name, the umask's cut or the
// folder's default ACL's. The umask is read each time (four system calls):
// only this way, the named one, asks for it.
static mode_t newFileMode(int folderFd)
{
    return voCreationMode(folderFd, 0666, voUmask());
}

class WEXASaveFilePrivate;

// The new file as Qt sees it (WEXASaveFile::file()): every write goes
// through the writer's own loop, so that a failed one keeps the system's
// reason (QFile reports a part written before a failure as success, and
// QImageWriter then says no more than "Unknown error").
class WEXASaveFileDevice : public QFile
{
public:
    explicit WEXASaveFileDevice(WEXASaveFilePrivate *d) : d(d) {}

protected:
    qint64 writeData(const char *data, qint64 size) override;

private:
    WEXASaveFilePrivate *const d;
};

// Owned by its WEXASaveFile; the thread that uses it.
class WEXASaveFilePrivate
{
public:
    ~WEXASaveFilePrivate() { closeFolder(); }

    bool start(const QByteArray &entry, WEXASaveFile::Options how, QString *reason);
    bool fail(int error, QString *reason) const;
    bool writeAll(const char *data, qint64 size);
    bool lookAtName(QString *reason);
    bool leadsIntoProc(const QByteArray &target);
    bool openStream(QString *reason);
    bool makeFile(QString *reason);
    void closeFile();
    int openTemporary();
    int makeSuffixed();
    int takeLeftOver();
    bool namesOwnFile() const;
    int makeUnnamed();
    bool nameUnnamed();
    bool makeRecorded(const std::function<bool()> &make);
    bool putInPlace(bool absent);
    void keepPrivate();
    bool removeFile();
    void forgetFile();
    void closeFolder();

    int folderFd = -1;
    bool ownFolder = true; // false: the caller's (openAt)
    QByteArray name;      // what the file replaces, in the folder
    QByteArray temporary; // the new file's name, in the folder
    QByteArray suffix;
    int fd = -1;          // the new file, or the stream
    QScopedPointer<WEXASaveFileDevice> file; // on fd, made when asked for (file())
    uid_t user = uid_t(-1); // the effective user, read once it is needed

    uid_t effectiveUser()
    {
        if (user == uid_t(-1))
            user = ::geteuid();
        return user;
    }
    WEXASaveFile::Options options;
    int permissions = -1;   // set by setMode
    mode_t mode = 0600;     // the new file's, as made or last changed
    bool kernelMode = false; // made with 0666 (unnamed): the umask or the folder's default ACL chose its mode
    bool replacing = false; // open() found a regular file of the user's at the name
    int record = -1;        // the new file's name in the forced end's record
    QString writeError;     // the system's reason of a failed write()
    bool autoRemove = true;
    bool made = false;      // a new file is there and not yet in place
    bool unnamed = false;   // made with no name (O_TMPFILE): none to remove
    bool stream = false;    // the data goes into what the name leads to
    bool maybeAbsent = false; // open() looked and found nothing at the name
};

bool WEXASaveFilePrivate::fail(int error, QString *reason) const
{
    if (reason)
        *reason = WexaFileRule::errorText(error);
    return false;
}

void WEXASaveFilePrivate::closeFolder()
{
    if (folderFd >= 0 && ownFolder)
        ::close(folderFd);
    folderFd = -1;
    ownFolder = true;
}

bool WEXASaveFilePrivate::start(const QByteArray &entry, WEXASaveFile::Options how, QString *reason)
{
    name = entry;
    options = how;
    user = uid_t(-1);
    stream = false;
    maybeAbsent = false;
    replacing = false;
    writeError.clear();
    if (name.isEmpty() || name.contains('/'))
        return fail(EINVAL, reason);
    if (!lookAtName(reason))
        return false;
    if (stream)
        return openStream(reason);
    return makeFile(reason);
}

// What stands at the name decides how the data goes there: nothing, a new
// file; a regular file of the user's, a new file that replaces it; a
// stream (with FollowOwnLinks or WriteIntoStreams), the stream itself; a
// link, followed (FollowOwnLinks) or replaced as a name. Whatever the rule
// refuses fails here, before anything is made; without either option
// (downloads) only at commit().
bool WEXASaveFilePrivate::lookAtName(QString *reason)
{
    const bool follow = options & WEXASaveFile::FollowOwnLinks;
    const bool streams = follow || (options & WEXASaveFile::WriteIntoStreams);
    for (int links = 0;; ++links) {
        struct stat info;
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(errno, reason);
            return maybeAbsent = true; // a new file
        }
        const uid_t me = effectiveUser();
        if (!S_ISLNK(info.st_mode) || !follow) {
            if (options & WEXASaveFile::NoReplace)
                return fail(EEXIST, reason);
        }
        // A download is judged at commit() only, when its file is whole.
        if (!streams) {
            replacing = S_ISREG(info.st_mode);
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            // A device (/dev/null, a terminal) is no place for a new file:
            // the data goes into it, as the system's permissions allow. No
            // other user can make one. The user's own FIFO is written into
            // as well: a stream. Both before the rule, which takes neither.
            if (S_ISCHR(info.st_mode) || (S_ISFIFO(info.st_mode) && info.st_uid == me))
                return stream = true;
            // The rule extraction judges its entries by too.
            if (const int refused = wexaReplaceRule(folderFd, info, me))
                return fail(refused, reason);
            // As QSaveFile: a file its owner may not write is not replaced.
            // The owner's write bit settles it; without it, only the
            // system knows (root may).
            if (!(info.st_mode & S_IWUSR)
                && ::faccessat(folderFd, name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
                return fail(errno, reason);
            return replacing = true;
        }
        // The link itself (O_PATH opens nothing, never waits): its owner
        // and its text come from one object, whatever is put at the name
        // meanwhile.
        const int entry = ::openat(folderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0) {
            if (errno == ENOENT)
                continue; // gone meanwhile: looked at again
            return fail(errno, reason);
        }
        QByteArray target;
        int error = ::fstat(entry, &info) == 0 ? 0 : errno;
        if (!error && S_ISLNK(info.st_mode) && !readLinkAt(entry, "", &target))
            error = errno;
        ::close(entry);
        if (error)
            return fail(error, reason);
        if (!S_ISLNK(info.st_mode))
            continue; // a link swapped for another entry: looked at again
        // The kernel's rule for a link in a sticky folder (followed when it
        // is the follower's or the folder owner's), here in every folder,
        // and for a link replaced as a name too.
        if (const int refused = wexaReplaceRule(folderFd, info, me))
            return fail(refused, reason);
        // A link of /proc (/dev/stdout leads to /proc/self/fd/1) is
        // resolved by the kernel itself, to an open file, a pipe or a
        // socket: its text names no place where a new file could be made.
        struct statfs system;
        if (::fstatfs(folderFd, &system) != 0)
            return fail(errno, reason);
        // Without FollowOwnLinks the link is replaced as a name unless it
        // names such a link.
        if (system.f_type == PROC_SUPER_MAGIC || (!follow && streams && leadsIntoProc(target))) {
            stream = streams;
            return true;
        }
        if (!follow)
            return true;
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

// Whether the link at the name, whose text is target, names an entry of a
// folder of /proc (/dev/stdout, /dev/fd/2): if so the folder and the name
// become that entry's. A link that leads anywhere else stays a name to
// replace.
bool WEXASaveFilePrivate::leadsIntoProc(const QByteArray &target)
{
    if (target.endsWith('/'))
        return false;
    QByteArray nextFolder, nextName;
    WexaFileRule::splitPath(target, &nextFolder, &nextName);
    const int next = WexaFileRule::openFolder(folderFd, nextFolder);
    if (next < 0)
        return false;
    struct statfs system;
    if (::fstatfs(next, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) {
        ::close(next);
        return false;
    }
    closeFolder();
    folderFd = next;
    name = nextName;
    return true;
}

// The descriptor of this process that the entry name of folderFd, a folder
// of /proc, stands for (/proc/self/fd/1, /dev/stdout): -1 when it stands
// for none, or for another process's.
static int ownDescriptor(int folderFd, const QByteArray &name)
{
    // The kernel's own reading of a descriptor's name: digits, no leading
    // zero.
    if (name.isEmpty() || name.size() > 9 || (name.size() > 1 && name.at(0) == '0'))
        return -1;
    int number = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    // The folder as the kernel names it: /proc/PID/fd, or
    // /proc/PID/task/TID/fd of one of this process's threads, which share
    // its descriptors.
    char self[32], folder[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", folderFd);
    const ssize_t n = ::readlink(self, folder, sizeof folder - 1);
    if (n <= 0)
        return -1;
    folder[n] = '\0';
    char rest[64] = {};
    unsigned long pid = 0, tid = 0;
    int used = 0;
    if (std::sscanf(folder, "/proc/%lu/%63s%n", &pid, rest, &used) != 2 || used != n || pid != (unsigned long)::getpid())
        return -1;
    if (std::strcmp(rest, "fd") == 0)
        return number;
    char fd[4] = {};
    if (std::sscanf(rest, "task/%lu/%3s%n", &tid, fd, &used) == 2 && used == int(std::strlen(rest))
        && std::strcmp(fd, "fd") == 0)
        return number;
    return -1;
}

bool WEXASaveFilePrivate::openStream(QString *reason)
{
    // A name of one of this process's own descriptors (/dev/stdout with
    // the standard output sent to a log by ">") is written through that
    // descriptor: the data takes its place among what the process writes
    // there, at the offset they share. A new open would start at the
    // file's end (or, without O_APPEND, at its start) and the process's
    // next line would write over it. The descriptor's own flags stay as
    // they are: they belong to every name of it.
    struct statfs system;
    const int own = ::fstatfs(folderFd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC
                        ? ownDescriptor(folderFd, name)
                        : -1;
    if (own >= 0) {
        const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return fail(errno, reason);
        struct stat info;
        int error = ::fstat(fd, &info) == 0 ? 0 : errno;
        if (!error && S_ISDIR(info.st_mode))
            error = EISDIR;
        else if (!error && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISREG(info.st_mode)
                 && !S_ISSOCK(info.st_mode))
            error = VoNotRegularFile;
        if (error) {
            ::close(fd);
            return fail(error, reason);
        }
        this->fd = fd;
        return true;
    }
    // Opened as the kernel resolves the name, never made nor emptied. The
    // open does not wait: a FIFO nobody reads fails at once (ENXIO) rather
    // than hold the writer for good; the writes then wait as a stream's do.
    int fd;
    do {
        fd = ::openat(folderFd, name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno, reason);
    struct stat info;
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (!error && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISREG(info.st_mode))
        error = VoNotRegularFile;
    // A regular file behind such a link (another process's descriptor of
    // a log) is written as the stream it is: after what it holds.
    const int flags = S_ISREG(info.st_mode) ? O_WRONLY | O_APPEND : O_WRONLY;
    if (!error && ::fcntl(fd, F_SETFL, flags) != 0)
        error = errno;
    if (error) {
        ::close(fd);
        return fail(error, reason);
    }
    this->fd = fd;
    return true;
}

void WEXASaveFilePrivate::closeFile()
{
    file.reset();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A new file with a name is the user's alone (0600) while it is written,
// whatever it replaces, so that no one else opens it before it is whole
// (a download's .pvd may stay so for long); at commit() it takes the old
// file's owner, group, ACL and mode, or the mode a new file gets there
// (newFileMode()).
int WEXASaveFilePrivate::openTemporary()
{
    int fd;
    do {
        fd = ::openat(folderFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Where a name is free, the new file is made with none (O_TMPFILE) and its
// final mode (0666, cut by the umask or the folder's default ACL, as any
// program's new file: a file without a name is no one else's to open),
// and commit() gives it the name with one link: no hidden name to make,
// change and rename, and nothing that a failure or a forced end would have
// to remove. The kernel's link of /proc/self/fd names it. 0 when made; -1
// where the way with a hidden name is taken (a name in use, a file system
// that makes no such file, no /proc); else the errno to fail with.
int WEXASaveFilePrivate::makeUnnamed()
{
    static const bool procThere = ::access("/proc/self/fd", X_OK) == 0;
    if (!procThere || !maybeAbsent || !suffix.isEmpty() || !autoRemove)
        return -1;
    int fd;
    do {
        fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? -1 : errno;
    this->fd = fd;
    temporary.clear();
    made = true;
    unnamed = true;
    kernelMode = true;
    return 0;
}

// The unnamed file linked at path in folderFd; false with errno. The file
// is linked through its descriptor (AT_EMPTY_PATH), where the kernel lets a
// process do that with a file it made (Linux 6.10 and later; before, only
// with CAP_DAC_READ_SEARCH); else through the kernel's link of
// /proc/self/fd, whose lookup costs about as much as the link itself.
static bool linkUnnamed(int fd, int folderFd, const char *path)
{
    // Unknown until a link through the descriptor was refused and one
    // through /proc then made: from then on /proc only.
    static std::atomic<bool> throughProc{false};
    if (!throughProc.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folderFd, path, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, folderFd, path, AT_SYMLINK_FOLLOW) != 0)
        return false;
    throughProc.store(true, std::memory_order_relaxed);
    return true;
}

// A hidden name for the unnamed file, so that it can replace an entry put
// at the name meanwhile as the named way does (a rename); recorded as that
// way's new file is.
bool WEXASaveFilePrivate::nameUnnamed()
{
    const QByteArray base = name.left(NAME_MAX - 8);
    for (int tries = 0;; ++tries) {
        temporary = '.' + base + '.' + randomLetters(6);
        if (makeRecorded([this] { return linkUnnamed(fd, folderFd, temporary.constData()); }))
            break;
        if (errno != EEXIST || tries == 99) {
            temporary.clear();
            return false;
        }
    }
    unnamed = false;
    return true;
}

// Gives the file the name temporary with make() (it makes the file there,
// or a link to it, never over an entry): the name is recorded for a forced
// end of the process (wexa-host's watchdog) before the file has it, so
// that the end finds every such file; it removes the file by this name,
// through the folder's descriptor, which stays open until the record is
// dropped. False with errno: make()'s, or ECANCELED when the forced end
// has begun, and then nothing is made.
bool WEXASaveFilePrivate::makeRecorded(const std::function<bool()> &make)
{
    char path[PATH_MAX];
    int reserved = -1;
    if (std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folderFd, temporary.constData()) < int(sizeof path)) {
        reserved = wexa_reserve_temp_file(path);
        if (reserved < 0 && errno == ECANCELED)
            return false;
    }
    const bool made = make();
    wexa_made_temp_file(reserved, made ? 1 : 0);
    if (made)
        record = reserved;
    return made;
}

// The fixed name of a temporary file (a download's NAME.pvd) is the one
// every writer of that name reaches, in this process and in others: the
// writer holds its file by a lock of its own descriptor's (flock, which
// goes with the descriptor, at any end of the process, a SIGKILL too)
// from just after it is made until it is in place or removed, and a file
// found at the name is taken over only when no writer holds it.
constexpr int HeldByAnother = -2;

static bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the temporary name still names the new file (fd's): a holder
// that let go has just renamed or removed it, and a writer that does not
// lock (an older one) may have put another file there.
bool WEXASaveFilePrivate::namesOwnFile() const
{
    struct stat mine, info;
    return fd >= 0 && ::fstat(fd, &mine) == 0
        && ::fstatat(folderFd, temporary.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(info, mine);
}

// The new file at temporary, made and held: 0; EEXIST when something is
// at the name (takeLeftOver() judges it); EAGAIN when the file made was
// taken from under it before it was held (by a writer that found no
// holder): made again; else the errno to fail with.
int WEXASaveFilePrivate::makeSuffixed()
{
    int made = -1;
    if (!makeRecorded([this, &made] { return (made = openTemporary()) >= 0; }))
        return errno;
    fd = made;
    // A file system without these locks (EOPNOTSUPP, ENOLCK) holds nothing:
    // its file is written as it was before there were locks.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 ? namesOwnFile() : errno != EWOULDBLOCK)
        return 0;
    // Another writer holds it for the moment it takes to remove it as a
    // file left over, or has removed it: the record goes, the name stays
    // the other writer's.
    forgetFile();
    ::close(fd);
    fd = -1;
    return EAGAIN;
}

// The entry at temporary, removed when it is a file left by an earlier
// write: a regular file of the user's own with no other name that no
// writer holds. Nothing is ever written through the name. 0 when it is
// gone (by this or meanwhile), HeldByAnother when a writer holds it, else
// the errno that refuses it.
int WEXASaveFilePrivate::takeLeftOver()
{
    struct stat info;
    if (::fstatat(folderFd, temporary.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(info.st_mode) || info.st_uid != effectiveUser() || (S_ISREG(info.st_mode) && info.st_nlink > 1))
        return EACCES;
    if (!S_ISREG(info.st_mode))
        return VoNotRegularFile;
    // Opened to ask for its lock (never waiting, never through a link),
    // then checked to be the file looked at. A file its owner may not read
    // nor write is no writer's while it writes (its file is 0600 until it
    // takes its name): it is judged as before there were locks.
    int old;
    do {
        old = ::openat(folderFd, temporary.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (old < 0 && errno == EACCES)
            old = ::openat(folderFd, temporary.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (old < 0 && errno == EINTR);
    // Gone, or a link put there meanwhile: judged afresh.
    if (old < 0 && errno != EACCES)
        return errno == ENOENT || errno == ELOOP ? 0 : errno;
    if (old >= 0) {
        struct stat opened;
        const bool same = ::fstat(old, &opened) == 0 && sameFile(opened, info);
        if (same && ::flock(old, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(old);
            return HeldByAnother;
        }
        // Held now (or where nothing can be): still the file at the name?
        // Its holder may have just renamed it into place or removed it.
        struct stat now;
        if (!same || ::fstatat(folderFd, temporary.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
            || !sameFile(now, opened)) {
            ::close(old);
            return 0; // another entry's turn: judged afresh
        }
    }
    const int removed = ::unlinkat(folderFd, temporary.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
    if (old >= 0)
        ::close(old);
    return removed;
}

bool WEXASaveFilePrivate::makeFile(QString *reason)
{
    const int unnamedWay = makeUnnamed();
    if (unnamedWay >= 0)
        return unnamedWay == 0 || fail(unnamedWay, reason);
    if (!suffix.isEmpty()) {
        temporary = name + suffix;
        for (int tries = 0;; ++tries) {
            int error = makeSuffixed();
            if (!error)
                break;
            if (error == EEXIST)
                error = takeLeftOver();
            if (error == HeldByAnother) {
                if (reason)
                    *reason = QStringLiteral("in use by another running download");
                return false;
            }
            if ((error && error != EAGAIN) || tries == 3)
                return fail(error ? error : EEXIST, reason);
        }
    } else {
        int fd = -1;
        const auto open = [this, &fd] { return (fd = openTemporary()) >= 0; };
        // ".NAME.XXXXXX", the name cut to leave room for the rest.
        const QByteArray base = name.left(NAME_MAX - 8);
        for (int tries = 0;; ++tries) {
            temporary = '.' + base + '.' + randomLetters(6);
            if (makeRecorded(open))
                break;
            if (errno != EEXIST || tries == 99)
                return fail(errno, reason);
        }
        this->fd = fd;
    }
    made = true;
    unnamed = false;
    kernelMode = false;
    mode = S_IRUSR | S_IWUSR;
    return true;
}

bool WEXASaveFilePrivate::putInPlace(bool absent)
{
    if (unnamed) {
        // A link never replaces an entry: EEXIST for one put there
        // meanwhile, which a hidden name then replaces (below) if it may.
        if (absent)
            return linkUnnamed(fd, folderFd, name.constData());
        if (!nameUnnamed())
            return false;
    }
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

// A new file with a name that commit() gave the mode, group or ACL of its
// name and that then did not take the name is the user's alone again
// (0600, as it was made; an ACL it got keeps no entry in force, its mask
// emptied): it stays there as long as its writer keeps it (a download's
// .pvd for good). Only on that failure: a file that takes its name has its
// mode as it appears there, in the one step of the rename.
void WEXASaveFilePrivate::keepPrivate()
{
    if (unnamed || temporary.isEmpty() || fd < 0)
        return;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) == 0) {
        mode = S_IRUSR | S_IWUSR;
        kernelMode = false;
    }
}

void WEXASaveFilePrivate::forgetFile()
{
    wexa_forget_temp_file(record);
    record = -1;
}

bool WEXASaveFilePrivate::removeFile()
{
    if (!made)
        return true;
    made = false;
    // An unnamed file goes with its descriptor.
    if (unnamed) {
        unnamed = false;
        return true;
    }
    // Removed only while the name is still the file made here: the open
    // descriptor tells which file that is.
    bool removed = true;
    struct stat mine, info;
    if (fd >= 0 && ::fstat(fd, &mine) == 0
        && ::fstatat(folderFd, temporary.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && info.st_dev == mine.st_dev && info.st_ino == mine.st_ino)
        removed = ::unlinkat(folderFd, temporary.constData(), 0) == 0 || errno == ENOENT;
    forgetFile();
    return removed;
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
        // Kept as the way with a hidden name keeps it: named.
        if (d->unnamed)
            d->nameUnnamed();
        d->unnamed = false;
        d->closeFile();
        d->made = false;
        d->forgetFile();
    }
}

void WEXASaveFile::setTemporarySuffix(const QByteArray &suffix) { d->suffix = suffix; }

void WEXASaveFile::setAutoRemove(bool remove) { d->autoRemove = remove; }

void WEXASaveFile::setMode(uint mode) { d->permissions = int(mode & 07777); }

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
    if (folderFd < 0)
        return d->fail(EBADF, reason);
    d->folderFd = folderFd;
    d->ownFolder = false;
    if (d->start(name, options, reason))
        return true;
    d->closeFolder();
    return false;
}

QFile *WEXASaveFile::file() const
{
    if (d->fd < 0)
        return nullptr;
    // Opened on first use only: Qt looks at the descriptor (fstat, lseek)
    // as it takes it, two calls the writers of write() need not make.
    if (!d->file) {
        d->file.reset(new WEXASaveFileDevice(d.data()));
        d->file->open(d->fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    }
    return d->file.data();
}

bool WEXASaveFilePrivate::writeAll(const char *data, qint64 size)
{
    if (fd < 0) {
        writeError = qt_error_string(EBADF);
        return false;
    }
    // One write() may take part of the data and the next one fail (a full
    // disk: ENOSPC).
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            writeError = qt_error_string(errno);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

qint64 WEXASaveFileDevice::writeData(const char *data, qint64 size)
{
    if (d->writeAll(data, size))
        return size;
    setErrorString(d->writeError);
    return -1;
}

bool WEXASaveFile::write(const char *data, qint64 size, QString *reason)
{
    if (d->fd < 0)
        return d->fail(EBADF, reason);
    if (d->writeAll(data, size))
        return true;
    if (reason)
        *reason = d->writeError;
    return false;
}

QByteArray WEXASaveFile::temporaryName() const { return d->temporary; }

QByteArray WEXASaveFile::name() const { return d->name; }

bool WEXASaveFile::commit(QString *reason)
{
    if (d->fd < 0)
        return d->fail(EBADF, reason);
    // A write that failed before leaves its error on the file.
    if (!d->writeError.isEmpty() || (d->file && d->file->error() != QFileDevice::NoError)) {
        if (reason)
            *reason = d->writeError.isEmpty() ? d->file->errorString() : d->writeError;
        return false;
    }
    if (d->stream) {
        d->stream = false;
        d->closeFile();
        d->closeFolder();
        return true;
    }
    const int fd = d->fd;
    // First taken as a new name where open() found none: nothing that is
    // there by now is replaced by that step, and a new name needs no wait
    // for the disk (a crash may lose a new file, as it may lose any
    // program's). An entry there is judged as below, before the new file
    // gets any mode but its own 0600.
    bool absent = d->maybeAbsent;
    bool synced = !d->options.testFlag(SyncToDisk);
    struct stat info;
    for (int tries = 0;; ++tries) {
        if (!absent) {
            // The name holds the old or the new content whole after a
            // crash: the new data is on the disk before it takes the name.
            if (!synced && ::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
                return d->fail(errno, reason);
            synced = true;
            const int refused = WexaFileRule::mayReplace(d->folderFd, d->name.constData(),
                                                         d->options.testFlag(NoReplace), &info, &absent,
                                                         d->effectiveUser());
            if (refused)
                return d->fail(refused, reason);
        }
        if (!absent && S_ISREG(info.st_mode)) {
            // What the old file carries beside its bytes stays, as an edit
            // in place would keep it: its owner and group, its ACL, and its
            // mode (or the one asked for).
            const mode_t mode = d->permissions >= 0 ? mode_t(d->permissions) : info.st_mode & 0777;
            if (const int error = voKeepAttributes(fd, info, d->effectiveUser(), d->folderFd, d->name.constData(), mode)) {
                d->keepPrivate();
                return d->fail(error, reason);
            }
            d->mode = mode;
            d->kernelMode = false;
        } else if (d->permissions >= 0 || !d->kernelMode) {
            // A new name: the mode asked for, or the one a new file gets
            // where the system did not choose it.
            const mode_t mode = d->permissions >= 0 ? mode_t(d->permissions) : newFileMode(d->folderFd);
            if (mode != d->mode || d->kernelMode) {
                if (::fchmod(fd, mode) != 0)
                    return d->fail(errno, reason);
                d->mode = mode;
                d->kernelMode = false;
            }
        }
        // Only the new file itself takes the name. Held, a fixed temporary
        // name (NAME.pvd) is no other writer's to take; one that does not
        // hold it (an older one, a file system without locks) may have put
        // its own file there, or removed this one.
        if (!d->suffix.isEmpty() && !d->namesOwnFile()) {
            if (reason)
                *reason = QStringLiteral("its temporary file was removed or replaced meanwhile");
            return false;
        }
        if (d->putInPlace(absent))
            break;
        const int error = errno;
        // The name not taken (a folder that takes no new entries, a mount
        // over the name, an entry put there meanwhile): the file is the
        // user's alone again, as it was made.
        d->keepPrivate();
        // Something was put at the name meanwhile: judged once more.
        if (!absent || error != EEXIST || tries == 2)
            return d->fail(error, reason);
        absent = false;
    }
    d->made = false;
    d->unnamed = false;
    d->forgetFile();
    d->closeFile();
    d->closeFolder();
    return true;
}

bool WEXASaveFile::cancel()
{
    // The new file is removed while its descriptor still tells which it is.
    const bool removed = d->removeFile();
    d->stream = false;
    d->closeFile();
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
        // The system's reason of a failed write (a full disk), else the
        // encoder's.
        if (reason)
            *reason = file.d->writeError.isEmpty() ? writer.errorString() : file.d->writeError;
        return false;
    }
    return file.commit(reason);
}
