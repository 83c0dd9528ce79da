#include "rctq7zextraction.h"
#include "rctq7zstreams.h"
#include "kit/lib7zip.h"

#include <voload.h>

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most of an item's path a warning shows.
constexpr int kShownPath = 200;

// An absolute path (a leading backslash is a root to the system that wrote
// it), or one that climbs out once cleaned.
bool leadsOut(const QString &path, const QString &cleanPath)
{
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))
        || cleanPath == QLatin1String("..") || cleanPath.startsWith(QLatin1String("../"));
}

QString shown(const QString &path)
{
    return path.size() <= kShownPath ? path : path.left(kShownPath) + QStringLiteral("...");
}

void warnOutside(const QString &itemPath)
{
    qWarning().noquote() << "item outside the target folder skipped:" << shown(itemPath);
}

// Makes the folder at path and the parents it lacks, as `mkdir -p` does;
// false with errno of the step that failed (QDir::mkpath keeps none).
bool makePath(const QByteArray &path)
{
    const auto isFolder = [](const QByteArray &name) {
        struct stat info;
        return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    if (::mkdir(path.constData(), 0777) == 0)
        return true;
    if (errno == EEXIST) {
        if (isFolder(path))
            return true;
        errno = EEXIST;
        return false;
    }
    const int slash = path.lastIndexOf('/');
    if (errno != ENOENT || slash <= 0)
        return false;
    if (!makePath(path.left(slash)))
        return false;
    if (::mkdir(path.constData(), 0777) == 0)
        return true;
    const int made = errno;
    if (made == EEXIST && isFolder(path))
        return true;
    errno = made;
    return false;
}

QString mkpathError(int errorNumber)
{
    return QStringLiteral("mkpath error: ") + qt_error_string(errorNumber);
}

} // namespace

RCTQ7zExtraction::RCTQ7zExtraction(C7ZipArchive *archive, const QString &archiveName,
                                   const std::atomic<bool> *stop, const RCTQ7zFileId *archiveId)
    : m_archive(archive), m_archiveName(archiveName), m_stop(stop), m_tree(stop)
{
    m_context.umask = voUmask();
    m_context.stop = stop;
    m_context.tempFolder = &m_tempFolder;
    m_context.hasArchive = archiveId != nullptr;
    if (archiveId)
        m_context.archive = *archiveId;
}

bool RCTQ7zExtraction::begin(const QString &path, QString *error)
{
    // The target is the caller's path: made and opened by its name, once.
    if (!QDir(path).exists()) {
        if (!makePath(QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath())))) {
            const int reason = errno;
            *error = mkpathError(reason);
            qWarning().noquote() << "mkpath error:" << path << qt_error_string(reason);
            return false;
        }
    }
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    m_target = QFile::encodeName(target);
    if (!m_tree.open(m_target)) {
        const QString name = QFileInfo(target).fileName();
        qWarning().noquote() << "cd error:" << name;
        *error = QStringLiteral("cd error");
        return false;
    }
    if (m_target.endsWith('/'))
        m_target.chop(1); // the root folder: its items' names begin with the slash
    rctq7zFindTempRegistry();
    return true;
}

RCTQ7zExtraction::Result RCTQ7zExtraction::extractItem(C7ZipArchiveItem *item, bool overWrite, QString *error)
{
    const QString itemPath = rctq7zFromWide(item->GetFullPath());
    const bool isDir = item->IsDir();
    // Nothing may land outside the target folder: not by an absolute path,
    // not by "..", and not through links already in the folder (the tree).
    const QString relative = QDir::cleanPath(itemPath);
    if (leadsOut(itemPath, relative)) {
        warnOutside(itemPath);
        return Done;
    }
    if (relative.isEmpty() || relative == QLatin1String(".")) {
        if (!isDir) // a file in the place of the target folder itself
            warnOutside(itemPath);
        return Done; // the target folder itself ("./" of a tarball)
    }
    // Longer than the system takes a path: the 7-Zip tool fails such an
    // item and goes on, and so does the run here; nothing is walked for it.
    // (A character is one byte at least.)
    const QByteArray bytes = m_target.size() + 1 + relative.size() < PATH_MAX ? rctq7zEncodeItemPath(relative)
                                                                              : QByteArray();
    if (bytes.isEmpty() || m_target.size() + 1 + bytes.size() >= PATH_MAX) {
        qWarning().noquote() << "item path too long:" << shown(itemPath);
        *error = qt_error_string(ENAMETOOLONG);
        return Failed;
    }
    return isDir ? extractFolder(item, itemPath, bytes, error) : extractFile(item, itemPath, bytes, overWrite, error);
}

