// The board beside plain Qt doing the same work, offscreen at 1920 x 1080:
//  (a) a pencil stroke of 5050 points (a press and 5049 pointer moves) sent
//      to the shown board's viewport 4 ms apart (a 250 Hz pen), beside a
//      plain QGraphicsView with the board's settings that builds the same
//      smoothed path from the same pointer events. A record holds 1000
//      points, so the board goes on with a new stroke at every 1000 points
//      (five splits, the last at point 5000), and the plain side does the
//      same. Both repaint alike: the board hands a stroke's new points to
//      its item on its 50 ms tick, and the plain side gives its item the
//      grown path on a 50 ms tick as well (its view's updates coalesced the
//      same way); the paint events of each viewport are counted. Each
//      move's cost is the GUI thread's CPU from the move to the next one,
//      every paint and repaint tick in between included: the CPU per move
//      over the first and the last 100 moves, the slowest move of every
//      stretch of moves away from the splits, the slowest move of each
//      split (the move and the 100 ms after it, which hold its repaint
//      tick), and the longest time one move took to handle;
//  (b) peers' messages applied to a shown board (100 strokes: add, 30
//      drawing steps, final edit each), beside a plain scene that builds
//      and updates path items from the same records, both sides painting
//      alike: after every message, after every 50 messages (back to back:
//      the rate and the CPU per message), and one message a millisecond with
//      a paint every 50 (the board's 50 ms tick; CPU per message). The paint
//      events of each side are counted and printed beside its figures. Then
//      heap per item of 2000 strokes of 50 points and of 200 strokes of 1000
//      points made from records and painted;
//  (c) a page snapshot of 500 strokes x 1000 points: the board's
//      setAnnotations (record checks included) and the first paint, beside
//      a plain scene built from the same records and painted;
//  (d) a full grab of a view showing 1000 strokes.
// Each figure is the median of ROUNDS runs (default 5), the two sides in
// turns, with the process CPU time beside the wall time; every run checks
// that both sides hold the same strokes.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbpathitem.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"
#include "votestimages.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsPathItem>
#include <QtWidgets/QGraphicsView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <vector>

static const QPen kPen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

static QPointF strokePoint(int i)
{
    return QPointF(100 + std::fmod(i * 3.0, 1700.0), 540 + 300 * std::sin(i * 0.05));
}

static double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU of the calling (GUI) thread: what it spent on a move, paints included.
static double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Counts the paint events a widget gets while it lives.
struct PaintCounter : QObject
{
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

static void settle(int ms = 0)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (t.elapsed() < ms);
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

static void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "MISMATCH: %s\n", what);
        std::exit(1);
    }
}

// The board's smoothing of a point list: midpoint quadratics.
static QPainterPath smoothed(const QVector<QPointF> &p)
{
    QPainterPath path;
    if (p.isEmpty())
        return path;
    path.moveTo(p[0]);
    if (p.size() < 3) {
        for (int i = 1; i < p.size(); ++i)
            path.lineTo(p[i]);
        return path;
    }
    path.lineTo((p[0] + p[1]) / 2);
    for (int i = 2; i < p.size(); ++i)
        path.quadTo(p[i - 1], (p[i - 1] + p[i]) / 2);
    return path;
}

static QVector<QPointF> pointsOf(const QVariantList &values)
{
    QVector<QPointF> points;
    for (int i = 0; i + 1 < values.size(); i += 2)
        points.append(QPointF(values[i].toDouble(), values[i + 1].toDouble()));
    return points;
}

// The board's view transform at this size (its fit of the page with a
// margin), read once from a shown board.
static QTransform g_boardTransform;

// A plain view with the board's settings: size, render hints, cache mode,
// frame, scroll bars and the board's transform.
struct PlainView
{
    QGraphicsScene scene{ 0, 0, 1920, 1080 };
    // In a host widget, as the board is.
    QWidget host;
    QGraphicsView &view = *new QGraphicsView(&scene, &host);
    PlainView()
    {
        host.resize(1920, 1080);
        view.setCacheMode(QGraphicsView::CacheBackground);
        view.viewport()->setBackgroundRole(QPalette::Window);
        view.viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
        view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                            | QPainter::SmoothPixmapTransform);
        view.setOptimizationFlags(QGraphicsView::IndirectPainting);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(1920, 1080);
        view.setTransform(g_boardTransform);
    }
};

