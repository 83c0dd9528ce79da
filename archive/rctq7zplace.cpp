#include "rctq7zplace.h"

#include <voload.h>
#include <wexatempfiles.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// The runtime's record of temporary files, found in the process (see
// rctq7zFindTempRegistry); null while there is none.
std::atomic<decltype(&wexa_record_temp_file)> g_recordTemp{nullptr};
std::atomic<decltype(&wexa_forget_temp_file)> g_forgetTemp{nullptr};

int recordTemp(const char *name)
{
    const auto record = g_recordTemp.load(std::memory_order_acquire);
    return record ? record(name) : -1;
}

void forgetTemp(int record)
{
    const auto forget = g_forgetTemp.load(std::memory_order_acquire);
    if (forget && record >= 0)
        forget(record);
}

constexpr int kRandomChars = 6; // the "XXXXXX" of a template
constexpr int kNameAttempts = 100;
constexpr size_t kCopyBytes = size_t(1) << 20;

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

// Copies what source holds from its start (not its own position) to fd's
// position; stop ends it with ECANCELED.
bool copyData(int source, int fd, const std::atomic<bool> *stop)
{
    std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
    for (off_t offset = 0;;) {
        if (stop && stop->load()) {
            errno = ECANCELED;
            return false;
        }
        const ssize_t got = ::pread(source, buffer.get(), kCopyBytes, offset);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(fd, buffer.get(), size_t(got)))
            return false;
        offset += got;
    }
}

