#ifndef RNSETTINGSFILE_H
#define RNSETTINGSFILE_H

#include <QtCore/QString>

QT_FORWARD_DECLARE_CLASS(QIODevice)
QT_FORWARD_DECLARE_CLASS(QLockFile)

// What a settings write meets at the file's name and at its lock's
// (FILE.lock), which QSettings::sync looks at by name, waits for without
// bound and writes through: RNSettings judges them before it hands the
// file to QSettings, and the format's write judges the file QSettings'
// QSaveFile is about to replace. Every function may be called on any
// thread; RNSettings calls them on the script thread.
namespace RNSettingsFile {

// QSettings guards its writes with a QLockFile on "<file>.lock".
QString lockName(const QString &file);

// Whether the file system can hold the file and its lock under that name:
// no NUL (the name would end there), no component and no path longer than
// the system takes, no name ending in a slash (a folder's, which QSettings
// would make for the file it then fails to write). The empty name is left
// to QSettings, which refuses it.
bool isStorableName(const QString &file);

// Whether QSettings may be handed the file: a regular file (a link
// followed) or nothing yet; with orFolder a folder too (a folder at the
// lock's name is a held lock). QSettings reads it, and a write's lock
// file, by name and would wait for good on a FIFO nobody writes, or read a
// device without end. A name the system cannot look at is left to
// QSettings, which reports it.
bool isFileOrAbsent(const QString &file, bool orFolder = false);

// Follows the links at name (absolute) as QSaveFile follows them, each
// only when it is the user's own or the owner's of the folder that holds
// it (the writers' one rule, wexareplacerule.h), and the links of the
// folders on the way by the same rule where they lie in a folder others
// may write: 0 with *target the name QSaveFile will write at, else the
// errno to fail with (EACCES for another user's link, ELOOP for too many).
// With folder, *folder gets a descriptor (O_PATH) of the folder of
// *target as the walk reached it (the caller closes it), or -1 when the
// walk did not reach it whole.
int followLinks(const QString &name, QString *target, int *folder = nullptr);

// EPERM when the folder of name (its lock's) or of target (the new file's
// and the rename's) refuses removals (append-only, chattr +a) or changes
// (immutable): QSettings would make its lock and the new file there and
// could remove neither. 0 otherwise, or when the system does not say.
int refusesRemovals(const QString &name, const QString &target);

enum class Lock {
    Free,    // nothing at the lock's name: QSettings takes it at once
    Held,    // one writer has held it for a second (writers in turns: ten)
    Refused, // left by a writer that is gone, and not removable
};
// Makes the lock's name free for QSettings::sync, which waits for a lock
// without bound: a lock nobody holds (its writer gone, or this process's
// own that its folder kept) is removed; a lock a running writer holds is
// waited for as long as each writer holds it for less than a second
// (writers taking turns: each new lock at the name starts the second
// again), looked at every millisecond, for ten seconds at most. Held once
// one lock has stood at the name for a second, or writers kept it taken
// in turns for ten, and QLockFile does not take the lock at the name for
// stale; at once for a folder or a link there. *error gets the system's
// reason with Refused.
Lock freeLock(const QString &file, int *error);

// Takes the file's lock (lock: a QLockFile of lockName(file)) as QSettings
// takes it, after freeLock()'s wait, and again after it when another
// writer took it first in the moment it was free, for ten seconds in all:
// Free with lock->isLocked() once taken, Free without it where no lock
// can be made (no right to write the folder, no folder: QSettings reports
// it), else freeLock()'s answer. QSettings reads a file without the lock
// (as a QSettings object is made) and looks at its size and time after it
// read it: a writer that replaces the file meanwhile leaves it the new
// file's size and time beside the old keys, and its next write, finding
// the file as it noted it, stores the old keys, that writer's lost. The
// lock held while QSettings reads keeps writers out.
Lock takeLock(QLockFile *lock, const QString &file, int *error);

// What QSettings notes of a file to tell whether it changed since it read
// it: its size and modification time to the millisecond (QFileInfo's).
// QSettings reads the file again as an object of it is made only when
// they differ, and never one of size 0. size -1: nothing noted.
struct Stamp
{
    qint64 size = -1;
    qint64 msecs = 0;
    bool operator==(const Stamp &other) const { return size == other.size && msecs == other.msecs; }
};
// The file's stamp now (Stamp() when it cannot be looked at).
Stamp stampOf(const QString &file);

// For the format's write, inside QSettings::sync: 0 when device is no
// QSaveFile, or when the file it replaces is where followLinks() leads
// now; else the errno to fail with. QSaveFile resolves the name's links
// at its own open(), after RNSettings looked: a link swapped in meanwhile
// is caught here, before a byte is written. The QSaveFile then puts the
// file in place in the folder looked at (by the name /proc gives its
// descriptor), whatever is swapped in on the way meanwhile: the folder
// stays open until releaseSaveFolder().
int checkSaveTarget(QIODevice &device);
// For the format's write, after checkSaveTarget(): gives the new file
// (device's) what the file it replaces carries beside its bytes, as
// writeFileSync keeps it (voKeepAttributes()): its owner and group, its
// ACL (or none), its permission bits. 0 where there is nothing to keep (no
// file there yet, device no QSaveFile), else the errno to fail with before
// a byte is written: EPERM for another user's file (only root may keep
// another owner) and for the user's own file of a group the user is no
// member of.
int keepAttributes(QIODevice &device);
// Closes the folder of the thread's last checkSaveTarget(): its sync has
// ended.
void releaseSaveFolder();

// For the format's write, once the file's text is whole in device (a
// QSaveFile): notes which file it is, for writtenStamp().
void noteWritten(QIODevice &device);
// After the sync of the thread's last write: the stamp of file when its
// name still leads to the file that write put there (the stamp QSettings
// noted of it, under the lock), else Stamp(). Forgets the note.
Stamp writtenStamp(const QString &file);

// The system's word on the step of QSettings::sync that failed before the
// write (making the file's folder, opening the file, taking its lock) or
// after it (the rename into place): errno as that call left it, error.
QString syncFailure(const QString &file, int error);

} // namespace RNSettingsFile

#endif // RNSETTINGSFILE_H