struct Board
{
    QWidget host;
    QWhiteBoard *board;
    Board() : board(new QWhiteBoard(&host, false, &host))
    {
        host.resize(1920, 1080);
        board->resize(1920, 1080);
        board->setUserId(7);
        board->setEventDispatch(nullptr);
        board->setHSceneSize(QSize(1920, 1080));
        board->setPenWidth(kPen.width());
        board->setPenColor(kPen.color());
    }
};

static void send(QWidget *viewport, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, viewport->mapToGlobal(pos),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

// Points a record holds; the splits of the benchmark's stroke, and moves
// after the last one, so that its repaint tick lies within the stroke.
static const int kRecordPoints = 1000;
static const int kSplits = 5;
static const int kSplitMoves = 25;   // 100 ms of moves: two repaint ticks
// The board's repaint tick, which the plain side keeps as well.
static const int kRepaintTickMs = 50;
// A split ends a stroke of kRecordPoints points, and the next stroke begins
// at its last point: split j (1-based) comes with move 1 + j * 999.
static int splitMove(int j)
{
    return 1 + j * (kRecordPoints - 1);
}
static const int kStrokePoints = 5050;

// The pointer positions of the stroke, in viewport pixels: a press and the
// moves, all taken (every move is at least 2 units from the one before).
static QVector<QPoint> strokeMoves()
{
    QVector<QPoint> moves;
    for (int i = 0; i < kStrokePoints; ++i)
        moves.append(strokePoint(i).toPoint());
    return moves;
}

// The moves of stretch j away from the splits: before the first split
// (j = 0), or from the end of split j's moves to the next split or the
// stroke's last move.
static int stretchBegin(int j)
{
    return j == 0 ? 1 : splitMove(j) + kSplitMoves + 1;
}
static int stretchEnd(int j, int count)
{
    return j == kSplits ? count - 1 : splitMove(j + 1) - 1;
}

struct Split
{
    double first = 0, last = 0, longest = 0;
    // The slowest move of every stretch away from the splits, and of each
    // split.
    double stretch[kSplits + 1] = {};
    double split[kSplits] = {};
    int points = 0, strokes = 0, paints = 0;
};

// Idles in the event loop (timers and paints run, no CPU spent waiting)
// until ms have passed.
static void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sends the stroke to viewport as a pen would: a move every 4 ms (250 Hz),
// the event loop running in between. A move's cost is the thread's CPU from
// it to the next move: its handling and every paint and timer in between.
// CPU per move over the first and the last 100 moves, the slowest move
// before the first split and of each split, and the longest time one move
// took to handle.
static Split pacedStroke(QWidget *vp, const QVector<QPoint> &moves)
{
    Split s;
    send(vp, QEvent::MouseButtonPress, moves[0], Qt::LeftButton);
    idle(4);
    const int count = moves.size();
    std::vector<double> cost(count, 0.0);
    QElapsedTimer t;
    for (int i = 1; i < count; ++i) {
        const double cpu0 = threadCpuMs();
        t.start();
        send(vp, QEvent::MouseMove, moves[i], Qt::LeftButton);
        QCoreApplication::processEvents();
        s.longest = std::max(s.longest, t.nsecsElapsed() / 1e6);
        idle(4);
        cost[i] = threadCpuMs() - cpu0;
    }
    for (int i = 1; i <= 100; ++i)
        s.first += cost[i] * 1000 / 100;
    for (int i = count - 100; i < count; ++i)
        s.last += cost[i] * 1000 / 100;
    for (int j = 0; j <= kSplits; ++j) {
        for (int i = stretchBegin(j); i <= stretchEnd(j, count); ++i)
            s.stretch[j] = std::max(s.stretch[j], cost[i]);
    }
    for (int j = 1; j <= kSplits; ++j) {
        for (int i = splitMove(j); i <= std::min(splitMove(j) + kSplitMoves, count - 1); ++i)
            s.split[j - 1] = std::max(s.split[j - 1], cost[i]);
    }
    send(vp, QEvent::MouseButtonRelease, moves.last(), Qt::NoButton);
    idle(60);
    return s;
}

static Split strokeBoard(const QVector<QPoint> &moves)
{
    Board b;
    b.host.show();
    settle(50);
    b.board->setCurrentTool(QWBTool::Pencil);
    PaintCounter counter(b.board->viewport());
    Split s = pacedStroke(b.board->viewport(), moves);
    s.paints = counter.paints;
    for (const QWBItemInfo &info : b.board->wbScene()->itemInfos(QWBRecord::All)) {
        s.points += info.props.value("path").toList().size() / 2;
        ++s.strokes;
    }
    return s;
}

// The plain side takes a move as the board does (2 units from the last one
// taken, scene points rounded), extends its path by the same piece and
// hands it to its path item; at the record's 1000 points it goes on with a
// new item from the last point, as the board does. The grown path goes to
// the item on a 50 ms tick started by the first change after the last one,
// as the board's scene hands its items their changes; at a split the
// finished item gets its whole path at once.
static Split strokePlain(const QVector<QPoint> &moves)
{
    PlainView v;
    v.host.show();
    settle(50);
    QGraphicsPathItem *item = nullptr;
    QVector<QPointF> points;
    QPainterPath path;
    int strokes = 0, total = 0;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::CoarseTimer);
    tick.setInterval(kRepaintTickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] { item->setPath(path); });
    auto begin = [&](const QPointF &r) {
        if (item && tick.isActive())
            item->setPath(path);
        total += points.size();
        points = { r };
        path = QPainterPath(r);
        item = v.scene.addPath(path, kPen);
        ++strokes;
    };
    struct Filter : QObject
    {
        std::function<bool(QEvent *)> f;
        bool eventFilter(QObject *, QEvent *e) override { return f(e); }
    } filter;
    filter.f = [&](QEvent *e) {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseMove)
            return false;
        const QPointF p = v.view.mapToScene(static_cast<QMouseEvent *>(e)->pos());
        const QPointF r(std::round(p.x()), std::round(p.y()));
        if (e->type() == QEvent::MouseButtonPress) {
            begin(r);
        } else if (item && (std::abs(points.last().x() - r.x()) >= 2 || std::abs(points.last().y() - r.y()) >= 2)) {
            if (points.size() >= kRecordPoints)
                begin(points.last());
            points.append(r);
            if (points.size() < 3) {
                path.lineTo(r);
            } else if (points.size() == 3) {
                path = smoothed(points);
            } else {
                const QPointF b = points[points.size() - 2];
                path.quadTo(b, (b + r) / 2);
            }
            if (!tick.isActive())
                tick.start();
        }
        return true;
    };
    v.view.viewport()->installEventFilter(&filter);
    PaintCounter counter(v.view.viewport());
    Split s = pacedStroke(v.view.viewport(), moves);
    s.paints = counter.paints;
    check(!tick.isActive() && item->path() == path, "plain stroke painted whole");
    s.points = total + points.size();
    s.strokes = strokes;
    v.view.viewport()->removeEventFilter(&filter);
    return s;
}

