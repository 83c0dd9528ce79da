// Internal to libvo7z: the mode and modification time an archive records
// for an item, put on what was extracted of it as the 7-Zip tool does on
// this system. All functions are reentrant.

#ifndef RCTQ7ZSTAT_H
#define RCTQ7ZSTAT_H

#include <sys/types.h>
#include <time.h>

struct C7ZipItemStat;

// What is set on one extracted entry.
struct RCTQ7zEntryStat
{
    bool hasMode = false;
    mode_t mode = 0; // permission bits, the umask already applied
    bool hasModified = false;
    timespec modified{};

    bool isEmpty() const { return !hasMode && !hasModified; }
};

// What the archive records for an item that is extracted as a folder
// (isDir) or as a file: the permission bits when the recorded type is that
// kind, never setuid, setgid or sticky, and less umask as for any new file;
// the modification time.
RCTQ7zEntryStat rctq7zEntryStat(const C7ZipItemStat &stat, bool isDir, mode_t umask);

// Sets it on an open file or folder. False, errno set, when a part of it
// fails.
bool rctq7zSetStat(int fd, const RCTQ7zEntryStat &stat);

#endif // RCTQ7ZSTAT_H
