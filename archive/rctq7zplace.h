// Internal to libvo7z: an extracted file is put in place whole or not at all.
//
// Its data goes to a temporary name beside the path it is meant for (in the
// same folder, so on the same file system), and the temporary file is
// renamed over the path only once it is complete. A failed item so leaves
// the file that was there before, or nothing, and no temporary file. The
// temporary name is recorded with the runtime while the file exists
// (wexatempfiles.h): a forced end of the process removes it too.
//
// A folder that refuses new entries (no write permission) can still hold
// files that may be written: such a file is written in place, opened and
// emptied as the only way to give it its new data; a failed item then
// leaves it part-written. So is a file that the folder takes the temporary
// file beside but does not let it replace (a sticky folder, the file
// another user's), from the complete temporary file.
//
// Only regular files are opened: anything else at a place the extraction
// writes to or copies from (a named pipe, a device, a socket) is refused
// before it is opened, so that no open waits for a peer.
// Reentrant; one object per file, used by one thread.

#ifndef RCTQ7ZPLACE_H
#define RCTQ7ZPLACE_H

#include <QtCore/QByteArray>

#include <atomic>
#include <cerrno>
#include <sys/types.h>

struct stat;

class RCTQ7zPlacedFile
{
public:
    // path: where the file goes, free of links (as rctq7zResolveOnDisk
    // gives it).
    explicit RCTQ7zPlacedFile(const QByteArray &path);
    // Removes the temporary file unless it was put in place.
    ~RCTQ7zPlacedFile();

    // Makes the temporary file, open for writing (and reading, unless it
    // is the file itself written in place), with the permission bits of the
    // file it is to replace, or those of any new file (0666 less umask). A
    // path that is a folder (EISDIR), anything else but a regular file
    // (NotRegularFile), or a file that may not be written, is refused as
    // opening it for writing would be. The descriptor, which the caller
    // closes, or -1 with errno set.
    int create(mode_t umask);
    // The temporary file as a second name of the regular file at existing
    // (a hard link); false, errno set, when the file system refuses one or
    // the file is another user's.
    bool linkTo(const QByteArray &existing);
    // The temporary file as a copy of the regular file at existing, data
    // and permission bits, open for writing; the descriptor, which the
    // caller closes, or -1 with errno set. The copy ends (ECANCELED) once
    // stop, when given, is true.
    int copyFrom(const QByteArray &existing, const std::atomic<bool> *stop = nullptr);
    // Renames the temporary file over the path, or copies it into the file
    // there when the folder refuses the rename (see above); false, errno
    // set, on failure, and the temporary file is removed. A file written in
    // place is there already.
    bool place();

    const QByteArray &path() const { return m_path; }
    // The file is written in place (see above), not beside.
    bool inPlace() const { return m_inPlace; }

    // errno of a path, or a file to copy, that holds something other than a
    // regular file or a folder.
    static constexpr int NotRegularFile = EINVAL;

private:
    RCTQ7zPlacedFile(const RCTQ7zPlacedFile &) = delete;
    RCTQ7zPlacedFile &operator=(const RCTQ7zPlacedFile &) = delete;

    // errno set when true; info and exists tell what is at the path.
    bool refusesWrite(struct stat *info, bool *exists) const;
    // create(), for a copy of source when given.
    int createFor(mode_t umask, const struct stat *source);
    // Opens the regular file at the path for writing, emptied unless it is
    // the file source; -1, errno set, on failure.
    int openInPlace(const struct stat *source);
    // Writes the temporary file's data, mode and time into the regular
    // file at the path (as far as its owner lets them be set); false, errno
    // set, on failure.
    bool copyIntoPlace();
    QByteArray tempTemplate() const;
    void adoptTemp(const QByteArray &name, bool linked);
    void discard();

    QByteArray m_path;
    QByteArray m_temp; // empty while there is no temporary file
    int m_record = -1; // the runtime's record of m_temp
    bool m_linked = false; // the temporary file is a second name (linkTo)
    bool m_inPlace = false; // the file at the path is written itself
    bool m_sameAsSource = false; // in place, and the file copyFrom was to copy
};

#endif // RCTQ7ZPLACE_H
