// libmldocpdf: PDF files through poppler-qt5, behind MlPdfFile.
#include "mlpdffile_p.h"

#include <QtCore/QFile>
#include <QtCore/QVariant>
#include <poppler-qt5.h>

#include <memory>
#include <unistd.h>

namespace {

// Poppler asks this while it renders; the payload carries the caller's flag.
bool shouldAbortRender(const QVariant &payload)
{
    const auto *flag = reinterpret_cast<const QAtomicInt *>(payload.value<quintptr>());
    return flag && flag->loadAcquire() != 0;
}

class PopplerFile final : public MlPdfFile
{
public:
    PopplerFile(std::unique_ptr<QFile> file, std::unique_ptr<Poppler::Document> document)
        : file(std::move(file)), pdf(std::move(document))
    {
    }

    int pageCount() const override { return pdf->numPages(); }

    QSizeF pageSize(int index) const override
    {
        std::unique_ptr<Poppler::Page> page(pdf->page(index));
        return page ? page->pageSizeF() : QSizeF();
    }

    QVector<QPair<QString, int>> outline() const override
    {
        QVector<QPair<QString, int>> result;
        const QVector<Poppler::OutlineItem> items = pdf->outline();
        result.reserve(items.size());
        for (const Poppler::OutlineItem &item : items) {
            int target = -1;
            if (const auto dest = item.destination())
                target = dest->pageNumber() - 1;
            result.append(qMakePair(item.name(), target));
        }
        return result;
    }

    QImage render(int index, double dpi, int rotation, const QAtomicInt *abort) const override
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
        return page->renderToImage(dpi, dpi, -1, -1, -1, -1, rotate, nullptr, nullptr,
                                   abort ? shouldAbortRender : nullptr, QVariant::fromValue(quintptr(abort)));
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
