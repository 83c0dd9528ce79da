#include "mldocument_p.h"
#include "mlpdffile_p.h"
#include "mlrenderpool_p.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QWaitCondition>
#include <QtCore/QtMath>

#include <voload.h>
#include <wexaimage.h>
#include <wexautils.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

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

// The most pages a document shows: what a courseware costs grows with its
// pages (the reader's and the board's records of each), and a file of a few
// KB may hold a hundred thousand of them.
const int MaxPages = 10000;

// Opens the PDF at path through libmldocpdf: only a regular file, opened
// without blocking on what is none (a FIFO), and checked before poppler is
// loaded for it.
std::unique_ptr<MlPdfFile> openPdf(const QString &path, QString *error)
{
    const int fd = wexa_open_regular(path, O_RDONLY, error);
    if (fd < 0)
        return nullptr;
    const PdfLibrary &library = pdfLibrary();
    if (!library.open) {
        ::close(fd);
        *error = library.error;
        return nullptr;
    }
    // One page past the most shown tells whether there are more.
    return std::unique_ptr<MlPdfFile>(library.open(fd, MaxPages + 1, error));
}

int normalRotation(int rotation)
{
    return ((rotation % 360) + 360) % 360 / 90 * 90;
}

// How often a caller waiting for its render looks at its abort flag.
const int AbortPollMs = 10;

// What a page's drawing may take beyond twice its picture (a group of the
// page drawn apart, say): poppler copies the whole graphics state at each
// nested save, and 200 000 of them, a page of 400 KB, take over a gigabyte.
const qint64 DrawingBudget = qint64(256) << 20;

// One render on the pool and its outcome, shared by the caller and the pool
// thread that runs it. The task holds the file it draws with: a render its
// caller gave up on goes on with it.
class RenderJob final : public MlRenderTask
{
public:
    RenderJob(std::shared_ptr<MlPdfShared> pdf, int index, double dpi, int rotation, qint64 budget)
        : pdf(std::move(pdf)), index(index), dpi(dpi), rotation(rotation), budget(budget)
    {
    }

    void run() override
    {
        QImage drawn;
        bool beyond = false;
        {
            QMutexLocker lock(&pdf->mutex);
            if (!abort.loadAcquire())
                drawn = pdf->file->render(index, dpi, rotation, &abort, budget, &beyond);
        }
        QMutexLocker lock(&mutex);
        if (givenUp) {
            pdf->abandoned.storeRelease(0);
            // Gives back the thread its caller lent out when it gave up.
            MlRenderPool::instance()->giveBackThread();
        }
        image = std::move(drawn);
        overBudget = beyond;
        done = true;
        finished.wakeAll();
    }

    const std::shared_ptr<MlPdfShared> pdf;
    const int index;
    const double dpi;
    const int rotation;
    const qint64 budget;
    QMutex mutex;
    QWaitCondition finished;
    // Guarded by mutex.
    bool done = false;
    bool givenUp = false;
    bool overBudget = false;
    QImage image;
};

