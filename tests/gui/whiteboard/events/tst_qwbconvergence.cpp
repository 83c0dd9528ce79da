// Two boards joined by their messages end with equal records in equal
// stacking order: for each kind of action, for a stroke after every point,
// for a page snapshot, for seeded random sequences, and for a user working
// both boards with real pointer and key events through every tool and
// command; joined directly, and through the real dispatcher on the script
// thread with coalescing off and on. Items made from a peer's records paint
// the same pixels as the author's.
#include "support/peerharness.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/scene/qwbtools.h"
#include "votestlog.h"

#include <QtWidgets/QApplication>

#include <QtCore/QRandomGenerator>
#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>

using namespace PeerActions;

class tst_QWBConvergence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void actions_data();
    void actions();
    void strokePointByPoint_data();
    void strokePointByPoint();
    void editsInOneFlush_data();
    void editsInOneFlush();
    void snapshot();
    void concurrentAdds_data();
    void concurrentAdds();
    void longStrokeOnBothBoards_data();
    void longStrokeOnBothBoards();
    void randomSequences_data();
    void randomSequences();
    void undoRedoConverge_data();
    void undoRedoConverge();
    void realInputConverges_data();
    void realInputConverges();
    void peerItemsPaintAlike();
};

void tst_QWBConvergence::initTestCase()
{
    // Frames cross from the script thread to this one in queued signals.
    qRegisterMetaType<QVariantMap>();
}

static void addModes()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("direct") << int(PeerHarness::Direct);
    QTest::newRow("dispatcher") << int(PeerHarness::Threaded);
    QTest::newRow("dispatcher, coalescing") << int(PeerHarness::ThreadedCoalesce);
}

#define CONVERGED(h)                                                                               \
    do {                                                                                           \
        QVERIFY((h).sync());                                                                       \
        QString why;                                                                               \
        QVERIFY2((h).converged(&why), qPrintable(why));                                            \
    } while (false)

void tst_QWBConvergence::actions_data()
{
    addModes();
}

void tst_QWBConvergence::actions()
{
    QFETCH(int, mode);
    VoTestLog log;
    PeerHarness h(static_cast<PeerHarness::Mode>(mode));

    // Add: every shape kind drawn on A.
    QList<QWBItem *> items;
    for (int kind = 2; kind <= 8; ++kind)
        items.append(draw(h.a, kind, { QPointF(10 * kind, 20), QPointF(10 * kind + 40, 70) }));
    CONVERGED(h);
    QCOMPARE(h.b.scene()->itemCount(), 7);

    // Edit: style, then geometry.
    edit(h.a, items.at(0), { { "pw", 10 }, { "cr", "#ffff0000" } }, QWBRecord::Style);
    edit(h.a, items.at(3), { { "x", 300.0 }, { "y", 5.0 }, { "w", -40.0 } }, QWBRecord::Geometry);
    move(h.a, { items.at(1), items.at(2) }, QPointF(7, -3));
    CONVERGED(h);

    // B draws too: its items join A's in the same stacking order.
    draw(h.b, 1, { QPointF(1, 1), QPointF(30, 40), QPointF(60, 20) });
    CONVERGED(h);

    // Delete two, then clear the rest.
    remove(h.a, { items.at(4), items.at(5) });
    CONVERGED(h);
    QCOMPARE(h.b.scene()->itemCount(), 6);
    clear(h.b);
    CONVERGED(h);
    QCOMPARE(h.a.scene()->itemCount(), 0);
    QCOMPARE(VoTestLog::count(2, "qwhitebd"), 0);
}

void tst_QWBConvergence::strokePointByPoint_data()
{
    addModes();
}

