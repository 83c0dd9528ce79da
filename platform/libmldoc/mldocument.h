#ifndef MLDOCUMENT_H
#define MLDOCUMENT_H

#include "mlobject.h"

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>
#include <QtGui/QImage>

class MlDocument;
class MlDocumentPrivate;

// One entry of a document's outline (its bookmarks): the title text and the
// 0-based page it points to (-1 when it names no page).
class MLDOC_EXPORT MlOutline
{
public:
    MlOutline() = default;
    MlOutline(const QString &title, int page) : m_title(title), m_page(page) {}

    QString title() const { return m_title; }
    int page() const { return m_page; }

private:
    QString m_title;
    int m_page = -1;
};

// One page of an opened document, owned by its document. Its size is read
// when the document loads, so size() is answered on any thread without
// touching the file; render() answers on the calling thread (the courseware
// worker), and the renders of one document are serialised.
class MLDOC_EXPORT MlDocPage : public MlObject
{
public:
    int index() const { return m_index; }
    // Size in points (1/72 inch), with the page's own rotation applied.
    QSizeF pointSize() const { return m_points; }
    // Size in pixels at scale (1.0: one pixel per point) and a further
    // rotation in degrees (multiples of 90).
    QSize size(double scale, int rotation) const;
    // The page at that scale and rotation. With an abort flag the page is
    // drawn on a thread of the library's, and when the flag becomes non-zero
    // render() answers a null image at once, even while poppler is inside
    // one long drawing operation (which then ends on its own, unseen). The
    // application's destruction stops those renders; when one is still
    // drawing as the process exits (one long operation again), the process
    // ends without the libraries' destructors, with its exit code. Without
    // an application such a render answers a null image.
    // What a render may cost is bounded, null and a warning beyond: a
    // picture of more than wexa_max_decoded_pixels() pixels is not drawn,
    // and a drawing that grows the process by more than 256 MiB beyond
    // twice its picture is stopped (poppler takes what a page's drawing
    // state asks for), before an image that would take more than is left
    // is decoded; such a page is not drawn again.
    QImage render(double scale, int rotation, const QAtomicInt *abort = nullptr) const;

private:
    friend class MlDocumentPrivate;
    MlDocPage(MlDocumentPrivate *doc, int index, const QSizeF &points);
    ~MlDocPage() override;

    MlDocumentPrivate *m_doc;
    int m_index;
    QSizeF m_points;
};

// An opened document, reference-counted: whoever got it from the factory
// holds one reference and drops it with release(). Loading happens once, in
// ensureLoaded(), on the calling thread; the queries after it are safe on
// any thread.
class MLDOC_EXPORT MlDocument : public MlSharedObject
{
public:
    QString filePath() const;
    // Opens the file on the first call; true while it opened and is readable.
    bool ensureLoaded();
    bool isLoaded() const;
    // The reason of a failed open; empty otherwise.
    QString errorString() const;
    // The pages the file holds (its page tree reaches them), whatever count
    // it declares, and at most 10000: the first ones, with a warning.
    int pageCount() const;
    // The top-level outline entries in document order.
    QVector<MlOutline> outlines() const;
    // The page of that 0-based index, owned by the document; null when out of
    // range or not loaded.
    MlDocPage *page(int index) const;

private:
    friend class MlDocFactory;
    friend class MlDocPage;
    explicit MlDocument(const QString &path);
    ~MlDocument() override;

    QScopedPointer<MlDocumentPrivate> d;
};

// Opens documents. Lives on the thread that made it; createDocument() may be
// called from any thread.
class MLDOC_EXPORT MlDocFactory : public QObject
{
    Q_OBJECT
public:
    explicit MlDocFactory(QObject *parent = nullptr);
    ~MlDocFactory() override;

    // Registers the built-in document formats (PDF).
    void registerAllPlugins();
    // File suffixes (lower case) of the registered formats.
    QStringList supportedSuffixes() const;
    // A new document for the path, never null; the caller holds its one
    // reference. Nothing is read yet: a failure shows in ensureLoaded().
    MlDocument *createDocument(const QString &path);

private:
    QStringList m_suffixes;
};

#endif // MLDOCUMENT_H
