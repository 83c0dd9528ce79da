#ifndef MLDOCUMENT_P_H
#define MLDOCUMENT_P_H

#include "mldocument.h"

#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <memory>
#include <vector>

class MlPdfFile;

// The open PDF file and the lock that every call into poppler holds, so
// that pages of one document never render at the same time. Shared by the
// document and its renders: a render its caller gave up runs on, holding
// the file, until poppler returns (MlDocumentPrivate::renderPage).
struct MlPdfShared
{
    QMutex mutex;
    std::unique_ptr<MlPdfFile> file;
    // Set while a render its caller gave up on may still hold the file.
    QAtomicInt abandoned;
};

// The loaded state of a document. Written once by ensureLoaded() under the
// mutex; the page list and outlines are read-only afterwards, and the file is
// replaced, under the mutex, only while a render given up on holds it. The
// PDF reader (poppler) is loaded with the first document opened.
class MlDocumentPrivate
{
public:
    explicit MlDocumentPrivate(const QString &path);
    ~MlDocumentPrivate();

    bool load();
    QImage renderPage(int index, double scale, int rotation, const QAtomicInt *abort);
    MlDocPage *makePage(int index, const QSizeF &points);
    // The file that renders use now (loaded).
    std::shared_ptr<MlPdfShared> currentFile();

    const QString path;
    bool supported = false;
    mutable QMutex mutex;
    QAtomicInt state; // 0 not tried, 1 loaded, 2 failed
    QString error;
    std::shared_ptr<MlPdfShared> pdf;
    std::vector<MlDocPage *> pages;
    QVector<MlOutline> outlines;
    // Pages whose drawing went past its memory budget; guarded by mutex.
    QSet<int> overBudgetPages;
};

#endif // MLDOCUMENT_P_H