// A peer's stroke is the sender's stroke after every drawing step, not
// only after the final record.
void tst_QWBConvergence::strokePointByPoint()
{
    QFETCH(int, mode);
    PeerHarness h(static_cast<PeerHarness::Mode>(mode));
    QWBItem *item = newItem(h.a, 1);
    const QPointF first(100, 100);
    item->beginDraw(first);
    h.a.board->dispatchAddEvent(item->info(QWBRecord::All), &first);
    CONVERGED(h);
    for (int i = 1; i <= 40; ++i) {
        const QPointF p(100 + 3 * i, 100 + 10 * std::sin(i / 3.0));
        if (item->drawing(p))
            h.a.board->dispatchDrawingEvent(item->info(QWBRecord::Geometry), p);
        CONVERGED(h);
    }
    item->endDraw(QPointF(220, 100));
    h.a.board->dispatchEditEvent(item->info(QWBRecord::All), nullptr);
    CONVERGED(h);
}

void tst_QWBConvergence::editsInOneFlush_data()
{
    addModes();
}

// Edits of one item with different keys that wait in the queue together
// (a restyle, a typing-like content change, a move) must all reach the
// peer, also when the dispatcher merges them.
void tst_QWBConvergence::editsInOneFlush()
{
    QFETCH(int, mode);
    PeerHarness h(static_cast<PeerHarness::Mode>(mode));
    QWBItem *rect = draw(h.a, 5, { QPointF(10, 10), QPointF(80, 60) });
    QWBItem *stroke = draw(h.a, 1, { QPointF(0, 0), QPointF(10, 10), QPointF(20, 5) });
    CONVERGED(h);

    h.holdFlushes();
    edit(h.a, rect, { { "pw", 4 } }, QWBRecord::Style);
    edit(h.a, rect, { { "cr", "#ff00ff00" } }, QWBRecord::Style);
    move(h.a, { rect }, QPointF(5, 5));
    edit(h.a, stroke, { { "path", QVariantList{ 0, 0, 50, 50, 90, 10 } } }, QWBRecord::Content);
    move(h.a, { stroke }, QPointF(-2, 9));
    h.releaseFlushes();
    CONVERGED(h);
    if (mode == PeerHarness::ThreadedCoalesce)
        QVERIFY(h.frames().size() < 7 + 5);
}

void tst_QWBConvergence::snapshot()
{
    PeerHarness h;
    QWBItem *line = draw(h.a, 2, { QPointF(0, 0), QPointF(50, 50) });
    draw(h.b, 1, { QPointF(5, 5), QPointF(40, 9) });
    QVariantList page;
    for (const QWBItemInfo &info : h.a.scene()->itemInfos(QWBRecord::All))
        page.append(info.props);
    Q_UNUSED(line);

    // The scripts hand both boards the same page.
    h.a.board->setAnnotations(8, page);
    h.b.board->setAnnotations(8, page);
    CONVERGED(h);
    QCOMPARE(h.a.board->whiteboardId(), 8);
    // Work goes on under the new id on both sides.
    draw(h.b, 7, { QPointF(10, 10), QPointF(70, 90) });
    QWBItem *copy = h.a.scene()->itemInfos(QWBRecord::All).isEmpty()
                        ? nullptr
                        : h.a.board->findItem(h.a.scene()->itemInfos(QWBRecord::All).first().itemId);
    QVERIFY(copy);
    move(h.a, { copy }, QPointF(1, 2));
    CONVERGED(h);
    QCOMPARE(h.b.scene()->itemCount(), 3);
}

void tst_QWBConvergence::concurrentAdds_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("dispatcher") << int(PeerHarness::Threaded);
    QTest::newRow("dispatcher, coalescing") << int(PeerHarness::ThreadedCoalesce);
}

