#include "rctq7zarchive.h"
#include "rctq7zarchive_p.h"
#include "rctq7zstreams.h"
#include "kit/lib7zip.h"

#include <QtCore/QAtomicPointer>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>

#include <climits>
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

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The folder an item lives in: the item path up to its last separator (a
// slash, else a backslash), less any separators before it. Empty when the
// only separators stand at the start.
QString parentOfItem(const QString &itemPath)
{
    int separator = itemPath.lastIndexOf(QLatin1Char('/'));
    if (separator < 0)
        separator = itemPath.lastIndexOf(QLatin1Char('\\'));
    if (separator <= 0)
        return QString();
    int end = separator;
    while (end > 0 && isSeparator(itemPath.at(end - 1)))
        --end;
    return itemPath.left(end);
}

bool isInside(const QString &folder, const QString &path)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/');
}

// base/relative as the system resolves it when a file is opened there:
// symbolic links already on disk are followed, components that do not exist
// yet are taken as they stand. base must be free of links itself. Empty
// when the links loop.
QString resolveOnDisk(const QString &base, const QString &relative)
{
    QString resolved = base;
    QStringList pending = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            resolved = QFileInfo(resolved).path();
            continue;
        }
        const QString next = resolved.endsWith(QLatin1Char('/')) ? resolved + part
                                                                  : resolved + QLatin1Char('/') + part;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(QFile::encodeName(next).constData(), target, sizeof(target));
        if (length < 0) {
            resolved = next; // a plain file or folder, or nothing yet
            continue;
        }
        if (++links > 40)
            return QString();
        const QString linkTarget = QFile::decodeName(QByteArray(target, int(length)));
        if (linkTarget.startsWith(QLatin1Char('/')))
            resolved = QStringLiteral("/");
        pending = linkTarget.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return resolved;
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
    if (!d->inStream->isOpen() && !d->inStream->open(QIODevice::ReadOnly)) {
        d->setLastError(d->inStream->errorString());
        return false;
    }
    // The password goes in with the open as well: an archive whose item
    // list is encrypted needs it before it can be read at all.
    C7ZipOpenOptions options;
    options.password = rctq7zToWide(password);
    options.archiveName = rctq7zToWide(QFileInfo(d->inStream->fileName()).fileName());
    C7ZipArchive *archive = nullptr;
    const bool result = sharedArchiveLibrary()->OpenArchive(d->inStream, &archive, options);
    if (archive) {
        archive->SetArchivePassword(options.password);
        d->archive = archive;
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
    const QDir target(QDir(path).absolutePath());
    const QString targetPath = target.absolutePath();
    QString targetOnDisk = QFileInfo(targetPath).canonicalFilePath();
    if (targetOnDisk.isEmpty())
        targetOnDisk = targetPath;

    QString rememberedFolder;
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
        // path, not by "..", and not through links already in the folder.
        const QString relative = QDir::cleanPath(itemPath);
        const QString onDisk = QDir::isAbsolutePath(itemPath) ? QString() : resolveOnDisk(targetOnDisk, relative);
        if (onDisk.isEmpty() || !(isInside(targetOnDisk, onDisk) || (isDir && onDisk == targetOnDisk))) {
            qWarning().noquote() << "item outside the target folder skipped:" << itemPath;
            continue;
        }

        const QString parent = parentOfItem(itemPath);
        if (!parent.isEmpty() && parent != rememberedFolder) {
            rememberedFolder = parent;
            const QString folder = QDir::cleanPath(parent);
            if (!target.exists(folder) && !target.mkpath(folder)) {
                qWarning().noquote() << "mkpath error:" << parent;
                d->setLastError(QStringLiteral("mkpath error"));
                return false;
            }
        }

        if (isDir) {
            if (onDisk == targetOnDisk)
                continue; // the target folder itself ("./" of a tarball)
            if (itemPath != rememberedFolder) {
                rememberedFolder = itemPath;
                if (!target.exists(relative) && !target.mkpath(relative)) {
                    qWarning().noquote() << "mkpath error:" << itemPath;
                    d->setLastError(QStringLiteral("mkpath error"));
                    return false;
                }
            }
            continue;
        }

        const QString outPath = targetPath + QLatin1Char('/') + relative;
        if (!overWrite && QFile::exists(outPath))
            continue;
        RCTQ7zOutStream out(outPath);
        if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            qWarning().noquote() << "open file error:" << outPath << out.errorString();
            d->setLastError(out.errorString());
            return false;
        }
        if (!d->archive->Extract(item, &out)) {
            qWarning().noquote() << "extract item error:" << outPath;
            d->setLastError(QStringLiteral("extract item error"));
            return false;
        }
    }
    if (emitProgress)
        Q_EMIT extractProgress(int(count), int(count));
    return true;
}

QString RCTQ7zArchive::lastError() const
{
    Q_D(const RCTQ7zArchive);
    {
        QMutexLocker locker(&d->mutex);
        if (!d->lastError.isEmpty())
            return d->lastError;
    }
    switch (sharedArchiveLibrary()->GetLastError()) {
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
