#ifndef MLPDFFILE_P_H
#define MLPDFFILE_P_H

#include <QtCore/QAtomicInt>
#include <QtCore/QPair>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtGui/QImage>

// One open PDF file. poppler, with the libraries it brings (NSS, lcms,
// OpenJPEG, ...), lives in libmldocpdf alone, which libmldoc loads when the
// first PDF document is opened: a process that opens none does not load it.
// libmldocpdf uses poppler's own classes (not poppler-qt5, which takes the
// count a file declares for its pages and cannot weigh an image before it
// is decoded). The caller serialises every call on one file.
class MlPdfFile
{
public:
    virtual ~MlPdfFile() = default;
    // The count the root of the page tree declares, whatever pages it holds.
    virtual int declaredPageCount() const = 0;
    // Whether the page tree holds page index (the pages before it read
    // first; no more than the limit the file was opened with), with its
    // size in points.
    virtual bool readPage(int index, QSizeF *points) const = 0;
    // The first maxItems entries of the outline: each entry's title and its
    // target page (0-based, -1 none).
    virtual QVector<QPair<QString, int>> outline(int maxItems) const = 0;
    // Renders page index at dpi, turned by rotation (0, 90, 180 or 270);
    // poppler polls abort (may be null) while it renders. The drawing stops,
    // *overBudget set, once the process's resident memory has grown by more
    // than budget bytes since the render began, or before an image whose
    // decoding and drawing would take more than is left.
    virtual QImage render(int index, double dpi, int rotation, const QAtomicInt *abort, qint64 budget,
                          bool *overBudget) const = 0;
};

// The entry of libmldocpdf: reads the document from fd, an open regular file
// (wexa_open_regular) that it takes over, holding at most pageLimit pages, or
// answers null with the reason in error.
#define MLPDF_LIBRARY "libmldocpdf.so"
#define MLPDF_ENTRY "mldoc_open_pdf"
typedef MlPdfFile *(*MlPdfOpenFunction)(int fd, int pageLimit, QString *error);

#endif // MLPDFFILE_P_H
