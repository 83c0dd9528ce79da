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

struct stat;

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

// The places of one extraction's items on disk, as rctq7zResolveOnDisk
// gives them, with the folder part resolved once for the items that follow
// in that folder: the extraction makes no links of its own (an archive's
// link is written as a plain file), and items come folder by folder.
// Reentrant; one object per extraction, used by one thread.
class RCTQ7zItemResolver
{
public:
    explicit RCTQ7zItemResolver(const QByteArray &base) : m_base(base) {}

    // base/relative with the links of its folder part followed; the last
    // part as it stands (see look()). Empty when the links loop.
    QByteArray resolve(const QByteArray &relative);
    // What is at path (resolve() of relative) now: *info and *exists from
    // lstat(). A link there is followed: the path it leads to, and what is
    // there, or empty when the links loop.
    QByteArray look(const QByteArray &relative, const QByteArray &path, struct stat *info, bool *exists) const;

private:
    QByteArray m_base;
    QByteArray m_folder; // relative, of the last resolve()
    QByteArray m_folderOnDisk;
    bool m_known = false;
};

// Makes the folder and its missing parents; true when it is a folder then.
bool rctq7zMakePath(const QByteArray &path);

// True when something (a link is followed) exists at path.
bool rctq7zExists(const QByteArray &path);

#endif // RCTQ7ZPATHS_H
