#ifndef PVUPDATELOCK_H
#define PVUPDATELOCK_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A lock that one process at a time holds on a folder the updater writes:
// an advisory lock (flock) on the file FOLDER/NAME, which the holder makes
// when it is missing and removes when it lets go. The system drops the lock
// of a process that ends, however it ends (SIGKILL too): a file left by
// such a run is taken over by the next one.
//
// Who may take it: the file is made with mode 0600 (a process run by root
// gives it to the folder's owner), and only opened for reading and writing,
// so a user who may not write it can neither take the lock nor hold
// anyone off with it. It is opened without following a link (O_NOFOLLOW)
// nor waiting (O_NONBLOCK), close-on-exec (a program the holder starts
// does not keep it), and only a plain file (regular, one name) is locked:
// anything else at the name refuses the lock, and nothing is ever written
// into the file or changed on one the process did not make. The folder is
// opened once, and the file made, checked and removed in it, whatever its
// path leads to meanwhile.
//
// Used on one thread at a time.
class PvUpdateLock
{
public:
    enum Result {
        Locked,
        // Another process holds it.
        Busy,
        // It could not be taken; reason says why.
        Failed,
    };

    PvUpdateLock() = default;
    ~PvUpdateLock();

    // Takes the lock of path without waiting; *reason (when given) is the
    // system's text of a failure ("Permission denied", "Read-only file
    // system"), or "not a plain file" for anything but a regular file of
    // one name.
    Result tryLock(const QString &path, QString *reason = nullptr);
    bool isLocked() const { return m_fd >= 0; }
    // Removes the file (when its name still leads to it) and lets go.
    void unlock();

private:
    PvUpdateLock(const PvUpdateLock &) = delete;
    PvUpdateLock &operator=(const PvUpdateLock &) = delete;

    // The folder, opened once: the file is made, checked and removed in it.
    int m_folder = -1;
    QByteArray m_name;
    int m_fd = -1;
};

#endif // PVUPDATELOCK_H
