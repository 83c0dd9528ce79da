// Internal to libvo7z: an extracted file is put in place whole or not at all.
//
// Its data goes to a temporary name beside the path it is meant for (in the
// same folder, so on the same file system), and the temporary file is
// renamed over the path only once it is complete. A failed item so leaves
// the file that was there before, or nothing, and no temporary file. The
// temporary name is recorded with the runtime while the file exists
// (wexatempfiles.h, see rctq7zFindTempRegistry): a forced end of the
// process removes it too.
//
// A folder that refuses new entries (no write permission) can still hold
// files that may be written, and a sticky folder (as /tmp) takes the file
// made beside but refuses to let it replace a file it does not let us
// remove. Such a file is given its new data by copying it in, once the data
// is whole, and only when it is the running user's own: a file of another
// user is never written (EACCES), whoever may write it. Where no file can be
// made beside, the data goes to a temporary file in the temporary folder
// (QDir::tempPath(), recorded as the others). A failed, stopped or
// force-ended item so leaves the file as it was; only a failing write of
// that last copy leaves it part-written, and fails the item.
//
// Only regular files are opened: anything else at a place the extraction
// writes to or copies from (a named pipe, a device, a socket) is refused
// before it is opened, so that no open waits for a peer.
// Reentrant; one object per file, used by one thread.

#ifndef RCTQ7ZPLACE_H
#define RCTQ7ZPLACE_H

#include "rctq7zstat.h"

#include <QtCore/QByteArray>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

// Looks for the runtime's record of temporary files (wexatempfiles.h) in the
// process, once it is there: libwexa is found, not linked, so that a process
// without the runtime (which has no forced end to clean up after) need not
// load it and its GUI libraries to extract. Called as an extraction starts;
// thread-safe.
void rctq7zFindTempRegistry();

// Opens the regular file at path with flags (O_RDONLY or O_WRONLY, more
// flags added), never waiting for a peer: what is at path is looked at
// first, and again through the descriptor (it may have changed in between),
// which is opened non-blocking. A last link of path is followed only when
// follow is true. The descriptor, blocking again, or -1 with errno set
// (EISDIR for a folder, RCTQ7zPlacedFile::NotRegularFile for anything else
// that is not a regular file); info gets the open file's status.
int rctq7zOpenRegular(const QByteArray &path, int flags, bool follow, struct stat *info);

class RCTQ7zPlacedFile
{
public:
    // path: where the file goes, free of links (as rctq7zResolveOnDisk
    // gives it).
    explicit RCTQ7zPlacedFile(const QByteArray &path);
    // Closes and removes the temporary file unless it was put in place.
    ~RCTQ7zPlacedFile();

    // What lstat() of the path gave the caller just now (nullptr: nothing
    // is there), so that create() need not look again.
    void setLooked(const struct stat *info);

    // Makes the temporary file, open for reading and writing, for a file
    // that gets stat once whole (the mode of the file it replaces where
    // stat has none, else 0666 less umask). A path that is a folder
    // (EISDIR), anything else but a regular file (NotRegularFile), or a
    // file that may not be written, is refused as opening it for writing
    // would be. The descriptor, owned by this object, or -1 with errno set.
    int create(const RCTQ7zEntryStat &stat, mode_t umask);
    // The temporary file as a second name of the regular file at existing
    // (a hard link); false, errno set, when the file system refuses one or
    // the file is another user's.
    bool linkTo(const QByteArray &existing);
    // The temporary file as a copy of the regular file at existing, which
    // gets stat (the mode of existing where stat has none); nothing is
    // copied when the path already names that file. False, errno set, on
    // failure; the copy ends (ECANCELED) once stop, when given, is true.
    bool copyFrom(const QByteArray &existing, const RCTQ7zEntryStat &stat, const std::atomic<bool> *stop = nullptr);
    // Puts the file in place with its mode and time: renames the temporary
    // file over the path, or copies it into the file there (see above).
    // False, errno set, on failure, and the temporary file is removed.
    // *statError gets the errno of a mode or time that could not be set, or
    // 0; the file is in place all the same.
    bool place(int *statError);

    const QByteArray &path() const { return m_path; }
    // The data goes into the file there by a copy, not by a rename.
    bool inPlace() const { return m_kind == Aside || m_kind == Same; }

    // errno of a path, or a file to copy, that holds something other than a
    // regular file or a folder.
    static constexpr int NotRegularFile = EINVAL; // voOpenRegular's VoNotRegularFile

private:
    enum Kind {
        None, // no temporary file
        Beside, // a new temporary file beside the path
        Linked, // a second name of an existing file beside the path
        Aside, // a temporary file in the temporary folder, copied in
        Same // the path already names the file copyFrom was to copy
    };

    RCTQ7zPlacedFile(const RCTQ7zPlacedFile &) = delete;
    RCTQ7zPlacedFile &operator=(const RCTQ7zPlacedFile &) = delete;

    // What is at the path, and whether it may be replaced; errno set when
    // false.
    bool look(struct stat *info, bool *exists);
    // create(), for a copy of source when given.
    int createFor(const RCTQ7zEntryStat &stat, mode_t umask, const struct stat *source);
    // Writes the data of source (or none when it is the file there) with
    // the mode and time into the running user's regular file at the path;
    // false, errno set, on failure.
    bool copyIntoPlace(int source, int *statError);
    // The mode and time of m_stat on fd; errno, or 0.
    int setStat(int fd, bool mode) const;
    void adoptTemp(const QByteArray &name, int fd, Kind kind);
    void discard();

    QByteArray m_path;
    QByteArray m_temp; // empty while there is no temporary file
    int m_fd = -1; // the temporary file's, while it is open
    int m_record = -1; // the runtime's record of m_temp
    Kind m_kind = None;
    RCTQ7zEntryStat m_stat;
    bool m_looked = false; // m_lookedInfo holds what the caller saw
    bool m_lookedExists = false;
    struct stat m_lookedInfo = {};
};

#endif // RCTQ7ZPLACE_H
