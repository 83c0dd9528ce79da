#include "rctq7zarchive.h"
#include "rctq7zarchive_p.h"
#include "rctq7zpaths.h"
#include "rctq7zplace.h"
#include "rctq7zstat.h"
#include "rctq7zstreams.h"
#include "kit/lib7zip.h"

#include <QtCore/QAtomicPointer>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QMutexLocker>
#include <QtCore/QHash>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QAtomicPointer<C7ZipLibrary> g_sharedLibrary;

// Ends the kit's extraction pass when an item loop returns, however it ends.
class ExtractPassGuard
{
public:
    explicit ExtractPassGuard(C7ZipArchive *archive) : m_archive(archive) {}
    ~ExtractPassGuard() { m_archive->FinishExtract(); }

private:
    C7ZipArchive *m_archive;
};

// The folder an item lands in: its cleaned path up to the last slash.
// Backslashes are plain characters of a name here, as on this system's disk.
QString folderOfItem(const QString &cleanPath)
{
    const int slash = cleanPath.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? cleanPath.left(slash) : QString();
}

// The text of an errno from RCTQ7zPlacedFile.
QString placeErrorText(int error)
{
    if (error == RCTQ7zPlacedFile::NotRegularFile)
        return QStringLiteral("not a regular file");
    return qt_error_string(error);
}

// Gives a hard link item at onDisk the data of the file it names (linkPath,
// from the archive's root): a second name of that file when this run wrote
// it, else (a file kept by overWrite false, or a file system without hard
// links) a copy with the item's mode and time, which ends early once stop
// is set. The file must be one of the run's files so far, inside the target
// folder, and a regular file. The cause of a failure, or empty text.
QString placeHardLink(const QByteArray &targetOnDisk, const QByteArray &onDisk, const QString &linkPath,
                      const QHash<QByteArray, bool> &filesOfRun, const RCTQ7zEntryStat &stat,
                      const std::atomic<bool> *stop)
{
    const bool absolute = linkPath.startsWith(QLatin1Char('/')) || linkPath.startsWith(QLatin1Char('\\'));
    const QByteArray source = absolute ? QByteArray()
                                       : rctq7zResolveOnDisk(targetOnDisk, rctq7zEncodeItemPath(QDir::cleanPath(linkPath)));
    if (source.isEmpty() || !rctq7zIsInside(targetOnDisk, source))
        return QStringLiteral("Hard link target outside the target folder: ") + linkPath;
    const auto file = filesOfRun.constFind(source);
    if (file == filesOfRun.constEnd())
        return QStringLiteral("Hard link target not in the archive: ") + linkPath;

    RCTQ7zPlacedFile placed(onDisk);
    if ((!file.value() || !placed.linkTo(source)) && !placed.copyFrom(source, stat, stop))
        return placeErrorText(errno);
    int statError = 0;
    if (!placed.place(&statError))
        return placeErrorText(errno);
    if (statError)
        qWarning().noquote() << "set mode or time error:" << QFile::decodeName(onDisk) << qt_error_string(statError);
    return QString();
}

} // namespace

C7ZipLibrary *sharedArchiveLibrary()
{
    if (C7ZipLibrary *library = g_sharedLibrary.loadAcquire())
        return library;
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    C7ZipLibrary *library = new C7ZipLibrary;
    if (!library->Initialize())
        qWarning("initialize 7zip library fail!");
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
    // A damaged archive that cannot be opened at all says why.
    const QString damage = rctq7zFromWide(sharedArchiveLibrary()->GetLastErrorText());
    {
        QMutexLocker locker(&d->mutex);
        d->kitError = sharedArchiveLibrary()->GetLastError();
    }
    if (!result && !damage.isEmpty()) {
        qWarning().noquote() << "archive damaged:" << d->fileName << damage;
        d->setLastError(damage);
    }
    return result;
}