// Peers' messages: strokes of user 9 drawn point by point.
static QList<QVariantMap> peerMessages(int strokes, int steps)
{
    QList<QVariantMap> messages;
    for (int n = 0; n < strokes; ++n) {
        QVariantList path;
        const QPointF p0 = strokePoint(n * 37);
        path << p0.x() << p0.y();
        auto record = [&](const QVariantList &points) {
            return QVariantMap{ { "type", 1 }, { "uid", 9 }, { "oid", n + 1 }, { "path", points },
                                { "pw", 2 }, { "cr", "#ffff0000" } };
        };
        auto message = [](int type, const QVariantMap &data) {
            return QVariantMap{ { "wid", 0 }, { "msg", type }, { "data", data } };
        };
        messages.append(message(3, { { "uid", 9 }, { "item", QVariantList{ record(path) } } }));
        for (int i = 1; i <= steps; ++i) {
            const QPointF p = strokePoint(n * 37 + i);
            path << p.x() << p.y();
            messages.append(message(2, { { "uid", 9 },
                                         { "item", QVariantList{ QVariantMap{ { "uid", 9 }, { "oid", n + 1 } } } },
                                         { "cur", QVariantList{ p.x(), p.y() } } }));
        }
        messages.append(message(5, { { "uid", 9 }, { "item", QVariantList{ record(path) } } }));
    }
    return messages;
}

struct Rate
{
    double perSecond = 0, cpuUs = 0;
    int paints = 0, items = 0, points = 0;
};

// How a side paints while peers' messages arrive: both sides alike. Back to
// back, painting after every message or after every 50; or one message a
// millisecond with a paint after every 50 (the board's own tick is 50 ms).
struct Pacing
{
    int paintEvery = 1;
    bool paced = false;
};