RCTQ7zExtraction::Result RCTQ7zExtraction::unreachable(int errorNumber, const QString &itemPath,
                                                         const QString &name, bool folder, QString *error)
{
    switch (errorNumber) {
    case EXDEV: // a link that leads out
    case ELOOP: // links in a loop, or too many
        warnOutside(itemPath);
        return Done;
    case ECANCELED:
        *error = QStringLiteral("stopped");
        return Ended;
    case ENAMETOOLONG:
        qWarning().noquote() << "item path too long:" << shown(itemPath);
        *error = qt_error_string(ENAMETOOLONG);
        return Failed;
    default:
        break;
    }
    if (folder) {
        *error = mkpathError(errorNumber);
        qWarning().noquote() << "mkpath error:" << name << qt_error_string(errorNumber);
    } else {
        *error = qt_error_string(errorNumber);
        qWarning().noquote() << "open file error:" << name << *error;
    }
    return Ended;
}

RCTQ7zExtraction::Result RCTQ7zExtraction::extractFolder(C7ZipArchiveItem *item, const QString &itemPath,
                                                         const QByteArray &relative, QString *error)
{
    // A missing folder is made with the item's mode, as mkdir makes one,
    // the owner's bits added while its contents go in: where they are in
    // it already (0755, 1777), finish() changes no mode. A set-group-ID
    // bit its folder passes on so stays even for a user outside the
    // folder's group, from whose chmod the system drops it.
    const RCTQ7zEntryStat stat = rctq7zEntryStat(item->GetStat(), true);
    RCTQ7zFileId id;
    if (m_tree.folder(relative, true, &id, stat.hasMode ? stat.mode | S_IRWXU : 0777) < 0)
        return unreachable(errno, itemPath, itemPath, true, error);
    if (id == m_tree.id())
        return Done; // the target folder, reached through a link
    if (!stat.isEmpty()) {
        m_folderStats.insert(id.key(), FolderStat{relative, stat});
    }
    return Done;
}

RCTQ7zExtraction::Result RCTQ7zExtraction::extractFile(C7ZipArchiveItem *item, const QString &itemPath,
                                                       const QByteArray &relative, bool overWrite, QString *error)
{
    // Backslashes are plain characters of a name here, as on this system's
    // disk.
    const QByteArray parent = relative.left(qMax(0, relative.lastIndexOf('/')));
    if (m_tree.folder(parent, true) < 0)
        return unreachable(errno, itemPath, QFile::decodeName(parent), true, error);
    const QString outPath = QFile::decodeName(m_target + '/' + relative);
    // A link already at the item's place is followed, while it stays inside.
    RCTQ7zPlace place;
    if (!m_tree.place(relative, true, &place))
        return unreachable(errno, itemPath, outPath, false, error);

    const QByteArray key = place.key();
    if (m_filesOfRun.contains(key)) {
        qWarning().noquote() << "duplicate item:" << m_archiveName << itemPath;
        *error = QStringLiteral("duplicate item: ") + itemPath;
        return Ended;
    }
    if (!overWrite && place.exists) {
        m_filesOfRun.insert(key, false);
        return Done;
    }
    const RCTQ7zEntryStat stat = rctq7zEntryStat(item->GetStat(), false);
    const QString hardLink = rctq7zFromWide(item->GetHardLink());
    if (!hardLink.isEmpty()) {
        const QString cause = placeHardLink(place, hardLink, stat);
        if (!cause.isEmpty() && stopped()) {
            *error = QStringLiteral("stopped");
            return Ended;
        }
        if (!cause.isEmpty()) {
            qWarning().noquote() << "extract item error:" << outPath << cause;
            *error = QStringLiteral("extract item error: ") + cause;
            return Ended;
        }
        m_filesOfRun.insert(key, true);
        return Done;
    }
    // Written beside its place and renamed over it once whole: a failed
    // item leaves the file that was there (see RCTQ7zPlacedFile for a
    // folder that allows no file beside it).
    RCTQ7zPlacedFile placed(m_context, place.dir, place.name, m_target + '/' + place.path);
    placed.setLooked(place.exists ? &place.info : nullptr);
    const int fd = placed.create(stat);
    if (fd < 0) {
        *error = placed.errorString(errno);
        qWarning().noquote() << "open file error:" << outPath << *error;
        return Ended;
    }
    // A stop ends the item in the middle; its temporary file goes.
    RCTQ7zFdOutStream out(fd, m_stop);
    if (!m_archive->Extract(item, &out)) {
        if (stopped()) {
            *error = QStringLiteral("stopped");
            return Ended;
        }
        // A write that failed gives the system's reason (a full disk, say);
        // a damaged item of a cut-off archive: name both.
        QString cause = out.writeError() ? qt_error_string(out.writeError())
                                         : rctq7zFromWide(m_archive->GetExtractError());
        const QString damage = rctq7zFromWide(m_archive->GetArchiveError());
        if (!damage.isEmpty())
            cause += QStringLiteral("; ") + damage;
        qWarning().noquote() << "extract item error:" << outPath << cause;
        *error = QStringLiteral("extract item error: ") + cause;
        return Ended;
    }
    int statError = 0;
    if (!placed.place(&statError)) {
        // A copy into place ends once stopped; the file keeps its old content.
        if (errno == ECANCELED && stopped()) {
            *error = QStringLiteral("stopped");
            return Ended;
        }
        // The warning names the step that failed: the rename over the
        // file there, or the copy into it (a write, as the item's own).
        const QString cause = placed.errorString(errno);
        if (placed.failedStep() == RCTQ7zPlacedFile::Renaming) {
            qWarning().noquote() << "rename file error:" << outPath << cause;
            *error = cause;
        } else {
            qWarning().noquote() << "extract item error:" << outPath << cause;
            *error = QStringLiteral("extract item error: ") + cause;
        }
        return Ended;
    }
    if (statError)
        qWarning().noquote() << "set mode or time error:" << outPath << qt_error_string(statError);
    m_filesOfRun.insert(key, true);
    return Done;
}

