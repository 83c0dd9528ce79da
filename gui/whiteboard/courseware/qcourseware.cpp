/*
 * Turns one picture or PDF file into a table of steps, each a range of document pages, and answers
 * page, size and picture queries from it. load() runs once and fills either the document or the
 * image; the queries tell the two kinds apart by whether m_document is set. A picture stays a
 * QImage until the first pixmap() call swaps it for a QPixmap. createRenderCache() and
 * dropRenderCache() form a pair around a consumer's use of a cache on the worker thread.
 */
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"
#include "whiteboard/wbtags.h"

#include <mldocument.h>
#include <mlimagereader.h>
#include <mlpagedrendercache.h>
#include <wexalog.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QtMath>

namespace {
// The longest a consumer waits on the GUI thread for a render cache to stop.
const int kRenderStopWaitMs = 3000;
// 1300 x 1300: the most pixels a picture courseware keeps.
const qint64 kNormalPixels = 1690000;
// Bytes a render cache keeps at most.
const int kRenderCacheBytes = 31457280;

QString boardText(const char *text)
{
    return QCoreApplication::translate("QWhiteBoard", text);
}

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}
} // namespace

QCourseWare::QCourseWare(QCWareManager *manager)
    : WEXASharedObject("QCourseWare")
    , m_manager(manager)
{
}

QCourseWare::~QCourseWare()
{
    // Only this object's reference is dropped; a render cache may still hold its own.
    if (m_document)
        m_document->release();
}

bool QCourseWare::load(const QString &path)
{
    // The path is stored before anything can fail, so a failed load also uses up the object; a
    // retry needs a new QCourseWare.
    if (!m_filePath.isEmpty()) {
        wexa_warning(VoTag::CWare, "course ware already loaded");
        return false;
    }
    m_filePath = path;
    const QFileInfo info(path);
    if (!info.exists()) {
        m_errorString = boardText("file does not exists");
    } else if (info.suffix().toLower() == QLatin1String("pdf")) {
        if (!loadPdf(path))
            m_errorString = boardText("load file error");
    } else {
        // The header's size chooses the decoded size, so a huge picture is
        // never decoded whole (QImage::load would).
        QString reason;
        m_image = MlImageReader::read(path, kNormalPixels, &reason);
        if (m_image.isNull()) {
            wexa_warning(VoTag::CWare, "load picture error: %s: %s", path.toUtf8().constData(), reason.toUtf8().constData());
            m_errorString = boardText("load file error");
        } else {
            // Holds the limit whatever size the reader returned; a picture already within it
            // passes unchanged.
            m_image = toNormalSizeImage(m_image);
            // A picture is one step made of page 0, so the step methods work on it as on a
            // one-page document.
            m_pages.append(QCoursePage(0, 0));
        }
    }
    // The error text doubles as the failure flag, so a branch that fails must set it.
    if (m_errorString.isEmpty())
        return true;
    wexa_warning(VoTag::CWare, "load course ware error: %s: %s", path.toUtf8().constData(),
                 m_errorString.toUtf8().constData());
    return false;
}

bool QCourseWare::loadPdf(const QString &path)
{
    MlDocFactory *factory = m_manager ? m_manager->docFactory() : nullptr;
    if (!factory) {
        wexa_warning(VoTag::CWare, "load pdf error: %s: %s", path.toUtf8().constData(), "no document factory");
        return false;
    }
    m_document = factory->createDocument(path);
    // On failure m_document stays set, and the destructor releases it.
    if (!m_document->ensureLoaded()) {
        wexa_warning(VoTag::CWare, "load pdf error: %s: %s", path.toUtf8().constData(),
                     m_document->errorString().toUtf8().constData());
        return false;
    }
    const int n = m_document->pageCount();
    const QVector<MlOutline> outlines = m_document->outlines();
    // Outline titles "step:first-last" (1-based pages) make the steps; the
    // first title that does not continue the table gives one step per page.
    int accepted = 0;
    int previousLast = -1;
    bool walkedAll = true;
    for (const MlOutline &outline : outlines) {
        const QStringList parts = outline.title().split(QLatin1Char(':'));
        int step = 0, a = 0, b = 0;
        // Steps must be numbered 1, 2, 3 and so on in outline order. The size test comes first, so
        // at(0) is not reached for a title without a colon.
        bool ok = parts.size() == 2 && toInt(parts.at(0), &step) && step == accepted + 1;
        if (ok) {
            const QStringList range = parts.at(1).split(QLatin1Char('-'));
            ok = range.size() == 2 && toInt(range.at(0), &a) && toInt(range.at(1), &b);
        }
        // With 10 pages, "1:1-3" gives pages 0 to 2 and previousLast 2. Then "2:5-6" passes, since
        // 4 > 2, and leaves page 3 in no step; "2:3-6" fails, since 2 > 2 is false. Ranges may
        // thus leave gaps but not overlap or run backwards.
        ok = ok && a - 1 > previousLast && a >= 1 && a <= n && a <= b && b <= n;
        if (!ok) {
            walkedAll = false;
            break;
        }
        m_pages.append(QCoursePage(a - 1, b - 1));
        previousLast = b - 1;
        ++accepted;
    }
    // The outline counts as a whole or not at all: steps accepted before the bad title are dropped
    // too. This is not an error, so the load still succeeds.
    if (outlines.isEmpty() || !walkedAll) {
        m_pages.clear();
        m_pages.reserve(n);
        for (int i = 0; i < n; ++i)
            m_pages.append(QCoursePage(i, i));
    }
    return true;
}

