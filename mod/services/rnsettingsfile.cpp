#include "services/rnsettingsfile.h"

#include <voattributes.h>
#include <wexareplacerule.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QSaveFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QSysInfo>
#include <QtCore/private/qsavefile_p.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// How long one writer may hold the settings file's lock before a write
// that waits for it gives up. QSettings waits without bound; a lock that a
// running writer holds is released in far less.
constexpr qint64 LockHoldMs = 1000;
// How long a write waits in all for writers that take the lock in turns,
// each holding it for less than LockHoldMs, without a moment it is free.
constexpr qint64 LockTurnsMs = 10000;
// How often a write that waits looks at the lock's name: writers that take
// turns leave it free for moments far shorter than QLockFile's own steps
// (100 ms, then doubled), which saw the lock of one writer after another
// and took them for one held for a second.
constexpr long LockLookNs = 1000 * 1000;

// The links followed at most, as the system follows them (QSaveFile
// follows up to 127, and past them writes at the name itself).
constexpr int MaxLinks = 40;

// The name QSaveFile resolved the file's links to at its open(): Qt keeps
// it in the private part, whose members are protected. An explicit
// instantiation may name a member whatever its access: it hands out the
// member pointer.
template <QString QSaveFilePrivate::*Member>
struct SaveFileMember
{
    friend QString QSaveFilePrivate::*saveFileFinalName() { return Member; }
};
template struct SaveFileMember<&QSaveFilePrivate::finalFileName>;
QString QSaveFilePrivate::*saveFileFinalName();

// Qt exports no type information of its private classes, which the
// sanitizer's check of an object's dynamic type would name.
__attribute__((no_sanitize("vptr"))) QString finalNameOf(QSaveFile *file)
{
    const auto *d = reinterpret_cast<const QSaveFilePrivate *>(QObjectPrivate::get(file));
    return d->*saveFileFinalName();
}

// The name QSaveFile::commit() puts the file in place at.
__attribute__((no_sanitize("vptr"))) void setFinalName(QSaveFile *file, const QString &name)
{
    auto *d = reinterpret_cast<QSaveFilePrivate *>(QObjectPrivate::get(file));
    d->*saveFileFinalName() = name;
}

// The thread's write in progress (inside QSettings::sync): the folder its
// QSaveFile puts the file in, open from the format's write until the sync
// has ended (releaseSaveFolder()), and the name it takes there.
thread_local int saveFolder = -1;
thread_local QByteArray saveName;
// The file the thread's last write put in place: its device and inode, and
// its stamp (noteWritten()).
thread_local struct stat written = {};
thread_local bool hasWritten = false;

QByteArray encoded(const QString &file) { return QFile::encodeName(file); }

RNSettingsFile::Stamp stampFrom(const struct stat &info)
{
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000};
}

// EPERM when the folder refuses removals or changes: an attribute the
// system answers without the right to read the folder.
int folderRefusesRemovals(const QString &folder)
{
    struct statx info;
    if (::statx(AT_FDCWD, encoded(folder).constData(), AT_STATX_SYNC_AS_STAT, STATX_TYPE, &info) != 0)
        return 0;
    const quint64 refusing = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    return (info.stx_attributes & info.stx_attributes_mask & refusing) ? EPERM : 0;
}

