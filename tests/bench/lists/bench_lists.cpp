// The list views under load, offscreen, run by scripts/bench-lists.sh:
//   cware: a courseware list of ENTRIES rows, each its own generated PDF,
//     scrolled from top to bottom one screenful step at a time (each step
//     painted, thumbnails given time to render); the longest GUI-thread
//     stall, the resident memory after the first screenful and at the end,
//     and the peak.
//   users: the user list against a plain QListView over a
//     QSortFilterProxyModel, in turns (bench_users.cpp).
//   pages: the whiteboard page strip shown, then given a PDF: time to the
//     first paint that shows a thumbnail, beside a plain QListWidget whose
//     thumbnail poppler-qt5 renders on a worker thread (same PDF, same
//     256 x 192 box); ROUNDS runs in turns (a fresh copy of the PDF each),
//     medians.
#include "benchlists.h"
#include "mldocfixtures.h"

#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistview.h"
#include "lists/rctqcwarelistviewdelegate.h"
#include "lists/rctqwbpagelistview.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <poppler-qt5.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// kB of a /proc/self/status line.
long statusKb(const char *key)
{
    // The key must hold the colon, as in "VmRSS:". A line such as "VmRSS:   51200 kB" is cut after
    // the key, trimmed to "51200 kB" and split at the space, which gives 51200.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    // A missing line gives -1, as does a status file that can't be opened, so a negative figure in
    // the report means "not read", not a size.
    return -1;
}

void writeCoursewares(const QString &dir, int entries)
{
    QDir().mkpath(dir);
    for (int n = 0; n < entries; ++n) {
        // Files already there are kept, so a second run over the same directory writes only what
        // is missing. Rows 0, 3, 6 and so on get portrait pages, the others landscape ones. The
        // names must match those benchCoursewarePlain builds for its rows.
        const QString path = QDir(dir).filePath(QStringLiteral("cw%1.pdf").arg(n));
        if (!QFile::exists(path))
            MlDocFixtures::writePdf(path, MlDocFixtures::samePages(3, n % 3 ? QSizeF(800, 600) : QSizeF(600, 800)));
    }
}

