/*
 * Opens one archive through the shared 7-Zip kit library and unpacks its items into a folder,
 * directly or queued to the object's thread. open() makes the input stream and the kit archive
 * that reads from it, and both live on until the destructor. extract() needs that open archive: it
 * passes the items in index order to an RCTQ7zExtraction, which does the writing, then sets folder
 * attributes and asks the kit about damage. Callers on other threads meet the run only through the
 * atomic stop flag and the error state under the mutex.
 */
#include "rctq7zarchive.h"
#include "rctq7zarchive_p.h"
#include "rctq7zextraction.h"
#include "rctq7zstreams.h"
#include "kit/lib7zip.h"

#include <QtCore/QAtomicPointer>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>

#include <sys/stat.h>

namespace {

QAtomicPointer<C7ZipLibrary> g_sharedLibrary;

// Ends the kit's extraction pass when an item loop returns, however it ends.
class ExtractPassGuard
{
public:
    explicit ExtractPassGuard(C7ZipArchive *archive) : m_archive(archive) {}
    // Runs on every return after the guard is made, so a stopped or failed loop ends the pass as a
    // complete one does.
    ~ExtractPassGuard() { m_archive->FinishExtract(); }

private:
    // Borrowed, and must outlive the guard.
    C7ZipArchive *m_archive;
};

} // namespace

C7ZipLibrary *sharedArchiveLibrary()
{
    // The acquire pairs with the storeRelease below, so a thread that sees the pointer also sees
    // the finished object, without taking the mutex.
    if (C7ZipLibrary *library = g_sharedLibrary.loadAcquire())
        return library;
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    C7ZipLibrary *library = new C7ZipLibrary;
    // A failed Initialize only warns: the object is still published, so callers get a non-null
    // library and the failure shows up in their later calls on it.
    if (!library->Initialize())
        qWarning("initialize 7zip library fail!");
    // Two threads may both have found the pointer null. The second to get the mutex finds the
    // first one's library here, drops its own and returns the shared one.
    if (C7ZipLibrary *existing = g_sharedLibrary.loadAcquire()) {
        qWarning("7zip library already exists!");
        delete library;
        return existing;
    }
    g_sharedLibrary.storeRelease(library);
    return library;
}

// -- RCTQ7zArchivePrivate

RCTQ7zArchivePrivate::RCTQ7zArchivePrivate(RCTQ7zArchive *archiveObject)
    : q(archiveObject)
{
}

void RCTQ7zArchivePrivate::setLastError(const QString &text)
{
    // Callers must not hold the mutex already: a plain QMutex locked twice by one thread
    // deadlocks.
    QMutexLocker locker(&mutex);
    lastError = text;
}

// -- RCTQ7zArchive

RCTQ7zArchive::RCTQ7zArchive(const QString &fileName, QObject *parent)
    : QObject(parent), m_d(new RCTQ7zArchivePrivate(this))
{
    m_d->fileName = fileName;
}

RCTQ7zArchive::~RCTQ7zArchive()
{
    Q_D(RCTQ7zArchive);
    // The archive was opened on inStream, so it is closed and deleted before the stream.
    if (d->archive) {
        d->archive->Close();
        delete d->archive;
        d->archive = nullptr;
    }
    delete d->inStream;
    d->inStream = nullptr;
}

QString RCTQ7zArchive::fileName() const
{
    Q_D(const RCTQ7zArchive);
    return d->fileName;
}

void RCTQ7zArchive::setFileName(const QString &fileName)
{
    // open() passes the name to the stream only when it makes it; a stream already made is not
    // told of a later name.
    Q_D(RCTQ7zArchive);
    d->fileName = fileName;
}

bool RCTQ7zArchive::open(const QString &password)
{
    Q_D(RCTQ7zArchive);
    if (d->archive)
        return true;
    if (!d->inStream)
        d->inStream = new RCTQ7zInStream(d->fileName);
    if (!d->inStream->isOpen() && !d->inStream->openRegular()) {
        d->setLastError(d->inStream->errorString());
        return false;
    }
    // The password goes in with the open as well: an archive whose item
    // list is encrypted needs it before it can be read at all.
    C7ZipOpenOptions options;
    options.password = rctq7zToWide(password);
    options.archiveName = rctq7zToWide(QFileInfo(d->fileName).fileName());
    C7ZipArchive *archive = nullptr;
    const bool result = sharedArchiveLibrary()->OpenArchive(d->inStream, &archive, options);
    if (archive) {
        archive->SetArchivePassword(options.password);
        d->archive = archive;
    }
    // A damaged archive that cannot be opened at all says why, and so does
    // one that the system refused a thread (a compressed tarball's tarball
    // is unpacked as it opens).
    const QString cause = rctq7zFromWide(sharedArchiveLibrary()->GetLastErrorText());
    const int kitError = sharedArchiveLibrary()->GetLastError();
    {
        // The scope ends the lock before setLastError() below takes the same mutex.
        QMutexLocker locker(&d->mutex);
        d->kitError = kitError;
    }
    if (!result && !cause.isEmpty()) {
        if (kitError == lib7zip::LIB7ZIP_SYSTEM_ERROR)
            qWarning().noquote() << "archive open error:" << d->fileName << cause;
        else
            qWarning().noquote() << "archive damaged:" << d->fileName << cause;
        d->setLastError(cause);
    }
    return result;
}

void RCTQ7zArchive::openAsync(const QString &password)
{
    // The slot is looked up by its name and argument types at run time, so realOpen must stay
    // invokable with this signature. It runs once the object's thread returns to its event loop.
    QMetaObject::invokeMethod(this, "realOpen", Qt::QueuedConnection, Q_ARG(QString, password));
}