// Both users add items while neither has seen the other's: each board
// applies the peer's items after its own, and still both reach one stacking
// order. An item added after the other's were seen lies above them.
void tst_QWBConvergence::concurrentAdds()
{
    QFETCH(int, mode);
    VoTestLog log;
    PeerHarness h(static_cast<PeerHarness::Mode>(mode));
    draw(h.a, 5, { QPointF(0, 0), QPointF(300, 200) });
    CONVERGED(h);
    for (int round = 0; round < 4; ++round) {
        h.holdFlushes();
        for (int i = 0; i < 3; ++i) {
            const qreal x = 20 * round + 5 * i;
            draw(h.a, 2 + i, { QPointF(x, 10), QPointF(x + 60, 90) });
            draw(h.b, 1, { QPointF(x, 50), QPointF(x + 30, 70), QPointF(x + 70, 20) });
            if (i == 1)
                draw(h.b, 5 + round % 3, { QPointF(x + 1, 1), QPointF(x + 40, 40) });
        }
        h.releaseFlushes();
        CONVERGED(h);
    }
    QCOMPARE(h.a.scene()->itemCount(), 1 + 4 * 7);
    // Seen first, then added: on top on both boards.
    QWBItem *last = draw(h.b, 6, { QPointF(5, 5), QPointF(50, 50) });
    CONVERGED(h);
    QCOMPARE(h.a.scene()->itemInfos(QWBRecord::Ids).last().itemId, last->itemId());
    QCOMPARE(h.b.scene()->itemInfos(QWBRecord::Ids).last().itemId, last->itemId());
}

void tst_QWBConvergence::longStrokeOnBothBoards_data()
{
    addModes();
}

// A pencil stroke of 1501 points drawn with the pointer on A: A ends the
// first stroke at the record's 1000 points and goes on with a second from
// its last point; B holds the same two strokes, so nothing drawn is lost.
void tst_QWBConvergence::longStrokeOnBothBoards()
{
    QFETCH(int, mode);
    VoTestLog log;
    PeerHarness h(static_cast<PeerHarness::Mode>(mode));
    h.a.board->setHSceneSize(QSize(1920, 1080));
    h.a.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.a.host));
    h.a.board->setCurrentTool(QWBTool::Pencil);
    QWidget *vp = h.a.board->viewport();
    auto mouse = [vp](QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, vp->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    // 5 pixels apart, row by row: every move is a point.
    QList<QPoint> moves;
    for (int i = 0; i < 1501; ++i)
        moves.append(QPoint(20 + (i % 120) * 5, 120 + (i / 120) * 5));
    mouse(QEvent::MouseButtonPress, moves.first(), Qt::LeftButton);
    for (int i = 1; i < moves.size(); ++i)
        mouse(QEvent::MouseMove, moves.at(i), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, moves.last(), Qt::NoButton);
    CONVERGED(h);

    const QList<QWBItemInfo> strokes = h.b.scene()->itemInfos(QWBRecord::All);
    QCOMPARE(strokes.size(), 2);
    const QVariantList first = strokes.at(0).props.value("path").toList();
    const QVariantList second = strokes.at(1).props.value("path").toList();
    QCOMPARE(first.size(), 2000);
    QCOMPARE(second.size(), 2 * 502);
    QCOMPARE(second.mid(0, 2), first.mid(1998, 2));
    QCOMPARE(VoTestLog::count(2, QStringLiteral("qwbpath"), QStringLiteral("too many element")), 0);
}

void tst_QWBConvergence::randomSequences_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : { 1u, 2u, 3u }) {
        QTest::addRow("direct %u", seed) << int(PeerHarness::Direct) << seed;
        QTest::addRow("coalescing %u", seed) << int(PeerHarness::ThreadedCoalesce) << seed;
    }
    QTest::addRow("dispatcher 4") << int(PeerHarness::Threaded) << 4u;
}