// Runs the messages through apply, painting as pacing says: paint makes the
// side's pending changes reach the screen.
static Rate runPeers(const QList<QVariantMap> &messages, const Pacing &pacing,
                     const std::function<void(const QVariantMap &)> &apply,
                     const std::function<void()> &paint, PaintCounter &counter)
{
    QElapsedTimer t;
    const int paints0 = counter.paints;
    const double cpu0 = cpuMs();
    t.start();
    for (int i = 0; i < messages.size(); ++i) {
        apply(messages.at(i));
        if (pacing.paced)
            QThread::usleep(1000);
        if ((i + 1) % pacing.paintEvery == 0 || i + 1 == messages.size())
            paint();
    }
    Rate r;
    r.perSecond = messages.size() / (t.nsecsElapsed() / 1e9);
    r.cpuUs = (cpuMs() - cpu0) * 1000 / messages.size();
    r.paints = counter.paints - paints0;
    return r;
}

static Rate peersBoard(const QList<QVariantMap> &messages, const Pacing &pacing)
{
    Board b;
    b.host.show();
    settle(50);
    PaintCounter counter(b.board->viewport());
    // The board's deferred repaints run now, not at their 50 ms tick, and
    // then the event loop paints them.
    Rate r = runPeers(messages, pacing, [&](const QVariantMap &m) { b.board->annotMessage(m); },
                      [&] {
                          b.board->wbScene()->runUpdateTick();
                          settle();
                      },
                      counter);
    const QList<QWBItemInfo> infos = b.board->wbScene()->itemInfos(QWBRecord::All);
    r.items = infos.size();
    for (const QWBItemInfo &info : infos)
        r.points += info.props.value("path").toList().size() / 2;
    return r;
}

static Rate peersPlain(const QList<QVariantMap> &messages, const Pacing &pacing)
{
    PlainView v;
    v.host.show();
    settle(50);
    PaintCounter counter(v.view.viewport());
    QHash<qint64, QPair<QGraphicsPathItem *, QVector<QPointF>>> items;
    auto apply = [&](const QVariantMap &m) {
        const int type = m.value("msg").toInt();
        const QVariantMap data = m.value("data").toMap();
        for (const QVariant &element : data.value("item").toList()) {
            const QVariantMap record = element.toMap();
            const qint64 id = qint64(record.value("uid").toInt()) * 1000000 + record.value("oid").toInt();
            if (type == 3) {
                const QVector<QPointF> points = pointsOf(record.value("path").toList());
                QPen pen(QColor(record.value("cr").toString()), record.value("pw").toInt());
                auto *item = v.scene.addPath(smoothed(points), pen);
                items.insert(id, qMakePair(item, points));
            } else if (type == 2) {
                // The path grows by the new piece, as the board's does.
                auto &entry = items[id];
                const QVariantList cur = data.value("cur").toList();
                const QPointF r(cur.value(0).toDouble(), cur.value(1).toDouble());
                entry.second.append(r);
                QPainterPath path = entry.first->path();
                if (entry.second.size() < 3) {
                    path.lineTo(r);
                } else if (entry.second.size() == 3) {
                    path = smoothed(entry.second);
                } else {
                    const QPointF b = entry.second[entry.second.size() - 2];
                    path.quadTo(b, (b + r) / 2);
                }
                entry.first->setPath(path);
            } else if (type == 5) {
                auto &entry = items[id];
                entry.second = pointsOf(record.value("path").toList());
                entry.first->setPath(smoothed(entry.second));
            }
        }
    };
    Rate r = runPeers(messages, pacing, apply, [] { settle(); }, counter);
    r.items = items.size();
    for (const auto &entry : qAsConst(items))
        r.points += entry.second.size();
    return r;
}

static QVariantList strokeRecords(int count, int points, int spread)
{
    QVariantList records;
    for (int n = 0; n < count; ++n) {
        QVariantList path;
        for (int i = 0; i < points; ++i) {
            const QPointF p = strokePoint(i * spread + n * 13);
            path << p.x() << p.y();
        }
        records.append(QVariantMap{ { "type", 1 }, { "uid", 9 }, { "oid", n + 1 }, { "path", path },
                                    { "pw", 2 }, { "cr", "#ffff0000" } });
    }
    return records;
}

static size_t heapBytes()
{
    return mallinfo2().uordblks;
}

