// libmldocpdf: PDF files through poppler's own classes, behind MlPdfFile.
#include "mlpdffile_p.h"
#include "mlpdfrender_p.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>

#include <Catalog.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <Link.h>
#include <Outline.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <XRef.h>
#include <goo/gfile.h>
#include <splash/SplashBitmap.h>

#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcMlDocPdf, "mldoc.pdf", QtInfoMsg)

// poppler's complaints about a file it reads anyway.
void popplerMessage(ErrorCategory, Goffset pos, const char *message)
{
    qCDebug(lcMlDocPdf, "poppler (%lld): %s", qint64(pos), message);
}

bool abortRender(void *watch)
{
    return static_cast<MlRenderWatch *>(watch)->shouldAbort();
}

// poppler takes the count the root of the page tree declares for the pages
// the tree holds: none when it is above the file's object count, and no more
// than it when the tree holds more. The root is replaced, in the document's
// cross-reference only, by a copy that declares limit (or the object count
// when lower): poppler then walks the tree for each page asked for and finds
// as many as it holds. Answers the declared count.
int countPagesOfTree(PDFDoc *doc, int limit)
{
    XRef *xref = doc->getXRef();
    Object catalog = xref->getCatalog();
    if (!catalog.isDict())
        return 0;
    const Object &rootRef = catalog.dictLookupNF("Pages");
    if (!rootRef.isRef())
        return 0;
    Object root = xref->fetch(rootRef.getRef());
    if (!root.isDict())
        return 0;
    const Object declared = root.dictLookup("Count");
    // A root that is itself a page without a count is read as that page.
    if (!declared.isNum() && root.dictIs("Page"))
        return 1;
    Object counted(root.getDict()->copy(xref));
    counted.dictSet("Count", Object(qMax(0, qMin(limit, xref->getNumObjects()))));
    xref->setModifiedObject(&counted, rootRef.getRef());
    return declared.isNum() ? int(qBound(-1.0, declared.getNum(), double(INT_MAX))) : 0;
}

class PopplerFile final : public MlPdfFile
{
public:
    PopplerFile(std::unique_ptr<GlobalParamsIniter> globals, std::unique_ptr<GooFile> file,
                std::unique_ptr<PDFDoc> doc, int declared)
        : globals(std::move(globals)), file(std::move(file)), doc(std::move(doc)), declared(declared)
    {
    }

    int declaredPageCount() const override { return declared; }

    bool readPage(int index, QSizeF *points) const override
    {
        Page *page = pageAt(index);
        if (!page)
            return false;
        // As poppler-qt5 gives it: the crop box, turned with the page.
        const bool turned = page->getRotate() == 90 || page->getRotate() == 270;
        *points = turned ? QSizeF(page->getCropHeight(), page->getCropWidth())
                         : QSizeF(page->getCropWidth(), page->getCropHeight());
        return true;
    }

    QVector<QPair<QString, int>> outline(int maxItems) const override
    {
        QVector<QPair<QString, int>> result;
        Outline *outline = doc->getOutline();
        const std::vector<OutlineItem *> *items = outline ? outline->getItems() : nullptr;
        if (!items)
            return result;
        // An entry's page by its reference, among the pages read.
        QHash<QPair<int, int>, int> pages;
        for (int i = 0;; ++i) {
            const Ref *ref = pageAt(i) ? doc->getCatalog()->getPageRef(i + 1) : nullptr;
            if (!ref)
                break;
            pages.insert(qMakePair(ref->num, ref->gen), i);
        }
        const int count = qMin(int(items->size()), qMax(0, maxItems));
        result.reserve(count);
        for (int i = 0; i < count; ++i) {
            const OutlineItem *item = items->at(size_t(i));
            int length = item->getTitleLength();
            if (length > 0 && item->getTitle()[length - 1] == 0)
                --length;
            const QString title = QString::fromUcs4(reinterpret_cast<const uint *>(item->getTitle()), length);
            result.append(qMakePair(title, target(item->getAction(), pages)));
        }
        return result;
    }

