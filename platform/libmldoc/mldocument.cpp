#include "mldocument_p.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QtMath>
#include <poppler-qt5.h>

namespace {

// Poppler asks this while it renders; the payload carries the caller's flag.
bool shouldAbortRender(const QVariant &payload)
{
    const auto *flag = reinterpret_cast<const QAtomicInt *>(payload.value<quintptr>());
    return flag && flag->loadAcquire() != 0;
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
    pdf.reset(Poppler::Document::load(path));
    if (!pdf) {
        error = QStringLiteral("not a readable PDF document");
        return false;
    }
    if (pdf->isLocked()) {
        error = QStringLiteral("the document is password protected");
        pdf.reset();
        return false;
    }
    pdf->setRenderHint(Poppler::Document::Antialiasing);
    pdf->setRenderHint(Poppler::Document::TextAntialiasing);
    pdf->setRenderHint(Poppler::Document::TextHinting);

    const int count = pdf->numPages();
    if (count < 0) {
        error = QStringLiteral("not a readable PDF document");
        pdf.reset();
        return false;
    }
    // Page sizes are read once here, on the loading thread, so that callers on
    // the GUI thread ask for them without touching poppler.
    pages.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Poppler::Page> page(pdf->page(i));
        const QSizeF points = page ? page->pageSizeF() : QSizeF();
        pages.push_back(makePage(i, points));
    }
    const QVector<Poppler::OutlineItem> items = pdf->outline();
    outlines.reserve(items.size());
    for (const Poppler::OutlineItem &item : items) {
        int target = -1;
        if (const auto dest = item.destination())
            target = dest->pageNumber() - 1;
        outlines.append(MlOutline(item.name(), target));
    }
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
    std::unique_ptr<Poppler::Page> page(pdf->page(index));
    if (!page)
        return QImage();
    Poppler::Page::Rotation rotate = Poppler::Page::Rotate0;
    switch (normalRotation(rotation)) {
    case 90: rotate = Poppler::Page::Rotate90; break;
    case 180: rotate = Poppler::Page::Rotate180; break;
    case 270: rotate = Poppler::Page::Rotate270; break;
    default: break;
    }
    const double dpi = 72.0 * scale;
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, rotate, nullptr, nullptr,
                                       abort ? shouldAbortRender : nullptr,
                                       QVariant::fromValue(quintptr(abort)));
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
