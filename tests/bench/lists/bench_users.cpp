// The user list under load beside a plain QListView over a
// QSortFilterProxyModel, offscreen, for scripts/bench-lists.sh
// (bench_lists users USERS SEARCHES ROUNDS). Both sides get the same users
// and the same texts, made once from a fixed seed:
//   fill: USERS users added in batches of 50, one batch per event-loop turn,
//     then 1.3 s of idle event loop (our list sorts after a delay; the
//     reference sorts at the end of the fill): the wall time of the
//     additions (the reference's sort included), the CPU time of the whole
//     phase, the longest GUI stall;
//   search: SEARCHES changing texts as typing comes (three digits typed and
//     the last taken back, word after word), each text's results in sight
//     before the next text (ours: published by its search thread; the
//     reference filters at once), so both sides show the results of every
//     text: wall and CPU time, the longest GUI stall, and the latency from
//     a text to its results in sight.
// ROUNDS rounds, the sides in turns (ours first in even rounds); medians.
// Every round checks that each side showed, for every text, as many users
// as hold it in their name or uid, and for the last text exactly those. A
// stall is the longest gap between ticks of a 1 ms timer on the GUI thread;
// CPU time is the process's, every thread.
#include "benchlists.h"

#include "lists/rctqfinduserthread.h"
#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistmodel.h"
#include "lists/rctquserlistview.h"

#include <QtCore/QVector>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QListView>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Batch = 50;
constexpr int SortWaitMs = 1300;
constexpr int UidRole = Qt::UserRole + 1;

struct Inputs
{
    QStringList names; // of uid 1 on
    QStringList texts;
    QSet<int> expected; // the users whose name or uid holds the last text
    QVector<int> counts; // how many users hold each text
};

Inputs makeInputs(int users, int searches)
{
    QRandomGenerator random(32);
    Inputs in;
    for (int uid = 1; uid <= users; ++uid)
        in.names.append(QStringLiteral("Pupil %1").arg(random.bounded(100000)));
    // Typing: a word of three digits, one at a time, the last taken back,
    // then the next word; the last text has two digits, which many users
    // match.
    QString text;
    for (int n = 0; n < searches; ++n) {
        const int step = (n + 4 - searches % 4) % 4;
        if (step == 0 || text.isEmpty())
            text = QString::number(random.bounded(10));
        else if (step == 3 && text.size() > 1)
            text.chop(1);
        else
            text += QString::number(random.bounded(10));
        in.texts.append(text);
    }
    for (const QString &typed : qAsConst(in.texts)) {
        int count = 0;
        for (int uid = 1; uid <= users; ++uid) {
            if (in.names.at(uid - 1).contains(typed) || QString::number(uid).contains(typed))
                ++count;
        }
        in.counts.append(count);
    }
    for (int uid = 1; uid <= users; ++uid) {
        if (in.names.at(uid - 1).contains(text) || QString::number(uid).contains(text))
            in.expected.insert(uid);
    }
    return in;
}

struct Round
{
    double fillMs = 0, fillCpu = 0, fillStall = 0;
    double searchMs = 0, searchCpu = 0, searchStall = 0;
    double latency = 0; // median of the round
    int published = 0;  // texts whose results came in sight
    QVector<int> counts; // users in sight for each text
    QSet<int> shown;    // the users in sight for the last text
};

// Texts whose count of users in sight is not the expected one (a missing
// count included).
int countMismatches(const QVector<int> &counts, const QVector<int> &expected)
{
    int wrong = std::abs(int(counts.size()) - int(expected.size()));
    for (int n = 0; n < std::min(counts.size(), expected.size()); ++n)
        wrong += counts.at(n) != expected.at(n);
    return wrong;
}

double medianOfList(const QList<double> &values)
{
    return medianOf(std::vector<double>(values.begin(), values.end()));
}

