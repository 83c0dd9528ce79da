#ifndef WEXATEMPFILES_H
#define WEXATEMPFILES_H

#include "wexaglobal.h"

// Files that must not outlive a forced end of the process. A library that
// writes a file under a temporary name (hidden, to be renamed into place once
// whole) records the name before it makes the file and until the file is
// gone or has its final name; an end that cannot wait for the writer to
// clean up (wexa-host's watchdog, which then calls _exit()) removes every
// name still recorded. No moment passes in which such a file exists
// unrecorded: the removal waits for a file being made under a recorded name
// (one system call) as long as its writer is on its way, however long a
// busy machine keeps it from running, and no file is made once the removal
// began.
//
// Thread-safe and lock-free for the writers: the forced end runs on a
// thread of its own while any other thread may be stuck anywhere, in the
// middle of a record call too. Room is fixed (a few dozen names, each
// shorter than PATH_MAX): a name that finds none is not recorded, and the
// caller cleans up as before.
extern "C" {
// Records path before the file is made there (created, linked or renamed
// to it); answers the record's number for wexa_made_temp_file(), or -1
// with errno ECANCELED once wexa_remove_temp_files() has begun (the file
// must not be made: the process is ending), EBUSY when there is no room
// (the file may be made unrecorded), EINVAL for a null, empty or too long
// path. Only a file made under the name (O_EXCL, a link or rename that
// replaces nothing) is ever removed by the record: a name found taken is
// told as not made. The thread that reserves makes the file and calls
// wexa_made_temp_file(): the removal watches that thread while it waits.
WEXA_EXPORT int wexa_reserve_temp_file(const char *path);
// Tells a reserved record whether its file was made (made non-zero): the
// record then holds the name until wexa_forget_temp_file(), and should the
// removal have begun meanwhile, the file is removed at once. A record
// whose file was not made is dropped. -1 is ignored; errno is kept.
WEXA_EXPORT void wexa_made_temp_file(int record, int made);
// Records the path of a file that is there already: wexa_reserve_temp_file()
// and wexa_made_temp_file() at once. A file made before its record leaves
// a moment in which a forced end misses it: a writer reserves the name
// first. Answers the record's number, or -1 when there is no room (or path
// is null or too long); once wexa_remove_temp_files() has begun, the file
// at path is removed at once and -1 answered.
WEXA_EXPORT int wexa_record_temp_file(const char *path);
// Drops the record (-1 is ignored). Called once the file is gone or has
// its final name; the name is then no longer removed.
WEXA_EXPORT void wexa_forget_temp_file(int record);
// Removes every recorded file (unlink() only) and answers how many names
// it tried. A name whose file is being made is removed once it is made:
// the removal waits for its writer while that thread runs, stands ready to
// run without a processor (a busy machine) or is in the kernel (the
// making's system call), up to a minute in all. Time in which the writer
// does none of these (stopped by a debugger, blocked) counts: it is waited
// for a second of such time in all, and a file it made before it was held
// so stays. For an end that follows: the records it met stay taken, no
// name is reserved from then on, and names recorded from then on are
// removed as they come. Waits through system calls only (the kernel's
// /proc/self/task/TID/stat of the writer).
WEXA_EXPORT int wexa_remove_temp_files();

// Writes that must end whole once begun: new data copied into a file in
// place (where it cannot be renamed over the file), which an end in the
// middle would leave cut. The writer marks such a write from before the
// file's old data goes until the file is closed; the forced end waits for
// the marked writes to end and lets none begin. A marked write asks
// wexa_whole_writes_ending() as it goes and, once it answers true, stops
// and puts the file's old content back whole (kept aside before the mark):
// the forced end so waits as long as the old content takes, whatever the
// size of the new. Room is fixed as for the names above; a write that
// finds none must not begin.
//
// Marks the start of a write into path (its name for the forced end's
// line); answers the mark's number for wexa_end_whole_write(), or -1 with
// errno ECANCELED once wexa_wait_whole_writes() has begun (the write must
// not begin), EBUSY when there is no room, EINVAL for a null, empty or too
// long path.
WEXA_EXPORT int wexa_begin_whole_write(const char *path);
// Ends the mark (-1 is ignored).
WEXA_EXPORT void wexa_end_whole_write(int mark);
// Whether the forced end has begun (1) or not (0): a marked write then
// stops and puts the old content back. Lock-free; cheap enough to ask for
// every MiB written.
WEXA_EXPORT int wexa_whole_writes_ending(void);
// For the forced end: from now on no marked write begins, and those that
// run are to stop (wexa_whole_writes_ending()); report (may be
// null) is called with the path of each write still running, once, on the
// calling thread, and the call returns when they have all ended, without a
// bound. Answers how many it waited for.
WEXA_EXPORT int wexa_wait_whole_writes(void (*report)(const char *path));
}

#endif // WEXATEMPFILES_H
