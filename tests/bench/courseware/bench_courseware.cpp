// Opens a long course document the way the board does (the courseware
// manager loads it on its worker thread) and renders page 1 and page 100 at
// the board's size, then runs poppler's pdftoppm on the same pages at the
// same resolution. Prints one line per measure.
//
// Usage: bench_courseware <folder> [pages=200] [board width=1600] [height=900]
#include "mldocfixtures.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <mldocument.h>
#include <mlpagedrendercache.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <cstdio>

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

double pdftoppmMs(const QString &tool, const QString &pdf, int page, double dpi, const QString &out)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(tool, {"-f", QString::number(page), "-l", QString::number(page), "-r", QString::number(dpi, 'f', 4),
                   "-png", pdf, out});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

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
    cache->setMaxPreloadPages(1);
    QList<int> rendered;
    QObject::connect(cache, &MlPagedRenderCache::renderFinished, &app, [&](int page) { rendered.append(page); });
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    for (int page : {0, 99}) {
        if (page >= cw->pageCount())
            break;
        const QSize size = cw->pageSize(page);
        const double scale = qMin(double(board.width()) / size.width(), double(board.height()) / size.height());
        rendered.clear();
        stall.reset();
        t.restart();
        cache->setScaleRotation(scale, 0);
        cache->setPageRange(page, page + 1, page);
        if (!spin([&] { return rendered.contains(page); }))
            return 1;
        const double ourMs = t.nsecsElapsed() / 1e6;
        const qint64 renderStall = stall.worst();
        t.restart();
        const QPixmap pixmap = cache->pixmap(page);
        const double pixmapMs = t.nsecsElapsed() / 1e6;
        // Let the read-ahead finish, then read the cache's bytes per page.
        spin([&] { return rendered.size() >= 3 || page + 2 >= cw->pageCount(); }, 20000);
        const double bytesPerPage = cache->cachedPages() ? double(cache->cachedBytes()) / cache->cachedPages() : 0;
        std::printf("page %d at %dx%d (scale %.3f): ours %.1f ms to renderFinished (+%.1f ms pixmap), "
                    "GUI stall %lld ms, %.0f KiB per cached page (%d cached)\n",
                    page + 1, pixmap.width(), pixmap.height(), scale, ourMs, pixmapMs, renderStall,
                    bytesPerPage / 1024, cache->cachedPages());
        if (!tool.isEmpty()) {
            const double dpi = 72.0 * scale;
            double best = -1;
            for (int run = 0; run < 3; ++run) {
                const double ms = pdftoppmMs(tool, pdf, page + 1, dpi, QDir(folder).filePath("ref"));
                if (ms >= 0 && (best < 0 || ms < best))
                    best = ms;
            }
            std::printf("page %d: pdftoppm -r %.2f (open + render + PNG write, best of 3): %.1f ms\n", page + 1,
                        dpi, best);
        }
    }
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
