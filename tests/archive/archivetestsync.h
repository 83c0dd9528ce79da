#ifndef ARCHIVETESTSYNC_H
#define ARCHIVETESTSYNC_H

// fsync() and syncfs() of a test program that links archivetestsync.cpp:
// they take the C library's place in the whole program, libvo7z included,
// so that a test can have them fail as a disk that reports a write-back
// error makes them fail (EIO), for one file or for every file system.
// Otherwise they are the system's calls. What is set before a fork holds
// in the child too.

#include <QtCore/QString>

namespace ArchiveTestSync {

// While it lives, fsync() of the file at path (the file itself, whatever
// name or descriptor leads to it) fails its first times calls, or every
// call when times is -1; other files sync. Threads see it at once.
class FileFailure
{
public:
    FileFailure(const QString &path, int times);
    ~FileFailure();
    // Whether the file was there to be named.
    bool ok() const { return m_ok; }

private:
    FileFailure(const FileFailure &) = delete;
    FileFailure &operator=(const FileFailure &) = delete;

    bool m_ok = false;
};

// syncfs() fails while it lives.
class SyncFsFailure
{
public:
    SyncFsFailure();
    ~SyncFsFailure();

private:
    SyncFsFailure(const SyncFsFailure &) = delete;
    SyncFsFailure &operator=(const SyncFsFailure &) = delete;
};

} // namespace ArchiveTestSync

#endif // ARCHIVETESTSYNC_H