void RCTQ7zArchive::openAsync(const QString &password)
{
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

bool RCTQ7zArchive::extract(const QString &path, bool overWrite, bool emitProgress)
{
    Q_D(RCTQ7zArchive);
    if (!d->archive) {
        qWarning().noquote() << "archive not open:" << d->fileName;
        d->setLastError(QStringLiteral("archive not open"));
        return false;
    }
    if (!QDir(path).exists()) {
        if (!QDir().mkpath(path)) {
            qWarning().noquote() << "mkpath error:" << path;
            d->setLastError(QStringLiteral("mkpath error"));
            return false;
        }
        const QFileInfo created(QDir::cleanPath(QDir(path).absolutePath()));
        QDir parent = created.dir();
        if (!parent.cd(created.fileName())) {
            qWarning().noquote() << "cd error:" << created.fileName();
            d->setLastError(QStringLiteral("cd error"));
            return false;
        }
    }
    const QString targetPath = QDir(path).absolutePath();
    const QByteArray targetBytes = QFile::encodeName(targetPath);
    QByteArray targetOnDisk = QFile::encodeName(QFileInfo(targetPath).canonicalFilePath());
    if (targetOnDisk.isEmpty())
        targetOnDisk = targetBytes;

    rctq7zFindTempRegistry();
    QString rememberedFolder;
    RCTQ7zItemResolver resolver(targetOnDisk);
    // The files of this run by where they land, and whether this run wrote
    // them (false: an existing file kept by overWrite false). A second item
    // of one name means headers that disagree (a renamed entry), and writing
    // it would put its data under the other's name.
    QHash<QByteArray, bool> filesOfRun;
    // Folders get their recorded mode and time after their contents: a
    // file written into one changes its time, and a mode without write
    // permission would refuse the file. By the path on disk; a later item
    // for a folder wins, as it does for a file.
    QMap<QByteArray, RCTQ7zEntryStat> folderStats;
    const mode_t umask = rctq7zUmask();
    unsigned int count = 0;
    d->archive->GetItemCount(&count);
    const ExtractPassGuard passGuard(d->archive);
    for (unsigned int i = 0; i < count; ++i) {
        if (d->stopRequested) {
            d->setLastError(QStringLiteral("stopped"));
            return false;
        }
        if (emitProgress)
            Q_EMIT extractProgress(int(i), int(count));
        C7ZipArchiveItem *item = nullptr;
        if (!d->archive->GetItemInfo(i, &item) || !item) {
            qWarning().noquote() << "GetItemInfo error:" << d->fileName << i;
            continue;
        }
        const QString itemPath = rctq7zFromWide(item->GetFullPath());
        const bool isDir = item->IsDir();

        // Nothing may land outside the target folder: not by an absolute
        // path (a leading backslash is a root to the system that wrote it),
        // not by "..", and not through links already in the folder.
        const QString relative = QDir::cleanPath(itemPath);
        const QByteArray relativeBytes = rctq7zEncodeItemPath(relative);
        const bool absolute = itemPath.startsWith(QLatin1Char('/')) || itemPath.startsWith(QLatin1Char('\\'));
        QByteArray onDisk;
        if (!absolute)
            onDisk = isDir ? rctq7zResolveOnDisk(targetOnDisk, relativeBytes) : resolver.resolve(relativeBytes);
        if (onDisk.isEmpty() || !(rctq7zIsInside(targetOnDisk, onDisk) || (isDir && onDisk == targetOnDisk))) {
            qWarning().noquote() << "item outside the target folder skipped:" << itemPath;
            continue;
        }

        const QString parent = folderOfItem(relative);
        if (!parent.isEmpty() && parent != rememberedFolder) {
            rememberedFolder = parent;
            const QByteArray folder = targetBytes + '/' + rctq7zEncodeItemPath(parent);
            if (!rctq7zExists(folder) && !rctq7zMakePath(folder)) {
                qWarning().noquote() << "mkpath error:" << parent;
                d->setLastError(QStringLiteral("mkpath error"));
                return false;
            }
        }

        if (isDir) {
            if (onDisk == targetOnDisk)
                continue; // the target folder itself ("./" of a tarball)
            if (relative != rememberedFolder) {
                rememberedFolder = relative;
                const QByteArray folder = targetBytes + '/' + relativeBytes;
                if (!rctq7zExists(folder) && !rctq7zMakePath(folder)) {
                    qWarning().noquote() << "mkpath error:" << itemPath;
                    d->setLastError(QStringLiteral("mkpath error"));
                    return false;
                }
            }
            const RCTQ7zEntryStat stat = rctq7zEntryStat(item->GetStat(), true, umask);
            if (!stat.isEmpty())
                folderStats.insert(onDisk, stat);
            continue;
        }

        // A link already at the item's place is followed, and may lead out.
        struct stat found;
        bool exists = false;
        const QByteArray followed = resolver.look(relativeBytes, onDisk, &found, &exists);
        if (followed != onDisk) {
            if (followed.isEmpty() || !rctq7zIsInside(targetOnDisk, followed)) {
                qWarning().noquote() << "item outside the target folder skipped:" << itemPath;
                continue;
            }
            onDisk = followed;
        }

        if (filesOfRun.contains(onDisk)) {
            qWarning().noquote() << "duplicate item:" << d->fileName << itemPath;
            d->setLastError(QStringLiteral("duplicate item: ") + itemPath);
            return false;
        }

        const QByteArray outBytes = targetBytes + '/' + relativeBytes;
        if (!overWrite && exists) {
            filesOfRun.insert(onDisk, false);
            continue;
        }
        const QString outPath = QFile::decodeName(outBytes);
        const QString hardLink = rctq7zFromWide(item->GetHardLink());
        if (!hardLink.isEmpty()) {
            const QString cause = placeHardLink(targetOnDisk, onDisk, hardLink, filesOfRun,
                                                rctq7zEntryStat(item->GetStat(), false, umask),
                                                &d->stopRequested);
            if (!cause.isEmpty() && d->stopRequested) {
                d->setLastError(QStringLiteral("stopped"));
                return false;
            }
            if (!cause.isEmpty()) {
                qWarning().noquote() << "extract item error:" << outPath << cause;
                d->setLastError(QStringLiteral("extract item error: ") + cause);
                return false;
            }
            filesOfRun.insert(onDisk, true);
            continue;
        }
        // Written beside its place and renamed over it once whole: a failed
        // item leaves the file that was there (see RCTQ7zPlacedFile for a
        // folder that allows no file beside it). By the path on disk, so that
        // a link already in the folder keeps pointing at the new file.
        RCTQ7zPlacedFile placed(onDisk);
        placed.setLooked(exists ? &found : nullptr);
        const int fd = placed.create(rctq7zEntryStat(item->GetStat(), false, umask), umask);
        if (fd < 0) {
            const QString error = placeErrorText(errno);
            qWarning().noquote() << "open file error:" << outPath << error;
            d->setLastError(error);
            return false;
        }
        // A stop ends the item in the middle; its temporary file goes.
        RCTQ7zFdOutStream out(fd, &d->stopRequested);
        if (!d->archive->Extract(item, &out)) {
            if (d->stopRequested) {
                d->setLastError(QStringLiteral("stopped"));
                return false;
            }
            // A damaged item of a cut-off archive: name both.
            QString cause = rctq7zFromWide(d->archive->GetExtractError());
            const QString damage = rctq7zFromWide(d->archive->GetArchiveError());
            if (!damage.isEmpty())
                cause += QStringLiteral("; ") + damage;
            qWarning().noquote() << "extract item error:" << outPath << cause;
            d->setLastError(QStringLiteral("extract item error: ") + cause);
            return false;
        }
        int statError = 0;
        if (!placed.place(&statError)) {
            const QString error = qt_error_string(errno);
            qWarning().noquote() << "rename file error:" << outPath << error;
            d->setLastError(error);
            return false;
        }
        if (statError)
            qWarning().noquote() << "set mode or time error:" << outPath << qt_error_string(statError);
        filesOfRun.insert(onDisk, true);
    }

    // Deepest first: a folder's path sorts after its parent's, and a parent
    // without search permission would hide it.
    for (auto it = folderStats.constEnd(); it != folderStats.constBegin();) {
        --it;
        if (!rctq7zSetFolderStat(it.key(), it.value()))
            qWarning().noquote() << "set mode or time error:" << QFile::decodeName(it.key()) << qt_error_string(errno);
    }

    // The damage the codec library found in the archive (a cut-off end, data
    // after it, broken headers) fails the run; what was written stays.
    d->archive->CompleteExtract();
    const QString warning = rctq7zFromWide(d->archive->GetArchiveWarning());
    if (!warning.isEmpty())
        qWarning().noquote() << "archive warning:" << d->fileName << warning;
    const QString damage = rctq7zFromWide(d->archive->GetArchiveError());
    if (!damage.isEmpty()) {
        qWarning().noquote() << "archive damaged:" << d->fileName << damage;
        d->setLastError(damage);
        return false;
    }
    if (emitProgress)
        Q_EMIT extractProgress(int(count), int(count));
    return true;
}

QString RCTQ7zArchive::lastError() const
{
    Q_D(const RCTQ7zArchive);
    int kitError;
    {
        QMutexLocker locker(&d->mutex);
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
