// Internal to libvo7z.

#ifndef RCTQ7ZARCHIVE_P_H
#define RCTQ7ZARCHIVE_P_H

#include "rctq7zarchive.h"

#include <QtCore/QMutex>
#include <QtCore/QString>

#include <atomic>

class C7ZipArchive;
class C7ZipLibrary;
class RCTQ7zInStream;

// The process-wide kit library object: made on first use, never destroyed.
C7ZipLibrary *sharedArchiveLibrary();

// Thread: that of its archive object; lastError and stopRequested are also
// touched from other threads (under mutex, and atomically).
class RCTQ7zArchivePrivate
{
public:
    explicit RCTQ7zArchivePrivate(RCTQ7zArchive *archiveObject);

    void setLastError(const QString &text);

    RCTQ7zArchive *q;
    RCTQ7zInStream *inStream = nullptr; // owned; made by the first open
    C7ZipArchive *archive = nullptr; // owned; set while the archive is open
    QString fileName;
    QString lastError; // guarded by mutex
    // The kit's code of the last open on this object, kept here because
    // the kit keeps its own per thread: the owner may ask on another one.
    int kitError = 0; // guarded by mutex
    mutable QMutex mutex;
    std::atomic<bool> stopRequested{false};
};

#endif // RCTQ7ZARCHIVE_P_H
