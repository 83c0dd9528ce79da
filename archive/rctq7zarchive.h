#ifndef RCTQ7ZARCHIVE_H
#define RCTQ7ZARCHIVE_H

#include "rctq7zglobal.h"

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

class RCTQ7zArchivePrivate;

// One archive file, opened once and extracted into a folder, directly or
// queued to the object's own thread. The folder is opened once and every
// item reached from it name by name: nothing lands outside it, however its
// names change during the run. Each file is put in place only once it is
// whole: an item that fails leaves the file that was there before, or
// none; what earlier items of a failed run wrote stays. A replaced file
// keeps its owner, group and ACL (a group the user may not give fails the
// item, "Operation not permitted"); a new file gets the item's mode (0666
// where it records none) as the umask, or its folder's default ACL, leaves
// it to any new file. A link at an item's place is followed only when it
// is the user's own or its folder owner's; another user's fails the item
// ("Permission denied"). A write that fails fails its item with the
// system's reason ("No space left on device"). In a folder that takes no
// new entries, a file of the user's own that may be written and has no
// other name gets the whole item copied in (decoded first in the temporary
// folder); a forced end of the runtime waits for that copy, and only a
// failing write of it leaves the file part-written, and fails the item, or
// an end that lets no code run (SIGKILL), which leaves the file's old
// content in the temporary folder (rctq7zplace.h). A file of another user
// at an item's place is never written: the item fails ("Permission
// denied"); nor is the archive itself. An item whose path is too long for
// the system fails, and the run goes on. The archive must be a regular
// file (a link to one included): anything else fails open() at once ("not
// a regular file"). A stop ends the run in the middle of the item being
// written, as a failure of that item.
//
// Thread: the object belongs to the thread that created it or that its owner
// moved it to; openAsync and extractAsync run there, and the signals are
// emitted there. stopExtract and lastError may be called from any thread.
// Two extractions must not run on one object at once, and the object must
// not be destroyed while an extraction runs on it.
class VO7Z_EXPORT RCTQ7zArchive : public QObject
{
    Q_OBJECT

public:
    explicit RCTQ7zArchive(const QString &fileName, QObject *parent = nullptr);
    virtual ~RCTQ7zArchive();

    QString fileName() const;
    void setFileName(const QString &fileName);

    bool open(const QString &password = QString());
    void openAsync(const QString &password = QString());

    bool extract(const QString &path, bool overWrite);
    bool extract(const QString &path, bool overWrite, bool emitProgress);
    void extractAsync(const QString &path, bool overWrite);
    void stopExtract();

    QString lastError() const;

    static QStringList supportedExts();

Q_SIGNALS:
    void openFinished(bool result);
    void extractProgress(int extracted, int total);
    void extractFinished(bool result);

private:
    Q_INVOKABLE void realOpen(const QString &password);
    Q_INVOKABLE void realExtract(const QString &path, bool overWrite);

    Q_DISABLE_COPY(RCTQ7zArchive)
    Q_DECLARE_PRIVATE_D(m_d, RCTQ7zArchive)
    QScopedPointer<RCTQ7zArchivePrivate> m_d;
};

#endif // RCTQ7ZARCHIVE_H
