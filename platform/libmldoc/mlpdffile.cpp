// libmldocpdf: PDF files through poppler-qt5, behind MlPdfFile.
#include "mlpdffile_p.h"

#include <QtCore/QFile>
#include <QtCore/QVariant>
#include <poppler-qt5.h>

#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

// The process's resident memory in bytes, read from statm (an open
// /proc/self/statm), 0 when it cannot be read.
qint64 residentBytes(int statm)
{
    static const qint64 pageBytes = ::sysconf(_SC_PAGESIZE);
    char text[128];
    const ssize_t n = statm < 0 ? -1 : ::pread(statm, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    // "size resident shared ...", in pages.
    const char *at = text;
    while (*at && *at != ' ')
        ++at;
    return qint64(strtoll(at, nullptr, 10)) * pageBytes;
}

// What a render's polls look at: its caller's flag and the memory its
// drawing takes (without a descriptor left for statm, none). Owned by the
// render's thread.
struct RenderWatch
{
    RenderWatch() : statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)) { baseline = residentBytes(statm); }
    ~RenderWatch()
    {
        if (statm >= 0)
            ::close(statm);
    }
    RenderWatch(const RenderWatch &) = delete;
    RenderWatch &operator=(const RenderWatch &) = delete;

    const int statm;
    const QAtomicInt *abort = nullptr;
    qint64 baseline = 0;
    qint64 budget = 0;
    unsigned polls = 0;
    bool overBudget = false;
};

// Poppler asks this every few drawing operators while it renders. poppler
// takes what a page's drawing state asks for (each nested save of the
// graphics state copies it: 200 000 of them take gigabytes), so the render
// stops once the process has grown by its budget. The memory is read every
// 16th poll: a few hundred operators in between, a few MB.
bool shouldAbortRender(const QVariant &payload)
{
    auto *watch = reinterpret_cast<RenderWatch *>(payload.value<quintptr>());
    if (watch->abort && watch->abort->loadAcquire() != 0)
        return true;
    if ((++watch->polls & 15) == 0 && watch->baseline > 0
        && residentBytes(watch->statm) - watch->baseline > watch->budget) {
        watch->overBudget = true;
        return true;
    }
    return false;
}

class PopplerFile final : public MlPdfFile
{
public:
    PopplerFile(std::unique_ptr<QFile> file, std::unique_ptr<Poppler::Document> document)
        : file(std::move(file)), pdf(std::move(document))
    {
    }

    int declaredPageCount() const override { return pdf->numPages(); }

    bool readPage(int index, QSizeF *points) const override
    {
        std::unique_ptr<Poppler::Page> page(pdf->page(index));
        if (!page)
            return false;
        *points = page->pageSizeF();
        return true;
    }

    QVector<QPair<QString, int>> outline(int maxItems) const override
    {
        QVector<QPair<QString, int>> result;
        const QVector<Poppler::OutlineItem> items = pdf->outline();
        // poppler finds an entry's page by walking every page the file
        // declares.
        const int count = qMin(items.size(), qMax(0, maxItems));
        result.reserve(count);
        for (int i = 0; i < count; ++i) {
            const Poppler::OutlineItem &item = items.at(i);
            int target = -1;
            if (const auto dest = item.destination())
                target = dest->pageNumber() - 1;
            result.append(qMakePair(item.name(), target));
        }
        return result;
    }

    QImage render(int index, double dpi, int rotation, const QAtomicInt *abort, qint64 budget,
                  bool *overBudget) const override
    {
        std::unique_ptr<Poppler::Page> page(pdf->page(index));
        if (!page)
            return QImage();
        Poppler::Page::Rotation rotate = Poppler::Page::Rotate0;
        switch (rotation) {
        case 90: rotate = Poppler::Page::Rotate90; break;
        case 180: rotate = Poppler::Page::Rotate180; break;
        case 270: rotate = Poppler::Page::Rotate270; break;
        default: break;
        }
        RenderWatch watch;
        watch.abort = abort;
        watch.budget = budget;
        QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, rotate, nullptr, nullptr, shouldAbortRender,
                                           QVariant::fromValue(quintptr(&watch)));
        *overBudget = watch.overBudget;
        if (watch.overBudget) {
            // What the drawing took is free again: given back to the system,
            // the next render's budget starts from what is in use.
            image = QImage();
            malloc_trim(0);
        }
        return image;
    }

private:
    // Read by poppler for as long as the document is open.
    std::unique_ptr<QFile> file;
    std::unique_ptr<Poppler::Document> pdf;
};

} // namespace

extern "C" Q_DECL_EXPORT MlPdfFile *mldoc_open_pdf(int fd, QString *error)
{
    // poppler reads the file checked by the caller, not whatever its path
    // names by now (a FIFO, say, which would block it).
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file->errorString();
        return nullptr;
    }
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(file.get()));
    if (!pdf) {
        *error = QStringLiteral("not a readable PDF document");
        return nullptr;
    }
    if (pdf->isLocked()) {
        *error = QStringLiteral("the document is password protected");
        return nullptr;
    }
    pdf->setRenderHint(Poppler::Document::Antialiasing);
    pdf->setRenderHint(Poppler::Document::TextAntialiasing);
    pdf->setRenderHint(Poppler::Document::TextHinting);
    if (pdf->numPages() < 0) {
        *error = QStringLiteral("not a readable PDF document");
        return nullptr;
    }
    return new PopplerFile(std::move(file), std::move(pdf));
}
