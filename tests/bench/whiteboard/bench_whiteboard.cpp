// The board beside plain Qt doing the same work, offscreen at 1920 x 1080:
//  (a) a pencil stroke of 999 pointer moves sent to the shown board's
//      viewport 4 ms apart (a 250 Hz pen), beside a plain QGraphicsView
//      with the board's settings that builds the same smoothed path from
//      the same pointer events; CPU per move for moves 1-100 against
//      900-999, every paint included, and the longest move;
//  (b) peers' messages applied to a shown board (100 strokes: add, 30
//      drawing steps, final edit each), beside a plain scene that builds
//      and updates path items from the same records; the event loop runs
//      after every message, so both paint as they go: the rate back to
//      back, and the CPU per message when one comes every millisecond
//      (paints included); then heap per item of 2000 strokes of 50
//      points and of 200 strokes of 1000 points made from records and
//      painted;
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

// The pointer positions of the stroke, in viewport pixels: a press and 999
// moves, all taken (one record holds the 1000 points).
static QVector<QPoint> strokeMoves()
{
    QVector<QPoint> moves;
    for (int i = 0; i < 1000; ++i)
        moves.append(strokePoint(i).toPoint());
    return moves;
}

struct Split
{
    double first = 0, last = 0, longest = 0;
    int points = 0;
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
// the event loop running in between. CPU per move over moves 1-100 and
// 900-999 (every paint the moves caused included), and the longest time
// one move took to handle.
static Split pacedStroke(QWidget *vp, const QVector<QPoint> &moves)
{
    Split s;
    send(vp, QEvent::MouseButtonPress, moves[0], Qt::LeftButton);
    idle(4);
    double cpuFirst = cpuMs(), cpuLast = 0;
    QElapsedTimer t;
    for (int i = 1; i < moves.size(); ++i) {
        if (i == 101)
            s.first = (cpuMs() - cpuFirst) * 1000 / 100;
        if (i == moves.size() - 100)
            cpuLast = cpuMs();
        t.start();
        send(vp, QEvent::MouseMove, moves[i], Qt::LeftButton);
        QCoreApplication::processEvents();
        s.longest = std::max(s.longest, t.nsecsElapsed() / 1e6);
        idle(4);
    }
    s.last = (cpuMs() - cpuLast) * 1000 / 100;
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
    Split s = pacedStroke(b.board->viewport(), moves);
    for (const QWBItemInfo &info : b.board->wbScene()->itemInfos(QWBRecord::All))
        s.points += info.props.value("path").toList().size() / 2;
    return s;
}

// The plain side takes a move as the board does (2 units from the last one
// taken, scene points rounded), extends its path by the same piece and
// hands it to its path item.
static Split strokePlain(const QVector<QPoint> &moves)
{
    PlainView v;
    v.host.show();
    settle(50);
    QGraphicsPathItem *item = nullptr;
    QVector<QPointF> points;
    QPainterPath path;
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
            points = { r };
            path = QPainterPath(r);
            item = v.scene.addPath(path, kPen);
        } else if (item && (std::abs(points.last().x() - r.x()) >= 2 || std::abs(points.last().y() - r.y()) >= 2)) {
            points.append(r);
            if (points.size() < 3) {
                path.lineTo(r);
            } else if (points.size() == 3) {
                path = smoothed(points);
            } else {
                const QPointF b = points[points.size() - 2];
                path.quadTo(b, (b + r) / 2);
            }
            item->setPath(path);
        }
        return true;
    };
    v.view.viewport()->installEventFilter(&filter);
    Split s = pacedStroke(v.view.viewport(), moves);
    s.points = points.size();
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
    int items = 0, points = 0;
};