Round runOurs(const Inputs &in)
{
    Round r;
    RCTQUserListView view(nullptr);
    view.resize(300, 800);
    view.show();
    idle(50);

    StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    double cpu = cpuMs();
    const int users = in.names.size();
    for (int at = 1; at <= users; at += Batch) {
        QList<RCTQUserListData *> batch;
        for (int uid = at; uid < at + Batch && uid <= users; ++uid)
            batch.append(new RCTQUserListData(uid, in.names.at(uid - 1), QString(), {}, QString(), QString(), uid % 3,
                                              0, 0, uid % 97 == 0 ? uid : 0));
        view.addUsers(batch);
        for (RCTQUserListData *user : qAsConst(batch))
            user->release();
        QCoreApplication::processEvents();
    }
    r.fillMs = clock.nsecsElapsed() / 1e6;
    idle(SortWaitMs);
    r.fillCpu = cpuMs() - cpu;
    r.fillStall = stalls.longestMs();

    // The search thread comes with the first search; its results are
    // awaited before the clock starts.
    bool warmedUp = false;
    view.findUser(QStringLiteral("1"));
    RCTQFindUserThread *thread = view.findChild<RCTQFindUserThread *>();
    QString awaited;
    bool inSight = false;
    // The view takes the results in its slot, which runs before this
    // later-connected one: they are in sight here.
    QObject::connect(thread, &RCTQFindUserThread::usersFound, &view, [&](const QString &key) {
        warmedUp = true;
        if (key == awaited)
            inSight = true;
    });
    clock.restart();
    while (!warmedUp && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QList<double> latencies;
    const RCTQUserListModel *shown = view.shownModel();
    stalls.start();
    clock.restart();
    cpu = cpuMs();
    for (const QString &text : in.texts) {
        const qint64 start = clock.nsecsElapsed();
        awaited = text;
        inSight = false;
        view.findUser(text);
        QCoreApplication::processEvents();
        while (!inSight && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!inSight)
            break;
        latencies.append((clock.nsecsElapsed() - start) / 1e6);
        r.counts.append(shown->rowCount());
    }
    r.searchMs = clock.nsecsElapsed() / 1e6;
    r.searchCpu = cpuMs() - cpu;
    r.searchStall = stalls.longestMs();
    stalls.stop();
    r.latency = medianOfList(latencies);
    r.published = latencies.size();

    for (int row = 0; row < shown->rowCount(); ++row) {
        if (const RCTQUserListData *user = RCTQUserListModel::user(shown->index(row, 0, QModelIndex())))
            r.shown.insert(user->uid);
    }
    return r;
}

// The same users and texts through Qt's own filter model, which searches on
// the GUI thread in the name and the uid.
Round runReference(const Inputs &in)
{
    Round r;
    QStandardItemModel source;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterRole(Qt::UserRole);
    proxy.setSortRole(Qt::DisplayRole);
    QListView view;
    view.setModel(&proxy);
    view.setUniformItemSizes(true);
    view.resize(300, 800);
    view.show();
    idle(50);

    StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    double cpu = cpuMs();
    const int users = in.names.size();
    for (int at = 1; at <= users; at += Batch) {
        QList<QStandardItem *> batch;
        for (int uid = at; uid < at + Batch && uid <= users; ++uid) {
            auto *item = new QStandardItem(in.names.at(uid - 1));
            item->setData(in.names.at(uid - 1) + QLatin1Char('\n') + QString::number(uid), Qt::UserRole);
            item->setData(uid, UidRole);
            batch.append(item);
        }
        for (QStandardItem *item : qAsConst(batch))
            source.appendRow(item);
        QCoreApplication::processEvents();
    }
    proxy.sort(0);
    r.fillMs = clock.nsecsElapsed() / 1e6;
    idle(SortWaitMs);
    r.fillCpu = cpuMs() - cpu;
    r.fillStall = stalls.longestMs();

    stalls.start();
    QList<double> latencies;
    clock.restart();
    cpu = cpuMs();
    for (const QString &text : in.texts) {
        const qint64 start = clock.nsecsElapsed();
        proxy.setFilterFixedString(text);
        QCoreApplication::processEvents();
        latencies.append((clock.nsecsElapsed() - start) / 1e6);
        r.counts.append(proxy.rowCount());
    }
    r.searchMs = clock.nsecsElapsed() / 1e6;
    r.searchCpu = cpuMs() - cpu;
    r.searchStall = stalls.longestMs();
    stalls.stop();
    r.latency = medianOfList(latencies);
    r.published = latencies.size();
    for (int row = 0; row < proxy.rowCount(); ++row)
        r.shown.insert(proxy.index(row, 0).data(UidRole).toInt());
    return r;
}

struct Medians
{
    double fillMs, fillCpu, fillStall, searchMs, searchCpu, searchStall, latency, published;
};

Medians mediansOf(const QList<Round> &rounds)
{
    const auto median = [&rounds](double Round::*field) {
        std::vector<double> values;
        for (const Round &r : rounds)
            values.push_back(r.*field);
        return medianOf(values);
    };
    std::vector<double> published;
    for (const Round &r : rounds)
        published.push_back(r.published);
    return {median(&Round::fillMs),   median(&Round::fillCpu),   median(&Round::fillStall),
            median(&Round::searchMs), median(&Round::searchCpu), median(&Round::searchStall),
            median(&Round::latency),  medianOf(published)};
}

void printSide(const char *name, const Medians &m)
{
    std::printf("  %-36s %8.1f %9.1f %8.1f %10.1f %9.1f %8.1f %9.2f %6.0f\n", name, m.fillMs, m.fillCpu, m.fillStall,
                m.searchMs, m.searchCpu, m.searchStall, m.latency, m.published);
}

} // namespace

