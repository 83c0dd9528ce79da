// Internal to libvo7z: the mode and modification time an archive records
// for an item, put on what was extracted of it. A new file is given the
// item's mode as it is made, and the umask, or the default ACL of the folder
// it is made in, decides what is left of it, as for any file a program
// makes there (GNU tar does the same as a user without root's rights; in a
// folder without a default ACL this is the 7-Zip tool's mode less the
// umask). All functions are reentrant.

#ifndef RCTQ7ZSTAT_H
#define RCTQ7ZSTAT_H

#include <sys/types.h>
#include <time.h>

struct C7ZipItemStat;

// What is set on one extracted entry.
struct RCTQ7zEntryStat
{
    bool hasMode = false;
    mode_t mode = 0; // permission bits; see rctq7zEntryStat()
    bool hasModified = false;
    timespec modified{};

    bool isEmpty() const { return !hasMode && !hasModified; }
};

// What the archive records for an item that is extracted as a folder
// (isDir) or as a file: the permission bits when the recorded type is that
// kind, and a folder's sticky bit, as recorded (what the creation leaves of
// them is the system's: see rctq7zCreationMode()); never setuid or setgid,
// which mkdir() does not give either; the modification time.
RCTQ7zEntryStat rctq7zEntryStat(const C7ZipItemStat &stat, bool isDir);

// The mode that an entry made in the folder of descriptor folder (O_PATH
// will do) with mode would get, but for the set-group-ID bit a folder
// passes on: the permission bits capped by the folder's default ACL where
// it has one, else less umask, and the sticky bit, which neither takes
// off. For an entry that gets an item's mode without being made with it:
// a folder (its mode is set after its contents) or a file that is there
// already and gets the item copied in.
mode_t rctq7zCreationMode(int folder, mode_t mode, mode_t umask);

// Sets it on an open file or folder. False, errno set, when a part of it
// fails.
bool rctq7zSetStat(int fd, const RCTQ7zEntryStat &stat);

#endif // RCTQ7ZSTAT_H
