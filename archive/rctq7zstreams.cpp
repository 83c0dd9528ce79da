#include "rctq7zstreams.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QVector>

static_assert(sizeof(wchar_t) == sizeof(uint), "the kit's wide strings are UCS-4");

std::wstring rctq7zToWide(const QString &text)
{
    const QVector<uint> ucs4 = text.toUcs4();
    return std::wstring(reinterpret_cast<const wchar_t *>(ucs4.constData()), size_t(ucs4.size()));
}

QString rctq7zFromWide(const std::wstring &text)
{
    return QString::fromUcs4(reinterpret_cast<const uint *>(text.data()), int(text.size()));
}

// Shared by both streams: seek from the start (0), the current position (1)
// or the end (2).
static int seekFile(QFile *file, qint64 offset, unsigned int seekOrigin, std::uint64_t *newPosition)
{
    qint64 target = 0;
    switch (seekOrigin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = file->pos() + offset;
        break;
    case 2:
        target = file->size() + offset;
        break;
    default:
        qWarning().noquote() << "invalid seek origin:" << seekOrigin;
        return 1;
    }
    if (!file->seek(target)) {
        qWarning().noquote() << "seek failed:" << seekOrigin << offset;
        return 1;
    }
    if (newPosition)
        *newPosition = std::uint64_t(file->pos());
    return 0;
}

// -- RCTQ7zInStream

RCTQ7zInStream::RCTQ7zInStream(const QString &fileName)
    : QFile(fileName)
{
}

std::wstring RCTQ7zInStream::GetExt() const
{
    return rctq7zToWide(QFileInfo(fileName()).suffix());
}

int RCTQ7zInStream::Read(void *data, unsigned int size, unsigned int *processedSize)
{
    const qint64 done = read(static_cast<char *>(data), qint64(size));
    if (done < 0)
        return 1;
    if (processedSize)
        *processedSize = static_cast<unsigned int>(done);
    return 0;
}

int RCTQ7zInStream::Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition)
{
    return seekFile(this, offset, seekOrigin, newPosition);
}

int RCTQ7zInStream::GetSize(std::uint64_t *size)
{
    if (size)
        *size = std::uint64_t(QFile::size());
    return 0;
}

// -- RCTQ7zOutStream

RCTQ7zOutStream::RCTQ7zOutStream(const QString &fileName)
    : QFile(fileName)
{
}

int RCTQ7zOutStream::Write(const void *data, unsigned int size, unsigned int *processedSize)
{
    if (m_stop && m_stop->load())
        return 1;
    const qint64 done = write(static_cast<const char *>(data), qint64(size));
    if (done != qint64(size))
        return 1;
    if (processedSize)
        *processedSize = size;
    return 0;
}

int RCTQ7zOutStream::Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition)
{
    return seekFile(this, offset, seekOrigin, newPosition);
}

int RCTQ7zOutStream::SetSize(std::uint64_t size)
{
    qDebug().noquote() << "SetSize:" << size;
    return 0;
}
