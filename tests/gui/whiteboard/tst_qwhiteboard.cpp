// The board widget: construction and defaults, property writes before and
// after the board shows items, the item limit's error signal, pointer
// acceptance by tool, the tablet switch, paint-time logging, and the
// geometry (zoom, scene size signals, fit and scroll mode, viewport
// reports), down to a board of 0 x 0.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbgeometry.h"
#include "whiteboard/scene/qwbscene.h"
#include "core/kit/voguikit.h"

#include "items/itemfixture.h"
#include "events/recordingdisp.h"
#include "votestlog.h"

#include <QtTest/QtTest>
#include <QtWidgets/QScrollBar>

#include <cmath>

// Each test function builds its own board as a local, so board state does not carry over between
// tests. A function ending in _data only fills a table; Qt Test then runs its partner once per
// row, and QFETCH reads the columns by name.
class tst_QWhiteBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void propertyWrites_data();
    void propertyWrites();
    void selectabilityFollowsUserAndSpeaker();
    void itemLimitReportsError();
    void pointerByTool();
    void tabletSwitch();
    void paintTimeLog();
    void scaleFactor();
    void sceneSizeSignals();
    void scrollModeTransform_data();
    void scrollModeTransform();
    void fitModeAndViewportRect();
    void viewportReports();
    void extremeScriptNumbers_data();
    void extremeScriptNumbers();
    void boardSizeBounded();
    void dispatchCarriesBoardState();
    void dispatchWithoutDispatcher();
};

// Holds a parent widget by value and the board as its child. The QObject parent owns the board, so
// destroying the host deletes it, and tests must not delete it themselves. The host stays hidden
// until a test shows it.
struct BoardHost
{
    // The board's initializer takes the address of host, which is constructed first only because
    // it is declared first. Keep that member order.
    BoardHost() : board(new QWhiteBoard(&host, false, &host)) { host.resize(800, 600); }
    QWidget host;
    QWhiteBoard *board;
};