    QImage render(int index, double dpi, int rotation, const QAtomicInt *abort, qint64 budget,
                  bool *overBudget) const override
    {
        Page *page = pageAt(index);
        if (!page)
            return QImage();
        MlRenderWatch watch(abort, budget);
        // poppler decodes some images before it asks to draw them: those are
        // weighed first, once a page, against what is left beside the
        // picture.
        const qint64 picture = qint64(page->getCropWidth() * dpi / 72 + 2) * qint64(page->getCropHeight() * dpi / 72 + 2) * 4;
        qint64 decoded = 0;
        if (!decodedBeforeDrawing(index, page, budget, watch, &decoded))
            return QImage(); // given up while the page was weighed
        if (decoded > budget - picture) {
            *overBudget = true;
            return QImage();
        }
        SplashColor paper = {255, 255, 255};
        MlSplashOutputDev output(paper, &watch);
        // The hints the board's pictures have always been drawn with.
        output.setFontAntialias(true);
        output.setVectorAntialias(true);
        output.setFreeTypeHinting(true, false);
        output.startDoc(doc.get());
        // Renders of one file never run at the same time: no copy of the
        // cross-reference is needed.
        page->displaySlice(&output, dpi, dpi, rotation, false, true, -1, -1, -1, -1, false, abortRender, &watch,
                           nullptr, nullptr, false);
        *overBudget = watch.overBudget;
        if (watch.overBudget) {
            // What the drawing took is free again: given back to the system,
            // the next render's budget starts from what is in use.
            malloc_trim(0);
            return QImage();
        }
        SplashBitmap *bitmap = output.getBitmap();
        if (!bitmap || !bitmap->convertToXBGR(SplashBitmap::conversionOpaque))
            return QImage();
        const int width = bitmap->getWidth(), height = bitmap->getHeight(), row = bitmap->getRowSize();
        SplashColorPtr data = bitmap->takeData();
        QImage image(data, width, height, row, QImage::Format_RGB32, free, data);
        if (image.isNull())
            free(data);
        return image;
    }

private:
    Page *pageAt(int index) const { return index < 0 ? nullptr : doc->getCatalog()->getPage(index + 1); }

    // The 0-based page an outline entry goes to in this file, -1 none.
    int target(const LinkAction *action, const QHash<QPair<int, int>, int> &pages) const
    {
        const LinkDest *dest = nullptr;
        const GooString *named = nullptr;
        bool external = false;
        if (action && action->getKind() == actionGoTo) {
            dest = static_cast<const LinkGoTo *>(action)->getDest();
            named = static_cast<const LinkGoTo *>(action)->getNamedDest();
        } else if (action && action->getKind() == actionGoToR) {
            dest = static_cast<const LinkGoToR *>(action)->getDest();
            named = static_cast<const LinkGoToR *>(action)->getNamedDest();
            external = static_cast<const LinkGoToR *>(action)->getFileName() != nullptr;
        }
        std::unique_ptr<LinkDest> found;
        if (!dest && named && !external) {
            found = doc->findDest(named);
            dest = found.get();
        }
        if (!dest)
            return -1;
        if (!dest->isPageRef())
            return dest->getPageNum() - 1;
        return pages.value(qMakePair(dest->getPageRef().num, dest->getPageRef().gen), -1);
    }

    // The largest decoding poppler makes before drawing on page index,
    // weighed once up to the largest budget asked with. False when the
    // caller gave the render up before the weighing ended: nothing is kept.
    bool decodedBeforeDrawing(int index, Page *page, qint64 budget, const MlRenderWatch &watch, qint64 *bytes) const
    {
        auto it = weighed.find(index);
        if (it == weighed.end() || (it->first > it->second && budget > it->second)) {
            qint64 found = 0;
            if (!mlPdfPageDecoderBytes(doc.get(), page, budget, watch, &found))
                return false;
            it = weighed.insert(index, qMakePair(found, budget));
        }
        *bytes = it->first;
        return true;
    }

    // poppler's globals, for as long as the document is open.
    std::unique_ptr<GlobalParamsIniter> globals;
    // Read by poppler for as long as the document is open.
    std::unique_ptr<GooFile> file;
    std::unique_ptr<PDFDoc> doc;
    const int declared;
    // Each page's weighing: its bytes and the limit it was weighed up to.
    mutable QHash<int, QPair<qint64, qint64>> weighed;
};

} // namespace

extern "C" Q_DECL_EXPORT MlPdfFile *mldoc_open_pdf(int fd, int pageLimit, QString *error)
{
    auto globals = std::make_unique<GlobalParamsIniter>(popplerMessage);
    // poppler reads the file checked by the caller, not whatever its path
    // names by now (a FIFO, say, which would block it).
    std::unique_ptr<GooFile> file = GooFile::open(fd);
    if (!file) {
        ::close(fd);
        *error = QStringLiteral("cannot read the file");
        return nullptr;
    }
    auto *stream = new FileStream(file.get(), 0, false, file->size(), Object(objNull));
    auto doc = std::make_unique<PDFDoc>(stream);
    if (!doc->isOk()) {
        *error = doc->getErrorCode() == errEncrypted ? QStringLiteral("the document is password protected")
                                                     : QStringLiteral("not a readable PDF document");
        return nullptr;
    }
    const int declared = countPagesOfTree(doc.get(), pageLimit);
    return new PopplerFile(std::move(globals), std::move(file), std::move(doc), declared);
}
