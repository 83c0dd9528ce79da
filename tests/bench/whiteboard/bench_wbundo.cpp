// Undo and redo of clearing a board of 500 pencil strokes (200 points
// each), offscreen: the board's Clear, then Undo (every item made again
// from its record, one add message built) and Redo (every item checked
// against its record and deleted, one delete message built). Beside it the
// plain way with Qt alone: a QUndoStack whose command keeps the strokes as
// QPainterPaths and deletes or re-creates QGraphicsPathItems, with no
// records, checks or messages. Medians of ROUNDS runs (default 5), the two
// sides in turns.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/events/qwbeventdisp.h"
#include "whiteboard/items/qwbrecord.h"
#include "whiteboard/scene/qwbscene.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsPathItem>
#include <QtWidgets/QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>

static const int kItems = 500;
static const int kPoints = 200;

// Builds every message body as peers would get it and drops it.
class CountingDisp : public QWBEventDisp
{
public:
    CountingDisp() : QWBEventDisp("CountingDisp") {}
    void dispatchEvent(int, int, const QVariantMap &data, bool) override
    {
        items += data.value(QStringLiteral("item")).toList().size();
    }
    int items = 0;
};

static QVariantList strokeValues(int n)
{
    QVariantList values;
    for (int i = 0; i < kPoints; ++i) {
        values << 10.0 + std::fmod(i * 3.0 + n, 1800.0) << 540 + 300 * std::sin(i * 0.05 + n);
    }
    return values;
}

struct Times { double clear = 1e30, undo = 1e30, redo = 1e30; };

static double middle(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// The median of each figure over the runs.
static Times medianOf(const QVector<Times> &runs)
{
    QVector<double> clear, undo, redo;
    for (const Times &t : runs) {
        clear << t.clear;
        undo << t.undo;
        redo << t.redo;
    }
    Times m;
    m.clear = middle(clear);
    m.undo = middle(undo);
    m.redo = middle(redo);
    return m;
}

static double msSince(QElapsedTimer &t)
{
    const double ms = t.nsecsElapsed() / 1e6;
    t.restart();
    return ms;
}

static Times runOurs()
{
    QWidget host;
    QWhiteBoard *board = new QWhiteBoard(&host, false, &host);
    CountingDisp disp;
    board->setUserId(7);
    board->setEventDispatch(&disp);
    board->setToolButton(0x4000 | 0x8000 | 0x20000);
    for (int n = 0; n < kItems; ++n) {
        QVariantMap props{ { QStringLiteral("x"), 0.0 }, { QStringLiteral("y"), 0.0 },
                           { QStringLiteral("path"), strokeValues(n) } };
        board->addItem(QWBItemInfo(1, 7, n + 1, props));
    }
    Times t;
    QElapsedTimer clock;
    clock.start();
    board->clearTriggered();
    t.clear = msSince(clock);
    board->undoTriggered();
    t.undo = msSince(clock);
    board->redoTriggered();
    t.redo = msSince(clock);
    if (board->wbScene()->itemCount() != 0 || disp.items != 3 * kItems)
        fprintf(stderr, "unexpected state: %d items, %d sent\n", board->wbScene()->itemCount(),
                disp.items);
    delete board;
    return t;
}

class PlainClear : public QUndoCommand
{
public:
    PlainClear(QGraphicsScene *scene, QList<QPainterPath> paths)
        : m_scene(scene), m_paths(std::move(paths))
    {
    }
    void undo() override
    {
        for (const QPainterPath &path : qAsConst(m_paths))
            m_scene->addPath(path, QPen(Qt::black, 2));
    }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        m_scene->clear();
    }

private:
    QGraphicsScene *m_scene;
    QList<QPainterPath> m_paths;
    bool m_first = true;
};

static Times runPlain()
{
    QGraphicsScene scene;
    QUndoStack stack;
    for (int n = 0; n < kItems; ++n) {
        const QVariantList values = strokeValues(n);
        QPainterPath path(QPointF(values.at(0).toDouble(), values.at(1).toDouble()));
        for (int i = 2; i + 1 < values.size(); i += 2)
            path.lineTo(values.at(i).toDouble(), values.at(i + 1).toDouble());
        scene.addPath(path, QPen(Qt::black, 2));
    }
    Times t;
    QElapsedTimer clock;
    clock.start();
    QList<QPainterPath> paths;
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder))
        paths << static_cast<QGraphicsPathItem *>(item)->path();
    scene.clear();
    stack.push(new PlainClear(&scene, paths));
    t.clear = msSince(clock);
    stack.undo();
    t.undo = msSince(clock);
    stack.redo();
    t.redo = msSince(clock);
    return t;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = qMax(1, qEnvironmentVariableIntValue("ROUNDS") ? qEnvironmentVariableIntValue("ROUNDS") : 5);
    QVector<Times> oursRuns, plainRuns;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            oursRuns << runOurs();
            plainRuns << runPlain();
        } else {
            plainRuns << runPlain();
            oursRuns << runOurs();
        }
    }
    const Times ours = medianOf(oursRuns);
    const Times plain = medianOf(plainRuns);
    printf("(f) clear, undo, redo of %d strokes x %d points (ms, median of %d in turns)\n", kItems, kPoints,
           rounds);
    printf("  %-34s clear %8.2f  undo %8.2f  redo %8.2f\n", "board (records, checks, messages)",
           ours.clear, ours.undo, ours.redo);
    printf("  %-34s clear %8.2f  undo %8.2f  redo %8.2f\n", "Qt QUndoStack + QGraphicsPathItem",
           plain.clear, plain.undo, plain.redo);
    return 0;
}
