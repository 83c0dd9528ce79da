// The list views under load, offscreen, run by scripts/bench-lists.sh:
//   cware: a courseware list of ENTRIES rows, each its own generated PDF,
//     scrolled from top to bottom one screenful step at a time (each step
//     painted, thumbnails given time to render); the longest GUI-thread
//     stall, the resident memory after the first screenful and at the end,
//     and the peak.
//   users: a user list filled with USERS users in batches of 50 (one batch
//     per event-loop turn), then searched with 1000 changing texts (one per
//     turn, as typing comes); the longest GUI-thread stall, the search
//     latency (request to results shown) of the texts whose results were
//     published, and whether the results in sight are the last text's.
// A stall is the longest gap between ticks of a 1 ms timer on the GUI thread.
#include "mldocfixtures.h"

#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistview.h"
#include "lists/rctqfinduserthread.h"
#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistmodel.h"
#include "lists/rctquserlistview.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cstdio>

namespace {

class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double longestMs() const { return m_longest / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// kB of a /proc/self/status line.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    const long before = statusKb("VmRSS:");
    StallMeter stalls;
    stalls.start();
    view.addCourseWares(items);
    for (RCTQCWareListData *item : qAsConst(items))
        item->release();
    spin(1500); // the first screenful loads and renders
    const long firstScreen = statusKb("VmRSS:");
    QScrollBar *bar = view.verticalScrollBar();
    const int step = view.viewport()->height();
    int steps = 0;
    long highest = firstScreen;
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

int benchUsers(int users, int searches)
{
    RCTQUserListView view(nullptr);
    view.resize(300, 800);
    view.show();
    QRandomGenerator random(32);
    StallMeter stalls;
    stalls.start();
    QElapsedTimer fill;
    fill.start();
    for (int at = 1; at <= users; at += 50) {
        QList<RCTQUserListData *> batch;
        for (int uid = at; uid < at + 50 && uid <= users; ++uid)
            batch.append(new RCTQUserListData(uid, QStringLiteral("Pupil %1").arg(random.bounded(100000)), QString(),
                                              {}, QString(), QString(), uid % 3, 0, 0, uid % 97 == 0 ? uid : 0));
        view.addUsers(batch);
        for (RCTQUserListData *user : qAsConst(batch))
            user->release();
        QCoreApplication::processEvents();
    }
    spin(1300); // the deferred sort
    const double fillStall = stalls.longestMs();
    const qint64 fillMs = fill.elapsed();

    stalls.start();
    QHash<QString, qint64> posted;
    QList<double> latencies;
    QElapsedTimer clock;
    clock.start();
    QString last;
    view.findUser(QStringLiteral("1"));
    RCTQFindUserThread *thread = view.findChild<RCTQFindUserThread *>();
    // Latency to the results in sight: the view takes them in its slot,
    // which runs before this later-connected one.
    QObject::connect(thread, &RCTQFindUserThread::usersFound, &view, [&](const QString &key) {
        if (posted.contains(key))
            latencies.append((clock.nsecsElapsed() - posted.value(key)) / 1e6);
    });
    for (int n = 0; n < searches; ++n) {
        // Typing: a growing text, a new word now and then.
        if (n % 4 == 0)
            last = QString::number(random.bounded(10));
        else
            last += QString::number(random.bounded(10));
        posted.insert(last, clock.nsecsElapsed());
        view.findUser(last);
        QCoreApplication::processEvents();
    }
    spin(500);
    const double searchStall = stalls.longestMs();
    int expected = 0;
    const QList<RCTQUserListData *> all = view.users();
    for (const RCTQUserListData *user : all)
        expected += user->name.contains(last) || QString::number(user->uid).contains(last) ? 1 : 0;
    const int shown = view.shownModel()->rowCount();
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.isEmpty() ? 0 : latencies.at(latencies.size() / 2);
    const double worst = latencies.isEmpty() ? 0 : latencies.last();
    std::printf("user list: %d users in batches of 50, then %d changing search texts\n", users, searches);
    std::printf("  fill: %lld ms, longest GUI stall %.1f ms (sort included)\n", fillMs, fillStall);
    std::printf("  search: longest GUI stall %.1f ms; %d texts published, latency median %.2f ms, max %.2f ms\n",
                searchStall, int(latencies.size()), median, worst);
    std::printf("  last text \"%s\": %d rows shown, %d expected -> %s\n", qPrintable(last), shown, expected,
                shown == expected ? "last result is the last text's" : "MISMATCH");
    return shown == expected ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("cware"))
        return benchCourseware(args.at(2), args.value(3, QStringLiteral("300")).toInt());
    if (args.size() >= 2 && args.at(1) == QLatin1String("users"))
        return benchUsers(args.value(2, QStringLiteral("10000")).toInt(), args.value(3, QStringLiteral("1000")).toInt());
    std::fprintf(stderr, "usage: bench_lists cware DIR [ENTRIES] | users [USERS] [SEARCHES]\n");
    return 2;
}
