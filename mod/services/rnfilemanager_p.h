#ifndef RNFILEMANAGER_P_H
#define RNFILEMANAGER_P_H

#include "rnfilemanager.h"

#include <QtCore/QMimeDatabase>

class RNFileManagerPrivate
{
public:
    explicit RNFileManagerPrivate(RNFileManager *q) : q_ptr(q) {}

    // Whole-file reading and writing; the texts are the error answers.
    static QString writeWhole(const QString &path, const QByteArray &content);
    static QString readWhole(const QString &path, QByteArray *content);
    // Copies one file over an existing entry at `to` in one step: the old
    // content stays when the copy fails.
    static bool copyReplacing(const QString &from, const QString &to);

    RNFileManager *q_ptr;
    QMimeDatabase mimeDatabase;
};

#endif // RNFILEMANAGER_P_H