// The users act in turns of eight random actions, each turn's messages
// held in the queue together. Within a turn one user acts: items that two
// users create at the same time stack in the order each board learns of
// them, which the messages do not settle.
void tst_QWBConvergence::randomSequences()
{
    QFETCH(int, mode);
    QFETCH(quint32, seed);
    VoTestLog log;
    PeerHarness h(static_cast<PeerHarness::Mode>(mode));
    QRandomGenerator rng(seed);
    auto point = [&rng] { return QPointF(rng.bounded(800), rng.bounded(600)); };
    auto ownItems = [](PeerBoard &p) {
        QList<QWBItem *> own;
        for (const QWBItemInfo &info : p.scene()->itemInfos(QWBRecord::All)) {
            if (info.uid == p.board->userId())
                own.append(p.board->findItem(info.itemId));
        }
        return own;
    };
    for (int round = 0; round < 12; ++round) {
        h.holdFlushes();
        PeerBoard &p = rng.bounded(2) ? h.a : h.b;
        for (int step = 0; step < 8; ++step) {
            const QList<QWBItem *> own = ownItems(p);
            const int action = own.isEmpty() ? 0 : rng.bounded(6);
            QWBItem *some = own.isEmpty() ? nullptr : own.at(rng.bounded(own.size()));
            switch (action) {
            case 0:
            case 1: {
                QList<QPointF> points;
                const int count = 2 + rng.bounded(12);
                for (int i = 0; i < count; ++i)
                    points.append(point());
                draw(p, 1 + rng.bounded(8), points);
                break;
            }
            case 2:
                edit(p, some, { { "pw", 1 + rng.bounded(10) } }, QWBRecord::Style);
                break;
            case 3:
                move(p, { some }, QPointF(rng.bounded(21) - 10, rng.bounded(21) - 10));
                break;
            case 4:
                remove(p, { some });
                break;
            case 5:
                if (rng.bounded(4) == 0)
                    clear(p);
                else
                    move(p, own, QPointF(1, 1));
                break;
            }
        }
        h.releaseFlushes();
        CONVERGED(h);
    }
    QCOMPARE(VoTestLog::count(2, "qwhitebd"), 0);
}

void tst_QWBConvergence::undoRedoConverge_data()
{
    addModes();
}

// Every recorded command, undone and redone, leaves both boards equal: the
// undo and redo send what they change as new messages.
void tst_QWBConvergence::undoRedoConverge()
{
    QFETCH(int, mode);
    VoTestLog log;
    PeerHarness h(static_cast<PeerHarness::Mode>(mode));
    QWhiteBoard *board = h.a.board;
    board->setToolButton(QWBTool::UndoButton | QWBTool::RedoButton | QWBTool::EraseButton
                         | QWBTool::DeleteButton | QWBTool::ClearButton);

    QWBItem *rect = draw(h.a, 5, { QPointF(10, 10), QPointF(80, 60) });
    board->addAddCommand(rect->info(QWBRecord::All));
    QWBItem *line = draw(h.a, 2, { QPointF(100, 10), QPointF(180, 90) });
    board->addAddCommand(line->info(QWBRecord::All));
    const QWBItemInfo before = rect->info(QWBRecord::Style);
    edit(h.a, rect, { { "pw", 9 }, { "cr", "#ff00ff00" } }, QWBRecord::Style);
    board->addEditCommand(-1, QWBRecord::Style, before, rect->info(QWBRecord::Style));
    const QList<QWBItemInfo> gone{ line->info(QWBRecord::All) };
    remove(h.a, { line });
    board->addDelCommand(gone);
    CONVERGED(h);

    // Undo all four steps one by one, then redo them.
    const int counts[] = { 2, 2, 1, 0 };
    for (int expected : counts) {
        board->undoTriggered();
        CONVERGED(h);
        QCOMPARE(h.b.scene()->itemCount(), expected);
    }
    for (int expected : { 1, 2, 2, 1 }) {
        board->redoTriggered();
        CONVERGED(h);
        QCOMPARE(h.b.scene()->itemCount(), expected);
    }

    // Clearing is one step too.
    board->clearTriggered();
    CONVERGED(h);
    QCOMPARE(h.b.scene()->itemCount(), 0);
    board->undoTriggered();
    CONVERGED(h);
    QCOMPARE(h.b.scene()->itemCount(), 1);
    QCOMPARE(VoTestLog::count(2, "qwhitebd"), 0);
}

// A user's pointer and keys on a shown board, as the window system gives
// them to its viewport.
namespace {

struct RealInput
{
    explicit RealInput(PeerBoard &p) : board(p.board) {}

