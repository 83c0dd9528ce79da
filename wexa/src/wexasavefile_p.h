#ifndef WEXASAVEFILE_P_H
#define WEXASAVEFILE_P_H

// The rules by which the runtime's writers reach and replace an entry, shared
// by WEXASaveFile and the recursive copy (wexafiles.cpp). Every step is taken
// relative to a folder's descriptor. Thread-safe.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/stat.h>

namespace WexaFileRule {

// The folder part and the last name of path, trailing separators dropped:
// "a/b/" gives "a" and "b", "b" gives "." and "b", "/" gives "/" and ".".
void splitPath(const QByteArray &path, QByteArray *folder, QByteArray *name);

// Opens the folder at path (relative to base, a descriptor or AT_FDCWD) for
// use as the folder of later *at calls, links in it followed; -1 with errno.
int openFolder(int base, const QByteArray &path);

// Whether the entry name in folderFd may be replaced as a name now: 0 when
// it may (*absent tells that nothing is there), else the errno that refuses
// it: EEXIST with noReplace and anything there, else what wexaReplaceRule()
// answers (EISDIR for a folder, EACCES for another user's file, or for a
// link neither the user's nor the folder owner's, "not a regular file" for
// a device, FIFO or socket). A link that may be is replaced as a name (the
// system's rule for sticky folders still decides whether it can be). *info
// gets the entry's status when there is one. user: the effective user,
// asked for when it is -1.
int mayReplace(int folderFd, const char *name, bool noReplace, struct stat *info, bool *absent,
               uid_t user = uid_t(-1));

// The text of an errno of these rules; VoNotRegularFile is "not a regular
// file".
QString errorText(int error);

} // namespace WexaFileRule

#endif // WEXASAVEFILE_P_H
