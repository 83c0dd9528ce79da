// Internal to libvo7z: item paths as the file system sees them.
//
// Item paths are kept as byte strings from here on: the codec library hands
// name bytes that are not UTF-8 over as the characters U+EF80-U+EFFF, and
// they go back to disk as the bytes they stand for, as the 7-Zip tool does.
// All functions are reentrant.

#ifndef RCTQ7ZPATHS_H
#define RCTQ7ZPATHS_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The path's bytes on disk: UTF-8, except that U+EF80-U+EFFF become the
// single bytes 0x80-0xFF.
QByteArray rctq7zEncodeItemPath(const QString &path);

// True when path lies strictly below folder.
bool rctq7zIsInside(const QByteArray &folder, const QByteArray &path);

// base/relative as the system resolves it when a file is opened there:
// symbolic links already on disk are followed, components that do not exist
// yet are taken as they stand. base must be free of links itself. Empty
// when the links loop.
QByteArray rctq7zResolveOnDisk(const QByteArray &base, const QByteArray &relative);

// Makes the folder and its missing parents; true when it is a folder then.
bool rctq7zMakePath(const QByteArray &path);

// True when something (a link is followed) exists at path.
bool rctq7zExists(const QByteArray &path);

#endif // RCTQ7ZPATHS_H