void tst_QWhiteBoard::defaults()
{
    BoardHost h;
    QWhiteBoard *b = h.board;
    QCOMPARE(b->objectName(), QStringLiteral("QWhiteBoard"));
    QCOMPARE(b->viewport()->objectName(), QStringLiteral("QWBViewport"));
    QCOMPARE(b->hostWidget(), &h.host);
    // QCOMPARE needs both sides to have the same type, hence the cast to the base scene pointer.
    QCOMPARE(b->scene(), static_cast<QGraphicsScene *>(b->wbScene()));
    QCOMPARE(b->penWidth(), 2);
    QCOMPARE(b->textSize(), 26);
    QCOMPARE(b->penColor(), QColor(Qt::black));
    QCOMPARE(b->textColor(), QColor(Qt::black));
    QCOMPARE(b->drawPen().capStyle(), Qt::RoundCap);
    QCOMPARE(b->drawPen().joinStyle(), Qt::RoundJoin);
    QCOMPARE(b->currentTool(), 0);
    QCOMPARE(b->toolButton(), 0);
    QCOMPARE(b->maxItem(), 0);
    QVERIFY(b->courseWarePath().isEmpty());
    // QSize(-1, -1) is what a default-constructed QSize holds: an invalid size, meaning not set,
    // which differs from a set size of 0 x 0.
    QCOMPARE(b->viewSize(), QSize(-1, -1));
    QCOMPARE(b->hsceneSize(), QSize(-1, -1));
    QCOMPARE(b->vsceneSize(), QSize(-1, -1));
    QCOMPARE(b->showNaviBar(), false);
    QCOMPARE(b->scaleFactor(), 1.0);
    QCOMPARE(b->sceneScale(), 1.0);
    QCOMPARE(b->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!b->horizontalScrollBar()->isEnabled());
    QCOMPARE(b->cacheMode(), QGraphicsView::CacheBackground);
    QVERIFY(b->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    QVERIFY(b->acceptDrops());
    // No tool widgets are made at construction.
    QCOMPARE(h.host.findChildren<QWidget *>().size(), 1 + b->findChildren<QWidget *>().size());
}

// Where defaults() checks the same property, the row uses another value (pen width 10 against 2,
// text size 38 against 26), so a write without effect fails at the read-back.
void tst_QWhiteBoard::propertyWrites_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("toolBarPos") << QByteArray("toolBarPos") << QVariant(3);
    QTest::newRow("toolButton") << QByteArray("toolButton") << QVariant(0x4001);
    QTest::newRow("currentTool") << QByteArray("currentTool") << QVariant(4);
    QTest::newRow("penWidth") << QByteArray("penWidth") << QVariant(10);
    QTest::newRow("penColor") << QByteArray("penColor") << QVariant(QColor(Qt::red));
    QTest::newRow("textSize") << QByteArray("textSize") << QVariant(38);
    QTest::newRow("textColor") << QByteArray("textColor") << QVariant(QColor(Qt::blue));
    QTest::newRow("maxItem") << QByteArray("maxItem") << QVariant(5);
    QTest::newRow("maxUndoStack") << QByteArray("maxUndoStack") << QVariant(4);
    QTest::newRow("undoLimit") << QByteArray("undoLimit") << QVariant(30);
    QTest::newRow("roomId") << QByteArray("roomId") << QVariant(123);
    QTest::newRow("userId") << QByteArray("userId") << QVariant(77);
    QTest::newRow("courseStep") << QByteArray("courseStep") << QVariant(2);
    QTest::newRow("pageCount") << QByteArray("pageCount") << QVariant(9);
    QTest::newRow("isSpeaker") << QByteArray("isSpeaker") << QVariant(true);
    QTest::newRow("enableLaser") << QByteArray("enableLaser") << QVariant(true);
    QTest::newRow("lockToolBar") << QByteArray("lockToolBar") << QVariant(true);
    QTest::newRow("hideOnSShot") << QByteArray("hideOnSShot") << QVariant(true);
    QTest::newRow("viewSize") << QByteArray("viewSize") << QVariant(QSize(1280, 720));
    QTest::newRow("hsceneSize") << QByteArray("hsceneSize") << QVariant(QSize(1920, 1080));
    QTest::newRow("vsceneSize") << QByteArray("vsceneSize") << QVariant(QSize(1080, 1920));
    QTest::newRow("autoSceneSize") << QByteArray("autoSceneSize") << QVariant(true);
    QTest::newRow("courseWare") << QByteArray("courseWare") << QVariant(QStringLiteral("/no/such.pdf"));
}

void tst_QWhiteBoard::propertyWrites()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariant, value);
    // Written on a new board before it is shown ...
    {
        BoardHost h;
        // setProperty() returns true only for a property declared in the class. A misspelt name
        // would create a dynamic property that reads back correctly, but the call returns false
        // and the test stops here.
        QVERIFY(h.board->setProperty(name, value));
        QCOMPARE(h.board->property(name), value);
        h.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.host));
        // Read again after the first show, because showing the board must not reset a value
        // written earlier.
        QCOMPARE(h.board->property(name), value);
    }
    // ... and on a shown board that holds items.
    BoardHost h;
    h.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    // The board's user is 7 while the items below belong to users 0 and 9, so the write meets
    // items that are not the board user's own.
    h.board->setUserId(7);
    QVERIFY(h.board->wbScene()->createItem(5, 0, 0));
    QVERIFY(h.board->wbScene()->createItem(2, 9, 1));
    QVERIFY(h.board->setProperty(name, value));
    QCOMPARE(h.board->property(name), value);
    // No property write may add or remove items; for instance, the maxItem row sets 5 while two
    // items exist.
    QCOMPARE(h.board->wbScene()->itemCount(), 2);
}

