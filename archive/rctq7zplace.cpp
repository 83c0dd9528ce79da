#include "rctq7zplace.h"
#include "rctq7zplace_p.h"

#include <voattributes.h>
#include <voload.h>
#include <wexareplacerule.h>
#include <wexatempfiles.h>

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// The runtime's records (see rctq7zFindTempRegistry); null while there are
// none. The reserving function is stored last, and read first.
std::atomic<decltype(&wexa_reserve_temp_file)> g_reserveTemp{nullptr};
std::atomic<decltype(&wexa_made_temp_file)> g_madeTemp{nullptr};
std::atomic<decltype(&wexa_forget_temp_file)> g_forgetTemp{nullptr};
std::atomic<decltype(&wexa_begin_whole_write)> g_beginWholeWrite{nullptr};
std::atomic<decltype(&wexa_end_whole_write)> g_endWholeWrite{nullptr};
std::atomic<decltype(&wexa_whole_writes_ending)> g_wholeWritesEnding{nullptr};

constexpr int kRandomChars = 6; // the "XXXXXX" of a template
constexpr int kNameAttempts = 100;
constexpr size_t kCopyBytes = size_t(1) << 20;

// Writes size bytes at offset of fd.
bool writeAllAt(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, offset);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= size_t(done);
        offset += done;
    }
    return true;
}

// Fills the template's last characters with random ones.
void randomName(QByteArray *name)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QRandomGenerator *random = QRandomGenerator::global();
    for (int i = name->size() - kRandomChars; i < name->size(); ++i)
        (*name)[i] = kChars[random->bounded(int(sizeof(kChars) - 1))];
}

// What fd opened, when it is a regular file: blocking again, else closed
// and -1 with errno as rctq7zOpenRegular() gives it.
int keepRegular(int fd, struct stat *info)
{
    int error = 0;
    if (::fstat(fd, info) != 0)
        error = errno;
    else if (!S_ISREG(info->st_mode))
        error = S_ISDIR(info->st_mode) ? EISDIR : RCTQ7zPlacedFile::NotRegularFile;
    else if (const int mode = ::fcntl(fd, F_GETFL); mode == -1 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0)
        error = errno;
    if (!error)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

QByteArray folderOf(const QByteArray &path)
{
    return path.left(path.lastIndexOf('/'));
}

} // namespace

bool rctq7zMakeRecorded(const QByteArray &path, int *record, const std::function<bool()> &make)
{
    const auto reserve = g_reserveTemp.load(std::memory_order_acquire);
    *record = reserve ? reserve(path.constData()) : -1;
    if (*record < 0 && reserve && errno == ECANCELED)
        return false;
    const bool made = make();
    if (*record >= 0) {
        g_madeTemp.load(std::memory_order_acquire)(*record, made ? 1 : 0);
        if (!made)
            *record = -1;
    }
    return made;
}

void rctq7zForgetTemp(int record)
{
    const auto forget = g_forgetTemp.load(std::memory_order_acquire);
    if (!forget || record < 0)
        return;
    const int error = errno;
    forget(record);
    errno = error;
}

bool rctq7zBeginWholeWrite(const QByteArray &path, int *mark)
{
    const auto begin = g_beginWholeWrite.load(std::memory_order_acquire);
    *mark = begin ? begin(path.constData()) : -1;
    return !begin || *mark >= 0;
}

void rctq7zEndWholeWrite(int mark)
{
    if (mark < 0)
        return;
    const int error = errno;
    g_endWholeWrite.load(std::memory_order_acquire)(mark);
    errno = error;
}

bool rctq7zWholeWritesEnding()
{
    const auto ending = g_wholeWritesEnding.load(std::memory_order_acquire);
    return ending && ending();
}

