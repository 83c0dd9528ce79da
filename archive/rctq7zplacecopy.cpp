// The copy of an item's data into the file at its place, where the file
// cannot be replaced (see rctq7zplace.h): the file's old content is kept
// aside in the temporary folder while the new data goes in.

#include "rctq7zplace.h"
#include "rctq7zplace_p.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The extended attribute of a file of kept content that holds the full
// path of the file whose content it is.
const char kKeptFromAttribute[] = "user.old-content-of";

// The old content of a file that gets new data copied in, kept in the
// temporary folder from before the file is emptied until the new data is
// whole and on the disk: a stop, a forced end or a failing write puts it
// back. Its size is the file's, not the item's, and so is the time the
// forced end waits for it to go back. Private (0600), and recorded with the
// runtime while it exists. Nothing can put it back after an end that runs
// no code (SIGKILL, the kernel's out-of-memory end, a power loss): the file
// is left cut, and this one stays, named "NAME.old-content.XXXXXX" after it
// (not hidden, so that whoever looks finds it) and, where the file system
// takes user attributes, with the file's full path in kKeptFromAttribute.
// It is written under a hidden temporary name (".NAME.XXXXXX", as every
// writer's temporary file) and gets the attribute once whole, and the name
// once synced: a name that says old content always holds all of it, and an
// end in the middle of the copy leaves a hidden temporary file at most, the
// file not yet touched. It reaches the disk, with its name and attribute,
// before the file is cut, so that a power loss finds it too. Used by one
// thread.
class KeptContent
{
public:
    KeptContent() = default;
    ~KeptContent() { drop(); }

    // Copies the content of the regular file fd (info: its status; name,
    // path: its name and full path) aside into the temporary folder, syncs
    // the copy, names it, and syncs the folder. False, errno set (ECANCELED
    // once stopped answers true) on failure: a failure of the temporary
    // folder, unless stopped.
    bool keep(RCTQ7zTempFolder *folder, const QByteArray &name, const QByteArray &path, int fd,
              const struct stat &info, const std::function<bool()> &stopped)
    {
        m_mtime = info.st_mtim;
        if (info.st_size == 0)
            return true; // nothing to keep: emptying it puts it back
        const int dir = folder ? folder->fd() : -1;
        if (dir < 0) {
            if (!folder)
                errno = ENOENT;
            return false;
        }
        QByteArray temp = rctq7zTempTemplate(name);
        m_fd = rctq7zCreateUnique(dir, folder->path(), &temp, 0600, &m_record);
        if (m_fd < 0)
            return false;
        m_dir = dir;
        m_folder = folder->path();
        m_name = temp;
        if (!rctq7zCopyData(fd, m_fd, stopped))
            return false;
        // Best effort: a file system without user attributes keeps the name.
        ::fsetxattr(m_fd, kKeptFromAttribute, path.constData(), size_t(path.size()), 0);
        return ::fsync(m_fd) == 0 && giveName(name) && folder->sync(m_fd);
    }

    // Whether there is old content aside (an empty file has none).
    bool held() const { return m_fd >= 0; }

    // Puts the old content and modification time back into fd, and syncs
    // it before the kept copy may go; false, errno set, when a write fails.
    bool restore(int fd) const
    {
        if (::ftruncate(fd, 0) != 0 || (m_fd >= 0 && !rctq7zCopyData(m_fd, fd)))
            return false;
        const struct timespec times[2] = {{0, UTIME_OMIT}, m_mtime};
        return ::futimens(fd, times) == 0 && ::fsync(fd) == 0;
    }

    // Leaves the old content where it is kept, for the user to put back:
    // the file could not get it back, and is left part-written.
    void leave(const QByteArray &path)
    {
        if (m_fd < 0)
            return;
        const int error = errno;
        ::close(m_fd);
        rctq7zForgetTemp(m_record);
        qWarning("extract item error: %s may be left part-written; its old content is kept in %s",
                 path.constData(), (m_folder + '/' + m_name).constData());
        m_fd = -1;
        m_record = -1;
        errno = error;
    }

    void drop()
    {
        const int error = errno;
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlinkat(m_dir, m_name.constData(), 0);
            rctq7zForgetTemp(m_record);
        }
        m_fd = -1;
        m_record = -1;
        errno = error;
    }