// Heap bytes per item of strokes made from records and painted once.
static double memoryBoard(const QVariantList &records)
{
    Board b;
    b.host.show();
    settle(50);
    const size_t before = heapBytes();
    b.board->setAnnotations(1, records);
    b.board->viewport()->repaint();
    settle();
    check(b.board->wbScene()->itemCount() == records.size(), "memory: board items");
    return double(heapBytes() - before) / records.size();
}

static void addPlainItems(PlainView &v, const QVariantList &records)
{
    for (const QVariant &element : records) {
        const QVariantMap record = element.toMap();
        QPen pen(QColor(record.value("cr").toString()), record.value("pw").toInt());
        v.scene.addPath(smoothed(pointsOf(record.value("path").toList())), pen);
    }
}

static double memoryPlain(const QVariantList &records)
{
    PlainView v;
    v.host.show();
    settle(50);
    const size_t before = heapBytes();
    addPlainItems(v, records);
    v.view.viewport()->repaint();
    settle();
    check(v.scene.items().size() == records.size(), "memory: plain items");
    return double(heapBytes() - before) / records.size();
}

struct Timed
{
    double ms = 0, cpuMs = 0;
};

static Timed snapshotBoard(const QVariantList &records)
{
    Board b;
    b.host.show();
    settle(50);
    Timed r;
    QElapsedTimer t;
    const double cpu0 = cpuMs();
    t.start();
    b.board->setAnnotations(1, records);
    b.board->viewport()->repaint();
    r.ms = t.nsecsElapsed() / 1e6;
    r.cpuMs = cpuMs() - cpu0;
    check(b.board->wbScene()->itemCount() == records.size(), "snapshot: board items");
    return r;
}

static Timed snapshotPlain(const QVariantList &records)
{
    PlainView v;
    v.host.show();
    settle(50);
    Timed r;
    QElapsedTimer t;
    const double cpu0 = cpuMs();
    t.start();
    addPlainItems(v, records);
    v.view.viewport()->repaint();
    r.ms = t.nsecsElapsed() / 1e6;
    r.cpuMs = cpuMs() - cpu0;
    check(v.scene.items().size() == records.size(), "snapshot: plain items");
    return r;
}

static Timed grabBoard(const QVariantList &records, QImage *image)
{
    Board b;
    b.board->setAnnotations(1, records);
    b.host.show();
    settle(100);
    Timed r;
    QElapsedTimer t;
    const double cpu0 = cpuMs();
    t.start();
    *image = b.board->viewport()->grab().toImage();
    if (qEnvironmentVariableIsSet("BENCH_DEBUG")) {
        auto *first = dynamic_cast<QWBPathItem *>(b.board->wbScene()->items(Qt::AscendingOrder).value(0));
        std::fprintf(stderr, "board: m11 %f, pen %f cosmetic %d cap %d, items %d\n", b.board->transform().m11(),
                     first ? first->pen().widthF() : -1, first ? first->pen().isCosmetic() : -1,
                     first ? int(first->pen().capStyle()) : -1, b.board->wbScene()->itemCount());
    }
    r.ms = t.nsecsElapsed() / 1e6;
    r.cpuMs = cpuMs() - cpu0;
    return r;
}