// "folder/.name.XXXXXX": hidden, and named after the file it becomes. A long
// name is shortened to fit the file-name limit, not inside a UTF-8 sequence.
QByteArray tempTemplate(const QByteArray &folder, const QByteArray &path)
{
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const int room = NAME_MAX - 2 - kRandomChars;
    if (name.size() > room) {
        int cut = room;
        while (cut > 0 && (quint8(name.at(cut)) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return folder + "/." + name + '.' + QByteArray(kRandomChars, 'X');
}

// Fills the template's last characters with random ones.
void randomName(QByteArray *name)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QRandomGenerator *random = QRandomGenerator::global();
    for (int i = name->size() - kRandomChars; i < name->size(); ++i)
        (*name)[i] = kChars[random->bounded(int(sizeof(kChars) - 1))];
}

// A new file of a free random name from the template, with mode; its name
// in *name. The system takes the umask off, which the caller's mode already
// lacks, so no fchmod() is needed (in a folder with a default ACL the ACL
// decides, as for any file made there). The descriptor, or -1 with errno
// set.
int createUnique(QByteArray *name, mode_t mode)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        randomName(name);
        const int fd = ::open(name->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

void rctq7zFindTempRegistry()
{
    if (g_recordTemp.load(std::memory_order_acquire))
        return;
    const auto forget = reinterpret_cast<decltype(&wexa_forget_temp_file)>(::dlsym(RTLD_DEFAULT, "wexa_forget_temp_file"));
    const auto record = reinterpret_cast<decltype(&wexa_record_temp_file)>(::dlsym(RTLD_DEFAULT, "wexa_record_temp_file"));
    if (!record || !forget)
        return;
    g_forgetTemp.store(forget, std::memory_order_release);
    g_recordTemp.store(record, std::memory_order_release);
}

static_assert(RCTQ7zPlacedFile::NotRegularFile == VoNotRegularFile, "one errno for what is no file");

int rctq7zOpenRegular(const QByteArray &path, int flags, bool follow, struct stat *info)
{
    // Looked at first: a link not to be followed is no regular file (where
    // the open would answer ELOOP), and nothing else is opened at all.
    if ((follow ? ::stat(path.constData(), info) : ::lstat(path.constData(), info)) != 0)
        return -1;
    if (!S_ISREG(info->st_mode)) {
        errno = S_ISDIR(info->st_mode) ? EISDIR : RCTQ7zPlacedFile::NotRegularFile;
        return -1;
    }
    return voOpenRegular(path.constData(), flags | (follow ? 0 : O_NOFOLLOW), info);
}

RCTQ7zPlacedFile::RCTQ7zPlacedFile(const QByteArray &path)
    : m_path(path)
{
}

RCTQ7zPlacedFile::~RCTQ7zPlacedFile()
{
    discard();
}

void RCTQ7zPlacedFile::setLooked(const struct stat *info)
{
    m_looked = true;
    m_lookedExists = info != nullptr;
    if (info)
        m_lookedInfo = *info;
}

// The path is free of links (see the constructor): lstat() sees what a
// rename would replace.
bool RCTQ7zPlacedFile::look(struct stat *info, bool *exists)
{
    if (m_looked) {
        m_looked = false; // good for one look: a second one is a new moment
        *exists = m_lookedExists;
        *info = m_lookedInfo;
    } else {
        *exists = ::lstat(m_path.constData(), info) == 0;
    }
    if (!*exists)
        return true; // nothing there yet (or nothing reachable: the create says why)
    if (!S_ISREG(info->st_mode)) {
        errno = S_ISDIR(info->st_mode) ? EISDIR : NotRegularFile;
        return false;
    }
    return ::faccessat(AT_FDCWD, m_path.constData(), W_OK, AT_EACCESS) == 0;
}

int RCTQ7zPlacedFile::create(const RCTQ7zEntryStat &stat, mode_t umask)
{
    return createFor(stat, umask, nullptr);
}

int RCTQ7zPlacedFile::createFor(const RCTQ7zEntryStat &stat, mode_t umask, const struct stat *source)
{
    discard();
    struct stat info;
    bool exists = false;
    if (!look(&info, &exists))
        return -1;
    m_stat = stat;
    // A replaced file's mode stays where the item has none; its bits may
    // include those of the umask, which only fchmod() gives.
    const bool keepMode = exists && !stat.hasMode;
    if (keepMode) {
        m_stat.hasMode = true;
        m_stat.mode = info.st_mode & 0777;
    }
    const mode_t mode = m_stat.hasMode ? m_stat.mode : (0666 & ~umask);
    const int slash = m_path.lastIndexOf('/');
    QByteArray name = tempTemplate(m_path.left(slash), m_path);
    int fd = createUnique(&name, keepMode ? 0600 : mode);
    if (fd >= 0) {
        adoptTemp(name, fd, Beside);
        if (keepMode && ::fchmod(fd, mode) != 0) {
            discard();
            return -1;
        }
        return fd;
    }
    // A folder that takes no new entries, holding a file that may be
    // written: the data goes into that file once whole, if it is ours.
    if (!exists || (errno != EACCES && errno != EPERM))
        return -1;
    if (info.st_uid != ::geteuid()) {
        errno = EACCES;
        return -1;
    }
    if (source && sameFile(info, *source)) {
        m_kind = Same;
        return -1;
    }
    // Private (0600) while it holds the data: the temporary folder is
    // shared.
    name = tempTemplate(QFile::encodeName(QDir::tempPath()), m_path);
    fd = createUnique(&name, 0600);
    if (fd < 0)
        return -1;
    adoptTemp(name, fd, Aside);
    return fd;
}

void RCTQ7zPlacedFile::adoptTemp(const QByteArray &name, int fd, Kind kind)
{
    m_temp = name;
    m_fd = fd;
    m_kind = kind;
    m_record = recordTemp(name.constData());
}

bool RCTQ7zPlacedFile::linkTo(const QByteArray &existing)
{
    discard();
    struct stat info;
    bool exists = false;
    if (!look(&info, &exists))
        return false;
    struct stat source;
    if (::lstat(existing.constData(), &source) != 0)
        return false;
    if (!S_ISREG(source.st_mode)) {
        errno = S_ISDIR(source.st_mode) ? EISDIR : NotRegularFile;
        return false;
    }
    // Another user's file: in a sticky folder a second name of it could be
    // neither renamed nor removed again, and would stay hidden.
    if (source.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    // link() makes no name of its own: try random ones until one is free.
    QByteArray name = tempTemplate(m_path.left(m_path.lastIndexOf('/')), m_path);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        randomName(&name);
        if (::link(existing.constData(), name.constData()) == 0) {
            adoptTemp(name, -1, Linked);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool RCTQ7zPlacedFile::copyFrom(const QByteArray &existing, const RCTQ7zEntryStat &stat,
                                const std::atomic<bool> *stop)
{
    discard();
    struct stat info;
    const int source = rctq7zOpenRegular(existing, O_RDONLY, false, &info);
    if (source < 0)
        return false;
    RCTQ7zEntryStat copyStat = stat;
    if (!copyStat.hasMode) {
        copyStat.hasMode = true;
        copyStat.mode = info.st_mode & 0777;
    }
    const int fd = createFor(copyStat, 0, &info);
    if (fd < 0) {
        closeKeepingErrno(source);
        return m_kind == Same;
    }
    const bool copied = copyData(source, fd, stop);
    closeKeepingErrno(source);
    if (!copied)
        discard();
    return copied;
}

int RCTQ7zPlacedFile::setStat(int fd, bool mode) const
{
    RCTQ7zEntryStat stat = m_stat;
    stat.hasMode = stat.hasMode && mode;
    return rctq7zSetStat(fd, stat) ? 0 : errno;
}

bool RCTQ7zPlacedFile::place(int *statError)
{
    *statError = 0;
    bool placed = false;
    switch (m_kind) {
    case None:
        errno = EBADF;
        return false;
    case Same:
        // Nothing to copy; the mode and time still go on.
        placed = copyIntoPlace(-1, statError);
        break;
    case Aside:
        placed = copyIntoPlace(m_fd, statError);
        break;
    case Beside:
    case Linked:
        // The mode was given at the creation; the time goes on last, as
        // writing changes it.
        if (m_kind == Beside)
            *statError = setStat(m_fd, false);
        if (::rename(m_temp.constData(), m_path.constData()) == 0) {
            // A rename between two names of one file does nothing: the
            // temporary name of a link would stay.
            struct stat temp, there;
            if (m_kind == Linked && ::lstat(m_temp.constData(), &temp) == 0
                && ::lstat(m_path.constData(), &there) == 0 && sameFile(temp, there))
                ::unlink(m_temp.constData());
            forgetTemp(m_record);
            m_record = -1;
            m_temp.clear();
            discard();
            return true;
        }
        // A folder that takes new entries but keeps its files from being
        // replaced (sticky): the file there gets the data if it is ours.
        if (errno != EPERM && errno != EACCES)
            break;
        if (m_kind == Beside) {
            placed = copyIntoPlace(m_fd, statError);
        } else {
            const int source = ::open(m_temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            placed = source >= 0 && copyIntoPlace(source, statError);
            if (source >= 0)
                closeKeepingErrno(source);
        }
        break;
    }
    discard();
    return placed;
}

bool RCTQ7zPlacedFile::copyIntoPlace(int source, int *statError)
{
    struct stat info;
    const int fd = rctq7zOpenRegular(m_path, O_WRONLY, false, &info);
    if (fd < 0)
        return false;
    // The owner of the opened file, whatever name led to it (a second name
    // of another user's file included): only the running user's own file is
    // written, though its mode may let others write it.
    struct stat temp;
    bool written = info.st_uid == ::geteuid();
    if (!written)
        errno = EACCES;
    else if (source >= 0 && (::fstat(source, &temp) != 0 || !sameFile(temp, info)))
        written = ::ftruncate(fd, 0) == 0 && copyData(source, fd, nullptr);
    if (written)
        *statError = setStat(fd, true);
    // A write the file system could complete only at the close fails too.
    if (!written)
        closeKeepingErrno(fd);
    else if (::close(fd) != 0)
        written = false;
    return written;
}

// Closes and removes the temporary file; a file written in place stays.
void RCTQ7zPlacedFile::discard()
{
    const int error = errno;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_kind = None;
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        forgetTemp(m_record);
        m_record = -1;
        m_temp.clear();
    }
    errno = error;
}
