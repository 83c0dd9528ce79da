#ifndef PVTESTSYNC_H
#define PVTESTSYNC_H

// syncfs(), fsync() and renameat2() of a test program that links
// pvtestsync.cpp: they take the C library's place in the whole program, the
// installation included, so that a test can have the syncs fail as a disk
// that reports a write-back error makes them fail (EIO), or hang, and the
// exchange of two names refused as on a file system that has none
// (EINVAL).
// Otherwise they are the system's calls.
namespace PvTestSync {

// Flags: a Failure may hold several.
enum Call {
    None = 0,
    SyncFs = 1,
    // fsync() of a folder (the install root's); files still sync.
    FsyncFolder = 2,
    // renameat2() with RENAME_EXCHANGE; other renames still work.
    Exchange = 4,
    // syncfs() does not fail but never returns, as on a disk that does not
    // answer: the program stops there until it is killed.
    SyncFsHangs = 8,
};

// The calls fail while the object lives; threads see it at once.
class Failure
{
public:
    explicit Failure(int calls);
    ~Failure();

private:
    Failure(const Failure &) = delete;
    Failure &operator=(const Failure &) = delete;
};

} // namespace PvTestSync

#endif // PVTESTSYNC_H
