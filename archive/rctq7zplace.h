// Internal to libvo7z: an extracted file is put in place whole or not at all.
//
// Its data goes to a temporary name beside the entry it is meant for (in the
// same folder, so on the same file system), and the temporary file is
// renamed over the entry only once it is complete. A failed item so leaves
// the file that was there before, or nothing, and no temporary file. A
// file it replaces gives it its owner, group and ACL first (and its mode
// where the item has none), as an edit in place would keep them. Every
// call names the entry relative to its folder's descriptor (RCTQ7zTree), and
// the last name is never followed: a name changed meanwhile cannot lead the
// data elsewhere. The temporary name is recorded with the runtime from
// before the file has it until it is gone (wexatempfiles.h, see
// rctq7zFindTempRegistry): a forced end of the process, whenever it comes,
// removes it too.
//
// A folder that refuses new entries (no write permission) can still hold
// files that may be written, and a sticky folder (as /tmp) takes the file
// made beside but refuses to let it replace a file it does not let us
// remove. Such a file is given its new data by copying it in, once the data
// is whole, and only when it is the running user's own and has no other
// name (a second name, in the folder or outside the target, would change
// with it). A file of another user is never written nor replaced
// (EACCES), whoever may write it or its folder: the writers' rule
// (wexareplacerule.h). Where no file can be made beside, the data goes to
// a temporary file in the temporary folder (RCTQ7zTempFolder). A failed,
// stopped or force-ended item so leaves the file as it was. The copy into
// it keeps the old content aside in the temporary folder first; it ends
// within a MiB once stopped, or once a forced end of the process begins
// (it is marked with the runtime, whose forced end waits for it), and a
// stopped or failing copy puts the old content back: the forced end waits
// as long as the old content takes to go back, whatever the item's size.
// Only a restore that fails too leaves the file part-written, and an end
// that lets no code run (SIGKILL, the kernel's out-of-memory end, a power
// loss): the file is then cut, and its old content stays in the temporary
// folder as "NAME.old-content.XXXXXX", the file's full path in its user
// attribute "user.old-content-of" where the file system takes one. The
// kept content is written under a hidden temporary name, and takes that
// attribute once whole and that name once synced: an end in the middle of
// keeping it leaves the file untouched, and a hidden temporary file at
// most. The kept content and its name reach the disk (fsync() of it, then
// of the temporary folder once it is named) before the file is cut, and
// the new content (fsync() of the file) before the kept content is
// removed: a power loss finds the old content whole in one of the two
// places, or the new one in the file (rctq7zplacecopy.cpp). The archive
// being read is never written.
//
// Only regular files are opened: anything else at a place the extraction
// writes to or copies from (a named pipe, a device, a socket) is refused
// before it is opened, so that no open waits for a peer.
// Reentrant; one object per file, used by one thread.

#ifndef RCTQ7ZPLACE_H
#define RCTQ7ZPLACE_H

#include "rctq7zpaths.h"
#include "rctq7zstat.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Looks for the runtime's record of temporary files and of writes that
// must end whole (wexatempfiles.h) in the process, once it is there:
// libwexa is found, not linked, so that a process without the runtime
// (which has no forced end to clean up after) need not load it and its GUI
// libraries to extract. Called as an extraction starts; thread-safe.
void rctq7zFindTempRegistry();

// Opens the regular file at path with flags (O_RDONLY or O_WRONLY, more
// flags added), never waiting for a peer: what is at path is looked at
// first, and again through the descriptor (it may have changed in between),
// which is opened non-blocking. A last link of path is followed only when
// follow is true. The descriptor, blocking again, or -1 with errno set
// (EISDIR for a folder, RCTQ7zPlacedFile::NotRegularFile for anything else
// that is not a regular file); info gets the open file's status.
int rctq7zOpenRegular(const QByteArray &path, int flags, bool follow, struct stat *info);
// The same for the entry name of the folder dir; a link there is not
// followed.
int rctq7zOpenRegularAt(int dir, const QByteArray &name, int flags, struct stat *info);

// The temporary folder of one extraction, for the data of files that get
// it copied in: $TMPDIR when that is a folder, else /tmp, opened once.
// Used by one thread.
class RCTQ7zTempFolder
{
public:
    RCTQ7zTempFolder() = default;
    ~RCTQ7zTempFolder();

    // Its descriptor, opened on first use; -1 with errno when it cannot be.
    int fd();
    // Its path, as found by fd().
    const QByteArray &path() const { return m_path; }
    // Makes the names made in it so far reach the disk, as a power loss
    // would find them (fsync() of the folder; in a folder the user may not
    // read, syncfs() of member, a file in it); false, errno set, when that
    // fails.
    bool sync(int member);

private:
    RCTQ7zTempFolder(const RCTQ7zTempFolder &) = delete;
    RCTQ7zTempFolder &operator=(const RCTQ7zTempFolder &) = delete;

    int m_fd = -1;
    int m_syncFd = -1; // opened for reading, for fsync()
    int m_error = 0; // of the one attempt to open it
    bool m_tried = false;
    QByteArray m_path;
};

// What the files of one extraction share.
struct RCTQ7zPlaceContext
{
    mode_t umask = 022;
    uid_t user = ::geteuid(); // the effective user, read once per extraction
    const std::atomic<bool> *stop = nullptr; // ends a copy of a hard link's data, or into place
    RCTQ7zTempFolder *tempFolder = nullptr;
    bool hasArchive = false;
    RCTQ7zFileId archive; // the archive being read, never written
};