    void mouse(QEvent::Type type, const QPointF &scenePos, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint local = board->mapFromScene(scenePos);
        QMouseEvent e(type, local, board->viewport()->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(board->viewport(), &e);
    }
    // Press, moves through the points, release at the last.
    void drag(const QList<QPointF> &points)
    {
        mouse(QEvent::MouseButtonPress, points.first(), Qt::LeftButton);
        for (int i = 1; i < points.size(); ++i)
            mouse(QEvent::MouseMove, points.at(i), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, points.last(), Qt::NoButton);
    }
    void click(const QPointF &p) { drag({ p }); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(board, Qt::Key(key), modifiers);
    }
    QWBAction *button(const QString &toolTip) const
    {
        for (QWBAction *a : board->toolActions()) {
            if (a->toolTip() == toolTip)
                return a;
        }
        return nullptr;
    }
    void select(QWBItem *item)
    {
        board->wbScene()->clearSelection();
        item->graphicsItem()->setSelected(true);
    }

    QWhiteBoard *board;
};

bool showBoard(PeerBoard &p, const QPoint &at)
{
    p.host.move(at);
    p.host.show();
    QApplication::setActiveWindow(&p.host);
    p.board->setFocus();
    return QTest::qWaitForWindowActive(&p.host);
}

} // namespace

void tst_QWBConvergence::realInputConverges_data()
{
    addModes();
}

// Every tool, typing, moves, resizes, nudges, styles, erase, delete, clear,
// undo and redo, by real input on both boards; after each step the boards
// hold equal records in equal stacking order, and each step changed them.
void tst_QWBConvergence::realInputConverges()
{
    QFETCH(int, mode);
    VoTestLog log;
    PeerHarness h(static_cast<PeerHarness::Mode>(mode));
    const int allButtons = 0x7fffff;
    h.a.board->setToolButton(allButtons);
    h.b.board->setToolButton(allButtons);
    QVERIFY(showBoard(h.b, QPoint(820, 0)));
    QVERIFY(showBoard(h.a, QPoint(0, 0)));
    RealInput a(h.a);
    RealInput b(h.b);
    QList<QWBItemInfo> last = h.a.scene()->itemInfos(QWBRecord::All);
    auto step = [&](const char *what) {
        QVERIFY2(h.sync(), what);
        QString why;
        QVERIFY2(h.converged(&why), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(what), why)));
        const QList<QWBItemInfo> now = h.a.scene()->itemInfos(QWBRecord::All);
        QVERIFY2(now != last, what);
        last = now;
    };

    // Every drawing tool, each in its own place.
    const int tools[] = { QWBTool::Pencil, QWBTool::Line, QWBTool::DashLine, QWBTool::Arrow,
                          QWBTool::Rectangle, QWBTool::Ellipse, QWBTool::IsoTriangle,
                          QWBTool::RightTriangle };
    for (int i = 0; i < 8; ++i) {
        h.a.board->setCurrentTool(tools[i]);
        const QPointF o(20 + 90 * (i % 4), 20 + 120 * (i / 4));
        a.drag({ o, o + QPointF(20, 30), o + QPointF(45, 50), o + QPointF(70, 80) });
        step("draw");
    }
    QCOMPARE(h.b.scene()->itemCount(), 8);
    // A click of the pencil leaves a dot.
    h.a.board->setCurrentTool(QWBTool::Pencil);
    a.click(QPointF(500, 40));
    step("dot");

    // The other board draws and types too: its items stack above A's.
    h.b.board->setCurrentTool(QWBTool::Rectangle);
    b.drag({ QPointF(400, 300), QPointF(450, 340), QPointF(480, 380) });
    step("peer rectangle");
    h.a.board->setCurrentTool(QWBTool::Text);
    a.click(QPointF(60, 400));
    QTest::keyClicks(h.a.board, "Hello");
    a.key(Qt::Key_Backspace);
    a.key(Qt::Key_Escape);
    step("typing");

    // Select: move the line by its middle, resize the rectangle by its
    // bottom-right mark, nudge the line with the arrow keys.
    h.a.board->setCurrentTool(QWBTool::Select);
    QWBItem *line = h.a.board->findItem(QWBItem::makeItemId(11, 2));
    QWBItem *rect = h.a.board->findItem(QWBItem::makeItemId(11, 5));
    QWBItem *ellipse = h.a.board->findItem(QWBItem::makeItemId(11, 6));
    QVERIFY(line && rect && ellipse);
    QCOMPARE(line->itemType(), 2);
    a.select(line);
    const QPointF middle(110 + 35, 20 + 40);
    a.drag({ middle, middle + QPointF(10, 5), middle + QPointF(30, 25) });
    step("move");
    a.select(rect);
    // The rectangle (20, 140, 70, 80) in a pen 2 wide: its bottom-right mark
    // lies on the pen's outline.
    const QRectF box = rect->graphicsItem()->sceneBoundingRect();
    const QPointF mark(91, 221);
    a.drag({ mark, mark + QPointF(10, 10), mark + QPointF(25, 15) });
    QVERIFY(rect->graphicsItem()->sceneBoundingRect() != box);
    step("resize");
    a.select(line);
    a.key(Qt::Key_Right);
    a.key(Qt::Key_Down);
    a.key(Qt::Key_Right, Qt::ShiftModifier);
    step("nudge");

    // Style: a colour and a width chosen with the line and ellipse selected.
    a.select(line);
    ellipse->graphicsItem()->setSelected(true);
    QWBAction *colour = a.button(QStringLiteral("Color"));
    QVERIFY(colour);
    colour->actionAt(2)->trigger();
    step("colour");
    QWBAction *thickness = a.button(QStringLiteral("Thickness"));
    QVERIFY(thickness);
    thickness->actionAt(3)->trigger();
    step("width");

    // Erase across the pencil stroke; delete the ellipse.
    h.a.board->setCurrentTool(QWBTool::Erase);
    a.drag({ QPointF(10, 60), QPointF(40, 55), QPointF(80, 60), QPointF(100, 60) });
    step("erase");
    h.a.board->setCurrentTool(QWBTool::Select);
    a.select(ellipse);
    a.key(Qt::Key_Delete);
    QVERIFY(!h.a.board->findItem(QWBItem::makeItemId(11, 6)));
    step("delete");

    // Undo three steps, redo two, by the keys where the board takes them.
    a.key(Qt::Key_Z, Qt::ControlModifier);
    step("undo delete");
    h.a.board->undoTriggered();
    step("undo erase");
    h.a.board->undoTriggered();
    step("undo width");
    a.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    step("redo width");
    h.a.board->redoTriggered();
    step("redo erase");

    // Clear, undo the clear, clear again from the other board.
    h.a.board->clearTriggered();
    step("clear");
    QCOMPARE(h.b.scene()->itemCount(), 0);
    h.a.board->undoTriggered();
    step("undo clear");
    QVERIFY(h.b.scene()->itemCount() > 5);
    h.b.board->clearTriggered();
    step("clear on the other board");
    QCOMPARE(h.a.scene()->itemCount(), 0);
    QStringList warnings;
    for (const WexaLogLine &line : VoTestLog::lines()) {
        // The eraser's cursor picture is the application's resource; the
        // harness takes the boards' frames from the web socket module, which
        // has no open socket here and says so once per id.
        if (line.level <= 2 && !line.text.contains(QLatin1String("erase_cur.png"))
            && !line.text.startsWith(QLatin1String("no open web socket")))
            warnings.append(line.tag + QLatin1String(": ") + line.text);
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// The same record paints the same pixels on every board: a dot, a thick
// stroke and each outlined shape drawn on A, as B makes them from A's
// records.
void tst_QWBConvergence::peerItemsPaintAlike()
{
    PeerHarness h;
    h.a.board->setPenWidth(12);
    draw(h.a, 1, { QPointF(40, 40) });
    draw(h.a, 1, { QPointF(80, 40), QPointF(140, 40), QPointF(100, 90) });
    for (int kind = 2; kind <= 8; ++kind)
        draw(h.a, kind, { QPointF(60 * kind, 150), QPointF(60 * kind + 40, 220) });
    QVERIFY(h.converged());
    const QImage pa = h.a.board->grab().toImage();
    const QImage pb = h.b.board->grab().toImage();
    QCOMPARE(pa.size(), pb.size());
    QVERIFY(pa == pb);
}

QTEST_MAIN(tst_QWBConvergence)
#include "tst_qwbconvergence.moc"
