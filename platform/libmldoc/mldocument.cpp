#include "mldocument_p.h"
#include "mlpdffile_p.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtMath>

#include <voload.h>

#include <dlfcn.h>

namespace {

struct PdfLibrary
{
    MlPdfOpenFunction open = nullptr;
    QString error;
};

// Loads libmldocpdf once, on the first PDF opened (on whichever thread
// opens it), and keeps it loaded for the rest of the process: beside this
// library first (where it is built and installed), then along the library
// search path; a file cut short is refused (voload.h).
const PdfLibrary &pdfLibrary()
{
    static const PdfLibrary library = [] {
        PdfLibrary result;
        QByteArray error;
        void *handle = voOpenLibraryBeside(reinterpret_cast<const void *>(&pdfLibrary), MLPDF_LIBRARY,
                                           RTLD_NOW | RTLD_LOCAL, &error);
        if (handle) {
            result.open = reinterpret_cast<MlPdfOpenFunction>(dlsym(handle, MLPDF_ENTRY));
            if (!result.open)
                error = dlerror();
        }
        if (!result.open) {
            result.error = QStringLiteral("cannot load the PDF reader: %1").arg(QString::fromLocal8Bit(error));
            qCWarning(mldocLog(), "cannot load %s: %s", MLPDF_LIBRARY, error.constData());
        }
        return result;
    }();
    return library;
}

int normalRotation(int rotation)
{
    return ((rotation % 360) + 360) % 360 / 90 * 90;
}

} // namespace

// ---- MlDocPage ---------------------------------------------------------------

MlDocPage::MlDocPage(MlDocumentPrivate *doc, int index, const QSizeF &points)
    : MlObject("MlDocPage")
    , m_doc(doc)
    , m_index(index)
    , m_points(points)
{
}

MlDocPage::~MlDocPage() = default;

QSize MlDocPage::size(double scale, int rotation) const
{
    if (!(scale > 0) || !qIsFinite(scale))
        return QSize();
    QSize result(qCeil(m_points.width() * scale - 0.001), qCeil(m_points.height() * scale - 0.001));
    const int r = normalRotation(rotation);
    if (r == 90 || r == 270)
        result.transpose();
    return result;
}

QImage MlDocPage::render(double scale, int rotation, const QAtomicInt *abort) const
{
    return m_doc->renderPage(m_index, scale, rotation, abort);
}

// ---- MlDocumentPrivate -------------------------------------------------------

MlDocumentPrivate::MlDocumentPrivate(const QString &path)
    : path(path)
{
}

MlDocumentPrivate::~MlDocumentPrivate()
{
    for (MlDocPage *page : pages)
        delete page;
}

MlDocPage *MlDocumentPrivate::makePage(int index, const QSizeF &points)
{
    return new MlDocPage(this, index, points);
}

bool MlDocumentPrivate::load()
{
    if (!supported) {
        error = QStringLiteral("unsupported document format: %1").arg(QFileInfo(path).suffix());
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("file not found");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    const PdfLibrary &library = pdfLibrary();
    if (!library.open) {
        error = library.error;
        return false;
    }
    pdf.reset(library.open(path, &error));
    if (!pdf)
        return false;
    const int count = pdf->pageCount();
    // Page sizes are read once here, on the loading thread, so that callers on
    // the GUI thread ask for them without touching poppler.
    pages.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        pages.push_back(makePage(i, pdf->pageSize(i)));
    const QVector<QPair<QString, int>> items = pdf->outline();
    outlines.reserve(items.size());
    for (const QPair<QString, int> &item : items)
        outlines.append(MlOutline(item.first, item.second));
    qCDebug(mldocLog(), "loaded %s: %d pages, %d outlines in %lld ms", qUtf8Printable(path), count,
            int(outlines.size()), qint64(timer.elapsed()));
    return true;
}

QImage MlDocumentPrivate::renderPage(int index, double scale, int rotation, const QAtomicInt *abort)
{
    if (!(scale > 0) || !qIsFinite(scale) || scale > 64)
        return QImage();
    QMutexLocker lock(&mutex);
    if (state.loadAcquire() != 1 || index < 0 || index >= int(pages.size()))
        return QImage();
    if (abort && abort->loadAcquire())
        return QImage();
    const double dpi = 72.0 * scale;
    QImage image = pdf->render(index, dpi, normalRotation(rotation), abort);
    if (abort && abort->loadAcquire())
        return QImage();
    return image;
}

// ---- MlDocument --------------------------------------------------------------

MlDocument::MlDocument(const QString &path)
    : MlSharedObject("MlDocument")
    , d(new MlDocumentPrivate(path))
{
}

MlDocument::~MlDocument() = default;

QString MlDocument::filePath() const
{
    return d->path;
}

bool MlDocument::ensureLoaded()
{
    QMutexLocker lock(&d->mutex);
    if (d->state.loadAcquire() == 0)
        d->state.storeRelease(d->load() ? 1 : 2);
    return d->state.loadAcquire() == 1;
}

bool MlDocument::isLoaded() const
{
    return d->state.loadAcquire() == 1;
}

QString MlDocument::errorString() const
{
    QMutexLocker lock(&d->mutex);
    return d->error;
}

int MlDocument::pageCount() const
{
    return isLoaded() ? int(d->pages.size()) : 0;
}

QVector<MlOutline> MlDocument::outlines() const
{
    return isLoaded() ? d->outlines : QVector<MlOutline>();
}

MlDocPage *MlDocument::page(int index) const
{
    if (!isLoaded() || index < 0 || index >= int(d->pages.size()))
        return nullptr;
    return d->pages[size_t(index)];
}

// ---- MlDocFactory ------------------------------------------------------------

MlDocFactory::MlDocFactory(QObject *parent)
    : QObject(parent)
{
}

MlDocFactory::~MlDocFactory() = default;

void MlDocFactory::registerAllPlugins()
{
    if (!m_suffixes.contains(QLatin1String("pdf")))
        m_suffixes.append(QStringLiteral("pdf"));
}

QStringList MlDocFactory::supportedSuffixes() const
{
    return m_suffixes;
}

MlDocument *MlDocFactory::createDocument(const QString &path)
{
    auto *doc = new MlDocument(path);
    doc->d->supported = m_suffixes.contains(QFileInfo(path).suffix().toLower());
    return doc;
}
