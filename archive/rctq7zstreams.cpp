/*
 * Adapts files to the stream calls of the archive kit, which expects 0 for success and 1 for
 * failure and takes its results through pointers that may be null. Reading goes through a QFile
 * that openRegular() must have opened first; writing goes either through a QFile or straight to a
 * descriptor. Both QFile streams share one seek routine, while the descriptor stream uses lseek().
 * Both writers look at the stop flag before taking each chunk.
 */
#include "rctq7zstreams.h"
#include "rctq7zplace.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QVector>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

static_assert(sizeof(wchar_t) == sizeof(uint), "the kit's wide strings are UCS-4");

std::wstring rctq7zToWide(const QString &text)
{
    const QVector<uint> ucs4 = text.toUcs4();
    // The size is passed along, so the string does not depend on a terminating zero and an
    // embedded one is kept.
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
        // The offset is signed and usually negative here: -22 on a file of 1000 bytes gives 978.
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
    : QFile(fileName), m_name(fileName)
{
}

bool RCTQ7zInStream::openRegular()
{
    struct stat info;
    const int fd = rctq7zOpenRegular(QFile::encodeName(m_name), O_RDONLY, true, &info);
    if (fd < 0) {
        // errno is copied at once, before the string calls below can change it.
        const int error = errno;
        setErrorString(error == RCTQ7zPlacedFile::NotRegularFile || error == EISDIR
                           ? QStringLiteral("not a regular file") : qt_error_string(error));
        return false;
    }
    // On success the QFile owns the descriptor and closes it; on failure it is still this method's
    // to close.
    if (!QFile::open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::wstring RCTQ7zInStream::GetExt() const
{
    return rctq7zToWide(QFileInfo(m_name).suffix());
}

int RCTQ7zInStream::Read(void *data, unsigned int size, unsigned int *processedSize)
{
    const qint64 done = read(static_cast<char *>(data), qint64(size));
    // The end of the file is no error: read() gives 0, which is passed on as a success with no
    // bytes.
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
    // A short write fails the whole chunk, and processedSize is then left untouched.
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

// -- RCTQ7zFdOutStream

int RCTQ7zFdOutStream::Write(const void *data, unsigned int size, unsigned int *processedSize)
{
    if (m_stop && m_stop->load())
        return 1;
    const char *bytes = static_cast<const char *>(data);
    for (unsigned int left = size; left > 0;) {
        // write() may take only part of the chunk: if 40960 of 65536 bytes go out, the next turn
        // writes the remaining 24576.
        const ssize_t done = ::write(m_fd, bytes, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A return of 0 sets no errno, so EIO stands in and writeError() never reads 0 after a
            // failed write.
            m_writeError = done < 0 ? errno : EIO;
            return 1;
        }
        bytes += done;
        left -= static_cast<unsigned int>(done);
    }
    if (processedSize)
        *processedSize = size;
    return 0;
}

int RCTQ7zFdOutStream::Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The origin is checked before it indexes the table; a bad one takes the same path as a failed
    // lseek().
    const off_t position = seekOrigin > 2 ? off_t(-1) : ::lseek(m_fd, off_t(offset), whence[seekOrigin]);
    if (position < 0)
        return 1;
    if (newPosition)
        *newPosition = std::uint64_t(position);
    return 0;
}

// The data's end decides the size: the file is new, or emptied.
int RCTQ7zFdOutStream::SetSize(std::uint64_t)
{
    return 0;
}
