#ifndef RNFILEMANAGER_H
#define RNFILEMANAGER_H

#include "vomodglobal.h"

#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class QIODevice;

class RNFileManagerPrivate;
class RNTransTask;
class RN7zArchive;

// The file system for the scripts: path constants, file information and
// MD5 digests, folders, listings, copying, renaming, removing, and reading
// and writing whole files.
//
// It also runs HTTP(S) uploads and downloads (RNTransTask) and archive
// extractions (RN7zArchive) for the scripts, with "trans_events" and
// "extract_events".
//
// Created by wexa_load_module on the GUI thread and owned by the runtime,
// which deletes it after the script thread has ended. md5, info, the read
// and write methods and the transfer and extraction methods run on the
// script thread; the folder, listing, exists, copy, rename and remove methods
// on the GUI thread. The plain file operations share no state. Transfer
// tasks live on the script thread and their map is used there only; the
// extraction tasks run on one worker thread of the file manager, and their
// map is guarded by a mutex.
class RNFileManager : public WEXAModule
{
    Q_OBJECT
public:
    RNFileManager();
    ~RNFileManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;

    // The MIME type name the MIME database finds for the file,
    // "application/octet-stream" when it finds none. With content (the
    // file, open) the database reads that instead of opening the path.
    // Thread-safe.
    QString mimeTypeOfPath(const QString &path, QIODevice *content = nullptr) const;

    Q_INVOKABLE WEXA_METHOD_JS void md5(const QVariant &path, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void info(const QVariant &path, const QVariant &flags, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void mkdir(const QVariant &path);
    Q_INVOKABLE WEXA_METHOD_UI void mkpath(const QVariant &path);
    Q_INVOKABLE WEXA_METHOD_UI void rmdir(const QVariant &path);
    Q_INVOKABLE WEXA_METHOD_UI void list(const QVariant &path, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void exists(const QVariant &path, const QVariant &callback);
    Q_INVOKABLE WEXA_SYNC_JS QVariant existsSync(const QVariant &path);
    Q_INVOKABLE WEXA_METHOD_UI void copy(const QVariant &from, const QVariant &to, const QVariant &recursive,
                                         const QVariant &overWrite);
    Q_INVOKABLE WEXA_METHOD_UI void rename(const QVariant &from, const QVariant &to);
    Q_INVOKABLE WEXA_METHOD_UI void remove(const QVariant &path, const QVariant &recursive);
    Q_INVOKABLE WEXA_PROMISE_JS void writeFile(const QVariant &filepath, const QVariant &content,
                                               const QVariant &resolver, const QVariant &rejecter);
    Q_INVOKABLE WEXA_SYNC_JS QVariant writeFileSync(const QVariant &filepath, const QVariant &content);
    Q_INVOKABLE WEXA_PROMISE_JS void readFile(const QVariant &filepath, const QVariant &resolver,
                                              const QVariant &rejecter);
    Q_INVOKABLE WEXA_SYNC_JS QVariant readFileSync(const QVariant &filepath);

    Q_INVOKABLE WEXA_METHOD_JS void extractFormats(const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void extract(const QVariant &taskId, const QVariant &path, const QVariant &outdir,
                                            const QVariant &overwrite);
    Q_INVOKABLE WEXA_METHOD_JS void stopExtract(const QVariant &taskId);
    Q_INVOKABLE WEXA_METHOD_JS void upload(const QVariant &taskId, const QVariant &url, const QVariant &path);
    Q_INVOKABLE WEXA_METHOD_JS void download(const QVariant &taskId, const QVariant &url, const QVariant &path);
    Q_INVOKABLE WEXA_METHOD_JS void stopTrans(const QVariant &taskId);
    Q_INVOKABLE WEXA_METHOD_JS void removeTrans(const QVariant &taskId);

    // For the tasks: drop the map entry of taskId when it still names task
    // (an id may already belong to a newer task). eraseArchive takes the
    // mutex; eraseTrans runs on the script thread.
    void eraseTrans(int taskId, RNTransTask *task);
    void eraseArchive(int taskId, RN7zArchive *task);

private:
    Q_DECLARE_PRIVATE(RNFileManager)
    QScopedPointer<RNFileManagerPrivate> d_ptr;
};

#endif // RNFILEMANAGER_H
