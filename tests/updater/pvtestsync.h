#ifndef PVTESTSYNC_H
#define PVTESTSYNC_H

// syncfs() and fsync() of a test program that links pvtestsync.cpp: they
// take the C library's place in the whole program, the installation
// included, so that a test can have them fail as a disk that reports a
// write-back error makes them fail (EIO). Otherwise they are the system's
// calls.
namespace PvTestSync {

enum Call {
    None,
    SyncFs,
    // fsync() of a folder (the install root's); files still sync.
    FsyncFolder,
};

// The call fails while the object lives; threads see it at once.
class Failure
{
public:
    explicit Failure(Call call);
    ~Failure();

private:
    Failure(const Failure &) = delete;
    Failure &operator=(const Failure &) = delete;
};

} // namespace PvTestSync

#endif // PVTESTSYNC_H
