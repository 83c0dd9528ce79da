#ifndef VOATTRIBUTES_H
#define VOATTRIBUTES_H

// What a file carries beside its bytes, kept when a writer replaces it.
//
// The writers never write into a file that is there: the new content goes
// into a new file beside it, which then takes the name (a rename). A new
// file is made with the maker's owner and group and the folder's default
// ACL, if any; editors that replace files by renaming give it the old
// file's owner, group and ACL before it takes the name, so that a
// replacement keeps them as an edit in place would (not its set-ID bits nor
// its other extended attributes). These functions do
// that for the runtime's writers and for the extraction of archives (which
// does not link the runtime). Thread-safe.

#include <sys/stat.h>
#include <sys/types.h>

// Gives the new file fd (made by this process, not yet in place) the owner
// and group of the file it replaces (old: that file's status, read without
// following a link), the access ACL of that file (the entry name in the
// folder of descriptor folder, an O_PATH one will do) or none when it has
// none, and then the mode: its permission bits, and its set-user-ID,
// set-group-ID and sticky bits where it has them, given after the owner
// and the group (a change of owner takes them off), so that they stay only
// where the owner and the group were kept. The owner changes only where it
// differs from user, this process's effective user (root only may give
// it); a group this process may not give (a group the user is not a member
// of) fails with EPERM, before anything else changed. A file system without
// ACLs or extended attributes keeps none and fails nothing for it; an ACL
// is taken only from the file old itself, and EAGAIN fails a name that no
// longer leads to it. Returns 0, or the errno of the step that failed.
// Three system calls where the old file has no ACL and the kernel reads an
// attribute relative to a folder (getxattrat, Linux 6.13), else through
// /proc/self/fd; four more where it has one.
int voKeepAttributes(int fd, const struct stat &old, uid_t user, int folder, const char *name, mode_t mode);

// The mode a plain open(2) with mode gives a new file in the folder of
// descriptor folder (an O_PATH one will do): where the folder has a default
// ACL, the bits of mode that its entries for the owner, the group class
// (its mask, else the owning group) and the others hold, the umask unused;
// else mode less umask. A file made with fewer bits in that folder (0600,
// the user's alone while it is written) gets what such an open would have
// given it from fchmod(2) with this mode: its ACL's other entries came
// from the default ACL as it was made. One system call.
mode_t voCreationMode(int folder, mode_t mode, mode_t umask);

#endif // VOATTRIBUTES_H
