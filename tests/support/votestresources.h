#ifndef VOTESTRESOURCES_H
#define VOTESTRESOURCES_H

// What this process holds, for the tests (and benchmarks) that bound it:
// the fields of its /proc/self/status, its peak resident memory from a
// point on, and its descriptors open on a file.

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 where it
// cannot be read.
inline qint64 voStatusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The peak resident memory of this process from now on: start() forgets
// the peak so far (/proc/self/clear_refs), grown() tells how far the peak
// went past what the process held at start().
class VoPeakWatch
{
public:
    bool start()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        m_before = voStatusBytes("VmRSS");
        return reset && m_before > 0;
    }
    qint64 grown() const { return voStatusBytes("VmHWM") - m_before; }

private:
    qint64 m_before = 0;
};

// How many descriptors of this process are open on the file at path.
inline int voDescriptorsOn(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            ++count;
    }
    return count;
}

#endif // VOTESTRESOURCES_H