void RCTQ7zArchive::realOpen(const QString &password)
{
    const bool result = open(password);
    Q_EMIT openFinished(result);
}

bool RCTQ7zArchive::extract(const QString &path, bool overWrite)
{
    Q_D(RCTQ7zArchive);
    d->stopRequested = false;
    return extract(path, overWrite, false);
}

void RCTQ7zArchive::extractAsync(const QString &path, bool overWrite)
{
    Q_D(RCTQ7zArchive);
    // Cleared when the run is queued, not when it starts: a stopExtract() that comes in between
    // still ends the run before its first item.
    d->stopRequested = false;
    QMetaObject::invokeMethod(this, "realExtract", Qt::QueuedConnection, Q_ARG(QString, path),
                              Q_ARG(bool, overWrite));
}

void RCTQ7zArchive::realExtract(const QString &path, bool overWrite)
{
    const bool result = extract(path, overWrite, true);
    Q_EMIT extractFinished(result);
}

void RCTQ7zArchive::stopExtract()
{
    Q_D(RCTQ7zArchive);
    d->stopRequested = true;
}

// Leaves stopRequested as it finds it; the two-argument extract() and extractAsync() clear it
// beforehand.
bool RCTQ7zArchive::extract(const QString &path, bool overWrite, bool emitProgress)
{
    Q_D(RCTQ7zArchive);
    if (!d->archive) {
        qWarning().noquote() << "archive not open:" << d->fileName;
        d->setLastError(QStringLiteral("archive not open"));
        return false;
    }
    // The archive's own file is never written by its items.
    struct stat archiveStat;
    const bool known = ::fstat(d->inStream->handle(), &archiveStat) == 0;
    const RCTQ7zFileId archiveId = RCTQ7zFileId::of(archiveStat);
    RCTQ7zExtraction run(d->archive, d->fileName, &d->stopRequested, known ? &archiveId : nullptr);
    QString error;
    if (!run.begin(path, &error)) {
        d->setLastError(error);
        return false;
    }
    // Items that failed while the run went on fail the run at its end.
    bool itemsFailed = false;
    unsigned int count = 0;
    d->archive->GetItemCount(&count);
    // Declared after run, so it is destroyed first: the kit's pass ends while the extraction
    // object still exists.
    const ExtractPassGuard passGuard(d->archive);
    for (unsigned int i = 0; i < count; ++i) {
        if (d->stopRequested) {
            d->setLastError(QStringLiteral("stopped"));
            return false;
        }
        // Tells how many items were handled before this one: three items give 0, 1 and 2 of 3, and
        // the 3 of 3 comes after the damage check.
        if (emitProgress)
            Q_EMIT extractProgress(int(i), int(count));
        C7ZipArchiveItem *item = nullptr;
        if (!d->archive->GetItemInfo(i, &item) || !item) {
            qWarning().noquote() << "GetItemInfo error:" << d->fileName << i;
            continue;
        }
        switch (run.extractItem(item, overWrite, &error)) {
        case RCTQ7zExtraction::Done:
            break;
        case RCTQ7zExtraction::Failed:
            // A later failure overwrites the text, so lastError() names the last item that failed.
            itemsFailed = true;
            d->setLastError(error);
            break;
        case RCTQ7zExtraction::Ended:
            d->setLastError(error);
            return false;
        }
    }
    // Folder modes and times wait until all items are in, since each file added would change its
    // folder's time and a read-only mode could block it.
    if (!run.finish(&error)) {
        d->setLastError(error);
        return false;
    }

    // The damage the codec library found in the archive (a cut-off end, data
    // after it, broken headers) fails the run; what was written stays.
    d->archive->CompleteExtract();
    const QString warning = rctq7zFromWide(d->archive->GetArchiveWarning());
    if (!warning.isEmpty())
        qWarning().noquote() << "archive warning:" << d->fileName << warning;
    // Read before the guard ends the pass. Unlike a warning, which is only logged, damage makes
    // the run return false even if each item came out whole.
    const QString damage = rctq7zFromWide(d->archive->GetArchiveError());
    if (!damage.isEmpty()) {
        qWarning().noquote() << "archive damaged:" << d->fileName << damage;
        d->setLastError(damage);
        return false;
    }
    if (emitProgress)
        Q_EMIT extractProgress(int(count), int(count));
    return !itemsFailed;
}

QString RCTQ7zArchive::lastError() const
{
    Q_D(const RCTQ7zArchive);
    int kitError;
    {
        QMutexLocker locker(&d->mutex);
        // A recorded text wins over the kit's code, which serves for opens that failed without a
        // text, such as a missing password.
        if (!d->lastError.isEmpty())
            return d->lastError;
        kitError = d->kitError;
    }
    switch (kitError) {
    case lib7zip::LIB7ZIP_UNKNOWN_ERROR:
        return QStringLiteral("Unknown error");
    case lib7zip::LIB7ZIP_NOT_INITIALIZE:
        return QStringLiteral("Not initialize");
    case lib7zip::LIB7ZIP_NEED_PASSWORD:
        return QStringLiteral("Need password");
    case lib7zip::LIB7ZIP_NOT_SUPPORTED_ARCHIVE:
        return QStringLiteral("Not supported archive");
    default:
        return QString();
    }
}

QStringList RCTQ7zArchive::supportedExts()
{
    WStringArray exts;
    // Needs no open archive, but the first use may create the shared library here.
    if (!sharedArchiveLibrary()->GetSupportedExts(exts)) {
        qWarning("get supported exts fail");
        return QStringList();
    }
    QStringList result;
    result.reserve(int(exts.size()));
    for (const std::wstring &ext : exts)
        result << rctq7zFromWide(ext);
    return result;
}
