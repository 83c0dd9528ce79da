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

    std::wstring GetExt() const override;
    int Read(void *data, unsigned int size, unsigned int *processedSize) override;
    int Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition) override;
    int GetSize(std::uint64_t *size) override;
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

#endif // RCTQ7ZSTREAMS_H
