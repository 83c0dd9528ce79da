// Internal to libvo7z: one run of an archive object's item loop, the items
// put into the target folder.
//
// The target folder is opened once, and every item is made, written,
// renamed and given its mode and time relative to its folder's descriptor
// (RCTQ7zTree, RCTQ7zPlacedFile): a name another user changes during the
// run cannot lead an item out of the folder. Items that would land outside
// it (an absolute path, "..", a link already in the folder that leads out)
// are skipped with a warning; an item whose path is longer than the system
// allows fails, and the run goes on.
// Reentrant; one object per run, used by the thread that runs the loop.

#ifndef RCTQ7ZEXTRACTION_H
#define RCTQ7ZEXTRACTION_H

#include "rctq7zpaths.h"
#include "rctq7zplace.h"
#include "rctq7zstat.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <atomic>

class C7ZipArchive;
class C7ZipArchiveItem;

class RCTQ7zExtraction
{
public:
    enum Result {
        Done, // extracted, or skipped as the rules say
        Failed, // the item failed; the run goes on, and fails at its end
        Ended // the run ends here, failed
    };

    // archiveId: the archive file's identity, never written (null: none).
    RCTQ7zExtraction(C7ZipArchive *archive, const QString &archiveName, const std::atomic<bool> *stop,
                     const RCTQ7zFileId *archiveId);

    // Makes the target folder when it is missing and opens it; false with
    // the run's error in *error.
    bool begin(const QString &path, QString *error);
    // Extracts one item; *error gets the item's error unless it is Done.
    Result extractItem(C7ZipArchiveItem *item, bool overWrite, QString *error);
    // Gives the folders their recorded modes and times, deepest first;
    // false with *error when a stop ends it.
    bool finish(QString *error);

private:
    RCTQ7zExtraction(const RCTQ7zExtraction &) = delete;
    RCTQ7zExtraction &operator=(const RCTQ7zExtraction &) = delete;

    struct FolderStat
    {
        QByteArray relative;
        RCTQ7zEntryStat stat;
    };

    Result extractFolder(C7ZipArchiveItem *item, const QString &itemPath, const QByteArray &relative,
                         QString *error);
    Result extractFile(C7ZipArchiveItem *item, const QString &itemPath, const QByteArray &relative,
                       bool overWrite, QString *error);
    // Gives a hard link item at place the data of the file it names; the
    // cause of a failure, or empty text.
    QString placeHardLink(const RCTQ7zPlace &place, const QString &linkPath, const RCTQ7zEntryStat &stat);
    // The outcome of an item's folder or place that could not be reached
    // (errno errorNumber); name: what the warning names.
    Result unreachable(int errorNumber, const QString &itemPath, const QString &name, bool folder,
                       QString *error);
    // Reaches the folder at relative again, and when it is still the one
    // of key (RCTQ7zFileId::key()), sets stat on it; false, errno set.
    bool setFolderStat(const QByteArray &relative, const QByteArray &key, const RCTQ7zEntryStat &stat);
    bool stopped() const { return m_stop->load(); }

    C7ZipArchive *const m_archive;
    const QString m_archiveName;
    const std::atomic<bool> *const m_stop;
    RCTQ7zTree m_tree;
    RCTQ7zTempFolder m_tempFolder;
    RCTQ7zPlaceContext m_context;
    QByteArray m_target; // its path, for messages and the runtime's records
    // The files of this run by where they land, and whether this run wrote
    // them (false: an existing file kept by overWrite false). A second item
    // of one place means headers that disagree (a renamed entry), and
    // writing it would put its data under the other's name.
    QHash<QByteArray, bool> m_filesOfRun;
    // Folders get their recorded mode and time after their contents: a
    // file written into one changes its time, and a mode without write
    // permission would refuse the file. By the folder's identity; a later
    // item for a folder wins, as it does for a file.
    QHash<QByteArray, FolderStat> m_folderStats;
};

#endif // RCTQ7ZEXTRACTION_H