// The rule checked here: with tool 1 an item is selectable if it belongs to the board's user, or
// if the user is the speaker; with tool 4 none is. Changes of user, role and tool must reach items
// that already exist.
void tst_QWhiteBoard::selectabilityFollowsUserAndSpeaker()
{
    BoardHost h;
    QWBScene *scene = h.board->wbScene();
    QWBItem *a = scene->createItem(5, 0, 0); // user 0 until set
    QWBItem *b = scene->createItem(5, 7, 5);
    QSignalSpy tool(h.board, &QWhiteBoard::toolChanged);
    h.board->setCurrentTool(1);
    // Writing the same tool again must not emit toolChanged, so the spy stays at one.
    h.board->setCurrentTool(1);
    QCOMPARE(tool.count(), 1);
    auto selectable = [](QWBItem *item) {
        return bool(item->graphicsItem()->flags() & QGraphicsItem::ItemIsSelectable);
    };
    QVERIFY(selectable(a));
    QVERIFY(!selectable(b));
    // Item a belongs to user 0 and item b to user 7, so changing the user swaps which of the two
    // can be selected.
    h.board->setUserId(7);
    QVERIFY(!selectable(a));
    QVERIFY(selectable(b));
    h.board->setIsSpeaker(true);
    QVERIFY(selectable(a) && selectable(b));
    // The tool outranks the role: the user is still the speaker here, yet both items lose the
    // flag.
    h.board->setCurrentTool(4);
    QVERIFY(!selectable(a) && !selectable(b));
}

void tst_QWhiteBoard::itemLimitReportsError()
{
    BoardHost h;
    QSignalSpy errors(h.board, &QWhiteBoard::errorMessage);
    // The default of 0 does not mean that no items are allowed, since other tests add items
    // without setting a limit. With 2, the third createItem() returns null and emits one error.
    h.board->setMaxItem(2);
    QVERIFY(h.board->wbScene()->createItem(5, 0, 0));
    QVERIFY(h.board->wbScene()->createItem(5, 0, 0));
    QVERIFY(!h.board->wbScene()->createItem(5, 0, 0));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Too many items"));
    // A limit raised later lets the next item in.
    h.board->setMaxItem(3);
    QVERIFY(h.board->wbScene()->createItem(5, 0, 0));
    QCOMPARE(errors.count(), 1);
}

// Records the mouse events that reach a widget (here: the board's parent).
class MouseSpy : public QWidget
{
public:
    // The handlers only count and do not call ignore(), so an event that reaches this widget ends
    // here.
    int presses = 0;
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
};

