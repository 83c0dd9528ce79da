// Internal to libvo7z: an extracted file is put in place whole or not at all.
//
// Its data goes to a temporary name beside the path it is meant for (in the
// same folder, so on the same file system), and the temporary file is
// renamed over the path only once it is complete. A failed item so leaves
// the file that was there before, or nothing, and no temporary file.
// Reentrant; one object per file, used by one thread.

#ifndef RCTQ7ZPLACE_H
#define RCTQ7ZPLACE_H

#include <QtCore/QByteArray>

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

    // Makes the temporary file, open for reading and writing, with the
    // permission bits of the file it is to replace, or those of any new file
    // (0666 less umask). A path that is a folder, or a file that may not be
    // written, is refused as opening it for writing would be. The
    // descriptor, which the caller closes, or -1 with errno set.
    int create(mode_t umask);
    // The temporary file as a second name of the file at existing (a hard
    // link); false, errno set, when the file system refuses one.
    bool linkTo(const QByteArray &existing);
    // The temporary file as a copy of the file at existing, data and
    // permission bits, open for writing; the descriptor, which the caller
    // closes, or -1 with errno set.
    int copyFrom(const QByteArray &existing);
    // Renames the temporary file over the path; false, errno set, on
    // failure, and the temporary file is removed.
    bool place();

    const QByteArray &path() const { return m_path; }

private:
    RCTQ7zPlacedFile(const RCTQ7zPlacedFile &) = delete;
    RCTQ7zPlacedFile &operator=(const RCTQ7zPlacedFile &) = delete;

    // errno set when true; info and exists tell what is at the path.
    bool refusesWrite(struct stat *info, bool *exists) const;
    QByteArray tempTemplate() const;
    void discard();

    QByteArray m_path;
    QByteArray m_temp; // empty while there is no temporary file
    bool m_linked = false; // the temporary file is a second name (linkTo)
};

#endif // RCTQ7ZPLACE_H