// The reference for the courseware list: a plain QListWidget of the same
// rows in the same view, whose rows in sight get their first page rendered
// by poppler-qt5 on a worker thread (same 256 x 192 box) and kept as icons,
// scrolled the same way. Run in its own process, so its peak is its own.
int benchCoursewarePlain(const QString &dir, int entries)
{
    // Stays invalid if the probe's delegate is of another type; the rows then keep the list's own
    // height and the report prints -1.
    QSize rowSize;
    {
        // The probe lives only in this block, so it is gone before the first memory reading and
        // the meter's start.
        RCTQCWareListView probe(nullptr);
        probe.resize(220, 900);
        if (auto *delegate = qobject_cast<RCTQCWareListViewDelegate *>(probe.itemDelegate()))
            rowSize = delegate->itemSizeHint();
    }
    QListWidget view;
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setIconSize(QSize(128, 96));
    view.resize(220, 900);
    view.show();
    QThread worker;
    worker.start();
    // A queued call runs in the thread its target object lives in: calls to context run on the
    // worker, calls to receiver on the GUI thread.
    QObject context;
    context.moveToThread(&worker);
    QObject receiver;
    // Rows already handed to the worker. A row enters once and never leaves, so scrolling back
    // renders nothing again, and a row whose PDF fails to load is not retried.
    QSet<int> asked;
    auto askVisible = [&] {
        for (int row = 0; row < view.count(); ++row) {
            QListWidgetItem *item = view.item(row);
            if (asked.contains(row) || !view.viewport()->rect().intersects(view.visualItemRect(item)))
                continue;
            asked.insert(row);
            // The path is read here on the GUI thread and copied into the job, because the worker
            // must not touch the list or its items.
            const QString path = item->data(Qt::UserRole).toString();
            QMetaObject::invokeMethod(&context, [path, row, &receiver, &view] {
                std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(path));
                QImage image;
                if (doc) {
                    doc->setRenderHint(Poppler::Document::Antialiasing);
                    doc->setRenderHint(Poppler::Document::TextAntialiasing);
                    std::unique_ptr<Poppler::Page> page(doc->page(0));
                    if (page) {
                        const QSizeF size = page->pageSizeF();
                        // The smaller ratio keeps the whole page inside the box. A page of 800 x
                        // 600 points gives 0.32 both ways and an image of 256 x 192; one of 600 x
                        // 800 gives min(0.427, 0.24) = 0.24 and 144 x 192. At 72 dpi a point is
                        // one pixel, hence 72 times the scale as resolution.
                        const double scale = std::min(256.0 / size.width(), 192.0 / size.height());
                        image = page->renderToImage(72.0 * scale, 72.0 * scale);
                    }
                }
                // The worker hands back a QImage, which may be used off the GUI thread; the
                // QPixmap is made only in this call, which runs on the GUI thread. The item is
                // looked up again by row rather than carried through the worker as a pointer.
                QMetaObject::invokeMethod(&receiver, [image, row, &view] {
                    if (QListWidgetItem *item = view.item(row))
                        item->setIcon(QIcon(QPixmap::fromImage(image)));
                }, Qt::QueuedConnection);
            }, Qt::QueuedConnection);
        }
    };
    // The slot runs inside setValue(), so each scroll step below has queued its new rows before
    // spin() begins to wait for them.
    QObject::connect(view.verticalScrollBar(), &QScrollBar::valueChanged, &receiver, [&] { askVisible(); });
    // Taken with the view shown and the worker started but no rows added, so the rows' own memory
    // counts as growth.
    const long before = statusKb("VmRSS:");
    StallMeter stalls;
    stalls.start();
    for (int n = 0; n < entries; ++n) {
        auto *item = new QListWidgetItem(QStringLiteral("Lesson %1").arg(n));
        item->setData(Qt::UserRole, QDir(dir).filePath(QStringLiteral("cw%1.pdf").arg(n)));
        // Rows as high as ours, as wide as the list.
        if (rowSize.isValid())
            item->setSizeHint(QSize(view.viewport()->width(), rowSize.height()));
        view.addItem(item);
    }
    // The view would otherwise put its layout off until the event loop runs; askVisible() needs
    // the rows' real places now to tell which are in sight.
    view.doItemsLayout();
    askVisible();
    spin(1500);
    const long firstScreen = statusKb("VmRSS:");
    QScrollBar *bar = view.verticalScrollBar();
    const int step = view.viewport()->height();
    long highest = firstScreen;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + step);
        spin(250);
        highest = std::max(highest, statusKb("VmRSS:"));
    }
    spin(1000);
    const long end = statusKb("VmRSS:");
    // The worker must have ended before the locals go: its jobs use the address of receiver, and a
    // QThread must not be destroyed while running. Results still queued for receiver are dropped
    // when it is destroyed.
    worker.quit();
    worker.wait();
    std::printf("reference: plain QListWidget, poppler-qt5 thumbnails on a worker thread, %d rows asked, "
                "rows %d px high, %d scroll steps of %d px\n",
                int(asked.size()), rowSize.height(), bar->maximum() / qMax(1, step), step);
    // The meter moves only on a timer tick, and no event loop has run since the last spin(), so
    // the blocking wait for the worker is not in this figure.
    std::printf("  longest GUI stall: %.1f ms\n", stalls.longestMs());
    std::printf("  RSS: before %ld kB, after first screenful %ld kB, highest while scrolling %ld kB, end %ld kB; "
                "peak RSS (VmHWM) %ld kB\n",
                before, firstScreen, highest, end, statusKb("VmHWM:"));
    return 0;
}