QImage QCourseWare::toNormalSizeImage(const QImage &image)
{
    // Widened before multiplying, because 50000 x 50000 is 2.5 billion and overflows an int.
    const qint64 area = qint64(image.width()) * image.height();
    if (area <= kNormalPixels)
        return image;
    // The area shrinks with the square of the factor, hence the root. For 2600 x 2600, 1690000 /
    // 6760000 = 0.25, so f is 0.5 and the result is 1300 x 1300.
    const double f = std::sqrt(double(kNormalPixels) / double(area));
    return image.scaled(int(image.width() * f), int(image.height() * f), Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

int QCourseWare::pageCount() const
{
    // For a PDF this counts document pages, not steps; the two differ when the outline groups
    // pages.
    return m_document ? m_document->pageCount() : m_pages.size();
}

int QCourseWare::stepToPage(int page) const
{
    // Relies on lastPage rising from step to step. With steps 0-2 and 4-6, page 3 answers step 1
    // and page 7 answers -1.
    for (int step = 0; step < m_pages.size(); ++step) {
        if (m_pages.at(step).lastPage >= page)
            return step;
    }
    return -1;
}

int QCourseWare::pageToStep(int step) const
{
    if (step < 0 || step >= m_pages.size())
        return -1;
    return m_pages.at(step).firstPage;
}

QSize QCourseWare::pageSize(int page) const
{
    if (m_document) {
        const MlDocPage *docPage = m_document->page(page);
        if (!docPage) {
            wexa_warning(VoTag::CWare, "invalid course page: %s: %d: %d", m_filePath.toUtf8().constData(),
                         m_document->pageCount(), page);
            return QSize(-1, -1);
        }
        return docPage->size(1.0, 0);
    }
    // After pixmap() has run the image is empty and the size comes from here. For a picture the
    // page number is not looked at.
    if (!m_pixmap.isNull())
        return m_pixmap.size();
    if (!m_image.isNull())
        return m_image.size();
    wexa_warning(VoTag::CWare, "invalid course page: %s: %d", m_filePath.toUtf8().constData(), page);
    return QSize(-1, -1);
}

bool QCourseWare::isPageVertical(int page) const
{
    const QSize size = pageSize(page);
    const int w = size.width(), h = size.height();
    // The width test guards the division and also rejects the (-1, -1) of an invalid page. 600 x
    // 800 counts as vertical (1.33), 400 x 500 does not, its height being under 501.
    return w >= 1 && h > w && h >= 501 && double(h) / double(w) > 1.3;
}

QPixmap QCourseWare::pixmap()
{
    // Converts once and frees the image, so the picture is not held twice. Later calls return the
    // stored pixmap, which is null for a PDF.
    if (!m_image.isNull()) {
        m_pixmap = QPixmap::fromImage(m_image);
        m_image = QImage();
    }
    return m_pixmap;
}

MlPagedRenderCache *QCourseWare::createRenderCache(bool perStep)
{
    // Without a manager (it has ended) there is no worker thread to render on.
    if (!m_document || !m_manager)
        return nullptr;
    auto *cache = new MlPagedRenderCache(m_document, nullptr);
    if (perStep) {
        // The cache is given one page per step, the first: steps 0-2 and 4-6 become [0, 4].
        QVector<int> firstPages;
        firstPages.reserve(m_pages.size());
        for (const QCoursePage &page : qAsConst(m_pages))
            firstPages.append(page.firstPage);
        cache->setPageMapper(firstPages);
    }
    cache->setMaxSize(kRenderCacheBytes);
    // The move comes last because a QObject can be pushed to another thread only from the one it
    // lives on, so the setup is done before it leaves.
    if (QThread *thread = m_manager->workThread())
        cache->moveToThread(thread);
    return cache;
}

// GUI thread. The wait is bounded: a render that ignores the stop only
// delays the cache's deletion on its own thread, and the cache holds its own
// reference of the document, so the courseware may go right after.
void QCourseWare::dropRenderCache(MlPagedRenderCache *cache, QObject *consumer, const char *logTag)
{
    if (!cache)
        return;
    // Done before the wait, so a result emitted meanwhile has no connection to the consumer.
    if (consumer)
        QObject::disconnect(cache, nullptr, consumer, nullptr);
    cache->stop();
    if (!cache->wait(kRenderStopWaitMs))
        wexa_warning(logTag, "render cache still busy after %d ms", kRenderStopWaitMs);
    cache->clear();
    // The cache lives on the worker thread, so its deletion is left to that thread's event loop.
    cache->deleteLater();
}