static Rate peersBoard(const QList<QVariantMap> &messages, bool paced)
{
    Board b;
    b.host.show();
    settle(50);
    QElapsedTimer t;
    const double cpu0 = cpuMs();
    t.start();
    for (const QVariantMap &m : messages) {
        b.board->annotMessage(m);
        settle();
        if (paced)
            idle(1);
    }
    // The last deferred repaint (50 ms tick) is part of the work.
    b.board->wbScene()->runUpdateTick();
    settle();
    Rate r;
    r.perSecond = messages.size() / (t.nsecsElapsed() / 1e9);
    r.cpuUs = (cpuMs() - cpu0) * 1000 / messages.size();
    const QList<QWBItemInfo> infos = b.board->wbScene()->itemInfos(QWBRecord::All);
    r.items = infos.size();
    for (const QWBItemInfo &info : infos)
        r.points += info.props.value("path").toList().size() / 2;
    return r;
}

static Rate peersPlain(const QList<QVariantMap> &messages, bool paced)
{
    PlainView v;
    v.host.show();
    settle(50);
    QHash<qint64, QPair<QGraphicsPathItem *, QVector<QPointF>>> items;
    QElapsedTimer t;
    const double cpu0 = cpuMs();
    t.start();
    for (const QVariantMap &m : messages) {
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
        settle();
        if (paced)
            idle(1);
    }
    // Painting of the last message is part of the work.
    settle();
    Rate r;
    r.perSecond = messages.size() / (t.nsecsElapsed() / 1e9);
    r.cpuUs = (cpuMs() - cpu0) * 1000 / messages.size();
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

    std::vector<double> aFirstB, aLastB, aLongB, aFirstP, aLastP, aLongP;
    std::vector<double> bRateB, bCpuB, bRateP, bCpuP, memB, memP, memLongB, memLongP;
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
        if (sb.points != sp.points || sb.points < 900)
            std::fprintf(stderr, "stroke points: board %d, plain %d\n", sb.points, sp.points);
        check(sb.points == sp.points && sb.points > 900, "stroke points");
        aFirstB.push_back(sb.first); aLastB.push_back(sb.last); aLongB.push_back(sb.longest);
        aFirstP.push_back(sp.first); aLastP.push_back(sp.last); aLongP.push_back(sp.longest);

        Rate rb, rp, qb, qp;
        if (boardFirst) {
            rb = peersBoard(messages, false);
            rp = peersPlain(messages, false);
            qb = peersBoard(messages, true);
            qp = peersPlain(messages, true);
        } else {
            rp = peersPlain(messages, false);
            rb = peersBoard(messages, false);
            qp = peersPlain(messages, true);
            qb = peersBoard(messages, true);
        }
        check(rb.items == rp.items && rb.points == rp.points && qb.points == rb.points
                  && qp.points == rp.points, "peer strokes");
        bRateB.push_back(rb.perSecond); bCpuB.push_back(qb.cpuUs);
        bRateP.push_back(rp.perSecond); bCpuP.push_back(qp.cpuUs);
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

    std::printf("Medians of %d rounds, board and plain Qt in turns.\n", rounds);
    std::printf("(a) pencil stroke, 999 pointer moves 4 ms apart      CPU us/move: moves 1-100   900-999   longest move\n");
    std::printf("    board (QWhiteBoard, pencil tool)                        %10.1f %10.1f %9.2f ms\n",
                median(aFirstB), median(aLastB), median(aLongB));
    std::printf("    plain QGraphicsView + QGraphicsPathItem                 %10.1f %10.1f %9.2f ms\n",
                median(aFirstP), median(aLastP), median(aLongP));
    std::printf("(b) peers' messages on a shown board (%d: 100 strokes x add, 30 steps, edit)\n",
                int(messages.size()));
    std::printf("                                       back to back      one a ms: CPU per message\n");
    std::printf("    board annotMessage                 %8.0f msg/s   %8.1f us\n", median(bRateB), median(bCpuB));
    std::printf("    plain scene from the same records  %8.0f msg/s   %8.1f us   (rate board/plain %.2f)\n",
                median(bRateP), median(bCpuP), median(bRateB) / median(bRateP));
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
