#ifndef WEXAREPLACERULE_H
#define WEXAREPLACERULE_H

// Which entry at a name a writer may give new content, the one rule of the
// runtime's writers (WEXASaveFile) and of the extraction of archives
// (libvo7z, which does not link the runtime and so takes it from here).
// Another user's file is never written nor replaced, whatever its mode and
// whoever may write the folder: in the user's own folder, where the system
// would let the user rename over it, and as root, whom the system lets do
// anything, too. A link is followed only when it is the user's own or the
// owner's of the folder that holds it: the system's rule for links in a
// sticky folder such as /tmp, here in every folder, so that no one else's
// link picks the file written.
//
// Header-only, reentrant; a system call only for a link (the folder's
// owner).

#include <voload.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

// entry: what fstatat() (AT_SYMLINK_NOFOLLOW) gave for the name in the
// folder of descriptor folder (O_PATH will do); user: the effective user
// (geteuid()). Answers 0 when the entry may be given new content (a
// regular file) or followed (a link), else the errno to fail with: EISDIR
// for a folder, EACCES for another user's file or link, VoNotRegularFile
// for anything else (a FIFO, a device, a socket), or fstat()'s own for the
// folder. Whether the user may write the file itself (its mode) is the
// caller's to ask; a name that is free needs no rule.
inline int wexaReplaceRule(int folder, const struct stat &entry, uid_t user)
{
    if (S_ISLNK(entry.st_mode)) {
        if (entry.st_uid == user)
            return 0;
        struct stat info;
        if (::fstat(folder, &info) != 0)
            return errno;
        return entry.st_uid == info.st_uid ? 0 : EACCES;
    }
    if (S_ISDIR(entry.st_mode))
        return EISDIR;
    if (entry.st_uid != user)
        return EACCES;
    if (!S_ISREG(entry.st_mode))
        return VoNotRegularFile;
    return 0;
}

#endif // WEXAREPLACERULE_H
