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
// The caller serialises every call on one file.
class MlPdfFile
{
public:
    virtual ~MlPdfFile() = default;
    // The count the file declares: poppler believes it, whatever pages the
    // file holds.
    virtual int declaredPageCount() const = 0;
    // Whether the file holds page index (its page tree reaches it, the pages
    // before it read first), with its size in points (empty when poppler
    // cannot read it).
    virtual bool readPage(int index, QSizeF *points) const = 0;
    // The first maxItems entries of the outline: each entry's title and its
    // target page (0-based, -1 none).
    virtual QVector<QPair<QString, int>> outline(int maxItems) const = 0;
    // Renders page index at dpi, turned by rotation (0, 90, 180 or 270);
    // poppler polls abort (may be null) while it renders. The drawing stops,
    // *overBudget set, once the process's resident memory has grown by more
    // than budget bytes since the render began.
    virtual QImage render(int index, double dpi, int rotation, const QAtomicInt *abort, qint64 budget,
                          bool *overBudget) const = 0;
};

// The entry of libmldocpdf: reads the document from fd, an open regular file
// (wexa_open_regular) that it takes over, or answers null with the reason in
// error.
#define MLPDF_LIBRARY "libmldocpdf.so"
#define MLPDF_ENTRY "mldoc_open_pdf"
typedef MlPdfFile *(*MlPdfOpenFunction)(int fd, QString *error);

#endif // MLPDFFILE_P_H