QByteArray rctq7zNameTemplate(const char *before, QByteArray name, const char *after)
{
    const int room = NAME_MAX - int(qstrlen(before)) - int(qstrlen(after)) - kRandomChars;
    if (name.size() > room) {
        int cut = room;
        while (cut > 0 && (quint8(name.at(cut)) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return before + name + after + QByteArray(kRandomChars, 'X');
}

QByteArray rctq7zTempTemplate(const QByteArray &name)
{
    return rctq7zNameTemplate(".", name, ".");
}

int rctq7zCreateUnique(int dir, const QByteArray &folder, QByteArray *name, mode_t mode, int *record)
{
    int fd = -1;
    const auto create = [&] {
        fd = ::openat(dir, name->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        return fd >= 0;
    };
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        randomName(name);
        if (rctq7zMakeRecorded(folder + '/' + *name, record, create) || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool rctq7zRenameUnique(int dir, const QByteArray &folder, const QByteArray &from, QByteArray *name, int *record)
{
    const auto rename = [&] {
        if (::renameat2(dir, from.constData(), dir, name->constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without RENAME_NOREPLACE: a second name, which
        // never replaces an entry either, and then the first one gone.
        if (::linkat(dir, from.constData(), dir, name->constData(), 0) != 0)
            return false;
        ::unlinkat(dir, from.constData(), 0);
        return true;
    };
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        randomName(name);
        if (rctq7zMakeRecorded(folder + '/' + *name, record, rename))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool rctq7zCopyData(int source, int fd, const std::function<bool()> &stopped)
{
    std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
    for (off_t offset = 0;;) {
        if (stopped && stopped()) {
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
        if (!writeAllAt(fd, buffer.get(), size_t(got), offset))
            return false;
        offset += got;
    }
}

bool rctq7zSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void rctq7zFindTempRegistry()
{
    if (g_reserveTemp.load(std::memory_order_acquire))
        return;
    const auto symbol = [](const char *name) { return ::dlsym(RTLD_DEFAULT, name); };
    const auto reserve = reinterpret_cast<decltype(&wexa_reserve_temp_file)>(symbol("wexa_reserve_temp_file"));
    const auto made = reinterpret_cast<decltype(&wexa_made_temp_file)>(symbol("wexa_made_temp_file"));
    const auto forget = reinterpret_cast<decltype(&wexa_forget_temp_file)>(symbol("wexa_forget_temp_file"));
    const auto begin = reinterpret_cast<decltype(&wexa_begin_whole_write)>(symbol("wexa_begin_whole_write"));
    const auto end = reinterpret_cast<decltype(&wexa_end_whole_write)>(symbol("wexa_end_whole_write"));
    const auto ending = reinterpret_cast<decltype(&wexa_whole_writes_ending)>(symbol("wexa_whole_writes_ending"));
    if (!reserve || !made || !forget || !begin || !end || !ending)
        return;
    g_madeTemp.store(made, std::memory_order_release);
    g_forgetTemp.store(forget, std::memory_order_release);
    g_beginWholeWrite.store(begin, std::memory_order_release);
    g_endWholeWrite.store(end, std::memory_order_release);
    g_wholeWritesEnding.store(ending, std::memory_order_release);
    g_reserveTemp.store(reserve, std::memory_order_release);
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

// As voOpenRegular(), relative to a folder's descriptor.
int rctq7zOpenRegularAt(int dir, const QByteArray &name, int flags, struct stat *info)
{
    if (::fstatat(dir, name.constData(), info, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISREG(info->st_mode)) {
        errno = S_ISDIR(info->st_mode) ? EISDIR : RCTQ7zPlacedFile::NotRegularFile;
        return -1;
    }
    int fd;
    do {
        fd = ::openat(dir, name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : keepRegular(fd, info);
}

// -- RCTQ7zTempFolder

RCTQ7zTempFolder::~RCTQ7zTempFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_syncFd >= 0)
        ::close(m_syncFd);
}

int RCTQ7zTempFolder::fd()
{
    if (!m_tried) {
        m_tried = true;
        QByteArray path = qgetenv("TMPDIR");
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        if (!path.isEmpty())
            m_fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            path = "/tmp";
            m_fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            m_error = errno;
        }
        m_path = path;
    }
    if (m_fd < 0)
        errno = m_error;
    return m_fd;
}

bool RCTQ7zTempFolder::sync(int member)
{
    // fsync() takes no O_PATH descriptor: the folder is opened for reading
    // once, when first synced.
    if (m_syncFd < 0) {
        if (fd() < 0)
            return false;
        m_syncFd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder the user may write but not read (0300): the whole file
        // system of a file in it is synced instead, its entries with it.
        if (m_syncFd < 0)
            return errno == EACCES && member >= 0 && ::syncfs(member) == 0;
    }
    // EINVAL: a file system with nothing to sync for a folder.
    return ::fsync(m_syncFd) == 0 || errno == EINVAL;
}

// -- RCTQ7zPlacedFile

RCTQ7zPlacedFile::RCTQ7zPlacedFile(const RCTQ7zPlaceContext &context, int dir, const QByteArray &name,
                                   const QByteArray &path)
    : m_context(context), m_dir(dir), m_name(name), m_path(path)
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

QString RCTQ7zPlacedFile::errorString(int error) const
{
    QString text;
    if (error == NotRegularFile)
        text = QStringLiteral("not a regular file");
    else if (error == HasOtherNames)
        text = QStringLiteral("file has other names");
    else if (error == IsArchive)
        text = QStringLiteral("file is the archive being extracted");
    else
        text = qt_error_string(error);
    if (!m_tempFolderFailed || !m_context.tempFolder)
        return text;
    return QStringLiteral("temporary folder ") + QFile::decodeName(m_context.tempFolder->path())
        + QStringLiteral(": ") + text;
}

bool RCTQ7zPlacedFile::look(struct stat *info, bool *exists)
{
    if (m_looked) {
        m_looked = false; // good for one look: a second one is a new moment
        *exists = m_lookedExists;
        *info = m_lookedInfo;
    } else {
        *exists = ::fstatat(m_dir, m_name.constData(), info, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (!*exists)
        return true; // nothing there yet (or nothing reachable: the create says why)
    // The tree followed the links at the name; one put there since is not.
    if (S_ISLNK(info->st_mode)) {
        errno = NotRegularFile;
        return false;
    }
    // The writers' rule: another user's file is neither written nor
    // replaced, though the folder (the user's own, or any folder for root)
    // would let a rename replace it.
    if (const int refused = wexaReplaceRule(m_dir, *info, m_context.user)) {
        errno = refused;
        return false;
    }
    if (m_context.hasArchive && RCTQ7zFileId::of(*info) == m_context.archive) {
        errno = IsArchive;
        return false;
    }
    return ::faccessat(m_dir, m_name.constData(), W_OK, AT_EACCESS) == 0;
}

int RCTQ7zPlacedFile::create(const RCTQ7zEntryStat &stat)
{
    return createFor(stat, nullptr);
}

int RCTQ7zPlacedFile::createFor(const RCTQ7zEntryStat &stat, const struct stat *source)
{
    discard();
    m_tempFolderFailed = false;
    m_modeAsMade = false;
    struct stat info;
    bool exists = false;
    if (!look(&info, &exists))
        return -1;
    // The item's own mode is given as the file is made: the umask, or the
    // folder's default ACL, decides what is left of it, as for any file
    // made there (0666 for an item without one). Where the item has none,
    // a copy takes its source's mode and a replacement the mode of the file
    // it replaces, whole: those bits may include some the umask lacks,
    // which only fchmod() gives.
    m_stat = stat;
    bool exact = false;
    if (!m_stat.hasMode && (source || exists)) {
        m_stat.hasMode = true;
        m_stat.mode = (source ? source->st_mode : info.st_mode) & 0777;
        exact = true;
    }
    QByteArray name = rctq7zTempTemplate(m_name);
    int record = -1;
    int fd = rctq7zCreateUnique(m_dir, folderOf(m_path), &name, exact ? 0600 : m_stat.hasMode ? m_stat.mode : 0666,
                                &record);
    if (fd >= 0) {
        adoptTemp(m_dir, name, fd, record, Beside);
        if (const int error = giveAttributes(fd, exists ? &info : nullptr, exact)) {
            discard();
            errno = error;
            return -1;
        }
        return fd;
    }
    // A folder that takes no new entries, holding a file that may be
    // written: the data goes into that file once whole, if it may.
    if (!exists || (errno != EACCES && errno != EPERM))
        return -1;
    if (source && rctq7zSameFile(info, *source)) {
        m_kind = Same;
        return -1;
    }
    // Refused now rather than once the item is decoded.
    if (const int refused = refusedInPlace(info)) {
        errno = refused;
        return -1;
    }
    // The file stays, with its owner, group and ACL; an item's own mode
    // is what a file made in its folder would get of it.
    if (!exact && m_stat.hasMode)
        m_stat.mode = rctq7zCreationMode(m_dir, m_stat.mode, m_context.umask);
    // Private (0600) while it holds the data: the temporary folder is
    // shared.
    const int tempDir = m_context.tempFolder ? m_context.tempFolder->fd() : -1;
    if (tempDir >= 0) {
        name = rctq7zTempTemplate(m_name);
        fd = rctq7zCreateUnique(tempDir, m_context.tempFolder->path(), &name, 0600, &record);
    }
    if (tempDir < 0 || fd < 0) {
        if (!m_context.tempFolder)
            errno = ENOENT;
        m_tempFolderFailed = true;
        return -1;
    }
    adoptTemp(tempDir, name, fd, record, Aside);
    return fd;
}

int RCTQ7zPlacedFile::giveAttributes(int fd, const struct stat *old, bool exact)
{
    // What the creation left of the mode: what a replacement gets, and what
    // a copy into place gets should the rename be refused (read only then:
    // a small new file costs one call less).
    m_modeAsMade = !exact;
    if (!exact && old) {
        if (const int error = readModeAsMade(fd))
            return error;
    }
    // A replacement keeps the owner, group and ACL of the file it replaces,
    // as an edit in place would; a group the user may not give fails it
    // (EPERM), the file there untouched.
    if (old)
        return voKeepAttributes(fd, *old, m_context.user, m_dir, m_name.constData(), m_stat.mode);
    return exact && ::fchmod(fd, m_stat.mode) != 0 ? errno : 0;
}

int RCTQ7zPlacedFile::readModeAsMade(int fd)
{
    if (!m_modeAsMade)
        return 0;
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return errno;
    m_stat.hasMode = true;
    m_stat.mode = made.st_mode & 0777;
    m_modeAsMade = false;
    return 0;
}

void RCTQ7zPlacedFile::adoptTemp(int dir, const QByteArray &name, int fd, int record, Kind kind)
{
    m_tempDir = dir;
    m_temp = name;
    m_fd = fd;
    m_record = record;
    m_kind = kind;
}

bool RCTQ7zPlacedFile::linkTo(int sourceDir, const QByteArray &sourceName)
{
    discard();
    m_tempFolderFailed = false;
    struct stat info;
    bool exists = false;
    if (!look(&info, &exists))
        return false;
    struct stat source;
    if (::fstatat(sourceDir, sourceName.constData(), &source, AT_SYMLINK_NOFOLLOW) != 0)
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
    // linkat() makes no name of its own: try random ones until one is free.
    QByteArray name = rctq7zTempTemplate(m_name);
    const auto link = [&] { return ::linkat(sourceDir, sourceName.constData(), m_dir, name.constData(), 0) == 0; };
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        randomName(&name);
        int record = -1;
        if (rctq7zMakeRecorded(folderOf(m_path) + '/' + name, &record, link)) {
            adoptTemp(m_dir, name, -1, record, Linked);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool RCTQ7zPlacedFile::copyFrom(int sourceDir, const QByteArray &sourceName, const RCTQ7zEntryStat &stat)
{
    discard();
    struct stat info;
    const int source = rctq7zOpenRegularAt(sourceDir, sourceName, O_RDONLY, &info);
    if (source < 0)
        return false;
    const int fd = createFor(stat, &info);
    if (fd < 0) {
        rctq7zCloseKeepingErrno(source);
        return m_kind == Same;
    }
    const std::atomic<bool> *stop = m_context.stop;
    const bool copied = rctq7zCopyData(source, fd, [stop] { return stop && stop->load(); });
    rctq7zCloseKeepingErrno(source);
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
    m_failedStep = Copying;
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
    case Linked: {
        // The mode was given at the creation; the time goes on last, as
        // writing changes it.
        if (m_kind == Beside)
            *statError = setStat(m_fd, false);
        if (::renameat(m_dir, m_temp.constData(), m_dir, m_name.constData()) == 0) {
            // A rename between two names of one file does nothing: the
            // temporary name of a link would stay.
            struct stat temp, there;
            if (m_kind == Linked && ::fstatat(m_dir, m_temp.constData(), &temp, AT_SYMLINK_NOFOLLOW) == 0
                && ::fstatat(m_dir, m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && rctq7zSameFile(temp, there))
                ::unlinkat(m_dir, m_temp.constData(), 0);
            rctq7zForgetTemp(m_record);
            m_record = -1;
            m_temp.clear();
            discard();
            return true;
        }
        m_failedStep = Renaming;
        // A folder that takes new entries but keeps its files from being
        // replaced (sticky), or from losing a name (append-only): the file
        // there gets the data if it may. With nothing there (a new item)
        // the rename's failure is the item's.
        const int renameError = errno;
        struct stat there;
        if ((renameError != EPERM && renameError != EACCES)
            || (::fstatat(m_dir, m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) {
            errno = renameError;
            break;
        }
        m_failedStep = Copying;
        if (m_kind == Beside) {
            if (const int error = readModeAsMade(m_fd)) {
                errno = error;
                break;
            }
            placed = copyIntoPlace(m_fd, statError);
        } else {
            const int source = ::openat(m_dir, m_temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            placed = source >= 0 && copyIntoPlace(source, statError);
            if (source >= 0)
                rctq7zCloseKeepingErrno(source);
        }
        break;
    }
    }
    discard();
    return placed;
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
        ::unlinkat(m_tempDir, m_temp.constData(), 0);
        rctq7zForgetTemp(m_record);
        m_record = -1;
        m_temp.clear();
    }
    errno = error;
}
