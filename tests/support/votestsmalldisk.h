// A file system of 1 MiB mounted on a folder for a test's life, to fill:
// root mounts a tmpfs there; ok() tells whether it could. options gives
// another size, or a count of inodes ("size=8m,nr_inodes=16").

#ifndef VOTESTSMALLDISK_H
#define VOTESTSMALLDISK_H

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <sys/mount.h>

namespace VoTest {

class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder, const QByteArray &options = "size=1m")
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = QDir().mkpath(folder)
                && ::mount("small", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool ok() const { return m_mounted; }

private:
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace VoTest

#endif // VOTESTSMALLDISK_H