int benchUsers(int users, int searches, int rounds)
{
    if (users < 1 || searches < 1 || rounds < 1) {
        std::fprintf(stderr, "bench_lists users: USERS, SEARCHES and ROUNDS must be 1 or more\n");
        return 2;
    }
    const Inputs in = makeInputs(users, searches);
    QList<Round> ours, reference;
    bool same = true;
    for (int n = 0; n < rounds; ++n) {
        if (n % 2 == 0) {
            ours.append(runOurs(in));
            reference.append(runReference(in));
        } else {
            reference.append(runReference(in));
            ours.append(runOurs(in));
        }
        if (ours.last().shown != in.expected || reference.last().shown != in.expected) {
            std::printf("  MISMATCH in round %d: ours shows %d users, the reference %d, %d expected\n", n + 1,
                        int(ours.last().shown.size()), int(reference.last().shown.size()), int(in.expected.size()));
            same = false;
        }
        if (ours.last().counts != in.counts || reference.last().counts != in.counts) {
            std::printf("  MISMATCH in round %d: the users in sight for %d texts (ours), %d (reference) differ "
                        "from the %d expected counts\n",
                        n + 1, countMismatches(ours.last().counts, in.counts),
                        countMismatches(reference.last().counts, in.counts), int(in.counts.size()));
            same = false;
        }
    }
    const Medians o = mediansOf(ours);
    const Medians r = mediansOf(reference);
    std::printf("user list: %d users in batches of %d, then %d changing search texts; %d rounds in turns, medians\n",
                users, Batch, searches, rounds);
    std::printf("  %-36s %8s %9s %8s %10s %9s %8s %9s %6s\n", "", "fill ms", "fill CPU", "stall", "search ms",
                "srch CPU", "stall", "latency", "shown");
    printSide("RCTQUserListView (search thread)", o);
    printSide("QListView + QSortFilterProxyModel", r);
    std::printf("  ours / reference: fill CPU %.2fx, search wall %.2fx, search CPU %.2fx\n", o.fillCpu / r.fillCpu,
                o.searchMs / r.searchMs, o.searchCpu / r.searchCpu);
    std::printf("  (ms; stall: longest GUI-thread stall, goal 16 ms or less; latency: median from a text to its "
                "results in sight; shown: texts whose results came in sight)\n");
    qint64 total = 0;
    for (int count : in.counts)
        total += count;
    std::printf("  every text: both sides showed as many users as expected (%lld over the %d texts) -> %s\n",
                total, int(in.counts.size()), same ? "in every round" : "MISMATCH");
    std::printf("  last text \"%s\": %d users expected -> %s\n", qPrintable(in.texts.last()), int(in.expected.size()),
                same ? "both sides showed exactly them in every round" : "MISMATCH");
    return same ? 0 : 1;
}