class RCTQ7zPlacedFile
{
public:
    // dir and name: where the file goes; dir stays open while this object
    // lives. path: its full name, for the runtime's record of the temporary
    // file.
    RCTQ7zPlacedFile(const RCTQ7zPlaceContext &context, int dir, const QByteArray &name, const QByteArray &path);
    // Closes and removes the temporary file unless it was put in place.
    ~RCTQ7zPlacedFile();

    // What fstatat() of the entry (not following a link) gave the caller
    // just now (nullptr: nothing is there), so that create() need not look
    // again.
    void setLooked(const struct stat *info);

    // Makes the temporary file, open for reading and writing, for a file
    // that gets stat once whole: made with the mode of stat (0666 where it
    // has none), of which the umask or the folder's default ACL leaves what
    // they leave of any new file's; a file it replaces gives it its mode
    // where stat has none, and its owner, group and ACL in any case
    // (voKeepAttributes(): a group the user may not give fails it, EPERM).
    // An entry that is a folder
    // (EISDIR), anything else but a regular file (NotRegularFile), the
    // archive (IsArchive), or a file that may not be written, is refused as
    // opening it for writing would be. The descriptor, owned by this
    // object, or -1 with errno set.
    int create(const RCTQ7zEntryStat &stat);
    // The temporary file as a second name of the regular file sourceName in
    // sourceDir (a hard link); false, errno set, when the file system
    // refuses one or the file is another user's.
    bool linkTo(int sourceDir, const QByteArray &sourceName);
    // The temporary file as a copy of the regular file sourceName in
    // sourceDir, which gets stat (the mode of the source, whole, where stat
    // has none); nothing is copied when the entry already is that file. False,
    // errno set, on failure; the copy ends (ECANCELED) once the context's
    // stop is set.
    bool copyFrom(int sourceDir, const QByteArray &sourceName, const RCTQ7zEntryStat &stat);
    // Puts the file in place with its mode and time: renames the temporary
    // file over the entry, or copies it into the file there (see above).
    // False, errno set (ECANCELED when stopped), on failure, and the
    // temporary file is removed.
    // *statError gets the errno of a mode or time that could not be set, or
    // 0; the file is in place all the same.
    bool place(int *statError);

    // The text of error, the errno of a failed call of this object; it
    // names the temporary folder when the file could not be made there, or
    // its old content could not be kept there.
    QString errorString(int error) const;

    // The step at which place() failed: the rename of the temporary file
    // over the entry, or the copy of the data into the file there (its old
    // content kept aside, the data written and synced).
    enum Step { Renaming, Copying };
    Step failedStep() const { return m_failedStep; }

    // errno of an entry, or a file to copy, that holds something other than
    // a regular file or a folder.
    static constexpr int NotRegularFile = EINVAL; // voOpenRegular's VoNotRegularFile
    // errno of a file to be written in place that has other names.
    static constexpr int HasOtherNames = EMLINK;
    // errno of an entry that is the archive being read.
    static constexpr int IsArchive = ETXTBSY;

private:
    enum Kind {
        None, // no temporary file
        Beside, // a new temporary file beside the entry
        Linked, // a second name of an existing file beside the entry
        Aside, // a temporary file in the temporary folder, copied in
        Same // the entry already names the file copyFrom was to copy
    };

    RCTQ7zPlacedFile(const RCTQ7zPlacedFile &) = delete;
    RCTQ7zPlacedFile &operator=(const RCTQ7zPlacedFile &) = delete;

    // What is at the entry, and whether it may be replaced; errno set when
    // false.
    bool look(struct stat *info, bool *exists);
    // create(), for a copy of source when given.
    int createFor(const RCTQ7zEntryStat &stat, const struct stat *source);
    // Gives the new file fd beside the entry its mode (exact: m_stat's,
    // whole; else notes what its creation left of it) and, where it replaces
    // the file old, that file's owner, group and ACL; errno, or 0.
    int giveAttributes(int fd, const struct stat *old, bool exact);
    // m_stat's mode made what the creation of fd left, where it is to be.
    int readModeAsMade(int fd);
    // A file there that is refused a copy of new data; errno, or 0.
    int refusedInPlace(const struct stat &info) const;
    // Writes the data of source (or none when it is the file there) with
    // the mode and time into the running user's regular file at the entry;
    // false, errno set, on failure, the file's old content put back.
    bool copyIntoPlace(int source, int *statError);
    // The mode and time of m_stat on fd; errno, or 0.
    int setStat(int fd, bool mode) const;
    void adoptTemp(int dir, const QByteArray &name, int fd, int record, Kind kind);
    void discard();

    const RCTQ7zPlaceContext &m_context;
    const int m_dir;
    const QByteArray m_name;
    const QByteArray m_path;
    QByteArray m_temp; // its name; empty while there is no temporary file
    int m_tempDir = -1; // the folder of m_temp: m_dir, or the temporary folder
    int m_fd = -1; // the temporary file's, while it is open
    int m_record = -1; // the runtime's record of m_temp
    Kind m_kind = None;
    bool m_tempFolderFailed = false; // the last failure was the temporary folder's
    Step m_failedStep = Copying; // of the last place()
    bool m_modeAsMade = false; // m_stat's mode is the new file's, read when needed
    RCTQ7zEntryStat m_stat;
    bool m_looked = false; // m_lookedInfo holds what the caller saw
    bool m_lookedExists = false;
    struct stat m_lookedInfo = {};
};

#endif // RCTQ7ZPLACE_H
