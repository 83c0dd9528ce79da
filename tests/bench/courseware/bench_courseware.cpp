// Opens a long course document the way the board does (the courseware
// manager loads it on its worker thread) and renders page 1 and page 100 at
// the board's size through the board's render cache, beside poppler-qt5
// called directly in this process on a worker thread (the document opened
// once with the same render hints, the page rendered at the same
// resolution and made a pixmap): ROUNDS runs (default 5) in turns, medians
// of wall and CPU time, and a check that both pictures match.
//
// Usage: bench_courseware <folder> [pages=200] [board width=1600] [height=900]
#include "mldocfixtures.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"
#include "votestimages.h"

#include <mldocument.h>
#include <mlpagedrendercache.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>

#include <poppler-qt5.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Longest gap between two ticks of a 1 ms timer on the GUI thread while
// the loop below waits: how long the GUI would have frozen.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_worst = qMax(m_worst, m_clock.restart());
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worst() const { return m_worst; }
    void reset() { m_worst = 0; m_clock.restart(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

bool spin(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The reference: poppler on a worker thread of this process, the result
// handed to the GUI thread in a queued call, as the render cache does.
class PopplerRef : public QObject
{
public:
    explicit PopplerRef(const QString &pdf)
    {
        m_thread.start();
        m_worker.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_worker, [this, pdf] {
            m_doc.reset(Poppler::Document::load(pdf));
            if (m_doc) {
                m_doc->setRenderHint(Poppler::Document::Antialiasing);
                m_doc->setRenderHint(Poppler::Document::TextAntialiasing);
                m_doc->setRenderHint(Poppler::Document::TextHinting);
            }
        }, Qt::BlockingQueuedConnection);
    }
    ~PopplerRef() override
    {
        QMetaObject::invokeMethod(&m_worker, [this] { m_doc.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool ok() const { return m_doc != nullptr; }
    // Renders page at scale; done is set on the GUI thread with the image.
    void render(int page, double scale, QImage *out, bool *done)
    {
        QMetaObject::invokeMethod(&m_worker, [this, page, scale, out, done] {
            std::unique_ptr<Poppler::Page> p(m_doc->page(page));
            QImage image = p ? p->renderToImage(72.0 * scale, 72.0 * scale) : QImage();
            QMetaObject::invokeMethod(this, [image, out, done] {
                *out = image;
                *done = true;
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_worker;
    std::unique_ptr<Poppler::Document> m_doc;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_courseware <folder> [pages] [board width] [board height]\n");
        return 2;
    }
    const QString folder = args.at(1);
    const int pages = args.size() > 2 ? args.at(2).toInt() : 200;
    const QSize board(args.size() > 3 ? args.at(3).toInt() : 1600, args.size() > 4 ? args.at(4).toInt() : 900);
    QDir().mkpath(folder);
    const QString pdf = QDir(folder).filePath(QStringLiteral("course%1.pdf").arg(pages));
    if (!QFileInfo::exists(pdf)) {
        QList<int> landscape;
        for (int i = 0; i < pages; i += 3)
            landscape.append(i); // every third page landscape, page 1 among them
        if (!MlDocFixtures::writeQtPdf(pdf, pages, landscape)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(pdf));
            return 1;
        }
    }
    std::printf("document: %s, %d pages, %lld KiB; board %dx%d\n", qPrintable(pdf), pages,
                QFileInfo(pdf).size() / 1024, board.width(), board.height());

    MlDocFactory factory;
    factory.registerAllPlugins();
    QThread worker;
    worker.start();
    auto *manager = new QCWareManager;
    manager->setWorkThread(&worker);
    manager->setDocFactory(&factory);
    StallMeter stall;

    // Open: request to loadFinish, with the GUI thread's longest stall.
    QString finished;
    QObject::connect(manager, &QCWareManager::loadFinish, &app,
                     [&](const QString &path, const QString &error) { finished = error.isEmpty() ? path : error; });
    QElapsedTimer t;
    t.start();
    stall.reset();
    manager->loadCourseWare(pdf);
    if (!spin([&] { return !finished.isEmpty(); }) || finished != pdf) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(finished));
        return 1;
    }
    const double openMs = t.nsecsElapsed() / 1e6;
    const qint64 openStall = stall.worst();
    QCourseWare *cw = manager->queryCourseWare(pdf);
    std::printf("open (worker thread, %d steps): %.1f ms; longest GUI stall meanwhile: %lld ms\n",
                cw->coursePages().size(), openMs, openStall);

    MlPagedRenderCache *cache = cw->createRenderCache(false);
    // No read-ahead while timing: the cache renders the one page asked, as
    // the reference does.
    cache->setMaxPreloadPages(0);
    QList<int> rendered;
    QObject::connect(cache, &MlPagedRenderCache::renderFinished, &app, [&](int page) { rendered.append(page); });
    PopplerRef ref(pdf);
    if (!ref.ok()) {
        std::fprintf(stderr, "poppler cannot open %s\n", qPrintable(pdf));
        return 1;
    }
    const int env = qEnvironmentVariableIntValue("ROUNDS");
    const int rounds = env > 0 ? env : 5;
    for (int page : {0, 99}) {
        if (page >= cw->pageCount())
            break;
        const QSize size = cw->pageSize(page);
        const double scale = qMin(double(board.width()) / size.width(), double(board.height()) / size.height());
        std::vector<double> oursMs, oursCpu, refMs, refCpu;
        qint64 renderStall = 0;
        double differ = 0;
        QSize shown;
        for (int r = 0; r < rounds; ++r) {
            QPixmap ours, theirs;
            auto runOurs = [&] {
                // Nothing kept from the last round: the page renders again.
                cache->stop();
                cache->wait(-1);
                cache->clear();
                rendered.clear();
                stall.reset();
                const double cpu0 = cpuMs();
                QElapsedTimer w;
                w.start();
                cache->setScaleRotation(scale, 0);
                cache->setPageRange(page, page, page);
                spin([&] { return rendered.contains(page); });
                ours = cache->pixmap(page);
                oursMs.push_back(w.nsecsElapsed() / 1e6);
                oursCpu.push_back(cpuMs() - cpu0);
                renderStall = qMax(renderStall, stall.worst());
            };
            auto runRef = [&] {
                QImage image;
                bool done = false;
                const double cpu0 = cpuMs();
                QElapsedTimer w;
                w.start();
                ref.render(page, scale, &image, &done);
                spin([&] { return done; });
                theirs = QPixmap::fromImage(image);
                refMs.push_back(w.nsecsElapsed() / 1e6);
                refCpu.push_back(cpuMs() - cpu0);
            };
            if (r % 2 == 0) {
                runOurs();
                runRef();
            } else {
                runRef();
                runOurs();
            }
            shown = ours.size();
            differ = voDifferingShare(ours.toImage(), theirs.toImage(), 16);
            if (ours.size() != theirs.size() || differ > 0.01) {
                std::fprintf(stderr, "MISMATCH page %d: %dx%d against %dx%d, %.2f%% pixels differ\n", page + 1,
                             ours.width(), ours.height(), theirs.width(), theirs.height(), differ * 100);
                return 1;
            }
        }
        std::printf("page %d at %dx%d (scale %.3f), medians of %d in turns, request to pixmap:\n", page + 1,
                    shown.width(), shown.height(), scale, rounds);
        std::printf("  render cache (worker thread)   %8.1f ms   CPU %8.1f ms   longest GUI stall %lld ms\n",
                    median(oursMs), median(oursCpu), renderStall);
        std::printf("  poppler-qt5 in process (worker) %7.1f ms   CPU %8.1f ms   pixels differing %.3f%%\n",
                    median(refMs), median(refCpu), differ * 100);
    }
    // Read-ahead: bytes per cached page once the next page is rendered too.
    cache->setMaxPreloadPages(1);
    cache->stop();
    cache->wait(-1);
    cache->clear();
    rendered.clear();
    cache->setPageRange(0, 0, 0);
    spin([&] { return rendered.size() >= 2 || cw->pageCount() < 2; }, 20000);
    std::printf("cache: %.0f KiB per cached page (%d cached)\n",
                cache->cachedPages() ? double(cache->cachedBytes()) / cache->cachedPages() / 1024 : 0.0,
                cache->cachedPages());
    // Dropping the cache the way the board does: stop, then wait.
    t.restart();
    cache->setPageRange(0, pages - 1, 0);
    QThread::msleep(20);
    cache->disconnect(&app);
    cache->stop();
    cache->wait(-1);
    std::printf("stop + wait(-1) during a render: %.2f ms\n", t.nsecsElapsed() / 1e6);
    cache->clear();
    cache->deleteLater();
    cw->release();
    manager->clearNorefCourseWare();
    worker.quit();
    worker.wait();
    delete manager;
    return 0;
}
