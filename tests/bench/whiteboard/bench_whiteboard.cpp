// Board scene figures on the offscreen platform, 1920 x 1080:
//  (a) a local pencil stroke of 1000 points drawn through the scene with
//      its repaint tick and Qt's dirty pass run after every point: time per
//      point for points 1-100 against 900-1000, beside Qt's QGraphicsPathItem
//      given the whole smoothed path at every point (the plain way);
//  (c) a page snapshot of 500 strokes x 1000 points applied as records;
//  (d) a full grab of a view showing 1000 items.
// Best of ROUNDS runs (default 3).
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbpathitem.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbsceneboard.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsPathItem>
#include <QtWidgets/QGraphicsView>

#include <cmath>
#include <cstdio>

class BenchBoard : public QWBSceneBoard
{
public:
    int userId() const override { return 7; }
    int maxItem() const override { return 0; }
    int currentTool() const override { return 4; }
    bool isSpeaker() const override { return false; }
    QGraphicsView *sceneView() const override { return view; }
    WEXABridge *sceneBridge() const override { return nullptr; }
    QWhiteBoard *whiteBoard() const override { return nullptr; }
    void reportItemError(const QString &) override {}
    void setSceneCursor(int) override {}
    QGraphicsView *view = nullptr;
};

static QPointF strokePoint(int i)
{
    return QPointF(100 + std::fmod(i * 3.0, 1700.0), 540 + 300 * std::sin(i * 0.05));
}

// The scene's repaint tick and Qt's dirty-item pass, as the event loop would
// run them between two pointer moves.
static void settle(int ms = 0)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (t.elapsed() < ms);
}

struct Split { double first = 1e30, last = 1e30; };

static Split strokeOurs()
{
    BenchBoard board;
    QWBScene scene(&board);
    scene.setSceneRect(0, 0, 1920, 1080);
    QGraphicsView view(&scene);
    board.view = &view;
    view.resize(1920, 1080);
    view.show();
    settle(50);
    auto *stroke = static_cast<QWBPathItem *>(scene.createItem(1, 0, 0));
    stroke->setDrawPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    stroke->beginDraw(strokePoint(0));
    Split s{ 0, 0 };
    QElapsedTimer t;
    for (int i = 1; i < 1000; ++i) {
        t.start();
        stroke->drawing(strokePoint(i));
        // The scene's tick applies the deferred repaint of the new piece
        // (in use it runs every 50 ms with the pieces of a few points).
        scene.runUpdateTick();
        settle();
        const double us = t.nsecsElapsed() / 1000.0;
        if (i <= 100) s.first += us;
        if (i >= 900) s.last += us;
    }
    s.first /= 100;
    s.last /= 100;
    return s;
}

static Split strokeQt()
{
    QGraphicsScene scene(0, 0, 1920, 1080);
    QGraphicsView view(&scene);
    view.resize(1920, 1080);
    view.show();
    settle(50);
    auto *item = scene.addPath(QPainterPath(), QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    QPointF previous = strokePoint(0);
    path.moveTo(previous);
    Split s{ 0, 0 };
    QElapsedTimer t;
    for (int i = 1; i < 1000; ++i) {
        t.start();
        const QPointF p = strokePoint(i);
        if (i == 1)
            path.lineTo((previous + p) / 2);
        else
            path.quadTo(previous, (previous + p) / 2);
        previous = p;
        item->setPath(path);
        settle();
        const double us = t.nsecsElapsed() / 1000.0;
        if (i <= 100) s.first += us;
        if (i >= 900) s.last += us;
    }
    s.first /= 100;
    s.last /= 100;
    return s;
}

static double snapshot()
{
    QList<QWBItemInfo> records;
    for (int n = 0; n < 500; ++n) {
        QVariantList points;
        for (int i = 0; i < 1000; ++i) {
            const QPointF p = strokePoint(i + n * 7);
            points << p.x() << p.y();
        }
        records.append(QWBItemInfo(1, 9, n + 1, { { "type", 1 }, { "uid", 9 }, { "oid", n + 1 },
                                                  { "path", points }, { "pw", 2 }, { "cr", "#ff000000" } }));
    }
    BenchBoard board;
    QWBScene scene(&board);
    scene.setSceneRect(0, 0, 1920, 1080);
    QElapsedTimer t;
    t.start();
    for (const QWBItemInfo &info : qAsConst(records))
        scene.addItemFromInfo(info);
    return t.nsecsElapsed() / 1e6;
}

static double grab1000()
{
    BenchBoard board;
    QWBScene scene(&board);
    scene.setSceneRect(0, 0, 1920, 1080);
    QGraphicsView view(&scene);
    board.view = &view;
    view.resize(1920, 1080);
    for (int n = 0; n < 1000; ++n) {
        QVariantList points;
        for (int i = 0; i < 50; ++i) {
            const QPointF p = strokePoint(i * 5 + n * 13);
            points << p.x() << p.y();
        }
        scene.addItemFromInfo(QWBItemInfo(1, 9, n + 1, { { "path", points }, { "pw", 2 } }));
    }
    view.show();
    settle(100);
    QElapsedTimer t;
    t.start();
    const QPixmap pixmap = view.grab();
    Q_UNUSED(pixmap);
    return t.nsecsElapsed() / 1e6;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = qMax(1, qEnvironmentVariableIntValue("ROUNDS") ? qEnvironmentVariableIntValue("ROUNDS") : 3);
    Split ours, qt;
    double snap = 1e30, grab = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const Split o = strokeOurs();
        const Split q = strokeQt();
        ours.first = qMin(ours.first, o.first);
        ours.last = qMin(ours.last, o.last);
        qt.first = qMin(qt.first, q.first);
        qt.last = qMin(qt.last, q.last);
        snap = qMin(snap, snapshot());
        grab = qMin(grab, grab1000());
    }
    std::printf("(a) stroke of 1000 points, us per point   points 1-100   points 900-1000   ratio\n");
    std::printf("    board scene (QWBPathItem)            %12.1f   %15.1f   %5.2f\n", ours.first, ours.last, ours.last / ours.first);
    std::printf("    Qt QGraphicsPathItem, whole path      %12.1f   %15.1f   %5.2f\n", qt.first, qt.last, qt.last / qt.first);
    std::printf("(c) snapshot of 500 strokes x 1000 points: %.1f ms\n", snap);
    std::printf("(d) full grab, 1000 strokes, 1920x1080:    %.1f ms\n", grab);
    return 0;
}