// A second name of the file it names (linkPath, from the archive's root)
// when this run wrote it, else (a file kept by overWrite false, or a file
// system without hard links) a copy with the item's mode and time, which
// ends early once stop is set. The file must be one of the run's files so
// far, inside the target folder, and a regular file.
QString RCTQ7zExtraction::placeHardLink(const RCTQ7zPlace &place, const QString &linkPath,
                                        const RCTQ7zEntryStat &stat)
{
    const QString outside = QStringLiteral("Hard link target outside the target folder: ") + shown(linkPath);
    const QString missing = QStringLiteral("Hard link target not in the archive: ") + shown(linkPath);
    const QString relative = QDir::cleanPath(linkPath);
    if (leadsOut(linkPath, relative))
        return outside;
    RCTQ7zPlace source;
    if (!m_tree.place(rctq7zEncodeItemPath(relative), false, &source)) {
        if (errno == EACCES) // another user's link at its name
            return qt_error_string(EACCES);
        return errno == EXDEV || errno == ELOOP ? outside : missing;
    }
    const auto file = m_filesOfRun.constFind(source.key());
    if (file == m_filesOfRun.constEnd())
        return missing;

    RCTQ7zPlacedFile placed(m_context, place.dir, place.name, m_target + '/' + place.path);
    if ((!file.value() || !placed.linkTo(source.dir, source.name)) && !placed.copyFrom(source.dir, source.name, stat))
        return placed.errorString(errno);
    int statError = 0;
    if (!placed.place(&statError))
        return placed.errorString(errno);
    if (statError)
        qWarning().noquote() << "set mode or time error:" << QFile::decodeName(m_target + '/' + place.path)
                             << qt_error_string(statError);
    return QString();
}

bool RCTQ7zExtraction::finish(QString *error)
{
    // Deepest first: a folder's path sorts after its parent's, and a parent
    // without search permission would hide it. Each is reached again from
    // the target as any item is, and must still be the folder it was.
    QVector<QPair<QByteArray, FolderStat>> folders;
    folders.reserve(m_folderStats.size());
    for (auto it = m_folderStats.constBegin(); it != m_folderStats.constEnd(); ++it)
        folders.append(qMakePair(it.key(), it.value()));
    std::sort(folders.begin(), folders.end(), [](const auto &a, const auto &b) {
        return a.second.relative > b.second.relative;
    });
    for (const auto &folder : qAsConst(folders)) {
        if (stopped()) {
            *error = QStringLiteral("stopped");
            return false;
        }
        if (!setFolderStat(folder.second.relative, folder.first, folder.second.stat)) {
            qWarning().noquote() << "set mode or time error:"
                                 << QFile::decodeName(m_target + '/' + folder.second.relative) << qt_error_string(errno);
        }
    }
    return true;
}

bool RCTQ7zExtraction::setFolderStat(const QByteArray &relative, const QByteArray &key, const RCTQ7zEntryStat &stat)
{
    const int reached = m_tree.openFolder(relative);
    if (reached < 0)
        return false;
    struct stat info;
    int fd = -1;
    int parent = -1;
    bool set = false;
    if (::fstat(reached, &info) == 0) {
        // Not the folder its item made: another one came in its place.
        if (RCTQ7zFileId::of(info).key() != key) {
            errno = ESTALE;
        } else if ((fd = ::openat(reached, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0) {
            // The item's mode as a folder made with it would have it: its
            // parent's default ACL, or the umask, decides what is left, and
            // a parent with the set-group-ID bit passes it on (a parent out
            // of reach: the folder's own bit stays). Set only where it
            // differs, see extractFolder().
            RCTQ7zEntryStat given = stat;
            if (given.hasMode) {
                parent = ::openat(reached, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                struct stat parentInfo;
                const bool parentKnown = parent >= 0 && ::fstat(parent, &parentInfo) == 0;
                const mode_t passed = (parentKnown ? parentInfo.st_mode : info.st_mode) & S_ISGID;
                given.mode = rctq7zCreationMode(parent >= 0 ? parent : reached, given.mode, m_context.umask) | passed;
                given.hasMode = given.mode != (info.st_mode & 07777);
            }
            set = rctq7zSetStat(fd, given);
        }
    }
    const int failure = errno;
    if (fd >= 0)
        ::close(fd);
    if (parent >= 0)
        ::close(parent);
    ::close(reached);
    errno = failure;
    return set;
}
