#ifndef WEXATEMPFILES_H
#define WEXATEMPFILES_H

#include "wexaglobal.h"

// Files that must not outlive a forced end of the process. A library that
// writes a file under a temporary name (hidden, to be renamed into place once
// whole) records the name while the file exists; an end that cannot wait for
// the writer to clean up (wexa-host's watchdog, which then calls _exit())
// removes every name still recorded.
//
// Thread-safe and lock-free: the forced end runs on a thread of its own
// while any other thread may be stuck anywhere, in the middle of a record
// call too. Room is fixed (a few dozen names, each shorter than PATH_MAX):
// a name that finds none is not recorded, and the caller cleans up as
// before.
extern "C" {
// Records path; answers the record's number for wexa_forget_temp_file(), or
// -1 when there is no room (or path is null or too long). Once
// wexa_remove_temp_files() has run (the process is ending), the file at
// path is removed at once and -1 answered.
WEXA_EXPORT int wexa_record_temp_file(const char *path);
// Drops the record (-1 is ignored). Called once the file is gone or has
// its final name; the name is then no longer removed.
WEXA_EXPORT void wexa_forget_temp_file(int record);
// Removes every recorded file (unlink() only) and answers how many names
// it tried. For an end that follows: the records it met stay taken, and
// names recorded from then on are removed as they come.
WEXA_EXPORT int wexa_remove_temp_files();
}

#endif // WEXATEMPFILES_H