bool processIsGone(qint64 pid)
{
    return pid > 0 && pid <= INT_MAX && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Whether the lock file's text (QLockFile's: pid, program, host, machine,
// boot) names a writer that is gone: a process of this boot and host that
// no longer runs, one of an earlier boot, or this process, which holds a
// settings lock only within one call of the module's (while QSettings
// reads the file, and inside QSettings::sync), and so holds none as it
// looks at one.
bool namesGoneWriter(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    const QByteArray host = lines.value(2);
    if (!host.isEmpty() && QString::fromUtf8(host) != QSysInfo::machineHostName())
        return false;
    const QByteArray boot = lines.value(4);
    if (!boot.isEmpty() && boot != QSysInfo::bootUniqueId())
        return true;
    return pid == ::getpid() || processIsGone(pid);
}

// The links the system follows on its way into folder (an absolute path),
// each one that lies in a folder others may write (its group or everyone)
// held to the writers' rule (wexaReplaceRule): the user's own or the
// folder owner's. In a folder only its owner may write, every entry is
// the owner's doing. 0, or the errno to fail with (EACCES for another
// user's link, ELOOP for too many, the system's when a part cannot be
// looked at: no descriptor left). Each part is reached from its parent's
// descriptor, as the system reaches it; a part that is missing, or that
// the user may not look into, ends the walk: QSettings makes the rest, or
// reports why it cannot. With reached, *reached gets a descriptor (O_PATH)
// of the folder the walk reached when it reached it whole, else -1.
int folderLinks(const QString &folder, int *reached = nullptr)
{
    if (reached)
        *reached = -1;
    const QByteArray path = encoded(folder);
    // No link on the way, the common case, in one call: the folder opened
    // with every link refused (openat2, Linux 5.6). A link on the way
    // (ELOOP), or a system without the call, is walked part by part.
    struct open_how how = {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int direct = int(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how));
    if (direct >= 0) {
        if (reached)
            *reached = direct;
        else
            ::close(direct);
        return 0;
    }
    if (errno == ENOENT || errno == EACCES || errno == ENOTDIR)
        return 0; // before any link: as the walk ends there
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
        return errno;
    const uid_t user = ::geteuid();
    // The parts still to reach, the next one last.
    QList<QByteArray> parts = path.split('/');
    std::reverse(parts.begin(), parts.end());
    int at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return errno;
    const auto closeAt = qScopeGuard([&at] {
        if (at >= 0)
            ::close(at);
    });
    int links = 0;
    while (!parts.isEmpty()) {
        const QByteArray name = parts.takeLast();
        if (name.isEmpty() || name == ".")
            continue;
        // The entry itself, link or not: what is looked at is what is used.
        const int entry = ::openat(at, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (entry < 0)
            return errno == ENOENT || errno == EACCES ? 0 : errno;
        struct stat info;
        if (::fstat(entry, &info) != 0) {
            const int error = errno;
            ::close(entry);
            return error;
        }
        if (S_ISDIR(info.st_mode)) {
            ::close(at);
            at = entry;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            ::close(entry);
            return 0; // a file on the way: QSettings reports it
        }
        char text[PATH_MAX];
        const ssize_t n = ::readlinkat(entry, "", text, sizeof text);
        const int readError = n < 0 ? errno : n == ssize_t(sizeof text) ? ENAMETOOLONG : 0;
        ::close(entry);
        if (++links > MaxLinks)
            return ELOOP;
        struct stat folderInfo;
        if (::fstat(at, &folderInfo) != 0)
            return errno;
        if (folderInfo.st_mode & (S_IWGRP | S_IWOTH)) {
            if (const int refused = wexaReplaceRule(at, info, user))
                return refused;
        }
        if (readError)
            return readError;
        const QByteArray target(text, int(n));
        const QList<QByteArray> targetParts = target.split('/');
        for (auto it = targetParts.crbegin(); it != targetParts.crend(); ++it)
            parts.append(*it);
        if (target.startsWith('/')) {
            const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (root < 0)
                return errno;
            ::close(at);
            at = root;
        }
    }
    if (reached) {
        *reached = at;
        at = -1;
    }
    return 0;
}

enum class Stale { Removed, Refused, Live };

// Removes the regular file at the lock's name (found as entry) when no
// writer holds it: the writer holds its lock file's flock as long as it
// holds the lock, and keeps others from removing it while this holds the
// flock. QLockFile would remove a lock of a writer that is gone itself,
// after its own second lock beside it (".rmlock") that a folder refusing
// removals keeps too, and never one of this process.
Stale removeIfStale(const QByteArray &name, const struct stat &entry, int *error)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Stale::Removed : Stale::Live;
    Stale result = Stale::Live;
    struct stat opened;
    char text[1024];
    ssize_t n = 0;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && (n = ::pread(fd, text, sizeof text, 0)) > 0
        && namesGoneWriter(QByteArray(text, int(n)))) {
        // Still the file looked at: no writer can take the name meanwhile.
        struct stat now;
        if (::lstat(name.constData(), &now) == 0 && now.st_dev == entry.st_dev && now.st_ino == entry.st_ino) {
            if (::unlink(name.constData()) == 0 || errno == ENOENT) {
                result = Stale::Removed;
            } else {
                *error = errno;
                result = Stale::Refused;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

namespace RNSettingsFile {

QString lockName(const QString &file)
{
    return QFileInfo(file).absoluteFilePath() + QStringLiteral(".lock");
}

bool isStorableName(const QString &file)
{
    if (file.isEmpty())
        return true;
    if (file.contains(QChar(0)) || file.endsWith(QLatin1Char('/')))
        return false;
    // QLockFile's check of a stale lock adds ".rmlock" to the lock's name.
    const QByteArray name = encoded(lockName(file) + QStringLiteral(".rmlock"));
    if (name.size() >= PATH_MAX)
        return false;
    const QList<QByteArray> parts = name.split('/');
    for (const QByteArray &part : parts) {
        if (part.size() > NAME_MAX)
            return false;
    }
    return true;
}

bool isFileOrAbsent(const QString &file, bool orFolder)
{
    struct stat st;
    if (::stat(encoded(file).constData(), &st) != 0)
        return true;
    return S_ISREG(st.st_mode) || (orFolder && S_ISDIR(st.st_mode));
}

int followLinks(const QString &name, QString *target, int *folder)
{
    const uid_t user = ::geteuid();
    QFileInfo at(name);
    // The folder of the name at hand, reached by the walk over its path.
    int reached = -1;
    const auto closeReached = qScopeGuard([&reached] {
        if (reached >= 0)
            ::close(reached);
    });
    int followed = 0;
    for (;; ++followed) {
        // The folders on the way first: the system follows their links as
        // it reaches the name.
        if (reached >= 0)
            ::close(reached);
        if (const int refused = folderLinks(at.absolutePath(), &reached))
            return refused;
        // A folder that is missing or not searchable holds no link to see.
        struct stat entry;
        if (reached < 0 || ::fstatat(reached, encoded(at.fileName()).constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISLNK(entry.st_mode))
            break;
        if (followed == MaxLinks)
            return ELOOP;
        if (const int refused = wexaReplaceRule(reached, entry, user))
            return refused;
        at.setFile(at.symLinkTarget());
    }
    // QSaveFile's own spelling of the name it writes at.
    *target = followed ? at.filePath() : name;
    if (folder) {
        *folder = reached;
        reached = -1;
    }
    return 0;
}

int refusesRemovals(const QString &name, const QString &target)
{
    const QString folder = QFileInfo(name).absolutePath();
    const QString targetFolder = QFileInfo(target).absolutePath();
    if (const int refused = folderRefusesRemovals(folder))
        return refused;
    return targetFolder == folder ? 0 : folderRefusesRemovals(targetFolder);
}

// freeLock(), its ten seconds for writers in turns less waitedMs.
static Lock waitForLock(const QString &file, int *error, qint64 waitedMs)
{
    const QString lock = lockName(file);
    const QByteArray name = encoded(lock);
    // The lock at the name when last looked at, and since when: a writer
    // makes its lock anew (O_EXCL) and removes it as it ends, so that each
    // writer's stands at the name as a file of its own.
    struct stat held = {};
    bool seen = false;
    QElapsedTimer since;
    QElapsedTimer waited;
    waited.start();
    const qint64 turnsMs = LockTurnsMs - waitedMs;
    for (;;) {
        struct stat entry;
        // Nothing there, or nothing the system lets us look at: QSettings
        // makes the lock, or reports why it cannot without waiting.
        if (::lstat(name.constData(), &entry) != 0)
            return Lock::Free;
        // A folder or a link: no lock QLockFile could ever take.
        if (!S_ISREG(entry.st_mode))
            return Lock::Held;
        const bool same = seen && entry.st_dev == held.st_dev && entry.st_ino == held.st_ino
                          && entry.st_ctim.tv_sec == held.st_ctim.tv_sec
                          && entry.st_ctim.tv_nsec == held.st_ctim.tv_nsec;
        const bool heldLong = (same && since.elapsed() >= LockHoldMs) || waited.elapsed() >= turnsMs;
        if (!same || heldLong) {
            // A lock first seen, or one that has stood for a second (or the
            // last of writers that kept it for ten): left by a writer that
            // is gone?
            switch (removeIfStale(name, entry, error)) {
            case Stale::Removed:
                return Lock::Free;
            case Stale::Refused:
                return Lock::Refused;
            case Stale::Live:
                break;
            }
        }
        if (heldLong) {
            // A running writer's, or a file of no writer's, which QLockFile
            // takes for stale once it is old: taken and dropped then. A lock
            // that cannot be made (no right to write the folder) is left to
            // QSettings, which reports it without waiting.
            QLockFile taken(lock);
            if (taken.tryLock(0)) {
                taken.unlock();
                return Lock::Free;
            }
            return taken.error() == QLockFile::LockFailedError ? Lock::Held : Lock::Free;
        }
        if (!same) {
            held = entry;
            seen = true;
            since.start();
        }
        const struct timespec step = {0, LockLookNs};
        ::nanosleep(&step, nullptr);
    }
}

Lock freeLock(const QString &file, int *error)
{
    return waitForLock(file, error, 0);
}

Lock takeLock(QLockFile *lock, const QString &file, int *error)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const Lock free = waitForLock(file, error, waited.elapsed());
        if (free != Lock::Free || lock->tryLock(0) || lock->error() != QLockFile::LockFailedError)
            return free;
        if (waited.elapsed() >= LockTurnsMs)
            return Lock::Held;
    }
}

int checkSaveTarget(QIODevice &device)
{
    auto *save = qobject_cast<QSaveFile *>(&device);
    if (!save)
        return 0;
    // QSaveFile::commit() puts the file in place by name, after this: a
    // folder on the way swapped for another user's link meanwhile would
    // take it into the folder the link names. It goes into the folder
    // reached here, by its descriptor's name, which no swap redirects.
    releaseSaveFolder();
    QString target;
    if (const int refused = followLinks(save->fileName(), &target, &saveFolder))
        return refused;
    if (target != finalNameOf(save))
        return EACCES;
    const QString fileName = QFileInfo(target).fileName();
    if (saveFolder < 0 || fileName.isEmpty())
        return 0; // no file named: QSaveFile fails as it is
    saveName = encoded(fileName);
    const QString folder = QStringLiteral("/proc/self/fd/%1").arg(saveFolder);
    if (::access(encoded(folder).constData(), F_OK) == 0)
        setFinalName(save, folder + QLatin1Char('/') + fileName);
    return 0;
}

int keepAttributes(QIODevice &device)
{
    auto *save = qobject_cast<QSaveFile *>(&device);
    if (!save || saveFolder < 0 || saveName.isEmpty() || save->handle() < 0)
        return 0;
    struct stat old;
    if (::fstatat(saveFolder, saveName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    // Anything else there (a link swapped in meanwhile) is replaced as a
    // name, and passes nothing on.
    if (!S_ISREG(old.st_mode))
        return 0;
    // Another user's file, which only root may leave that user's, fails
    // here (EPERM), before a byte is written.
    return voKeepAttributes(save->handle(), old, ::geteuid(), saveFolder, saveName.constData(), old.st_mode & 0777);
}

void releaseSaveFolder()
{
    if (saveFolder >= 0)
        ::close(saveFolder);
    saveFolder = -1;
    saveName.clear();
}

Stamp stampOf(const QString &file)
{
    struct stat info;
    return ::stat(encoded(file).constData(), &info) == 0 ? stampFrom(info) : Stamp();
}

void noteWritten(QIODevice &device)
{
    const auto *save = qobject_cast<QSaveFile *>(&device);
    hasWritten = save && save->handle() >= 0 && ::fstat(save->handle(), &written) == 0;
}

Stamp writtenStamp(const QString &file)
{
    struct stat now;
    const bool same = hasWritten && ::stat(encoded(file).constData(), &now) == 0 && now.st_dev == written.st_dev
                      && now.st_ino == written.st_ino;
    hasWritten = false;
    return same ? stampFrom(now) : Stamp();
}

QString syncFailure(const QString &file, int error)
{
    // QDir::mkpath answers EEXIST for a part of the folder that is a file;
    // the system's word for a path through a file is ENOTDIR.
    if (error == EEXIST) {
        const QByteArray folder = encoded(QFileInfo(file).absolutePath() + QStringLiteral("/."));
        if (::access(folder.constData(), F_OK) != 0)
            error = errno;
    }
    return error ? qt_error_string(error) : QString();
}

} // namespace RNSettingsFile