int benchCourseware(const QString &dir, int entries)
{
    QDir().mkpath(dir);
    for (int n = 0; n < entries; ++n) {
        const QString path = QDir(dir).filePath(QStringLiteral("cw%1.pdf").arg(n));
        if (!QFile::exists(path))
            MlDocFixtures::writePdf(path, MlDocFixtures::samePages(3, n % 3 ? QSizeF(800, 600) : QSizeF(600, 800)));
    }
    RCTQCWareListView view(nullptr);
    view.resize(220, 900);
    view.show();
    QList<RCTQCWareListData *> items;
    for (int n = 0; n < entries; ++n) {
        const QString path = QDir(dir).filePath(QStringLiteral("cw%1.pdf").arg(n));
        items.append(new RCTQCWareListData(nullptr, QStringLiteral("pdf"), QStringLiteral("md5-%1").arg(n),
                                           QStringLiteral("Lesson %1").arg(n), path, path, 0, 0, 2, 0, 0));
    }
    // The row objects exist by now, so their own memory is in the baseline; what the view and the
    // loaded coursewares take comes on top.
    const long before = statusKb("VmRSS:");
    StallMeter stalls;
    // Started before the rows are added: the first tick comes only once the event loop runs, so
    // its gap includes the whole of addCourseWares().
    stalls.start();
    view.addCourseWares(items);
    // Gives up this function's hold on each row once the view has been given them. From here on
    // rows are reached through view.courseWares(), not through items.
    for (RCTQCWareListData *item : qAsConst(items))
        item->release();
    spin(1500); // the first screenful loads and renders
    const long firstScreen = statusKb("VmRSS:");
    QScrollBar *bar = view.verticalScrollBar();
    const int step = view.viewport()->height();
    int steps = 0;
    long highest = firstScreen;
    // setValue() stops at the maximum, so the last step may be shorter and the loop ends. With a
    // step of 900 and a maximum of 2000 the bar goes to 900, 1800 and 2000: three steps.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + step);
        ++steps;
        spin(250);
        highest = std::max(highest, statusKb("VmRSS:"));
    }
    spin(1000);
    const long end = statusKb("VmRSS:");
    int held = 0;
    for (RCTQCWareListData *item : view.courseWares())
        held += item->hasCourseWare() ? 1 : 0;
    // The manager is reached through the first row. value(0) gives null for an empty list, and the
    // cached count is then reported as -1.
    const QCWareManager *manager = view.courseWares().value(0) ? view.courseWares().value(0)->cwareManager.data()
                                                               : nullptr;
    const int cached = manager ? manager->cachedCount() : -1;
    std::printf("courseware list: %d entries (3-page PDFs), view 220 x 900, %d screenful steps\n", entries, steps);
    std::printf("  longest GUI stall: %.1f ms (goal: 50 ms or less)\n", stalls.longestMs());
    std::printf("  RSS: before %ld kB, after first screenful %ld kB, highest while scrolling %ld kB, end %ld kB\n",
                before, firstScreen, highest, end);
    std::printf("  growth after the first screenful: highest %+ld kB, end %+ld kB (goal: within 2048 kB); "
                "peak RSS (VmHWM) %ld kB\n",
                highest - firstScreen, end - firstScreen, statusKb("VmHWM:"));
    std::printf("  at the end: %d coursewares cached, %d rows holding one\n", cached, held);
    return 0;
}

// Waits in the event loop until done() or timeoutMs.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked again after the loop, so a condition met in the last turn before the timeout still
    // counts as success.
    return done();
}

// Time from a paint filter's start to the first paint of the viewport
// that happens while shows() holds.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *viewport, std::function<bool()> shows) : m_shows(std::move(shows))
    {
        // The filter sees the event before the viewport handles it, so the time ends where the
        // paint begins; the drawing itself is not in it.
        viewport->installEventFilter(this);
        m_clock.start();
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        // m_ms is tested before m_shows() is called, so the first matching paint fixes the time
        // and later paints neither change it nor ask again.
        if (e->type() == QEvent::Paint && m_ms < 0 && m_shows())
            m_ms = m_clock.nsecsElapsed() / 1e6;
        // The event is passed on, so the view still paints as usual.
        return false;
    }
    double ms() const { return m_ms; }

private:
    std::function<bool()> m_shows;
    QElapsedTimer m_clock;
    // Negative until a matching paint comes; benchPages takes a negative value as a failed run.
    double m_ms = -1;
};

double firstPaintOurs(const QString &pdf)
{
    RCTQWBPageListView view(nullptr);
    view.resize(600, 90);
    view.show();
    // Lets the empty strip show and paint first, so the time below holds no window setup.
    spin(50);
    // The clock starts in this constructor, so it has to come right before setCourseWare(), with
    // nothing slow in between.
    FirstPaint paint(view.viewport(), [&view] { return !view.pagePixmap(0).isNull(); });
    view.setCourseWare(pdf);
    spinUntil([&] { return paint.ms() >= 0; });
    return paint.ms();
}

