#ifndef RNFILEMANAGER_H
#define RNFILEMANAGER_H

#include "vomodglobal.h"

#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class RNFileManagerPrivate;

// The file system for the scripts: path constants, file information and
// MD5 digests, folders, listings, copying, renaming, removing, and reading
// and writing whole files.
//
// Created by wexa_load_module on the GUI thread and owned by the runtime.
// md5, info and the read and write methods run on the script thread; the
// folder, listing, exists, copy, rename and remove methods on the GUI thread.
// The plain file operations share no state.
class VOMOD_EXPORT RNFileManager : public WEXAModule
{
    Q_OBJECT
public:
    RNFileManager();
    ~RNFileManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;

    // The MIME type name the MIME database finds for the file,
    // "application/octet-stream" when it finds none. Thread-safe.
    QString mimeTypeOfPath(const QString &path) const;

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

private:
    Q_DECLARE_PRIVATE(RNFileManager)
    QScopedPointer<RNFileManagerPrivate> d_ptr;
};

#endif // RNFILEMANAGER_H
