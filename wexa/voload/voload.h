#ifndef VOLOAD_H
#define VOLOAD_H

// Loading a shared library at run time (dlopen) without letting a damaged
// file end the process, and opening a regular file without waiting on what
// is no file.
//
// The dynamic linker maps a library's segments where its program headers
// say; a file cut short (an interrupted copy, a full disk) is mapped past
// its end, and the linker's first touch of a missing page ends the process
// with SIGBUS inside dlopen. These functions read the ELF headers first and
// refuse a file that is shorter than its segments and its section header
// table say. Linked into every library that loads another one on first use;
// thread-safe.

#include <QtCore/QByteArray>

#include <cerrno>
#include <sys/types.h>

struct stat;

// Opens the library name with dlopen(name, flags) after checking its file.
// name is a path, or a file name that is looked up in the folders the
// dynamic linker searches for the library that calls (LD_LIBRARY_PATH, its
// run path, the system folders) and then loaded from the one checked; a
// library of that name that is loaded already is answered as it is. A name
// found in none of those folders is left to dlopen (the linker's cache)
// unchecked. Null when it cannot be loaded, with the reason in *error
// (may be null), which names the file as dlerror() does.
void *voOpenLibrary(const char *name, int flags, QByteArray *error);

// Opens the library name from the folder of the object (the library or the
// program) that holds anchor when the file is there, where libraries built
// together are installed; else as voOpenLibrary(name) does.
void *voOpenLibraryBeside(const void *anchor, const char *name, int flags, QByteArray *error);

// Why the file at path cannot be loaded safely: empty when it is whole (or
// not an ELF object of this machine, which dlopen refuses by itself), else
// the reason, beginning with the path.
QByteArray voLibraryFileDamage(const char *path);

// errno of voOpenRegular for what is neither a regular file nor a folder.
constexpr int VoNotRegularFile = EINVAL;

// Opens the regular file at path with open(2)'s flags (a new file gets mode
// 0666 less the umask), never waiting for a peer: the open is non-blocking
// (a FIFO nobody writes would hold it, or the first read, for good; a
// device such as /dev/zero never ends) and what it opened is checked
// through the descriptor, so nothing swapped in meanwhile is used. Returns
// the descriptor, close-on-exec and blocking again, or -1 with errno: the
// open's own, EISDIR for a folder, VoNotRegularFile for anything else.
// info (may be null) gets the open file's status. Thread-safe.
int voOpenRegular(const char *path, int flags, struct stat *info);

// The process's file mode creation mask, read without changing it: umask(2)
// reads it only by setting it, which would race with the files other
// threads create meanwhile; the kernel shows it in /proc/self/status. 022
// where it cannot be read. Thread-safe.
mode_t voUmask();

#endif // VOLOAD_H