// A mouse event that the viewport ignores is passed by Qt to the parent widgets. The host's
// counters therefore tell whether the board took an event or let it through.
void tst_QWhiteBoard::pointerByTool()
{
    MouseSpy host;
    // Qt hands a move without a pressed button only to widgets with mouse tracking on, also while
    // passing it up to parents. Without this the move at the end would not be counted.
    host.setMouseTracking(true);
    host.resize(400, 300);
    auto *board = new QWhiteBoard(&host, false, &host);
    board->resize(400, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QPoint p(50, 50);
    QTest::mousePress(board->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(board->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    // With tool 0 the board lets the press through. With tool 1 below it keeps the press, so the
    // count stays at 1.
    QCOMPARE(host.presses, 1);
    board->setCurrentTool(1);
    QTest::mousePress(board->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(board->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QCOMPARE(host.presses, 1);
    // A move without a button goes on to the parent even with a tool.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent straight to the viewport and handled before the call returns, so the counter can be
    // read at once and the event can live on the stack.
    QApplication::sendEvent(board->viewport(), &move);
    QCOMPARE(host.moves, 1);
}

void tst_QWhiteBoard::tabletSwitch()
{
    BoardHost h;
    for (bool disabled : { true, false }) {
        // The switch is a free function, not a setting of this board, so its value outlasts the
        // test.
        vogui_set_tablet_disabled(disabled);
        QTabletEvent press(QEvent::TabletPress, QPointF(10, 10), QPointF(10, 10),
                           QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0,
                           Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
        // The event starts out accepted, so finding it not accepted afterwards means that it was
        // ignored during delivery.
        press.accept();
        QApplication::sendEvent(h.board->viewport(), &press);
        // Ignored either way, so the pointer arrives as mouse events.
        QVERIFY(!press.isAccepted());
    }
    vogui_set_tablet_disabled(false);
}

void tst_QWhiteBoard::paintTimeLog()
{
    BoardHost h;
    h.board->resize(200, 100);
    h.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    ItemLog log;
    auto paintCount = [] {
        int n = 0;
        // Matches by prefix because the rest of the line differs from paint to paint.
        for (const QString &line : ItemLog::lines())
            n += line.startsWith("D/qwhitebd: paint time: ") ? 1 : 0;
        return n;
    };
    // grab() paints the widget into a pixmap before it returns, so the log can be read without
    // running the event loop. One grab with debugging on must add exactly one line.
    h.board->viewport()->grab();
    QCOMPARE(paintCount(), 0);
    h.board->enableDebug(true);
    h.board->viewport()->grab();
    QVERIFY2(paintCount() == 1, qPrintable(ItemLog::lines().join('\n')));
}

void tst_QWhiteBoard::scaleFactor()
{
    BoardHost h;
    QWhiteBoard *b = h.board;
    QSignalSpy zoom(b, &QWhiteBoard::onScaleFactor);
    QSignalSpy sizes(b, &QWhiteBoard::sceneSizeChanged);
    {
        ItemLog log;
        // Zero and negative factors are refused with a warning, and the earlier factor of 1.0
        // stays.
        b->setScaleFactor(0.0);
        b->setScaleFactor(-1.0);
        QCOMPARE(ItemLog::count("W/qwhitebd: invalid scale factor: 0.000000"), 1);
        QCOMPARE(ItemLog::count("W/qwhitebd: invalid scale factor: -1.000000"), 1);
        QCOMPARE(b->scaleFactor(), 1.0);
    }
    // Without a view size the zoom stays 1.0 and nothing is announced.
    b->setScaleFactor(2.0);
    QCOMPARE(b->sceneScale(), 1.0);
    QCOMPARE(zoom.count(), 0);
    QCOMPARE(sizes.count(), 1);
    // Repeating the same factor is no change, so sceneSizeChanged is not emitted again.
    b->setScaleFactor(2.0);
    QCOMPARE(sizes.count(), 1);

    b->setHSceneSize(QSize(1920, 1080));
    b->setScaleFactor(0.5);
    // The scale that fits the view is 1280 / 1920, about 0.667. The requested 0.5 is smaller, so
    // the fitting scale applies; 1.5 below is larger and is used as it stands.
    b->setViewSize(QSize(1280, 720));
    QVERIFY(qAbs(b->sceneScale() - 1280.0 / 1920.0) < 1e-9);
    QCOMPARE(zoom.count(), 1);
    b->setScaleFactor(1.5);
    QCOMPARE(b->sceneScale(), 1.5);
    QCOMPARE(zoom.count(), 2);
    // A 0 x 0 view size gives 1.0 again.
    b->setViewSize(QSize(0, 0));
    QCOMPARE(b->sceneScale(), 1.0);
}

void tst_QWhiteBoard::sceneSizeSignals()
{
    BoardHost h;
    QWhiteBoard *b = h.board;
    // Qt sends a resize event at once only to a visible widget. The resize to 0 x 0 below depends
    // on that, since the scene rectangle is checked right after it.
    h.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    QSignalSpy sizes(b, &QWhiteBoard::sceneSizeChanged);
    b->setHSceneSize(QSize(1920, 1080));
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(b->scene()->sceneRect(), QRectF(0, 0, 1920, 1080));
    QCOMPARE(b->sceneRect(), QRectF(0, 0, 1920, 1080));
    b->setHSceneSize(QSize(1920, 1080));
    QCOMPARE(sizes.count(), 1);
    // A landscape page takes no vertical size.
    b->setVSceneSize(QSize(1080, 1920));
    QCOMPARE(sizes.count(), 1);
    // autoSceneSize takes the widget's size now and at each resize.
    b->resize(640, 480);
    b->setAutoSceneSize(true);
    QCOMPARE(b->scene()->sceneRect(), QRectF(0, 0, 640, 480));
    b->resize(0, 0);
    QCOMPARE(b->scene()->sceneRect(), QRectF(0, 0, 0, 0));
    // The automatic size must not overwrite the stored horizontal size: switching it off brings
    // 1920 x 1080 back.
    b->setAutoSceneSize(false);
    QCOMPARE(b->scene()->sceneRect(), QRectF(0, 0, 1920, 1080));
}

void tst_QWhiteBoard::scrollModeTransform_data()
{
    QTest::addColumn<QSize>("board");
    QTest::addColumn<QSize>("scene");
    QTest::addColumn<double>("expected");
    // The expected scales leave out 2 pixels on each axis: (1002 - 2) / 1000 and (602 - 2) / 600
    // both give 1.0.
    QTest::newRow("exact") << QSize(1002, 602) << QSize(1000, 600) << 1.0;
    // The smaller ratio wins: the width gives 775 / 1920, about 0.404, and the height 431 / 1080,
    // about 0.399.
    QTest::newRow("odd") << QSize(777, 433) << QSize(1920, 1080) << 431.0 / 1080.0;
    // Taking 2 pixels from a side of 0 or 1 leaves a negative length, so these boards must get the
    // identity transform, not a mirrored one.
    QTest::newRow("0x0: identity") << QSize(0, 0) << QSize(1920, 1080) << 1.0;
    QTest::newRow("1x1: identity") << QSize(1, 1) << QSize(1920, 1080) << 1.0;
}

void tst_QWhiteBoard::scrollModeTransform()
{
    QFETCH(QSize, board);
    QFETCH(QSize, scene);
    QFETCH(double, expected);
    BoardHost h;
    QWhiteBoard *b = h.board;
    b->setEnableScroll(true);
    QCOMPARE(b->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(b->horizontalScrollBar()->isEnabled());
    b->setHSceneSize(scene);
    b->resize(board);
    // The board is hidden here, so Qt holds its resize event back; the explicit call makes the
    // transform follow the new size.
    b->updateSceneScale();
    QVERIFY(std::isfinite(b->transform().m11()));
    QVERIFY2(qAbs(b->transform().m11() - expected) < 1e-9, qPrintable(QString::number(b->transform().m11())));
    // Both axes share one scale, so the scene is not distorted.
    QCOMPARE(b->transform().m22(), b->transform().m11());
    b->setEnableScroll(false);
    QCOMPARE(b->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!b->verticalScrollBar()->isEnabled());
}

void tst_QWhiteBoard::fitModeAndViewportRect()
{
    BoardHost h;
    QWhiteBoard *b = h.board;
    b->resize(960, 540);
    h.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    b->setHSceneSize(QSize(1920, 1080));
    b->updateSceneScale();
    // The board is half the scene's size on both axes, giving 0.5. The tolerance leaves room for a
    // margin of a few pixels: 956 / 1920 is about 0.498.
    QVERIFY2(qAbs(b->transform().m11() - 0.5) < 0.01, qPrintable(QString::number(b->transform().m11())));
    QSignalSpy sizes(b, &QWhiteBoard::sceneSizeChanged);
    // The rectangle is as large as the board, so the scale goes from 0.5 to 1.0. The change of
    // size is announced once.
    b->setViewportRect(QRect(0, 0, 960, 540));
    QCOMPARE(sizes.count(), 1);
    QVERIFY(qAbs(b->transform().m11() - 1.0) < 0.01);
    // A move alone re-fits but announces nothing.
    b->setViewportRect(QRect(100, 100, 960, 540));
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(b->viewportRect(false), QRect(100, 100, 960, 540));
    QCOMPARE(b->viewportRect(true), QRect(100, 100, 960, 540));
    b->setViewportRect(QRect(1800, 1000, 400, 300));
    // With true the rectangle is cut at the scene's edge: 1920 - 1800 leaves 120 and 1080 - 1000
    // leaves 80.
    QCOMPARE(b->viewportRect(true), QRect(1800, 1000, 120, 80));
    // A 0 x 0 board in fit mode keeps a finite transform.
    b->resize(0, 0);
    b->updateSceneScale();
    QVERIFY(std::isfinite(b->transform().m11()));
    // An empty rectangle gives 0.0. The next one gives 960 / 1920 = 0.5, the smaller of its two
    // ratios, as its height matches the scene's.
    QCOMPARE(b->sceneScaleForRect(QRect(0, 0, 0, 0), true), 0.0);
    QCOMPARE(b->sceneScaleForRect(QRect(0, 0, 960, 1080), false), 0.5);
}

void tst_QWhiteBoard::viewportReports()
{
    BoardHost h;
    QWhiteBoard *b = h.board;
    // Chosen for a view scale of one half: (502 - 2) / 1000 and (302 - 2) / 600.
    b->resize(502, 302);
    h.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    QSignalSpy reports(b, &QWhiteBoard::viewportChanged);
    b->setEnableScroll(true);
    b->setHSceneSize(QSize(1000, 600));
    QVERIFY(reports.count() >= 1);
    const QList<QVariant> last = reports.last();
    QCOMPARE(last.at(0).toInt(), 0);
    // The reported scale is 1.0 although the view draws the scene at half size, so it is not the
    // view transform's scale.
    QCOMPARE(last.at(2).toDouble(), 1.0);
    const QRect visible = last.at(1).toRect();
    // The whole scene fits at this size (the margin maps to a few units).
    QVERIFY2(visible.contains(QRect(0, 0, 1000, 600)) && visible.width() <= 1010,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(visible.x()).arg(visible.y())
                            .arg(visible.width()).arg(visible.height())));
    // Several requests within 100 ms give one report.
    reports.clear();
    b->updateViewportRectLater();
    b->updateViewportRectLater();
    QTRY_COMPARE(reports.count(), 1);
    // Waits past the 100 ms window, so that a second report arriving late would be counted.
    QTest::qWait(150);
    QCOMPARE(reports.count(), 1);
}

// Numbers a script may hand the board, however large or small, leave every
// scale, rectangle and pixel position within int: zoom and scroll, a peer's
// pointer, the visible rectangle reported back.
void tst_QWhiteBoard::extremeScriptNumbers_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("scene");
    QTest::addColumn<double>("boundedScale");
    QTest::addColumn<QSize>("boundedScene");
    QTest::newRow("scale 1e9, scrolled")
        << 1e9 << QSize(1920, 1080) << QWBGeometry::MaxScaleFactor << QSize(1920, 1080);
    // 2147483647 is the largest 32-bit int, so any arithmetic on an unbounded side could overflow;
    // both sides must come back as MaxSceneSide.
    QTest::newRow("scene 2147483647 square, scale 1e-9")
        << 1e-9 << QSize(2147483647, 2147483647) << QWBGeometry::MinScaleFactor
        << QSize(QWBGeometry::MaxSceneSide, QWBGeometry::MaxSceneSide);
    // A side of 1 is within bounds and stays 1; only the scale is cut.
    QTest::newRow("scene 1 square, scale 1e300")
        << 1e300 << QSize(1, 1) << QWBGeometry::MaxScaleFactor << QSize(1, 1);
}

void tst_QWhiteBoard::extremeScriptNumbers()
{
    QFETCH(double, scale);
    QFETCH(QSize, scene);
    QFETCH(double, boundedScale);
    QFETCH(QSize, boundedScene);
    BoardHost h;
    QWhiteBoard *b = h.board;
    b->resize(800, 600);
    h.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    QSignalSpy reports(b, &QWhiteBoard::viewportChanged);
    b->setEnableScroll(true);
    // A view size is needed for the factor to count: without one the scene scale stays 1.0, as
    // scaleFactor() checks.
    b->setViewSize(QSize(800, 600));
    b->setHSceneSize(scene);
    QCOMPARE(b->hsceneSize(), boundedScene);
    b->setScaleFactor(scale);
    QCOMPARE(b->scaleFactor(), boundedScale);
    b->updateSceneScale();
    // The view scale has a bound of its own, because fitting multiplies too: a 1 x 1 scene on this
    // board asks for about 598.
    QVERIFY(b->transform().m11() <= QWBGeometry::MaxViewScale);
    // Scrolling to the far end gives the largest pixel offsets before the pointer and report
    // steps.
    b->horizontalScrollBar()->setValue(b->horizontalScrollBar()->maximum());
    b->verticalScrollBar()->setValue(b->verticalScrollBar()->maximum());
    // A peer's pointer anywhere in the item range, then the report.
    b->annotMessage(QVariantMap{ { "wid", 0 }, { "msg", 1 },
                                 { "data", QVariantMap{ { "uid", 9 }, { "cur", QVariantList{ 1e6, -1e6 } } } } });
    b->annotMessage(QVariantMap{ { "wid", 0 }, { "msg", 1 },
                                 { "data", QVariantMap{ { "uid", 9 }, { "cur", QVariantList{ 3.0, 4.0 } } } } });
    // One position is kept per user: the second message from user 9 replaces the far one.
    QCOMPARE(b->tracingCursors().value(9), QPointF(3, 4));
    b->updateViewportRect(true);
    QVERIFY(reports.count() >= 1);
    // Paints with the extreme values in place. The picture is not compared; the paint has only to
    // finish.
    b->viewport()->grab();
}

// A board is never larger than the screens can hold: its cached background
// is a picture of its viewport's size.
void tst_QWhiteBoard::boardSizeBounded()
{
    BoardHost h;
    h.board->resize(1000000, 1000000);
    const QSize bound = voMaxWidgetSize();
    // The bound must be below the requested 1000000, or the resize above would not be cut and the
    // check would prove nothing.
    QVERIFY(bound.width() >= 1920 && bound.width() < 1000000);
    QCOMPARE(h.board->size(), bound.boundedTo(QSize(1000000, 1000000)));
    // A temporary board shows that the limit is set during construction. It is destroyed at the
    // end of the statement and removes itself from the host's children.
    QCOMPARE(QWhiteBoard(&h.host, false, &h.host).maximumSize(), bound);
}

// The test functions defined below this line run as well, because Qt Test finds them through the
// slots declared in the class. They run in the order of declaration.
QTEST_MAIN(tst_QWhiteBoard)
#include "tst_qwhiteboard.moc"

void tst_QWhiteBoard::dispatchCarriesBoardState()
{
    // Declared before the dispatcher and so destroyed after it: the board outlives the dispatcher
    // it was given.
    BoardHost h;
    RecordingDisp disp;
    h.board->setEventDispatch(&disp);
    h.board->setUserId(7);
    // The 12 given here is the number that messages carry as "wid".
    h.board->setAnnotations(12, QVariantList());
    QWBItem *item = h.board->addItem(QWBItemInfo(QVariantMap{ { "type", 5 }, { "uid", 7 }, { "oid", 1 } }));
    QVERIFY(item);
    const QWBItemInfo info = item->info(0);
    const QPointF at(10, 20);

    h.board->dispatchEditEvent(info, &at);
    // Switching the laser on between two otherwise equal edits isolates its effect: message 0 has
    // no "f", while messages 1 and 2 carry "f" as 1.
    h.board->setEnableLaser(true);
    h.board->dispatchEditEvent(info, &at);
    h.board->dispatchDrawingEvent(info, at);
    h.board->dispatchAddEvent(info, nullptr);
    h.board->dispatchEndAction();

    // The types follow the order of the calls: two edits (5), drawing (2), add (3) and end of
    // action (6). The indexes used below rely on this order.
    QCOMPARE(disp.types(), (QList<int>{ 5, 5, 2, 3, 6 }));
    for (const RecordingDisp::Message &m : qAsConst(disp.messages)) {
        QCOMPARE(m.wid, 12);
        // The user must be present in every message, including the end of action, which is given
        // no item.
        QCOMPARE(m.data.value("uid").toInt(), 7);
    }
    QVERIFY(!disp.messages[0].data.contains("f"));
    QCOMPARE(disp.messages[1].data.value("f").toInt(), 1);
    QCOMPARE(disp.messages[2].data.value("f").toInt(), 1);
    // No pointer given: no "cur".
    QVERIFY(!disp.messages[3].data.contains("cur"));
    QCOMPARE(h.board->findItem(item->itemId()), item);
}

// Separates three states: a dispatcher never set, which warns; one set to null on purpose, which
// is silent; and one destroyed while set.
void tst_QWhiteBoard::dispatchWithoutDispatcher()
{
    WexaTestKit kit;
    BoardHost h;
    h.board->dispatchEndAction();
    QCOMPARE(WexaTestKit::logCount(2, "qwhitebd", "event dispatch not set!!!"), 1);
    // A board told it has none (the screen capture's) stays silent.
    h.board->setEventDispatch(nullptr);
    h.board->dispatchEndAction();
    // The count is still the 1 from the first call, so the second dispatch added no warning.
    QCOMPARE(WexaTestKit::logCount(2, "qwhitebd", "event dispatch not set!!!"), 1);
    // A dispatcher that goes away is never called.
    {
        // The inner block destroys the dispatcher while the board still has it set. The board must
        // then report null, as a kept address would point to a dead stack object.
        RecordingDisp disp;
        h.board->setEventDispatch(&disp);
    }
    h.board->dispatchEndAction();
    QVERIFY(h.board->eventDispatch() == nullptr);
}
