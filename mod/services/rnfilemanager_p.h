#ifndef RNFILEMANAGER_P_H
#define RNFILEMANAGER_P_H

#include "services/rnfilemanager.h"

#include <QtCore/QMap>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMutex>

class QThread;

class RNFileManagerPrivate
{
public:
    explicit RNFileManagerPrivate(RNFileManager *q) : q_ptr(q) {}

    // The bytes of a script's content: a text as UTF-8, a number as
    // String(number) gives it, a boolean as its text, a byte array as it
    // is. False for a value that has none (invalid, null, a map, a list, a
    // date).
    static bool contentBytes(const QVariant &content, QByteArray *bytes);
    // A number as the script language writes it: "NaN", "Infinity",
    // "-Infinity", "1e+21", "1e-7", "0.30000000000000004"; -0 as "0".
    static QByteArray numberText(double value);
    // Whole-file reading and writing; the texts are the error answers. A
    // content without bytes is refused and the file left as it was. Writes
    // go through WEXASaveFile (links followed as FollowOwnLinks).
    static QString writeWhole(const QString &path, const QVariant &content);
    // Reads only a regular file (see wexa_open_regular) that one buffer
    // holds; a larger one answers "file too large: N bytes or more".
    static QString readWhole(const QString &path, QByteArray *content);
    // The MD5 text of a regular file, "" when it has none.
    static QString fileMd5(const QString &path);

    // Creates and starts a transfer and files it under taskId; a task whose
    // file does not open is reported with "error" -1 and deleted.
    void addTrans(int taskId, const QString &url, const QString &path, bool download);
    // Teardown: every extraction stopped and the worker ended before any
    // task is deleted; then the transfers left.
    void releaseExtractions();
    void releaseTransfers();
    // Makes and starts the worker when there is none; under mutex. The
    // reason ("cannot start a thread: ...") when the system refuses the
    // thread, and then there is still none.
    QString startWorker();

    RNFileManager *q_ptr;
    // Runs the extractions one after another; made by the first one that
    // opens its archive, or by a later one when the system refused it.
    QThread *workerThread = nullptr;
    // Script thread only.
    QMap<int, RNTransTask *> transfers;
    // Guarded by mutex: the worker thread changes it too.
    QMap<int, RN7zArchive *> archives;
    QMutex mutex;
    QMimeDatabase mimeDatabase;
};

#endif // RNFILEMANAGER_P_H