private:
    KeptContent(const KeptContent &) = delete;
    KeptContent &operator=(const KeptContent &) = delete;

    // The kept copy, whole and synced, renamed "NAME.old-content.XXXXXX"
    // (never over an entry there), recorded by that name before it has it
    // and by its hidden one until then: a forced end meanwhile finds it
    // under one of them.
    bool giveName(const QByteArray &name)
    {
        QByteArray kept = rctq7zNameTemplate("", name, ".old-content.");
        int record = -1;
        if (!rctq7zRenameUnique(m_dir, m_folder, m_name, &kept, &record))
            return false;
        m_name = kept;
        rctq7zForgetTemp(m_record);
        m_record = record;
        return true;
    }

    int m_dir = -1;
    QByteArray m_folder;
    QByteArray m_name;
    int m_fd = -1;
    int m_record = -1;
    struct timespec m_mtime = {};
};

} // namespace

int RCTQ7zPlacedFile::refusedInPlace(const struct stat &info) const
{
    // The owner of the opened file, whatever name led to it (a second name
    // of another user's file included): only the running user's own file is
    // written, though its mode may let others write it.
    if (info.st_uid != ::geteuid())
        return EACCES;
    if (m_context.hasArchive && RCTQ7zFileId::of(info) == m_context.archive)
        return IsArchive;
    // Its other names (beside it, or outside the target) would get the data
    // too, and an item of one of them would then write over this one's.
    if (info.st_nlink > 1)
        return HasOtherNames;
    return 0;
}

bool RCTQ7zPlacedFile::copyIntoPlace(int source, int *statError)
{
    struct stat info;
    // Read too: its old content is kept aside while the new data goes in.
    const int fd = rctq7zOpenRegularAt(m_dir, m_name, source >= 0 ? O_RDWR : O_WRONLY, &info);
    if (fd < 0)
        return false;
    // Checked again on the file opened: its name may lead elsewhere now.
    struct stat temp;
    const bool copy = source >= 0 && (::fstat(source, &temp) != 0 || !rctq7zSameFile(temp, info));
    int error = info.st_uid != ::geteuid() ? EACCES : 0;
    if (!error && copy)
        error = refusedInPlace(info);
    // stopExtract, or a forced end of the process (wexatempfiles.h), ends
    // the copy within a MiB; the old content then goes back.
    const std::atomic<bool> *stop = m_context.stop;
    const auto stopped = [stop] { return (stop && stop->load()) || rctq7zWholeWritesEnding(); };
    // Kept before the mark: a forced end meanwhile finds the file untouched
    // and need not wait.
    KeptContent old;
    if (!error && copy && !old.keep(m_context.tempFolder, m_name, m_path, fd, info, stopped)) {
        error = errno;
        m_tempFolderFailed = error != ECANCELED;
    }
    // From the emptying of the file to its close, a forced end of the
    // process waits: the file ends old or new, whole.
    int mark = -1;
    if (!error && copy && !rctq7zBeginWholeWrite(m_path, &mark))
        error = errno; // the process is ending: the file stays as it is
    bool written = error == 0;
    if (written && copy && !(::ftruncate(fd, 0) == 0 && rctq7zCopyData(source, fd, stopped))) {
        // Stopped, or a write failed (a full disk, say): the item fails
        // with its cause, and the file gets its old content back. Only a
        // restore that fails too leaves it part-written.
        written = false;
        error = errno;
        if (!old.restore(fd))
            old.leave(m_path);
    }
    if (written)
        *statError = setStat(fd, true);
    // The new content (and time) on the disk before the old one goes: a
    // power loss in between finds one of them whole. A sync that fails is
    // a write that fails.
    if (written && old.held() && ::fsync(fd) != 0) {
        written = false;
        error = errno;
        if (!old.restore(fd))
            old.leave(m_path);
    }
    // A write the file system could complete only at the close fails too.
    if (!written) {
        if (error)
            errno = error;
        rctq7zCloseKeepingErrno(fd);
    } else if (::close(fd) != 0) {
        written = false;
        old.leave(m_path);
    }
    rctq7zEndWholeWrite(mark);
    return written;
}
