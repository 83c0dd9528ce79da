// Internal to libvo7z: Qt files as the kit's streams.

#ifndef RCTQ7ZSTREAMS_H
#define RCTQ7ZSTREAMS_H

#include "rctq7zglobal.h"
#include "kit/lib7zip.h"

#include <QtCore/QFile>

#include <atomic>
#include <string>

// Wide strings of the kit and QString, converted as UCS-4 both ways.
VO7Z_EXPORT std::wstring rctq7zToWide(const QString &text);
VO7Z_EXPORT QString rctq7zFromWide(const std::wstring &text);

// The archive file, read by the kit. Thread: its archive object's, and the
// kit's extraction pass while the object waits for it.
class VO7Z_EXPORT RCTQ7zInStream : public QFile, public C7ZipInStream
{
public:
    explicit RCTQ7zInStream(const QString &fileName);

    // Opens the file for reading when it is a regular file (a link to one
    // included), else fails at once with errorString() "not a regular
    // file": a named pipe nobody writes would hold the open, and a device
    // such as /dev/zero the reads, for good.
    bool openRegular();

    // The extension of the name given to the constructor.
    std::wstring GetExt() const override;
    int Read(void *data, unsigned int size, unsigned int *processedSize) override;
    int Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition) override;
    int GetSize(std::uint64_t *size) override;

private:
    const QString m_name; // fileName() is empty once opened by descriptor
};

// One extracted file, written by the kit. Thread: as RCTQ7zInStream; the
// kit's pass thread writes a large item's data itself.
class VO7Z_EXPORT RCTQ7zOutStream : public QFile, public C7ZipOutStream
{
public:
    explicit RCTQ7zOutStream(const QString &fileName);

    // Write refuses more data once stop is true, which fails the item in
    // the middle: a stop request does not wait for a large file's end.
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }

    int Write(const void *data, unsigned int size, unsigned int *processedSize) override;
    int Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition) override;
    int SetSize(std::uint64_t size) override;

private:
    const std::atomic<bool> *m_stop = nullptr;
};

// An extracted file's data written straight to a descriptor that the
// caller owns: one write() a chunk and nothing else, where a QFile would
// look the descriptor over first. Write refuses more data once stop is
// true, as RCTQ7zOutStream's does. Thread: as RCTQ7zOutStream; writeError()
// is read once the item's Extract has returned.
class RCTQ7zFdOutStream final : public C7ZipOutStream
{
public:
    RCTQ7zFdOutStream(int fd, const std::atomic<bool> *stop) : m_fd(fd), m_stop(stop) {}

    int Write(const void *data, unsigned int size, unsigned int *processedSize) override;
    int Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition) override;
    int SetSize(std::uint64_t size) override;

    // The errno of the write that failed (ENOSPC on a full disk), or 0: the
    // codec library's own text for it says only "Write error".
    int writeError() const { return m_writeError; }

private:
    const int m_fd;
    const std::atomic<bool> *m_stop;
    int m_writeError = 0;
};

#endif // RCTQ7ZSTREAMS_H