// Renders on a pool thread while the caller waits for the picture or its
// abort flag, whichever comes first. poppler polls an abort flag only
// between the page's drawing operators, and one operator (an image of
// 100000 x 100000 pixels, say) may draw for minutes; a caller that gives up
// returns at once, tells the render to stop, and leaves it to end on its
// own with the file it holds (mlrenderpool_p.h).
QImage renderAbandonable(const std::shared_ptr<MlPdfShared> &pdf, int index, double dpi, int rotation,
                         const QAtomicInt *abort, qint64 budget, bool *overBudget)
{
    const auto job = std::make_shared<RenderJob>(pdf, index, dpi, rotation, budget);
    if (!MlRenderPool::instance()->start(job)) {
        qCWarning(mldocLog(), "page render refused: no application to wait for it at its end");
        return QImage();
    }
    QMutexLocker lock(&job->mutex);
    while (!job->done) {
        if (abort->loadAcquire()) {
            job->abort.storeRelease(1);
            job->givenUp = true;
            pdf->abandoned.storeRelease(1);
            // The render may hold its pool thread for minutes: one more
            // thread may run meanwhile, so that renders given up on never
            // fill the pool and hold back the ones that are wanted.
            MlRenderPool::instance()->lendThread();
            return QImage();
        }
        job->finished.wait(&job->mutex, AbortPollMs);
    }
    // Stopped by a flag (the caller's, or the application's end), poppler
    // answers the part drawn so far.
    if (abort->loadAcquire() || job->abort.loadAcquire())
        return QImage();
    *overBudget = job->overBudget;
    return std::move(job->image);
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
    // Closes the file unless a render still holds it.
    MlRenderPool::DirectCall call;
    pdf.reset();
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
    QElapsedTimer timer;
    timer.start();
    // No render runs before the load has ended: the file is used unlocked.
    std::unique_ptr<MlPdfFile> file = openPdf(path, &error);
    if (!file)
        return false;
    pdf = std::make_shared<MlPdfShared>();
    pdf->file = std::move(file);
    const MlPdfFile *reader = pdf->file.get();
    // The pages are those the page tree holds, in order, whatever count it
    // declares (one page may declare ten million, two pages one). Their
    // sizes are read once here, on the loading thread, so that callers on
    // the GUI thread ask for them without touching poppler.
    const int declared = reader->declaredPageCount();
    QSizeF points;
    for (int i = 0; i < MaxPages && reader->readPage(i, &points); ++i)
        pages.push_back(makePage(i, points));
    const int count = int(pages.size());
    if (count == MaxPages && reader->readPage(MaxPages, &points))
        qCWarning(mldocLog(), "more than %d pages: %s: the first %d are shown", MaxPages, qUtf8Printable(path),
                  MaxPages);
    else if (count != declared)
        qCDebug(mldocLog(), "%s declares %d pages and holds %d", qUtf8Printable(path), declared, count);
    // A step of the outline takes one page at least.
    const QVector<QPair<QString, int>> items = reader->outline(count);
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
    // Loaded (acquire): the pages were written before and stay.
    if (state.loadAcquire() != 1 || index < 0 || index >= int(pages.size()))
        return QImage();
    if (abort && abort->loadAcquire())
        return QImage();
    // The page's picture: a page may declare any size.
    const QSize size = pages[size_t(index)]->size(scale, rotation);
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > wexa_max_decoded_pixels()) {
        qCWarning(mldocLog(), "page too large to draw: %dx%d: %s: page %d", size.width(), size.height(),
                  qUtf8Printable(path), index);
        return QImage();
    }
    {
        QMutexLocker lock(&mutex);
        if (overBudgetPages.contains(index))
            return QImage();
    }
    // Also while a pool thread renders: this thread may open the file anew
    // and may be the last to let go of it.
    MlRenderPool::DirectCall call;
    const double dpi = 72.0 * scale;
    const qint64 budget = DrawingBudget + 2 * 4 * pixels;
    const std::shared_ptr<MlPdfShared> file = currentFile();
    bool overBudget = false;
    QImage image;
    if (!abort) {
        QMutexLocker lock(&file->mutex);
        image = file->file->render(index, dpi, normalRotation(rotation), nullptr, budget, &overBudget);
    } else {
        image = renderAbandonable(file, index, dpi, normalRotation(rotation), abort, budget, &overBudget);
    }
    if (overBudget) {
        // Its drawing takes as much at any scale: it is not drawn again.
        qCWarning(mldocLog(), "page drawing stopped past %lld MiB: %s: page %d", budget >> 20, qUtf8Printable(path),
                  index);
        QMutexLocker lock(&mutex);
        overBudgetPages.insert(index);
    }
    return image;
}

std::shared_ptr<MlPdfShared> MlDocumentPrivate::currentFile()
{
    QMutexLocker lock(&mutex);
    if (pdf->abandoned.loadAcquire()) {
        // A render given up on still draws with the file, maybe for minutes:
        // the renders after it read the file anew rather than wait for it.
        QString reason;
        std::unique_ptr<MlPdfFile> file = openPdf(path, &reason);
        if (file) {
            pdf = std::make_shared<MlPdfShared>();
            pdf->file = std::move(file);
        }
    }
    return pdf;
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
    if (d->state.loadAcquire() == 0) {
        MlRenderPool::DirectCall call;
        d->state.storeRelease(d->load() ? 1 : 2);
    }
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