// A plain strip: a list widget whose first thumbnail poppler renders on a
// worker thread, fitted into the same 256 x 192 box.
double firstPaintPlain(const QString &pdf)
{
    QListWidget list;
    list.setFlow(QListView::LeftToRight);
    list.setViewMode(QListView::IconMode);
    list.setIconSize(QSize(106, 74));
    list.resize(600, 90);
    list.show();
    spin(50);
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    // Written and read on the GUI thread only, by the queued result below and by the paint filter,
    // so it needs no lock.
    bool shown = false;
    FirstPaint paint(list.viewport(), [&shown] { return shown; });
    QObject receiver;
    QMetaObject::invokeMethod(&context, [pdf, &receiver, &list, &shown] {
        std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(pdf));
        QImage image;
        int pages = 0;
        if (doc) {
            doc->setRenderHint(Poppler::Document::Antialiasing);
            doc->setRenderHint(Poppler::Document::TextAntialiasing);
            pages = doc->numPages();
            std::unique_ptr<Poppler::Page> page(doc->page(0));
            if (page) {
                const QSizeF size = page->pageSizeF();
                const double scale = std::min(256.0 / size.width(), 192.0 / size.height());
                image = page->renderToImage(72.0 * scale, 72.0 * scale);
            }
        }
        QMetaObject::invokeMethod(&receiver, [image, pages, &list, &shown] {
            for (int i = 0; i < pages; ++i)
                list.addItem(new QListWidgetItem(QStringLiteral("%1").arg(i + 1)));
            if (list.count() > 0)
                list.item(0)->setIcon(QIcon(QPixmap::fromImage(image)));
            // Set after the icon is in place, so the next paint really shows it. If loading or
            // rendering failed it stays false, spinUntil() runs out and the function returns -1.
            shown = !image.isNull();
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    spinUntil([&] { return paint.ms() >= 0; });
    worker.quit();
    worker.wait();
    return paint.ms();
}

int benchPages(const QString &dir, int rounds)
{
    QDir().mkpath(dir);
    const QString source = QDir(dir).filePath(QStringLiteral("strip.pdf"));
    if (!QFile::exists(source))
        MlDocFixtures::writeQtPdf(source, 40, { 0, 3, 6 });
    std::vector<double> ours, plain;
    for (int r = 0; r < rounds; ++r) {
        // A fresh file each round: nothing cached from the last one.
        const QString pdf = QDir(dir).filePath(QStringLiteral("strip-%1.pdf").arg(r));
        // QFile::copy() does not overwrite, so a copy left by an earlier run has to go first.
        QFile::remove(pdf);
        QFile::copy(source, pdf);
        double o = 0, p = 0;
        // Both sides read the same copy, and the second may gain from the first having read it, so
        // the order alternates: with 5 rounds, ours goes first in rounds 0, 2 and 4, the plain
        // strip in 1 and 3.
        if (r % 2 == 0) {
            o = firstPaintOurs(pdf);
            p = firstPaintPlain(pdf);
        } else {
            p = firstPaintPlain(pdf);
            o = firstPaintOurs(pdf);
        }
        // One side without a thumbnail ends the whole run with exit code 1, and no medians are
        // printed for the rounds before it.
        if (o < 0 || p < 0) {
            std::fprintf(stderr, "MISMATCH: no thumbnail painted (ours %.1f, plain %.1f)\n", o, p);
            return 1;
        }
        ours.push_back(o);
        plain.push_back(p);
    }
    std::printf("page strip: 40-page PDF, strip 600 x 90 shown first, time from setCourseWare to the first paint "
                "showing a thumbnail (median of %d in turns)\n", rounds);
    // medianOf() sorts a copy and takes the element at size / 2: the third smallest of 5 rounds,
    // the upper of the two middle values for an even count.
    std::printf("  RCTQWBPageListView (courseware manager, render cache)   %8.1f ms\n", medianOf(ours));
    std::printf("  plain QListWidget + poppler-qt5 on a worker thread      %8.1f ms\n", medianOf(plain));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QApplication has already taken out the options it knows, such as -platform offscreen, so the
    // mode stays at index 1.
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("cware-plain")) {
        // This mode writes its files here, while benchCourseware writes its own; both use the same
        // names, page sizes and default of 300, so runs on one directory read the same PDFs.
        writeCoursewares(args.at(2), args.value(3, QStringLiteral("300")).toInt());
        return benchCoursewarePlain(args.at(2), args.value(3, QStringLiteral("300")).toInt());
    }
    if (args.size() >= 3 && args.at(1) == QLatin1String("cware"))
        return benchCourseware(args.at(2), args.value(3, QStringLiteral("300")).toInt());
    if (args.size() >= 2 && args.at(1) == QLatin1String("users"))
        return benchUsers(args.value(2, QStringLiteral("10000")).toInt(), args.value(3, QStringLiteral("1000")).toInt(),
                          args.value(4, QStringLiteral("5")).toInt());
    if (args.size() >= 3 && args.at(1) == QLatin1String("pages"))
        return benchPages(args.at(2), args.value(3, QStringLiteral("5")).toInt());
    std::fprintf(stderr, "usage: bench_lists cware|cware-plain DIR [ENTRIES] | users [USERS] [SEARCHES] [ROUNDS] | "
                         "pages DIR [ROUNDS]\n");
    return 2;
}
