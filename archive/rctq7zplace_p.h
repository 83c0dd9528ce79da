// Internal to libvo7z: what the two ways of putting a file in place share,
// the rename of a file made beside the entry (rctq7zplace.cpp) and the copy
// into the file there (rctq7zplacecopy.cpp). All functions are reentrant.

#ifndef RCTQ7ZPLACE_P_H
#define RCTQ7ZPLACE_P_H

#include <QtCore/QByteArray>

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

// Makes an entry at path with make() (a file created there, or a link or
// a rename to that name that replaces nothing), the name recorded with the
// runtime for its forced end (wexatempfiles.h, found by
// rctq7zFindTempRegistry()) before the entry is there: no moment passes in
// which it is there unrecorded. *record gets the record's number, or -1
// where there is none (no runtime in the process, or no room). False,
// errno set: make()'s, or ECANCELED once the runtime's forced end has
// begun, and then make() is not called.
bool rctq7zMakeRecorded(const QByteArray &path, int *record, const std::function<bool()> &make);
// Drops the record (-1 is ignored), keeping errno.
void rctq7zForgetTemp(int record);

// Marks a write into path that must end whole with the runtime: *mark gets
// the mark's number, or -1 where the runtime is not in the process. False,
// errno set, when the runtime lets no such write begin (the process is
// ending).
bool rctq7zBeginWholeWrite(const QByteArray &path, int *mark);
// Ends the mark (-1 is ignored), keeping errno.
void rctq7zEndWholeWrite(int mark);
// Whether the runtime's forced end of the process has begun: a marked
// write then stops.
bool rctq7zWholeWritesEnding();

// A template of a name made from name: before + name + after + "XXXXXX".
// A long name is shortened to fit the file-name limit, not inside a UTF-8
// sequence.
QByteArray rctq7zNameTemplate(const char *before, QByteArray name, const char *after);

// ".name.XXXXXX": the template of a temporary file's name, hidden, and
// named after the file it becomes, as every writer of the runtime names
// its temporary files.
QByteArray rctq7zTempTemplate(const QByteArray &name);

// A new file in dir (whose path is folder) of a free random name from the
// template *name, made with mode and recorded (see rctq7zMakeRecorded());
// its name in *name, its record in *record. The system decides what is
// left of mode, as for any file made there: the umask takes its bits off,
// or in a folder with a default ACL the ACL does. The descriptor, or -1
// with errno set.
int rctq7zCreateUnique(int dir, const QByteArray &folder, QByteArray *name, mode_t mode, int *record);

// Gives the entry from in dir (whose path is folder) a free random name
// from the template *name, never replacing an entry there (RENAME_NOREPLACE;
// where the file system lacks it, a second name and then the first one
// removed), recorded as the new name (see rctq7zMakeRecorded()); its name
// in *name, its record in *record. False, errno set, on failure.
bool rctq7zRenameUnique(int dir, const QByteArray &folder, const QByteArray &from, QByteArray *name, int *record);

// Copies what source holds to fd, both from their start (not their own
// positions); stopped (when given) ends it with ECANCELED, asked before
// each MiB. False, errno set, on failure.
bool rctq7zCopyData(int source, int fd, const std::function<bool()> &stopped = {});

bool rctq7zSameFile(const struct stat &a, const struct stat &b);

#endif // RCTQ7ZPLACE_P_H
