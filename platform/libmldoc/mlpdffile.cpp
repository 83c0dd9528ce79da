// libmldocpdf: PDF files through poppler's own classes, behind MlPdfFile.
#include "mlpdffile_p.h"
#include "mlpdfrender_p.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>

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
#include <vector>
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

// A rotation as poppler makes it one of 0..359: 360 degrees at a time.
int normalRotation(int degrees)
{
    const int r = degrees % 360;
    return r < 0 ? r + 360 : r;
}

// Whether dict (a node or a page of the page tree) declares a rotation that
// is not one of 0..359, and the one poppler makes of it. poppler turns a
// rotation back 360 degrees at a time for every page and node that holds or
// inherits it: 2147483647 takes six million steps a page.
bool rotationToMend(const Object &dict, int *normal)
{
    const Object rotate = dict.dictLookup("Rotate");
    if (!rotate.isInt() || (rotate.getInt() >= 0 && rotate.getInt() < 360))
        return false;
    *normal = normalRotation(rotate.getInt());
    return true;
}

// The nodes of the page tree below root, in the order poppler walks them,
// until limit pages (a page listed twice counts twice): each node and page
// read once, and each whose rotation needs it replaced, in the document's
// cross-reference only, by a copy with its rotation mended. The others are
// handed to poppler as read here, so that it does not parse them again: the
// walk adds nothing to what opening costs. A node listed again (or a cycle)
// is not walked again: poppler finds at least as many pages before the same
// point, so the walk goes as far as poppler's.
void mendRotationsBelow(XRef *xref, const Ref &rootRef, const Object &root, int limit)
{
    struct Node
    {
        Object kids;
        int next;
    };
    QSet<int> nodes{rootRef.num};
    QSet<int> pages;
    int found = 0;
    std::vector<Node> path;
    path.push_back(Node{root.dictLookup("Kids"), 0});
    while (!path.empty() && found < limit) {
        Node &node = path.back();
        if (!node.kids.isArray() || node.next >= node.kids.arrayGetLength()) {
            path.pop_back();
            continue;
        }
        const Object &kidRef = node.kids.arrayGetNF(node.next++);
        if (!kidRef.isRef())
            continue;
        const Ref ref = kidRef.getRef();
        const int num = ref.num;
        if (pages.contains(num)) {
            ++found;
            continue;
        }
        if (nodes.contains(num))
            continue;
        Object kid = xref->fetch(ref);
        if (!kid.isDict())
            continue;
        // As poppler tells a page from a node.
        const bool page = kid.isDict("Page") || !kid.getDict()->hasKey("Kids");
        int rotation;
        if (rotationToMend(kid, &rotation)) {
            Object mended(kid.getDict()->copy(xref));
            mended.dictSet("Rotate", Object(rotation));
            xref->setModifiedObject(&mended, ref);
        } else {
            // poppler reads it as read here, not parsed again.
            xref->setModifiedObject(&kid, ref);
        }
        if (page) {
            pages.insert(num);
            ++found;
        } else {
            nodes.insert(num);
            path.push_back(Node{kid.dictLookup("Kids"), 0}); // node is gone from here on
        }
    }
}

// What the root of the page tree declares and holds.
struct PageTree
{
    // The count the root declares.
    int declared = 0;
    // The root is itself a page, without a count: the document's one page.
    bool rootIsPage = false;
};

// Readies the page tree for poppler before it builds any page, in the
// document's cross-reference only:
// - poppler takes the count the root declares for the pages the tree holds:
//   none when it is above the file's object count, and no more than it when
//   the tree holds more. The root is replaced by a copy that declares limit
//   (or the object count when lower): poppler then walks the tree for each
//   page asked for and finds as many as it holds.
// - every node and page (up to limit pages) gets its rotation mended
//   (mendRotationsBelow).
// - a root that is itself a page without a count is read as that page, as
//   poppler reads it when asked for its page count first.
PageTree readyPageTree(PDFDoc *doc, int limit)
{
    PageTree tree;
    XRef *xref = doc->getXRef();
    Object catalog = xref->getCatalog();
    if (!catalog.isDict())
        return tree;
    const Object &rootRef = catalog.dictLookupNF("Pages");
    if (!rootRef.isRef())
        return tree;
    Object root = xref->fetch(rootRef.getRef());
    if (!root.isDict())
        return tree;
    const Object declared = root.dictLookup("Count");
    Object ready(root.getDict()->copy(xref));
    int rotation;
    const bool mended = rotationToMend(root, &rotation);
    if (mended)
        ready.dictSet("Rotate", Object(rotation));
    if (!declared.isNum() && root.dictIs("Page")) {
        if (mended)
            xref->setModifiedObject(&ready, rootRef.getRef());
        // poppler builds the page when it counts the pages; asked for a page
        // first, it looks for the root's kids and finds none.
        tree.declared = 1;
        tree.rootIsPage = doc->getCatalog()->getNumPages() == 1;
        return tree;
    }
    ready.dictSet("Count", Object(qMax(0, qMin(limit, xref->getNumObjects()))));
    xref->setModifiedObject(&ready, rootRef.getRef());
    mendRotationsBelow(xref, rootRef.getRef(), root, limit);
    tree.declared = declared.isNum() ? int(qBound(-1.0, declared.getNum(), double(INT_MAX))) : 0;
    return tree;
}

class PopplerFile final : public MlPdfFile
{
public:
    PopplerFile(std::unique_ptr<GlobalParamsIniter> globals, std::unique_ptr<GooFile> file,
                std::unique_ptr<PDFDoc> doc, const PageTree &tree)
        : globals(std::move(globals)), file(std::move(file)), doc(std::move(doc)), tree(tree)
    {
    }

    int declaredPageCount() const override { return tree.declared; }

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
    // A root that is a page holds that page alone: asked for a second one,
    // poppler would look for the root's kids and forget the first.
    Page *pageAt(int index) const
    {
        if (index < 0 || (tree.rootIsPage && index > 0))
            return nullptr;
        return doc->getCatalog()->getPage(index + 1);
    }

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
    const PageTree tree;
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
    const PageTree tree = readyPageTree(doc.get(), pageLimit);
    return new PopplerFile(std::move(globals), std::move(file), std::move(doc), tree);
}
