#ifndef MLDOCUMENT_P_H
#define MLDOCUMENT_P_H

#include "mldocument.h"

#include <QtCore/QMutex>
#include <memory>
#include <vector>

class MlPdfFile;

// The loaded state of a document. Written once by ensureLoaded() under the
// mutex; the page list and outlines are read-only afterwards. Every call into
// poppler holds the mutex, so pages of one document never render at the same
// time. The PDF reader (poppler) is loaded with the first document opened.
class MlDocumentPrivate
{
public:
    explicit MlDocumentPrivate(const QString &path);
    ~MlDocumentPrivate();

    bool load();
    QImage renderPage(int index, double scale, int rotation, const QAtomicInt *abort);
    MlDocPage *makePage(int index, const QSizeF &points);

    const QString path;
    bool supported = false;
    mutable QMutex mutex;
    QAtomicInt state; // 0 not tried, 1 loaded, 2 failed
    QString error;
    std::unique_ptr<MlPdfFile> pdf;
    std::vector<MlDocPage *> pages;
    QVector<MlOutline> outlines;
};

#endif // MLDOCUMENT_P_H