static Timed grabPlain(const QVariantList &records, QImage *image)
{
    PlainView v;
    addPlainItems(v, records);
    v.host.show();
    settle(100);
    Timed r;
    QElapsedTimer t;
    const double cpu0 = cpuMs();
    t.start();
    *image = v.view.viewport()->grab().toImage();
    r.ms = t.nsecsElapsed() / 1e6;
    r.cpuMs = cpuMs() - cpu0;
    return r;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int env = qEnvironmentVariableIntValue("ROUNDS");
    const int rounds = env > 0 ? env : 5;

    {
        Board b;
        b.host.show();
        settle(50);
        g_boardTransform = b.board->transform();
    }
    const QVector<QPoint> moves = strokeMoves();
    const QList<QVariantMap> messages = peerMessages(100, 30);
    const QVariantList memRecords = strokeRecords(2000, 50, 5);
    const QVariantList memLongRecords = strokeRecords(200, 1000, 1);
    const QVariantList snapRecords = strokeRecords(500, 1000, 1);
    const QVariantList grabRecords = strokeRecords(1000, 50, 5);

    // Per round: the stroke of each side, and the peers' runs of each side
    // in each pacing.
    const Pacing pacings[] = { { 1, false }, { 50, false }, { 50, true } };
    const int kPacings = 3;
    std::vector<Split> strokesB, strokesP;
    std::vector<Rate> peersB[kPacings], peersP[kPacings];
    std::vector<double> memB, memP, memLongB, memLongP;
    std::vector<double> cMsB, cCpuB, cMsP, cCpuP, dMsB, dCpuB, dMsP, dCpuP;
    double pixelDiff = 0;
    for (int r = 0; r < rounds; ++r) {
        // Sides in turns; which goes first alternates by round.
        const bool boardFirst = r % 2 == 0;
        Split sb, sp;
        if (boardFirst) {
            sb = strokeBoard(moves);
            sp = strokePlain(moves);
        } else {
            sp = strokePlain(moves);
            sb = strokeBoard(moves);
        }
        if (sb.points != sp.points || sb.strokes != sp.strokes || sb.strokes != kSplits + 1)
            std::fprintf(stderr, "stroke: board %d points in %d, plain %d points in %d\n", sb.points,
                         sb.strokes, sp.points, sp.strokes);
        check(sb.points == sp.points && sb.strokes == sp.strokes && sb.strokes == kSplits + 1
                  && sb.points == kStrokePoints + kSplits, "stroke points");
        strokesB.push_back(sb);
        strokesP.push_back(sp);

        for (int k = 0; k < kPacings; ++k) {
            Rate rb, rp;
            if (boardFirst) {
                rb = peersBoard(messages, pacings[k]);
                rp = peersPlain(messages, pacings[k]);
            } else {
                rp = peersPlain(messages, pacings[k]);
                rb = peersBoard(messages, pacings[k]);
            }
            check(rb.items == rp.items && rb.points == rp.points, "peer strokes");
            peersB[k].push_back(rb);
            peersP[k].push_back(rp);
        }
        if (boardFirst) {
            memB.push_back(memoryBoard(memRecords));
            memP.push_back(memoryPlain(memRecords));
            memLongB.push_back(memoryBoard(memLongRecords));
            memLongP.push_back(memoryPlain(memLongRecords));
        } else {
            memP.push_back(memoryPlain(memRecords));
            memB.push_back(memoryBoard(memRecords));
            memLongP.push_back(memoryPlain(memLongRecords));
            memLongB.push_back(memoryBoard(memLongRecords));
        }

        Timed tb, tp;
        if (boardFirst) {
            tb = snapshotBoard(snapRecords);
            tp = snapshotPlain(snapRecords);
        } else {
            tp = snapshotPlain(snapRecords);
            tb = snapshotBoard(snapRecords);
        }
        cMsB.push_back(tb.ms); cCpuB.push_back(tb.cpuMs); cMsP.push_back(tp.ms); cCpuP.push_back(tp.cpuMs);

        QImage ib, ip;
        if (boardFirst) {
            tb = grabBoard(grabRecords, &ib);
            tp = grabPlain(grabRecords, &ip);
        } else {
            tp = grabPlain(grabRecords, &ip);
            tb = grabBoard(grabRecords, &ib);
        }
        pixelDiff = voDifferingShare(ib, ip, 32);
        if (pixelDiff >= 0.01) {
            ib.save(QStringLiteral("/tmp/bench-wb-board.png"));
            ip.save(QStringLiteral("/tmp/bench-wb-plain.png"));
            std::fprintf(stderr, "grab: %.2f%% of pixels differ (saved /tmp/bench-wb-*.png)\n", pixelDiff * 100);
        }
        check(pixelDiff < 0.01, "grab pictures");
        dMsB.push_back(tb.ms); dCpuB.push_back(tb.cpuMs); dMsP.push_back(tp.ms); dCpuP.push_back(tp.cpuMs);
    }

    auto med = [](const auto &runs, auto field) {
        std::vector<double> values;
        for (const auto &run : runs)
            values.push_back(field(run));
        return median(values);
    };
    std::printf("Medians of %d rounds, board and plain Qt in turns.\n", rounds);
    std::printf("(a) pencil stroke of %d points, pointer moves 4 ms apart, a new stroke at every %d points\n",
                kStrokePoints, kRecordPoints);
    std::printf("    both repaint on a %d ms tick; a move's cost: GUI thread CPU to the next move, paints included\n",
                kRepaintTickMs);
    const char *const sideNames[2] = { "board (QWhiteBoard, pencil)", "plain QGraphicsView" };
    const std::vector<Split> *const sides[2] = { &strokesB, &strokesP };
    std::printf("    %-27s %14s %9s %18s %7s\n", "", "us/move: first 100", "last 100", "longest handling", "paints");
    for (int n = 0; n < 2; ++n) {
        std::printf("    %-27s %14.1f %9.1f %15.2f ms %7.0f\n", sideNames[n],
                    med(*sides[n], [](const Split &x) { return x.first; }),
                    med(*sides[n], [](const Split &x) { return x.last; }),
                    med(*sides[n], [](const Split &x) { return x.longest; }),
                    med(*sides[n], [](const Split &x) { return double(x.paints); }));
    }
    std::printf("    slowest move in ms, away from the splits, moves:");
    for (int j = 0; j <= kSplits; ++j)
        std::printf(" %d-%d", stretchBegin(j), stretchEnd(j, int(moves.size())));
    std::printf("; slowest of all\n");
    for (int n = 0; n < 2; ++n) {
        std::printf("    %-27s", sideNames[n]);
        for (int j = 0; j <= kSplits; ++j)
            std::printf(" %9.2f", med(*sides[n], [j](const Split &x) { return x.stretch[j]; }));
        std::printf(" %9.2f\n", med(*sides[n], [](const Split &x) {
            return *std::max_element(std::begin(x.stretch), std::end(x.stretch));
        }));
    }
    std::printf("    slowest move in ms at each split (its move and the %d after it), split at point:", kSplitMoves);
    for (int j = 1; j <= kSplits; ++j)
        std::printf(" %d", j * kRecordPoints);
    std::printf("\n");
    for (int n = 0; n < 2; ++n) {
        std::printf("    %-27s", sideNames[n]);
        for (int j = 0; j < kSplits; ++j)
            std::printf(" %9.2f", med(*sides[n], [j](const Split &x) { return x.split[j]; }));
        std::printf("\n");
    }
    std::printf("(b) peers' messages on a shown board (%d: 100 strokes x add, 30 steps, edit),\n"
                "    both sides painting alike; paints = paint events of the side's viewport\n",
                int(messages.size()));
    const char *const pacingNames[kPacings] = { "back to back, painted after every message",
                                                "back to back, painted after every 50 messages",
                                                "one a ms, painted after every 50 (the board's 50 ms tick)" };
    for (int k = 0; k < kPacings; ++k) {
        std::printf("  %s\n", pacingNames[k]);
        for (const auto *side : { &peersB[k], &peersP[k] }) {
            std::printf("    %-34s %8.0f msg/s  CPU %7.1f us/msg  %5.0f paints\n",
                        side == &peersB[k] ? "board annotMessage" : "plain scene from the same records",
                        med(*side, [](const Rate &x) { return x.perSecond; }),
                        med(*side, [](const Rate &x) { return x.cpuUs; }),
                        med(*side, [](const Rate &x) { return double(x.paints); }));
        }
        std::printf("    rate board/plain %.2f\n", med(peersB[k], [](const Rate &x) { return x.perSecond; })
                                                     / med(peersP[k], [](const Rate &x) { return x.perSecond; }));
    }
    std::printf("    heap per item, 2000 strokes x 50 points, painted: board %.1f kB, plain %.1f kB (%.2fx)\n",
                median(memB) / 1024, median(memP) / 1024, median(memB) / median(memP));
    std::printf("    heap per item, 200 strokes x 1000 points, painted: board %.1f kB, plain %.1f kB (%.2fx)\n",
                median(memLongB) / 1024, median(memLongP) / 1024, median(memLongB) / median(memLongP));
    std::printf("(c) snapshot 500 strokes x 1000 points, checks and first paint included\n");
    std::printf("    board setAnnotations + paint   %8.1f ms   CPU %8.1f ms\n", median(cMsB), median(cCpuB));
    std::printf("    plain scene + paint            %8.1f ms   CPU %8.1f ms\n", median(cMsP), median(cCpuP));
    std::printf("(d) full grab of 1000 strokes, 1920x1080 (pixels differing: %.3f%%)\n", pixelDiff * 100);
    std::printf("    board                          %8.1f ms   CPU %8.1f ms\n", median(dMsB), median(dCpuB));
    std::printf("    plain view                     %8.1f ms   CPU %8.1f ms\n", median(dMsP), median(dCpuP));
    return 0;
}
