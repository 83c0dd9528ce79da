// The board's input as peers see it: synthetic pointer, key and tablet
// events on a shown board, and the messages its dispatcher is handed, in
// order and in the form a peer's annotMessage reads. Also the board's tablet
// path: tablet moves feed a pencil stroke, the mouse echo of those moves is
// dropped, and the process-wide switch turns tablet input off.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"

#include "events/recordingdisp.h"
#include "items/itemfixture.h"

#include <QtTest/QtTest>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QScrollBar>

class tst_QWhiteBoardInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pencilStrokeMessages();
    void shapeClickMessages();
    void textTypingMessages();
    void tabletFeedsStroke();
    void tabletIgnoredOtherwise();
    void arrowKeyWithScrollBarOff();
    void drawingWaitsForUserId_data();
    void drawingWaitsForUserId();
};

struct InputHost
{
    InputHost() : board(new QWhiteBoard(&host, false, &host))
    {
        host.resize(400, 300);
        board->resize(400, 300);
        board->setUserId(7);
        board->setEventDispatch(&disp);
    }
    bool show()
    {
        host.show();
        QApplication::setActiveWindow(&host);
        board->setFocus();
        const bool active = QTest::qWaitForWindowActive(&host);
        // Only what the user does next: a change of tool before it sends its
        // own end-of-action message.
        disp.messages.clear();
        return active;
    }
    void mouse(QEvent::Type type, const QPointF &scenePos, Qt::MouseButtons buttons)
    {
        const QPoint local = board->mapFromScene(scenePos);
        QMouseEvent e(type, local, board->viewport()->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(board->viewport(), &e);
    }
    bool tablet(QEvent::Type type, const QPointF &scenePos)
    {
        const QPointF local = board->mapFromScene(scenePos);
        QTabletEvent e(type, local, board->viewport()->mapToGlobal(local.toPoint()),
                       QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0,
                       Qt::NoModifier, 1, Qt::NoButton, Qt::LeftButton);
        e.accept();
        QApplication::sendEvent(board->viewport(), &e);
        return e.isAccepted();
    }
    QWidget host;
    QWhiteBoard *board;
    RecordingDisp disp;
};

static QVariantMap firstItem(const RecordingDisp::Message &m)
{
    return m.data.value("item").toList().value(0).toMap();
}

void tst_QWhiteBoardInput::pencilStrokeMessages()
{
    InputHost h;
    h.board->setCurrentTool(QWBTool::Pencil);
    QVERIFY(h.show());
    h.mouse(QEvent::MouseButtonPress, { 20, 20 }, Qt::LeftButton);
    h.mouse(QEvent::MouseMove, { 40, 30 }, Qt::LeftButton);
    h.mouse(QEvent::MouseMove, { 60, 45 }, Qt::LeftButton);
    h.mouse(QEvent::MouseButtonRelease, { 60, 45 }, Qt::NoButton);
    QCOMPARE(h.disp.types(), (QList<int>{ 3, 2, 2, 5 }));
    const RecordingDisp::Message &add = h.disp.messages.at(0);
    QCOMPARE(add.wid, 0);
    QCOMPARE(add.data.value("uid").toInt(), 7);
    QCOMPARE(add.data.value("cur").toList(), (QVariantList{ 20.0, 20.0 }));
    QCOMPARE(firstItem(add).value("type").toInt(), 1);
    QCOMPARE(firstItem(add).value("oid").toInt(), 1);
    // Pencil steps are never merged by the dispatcher.
    QVERIFY(!h.disp.messages.at(1).coalescable);
    QCOMPARE(h.disp.messages.at(2).data.value("cur").toList(), (QVariantList{ 60.0, 45.0 }));
    const RecordingDisp::Message &end = h.disp.messages.at(3);
    QVERIFY(!end.data.contains("cur"));
    QWBItem *item = h.board->findItem(QWBItem::makeItemId(7, 1));
    QVERIFY(item);
    QCOMPARE(firstItem(end), item->info(QWBRecord::All).props);
    QCOMPARE(firstItem(end).value("path").toList().size(), 6);
}

void tst_QWhiteBoardInput::shapeClickMessages()
{
    InputHost h;
    h.board->setCurrentTool(QWBTool::Rectangle);
    QVERIFY(h.show());
    h.mouse(QEvent::MouseButtonPress, { 50, 50 }, Qt::LeftButton);
    h.mouse(QEvent::MouseButtonRelease, { 50, 50 }, Qt::NoButton);
    QCOMPARE(h.disp.types(), (QList<int>{ 3, 4 }));
    QCOMPARE(firstItem(h.disp.messages.at(1)), (QVariantMap{ { "uid", 7 }, { "oid", 1 } }));
    QCOMPARE(h.board->wbScene()->itemCount(), 0);
}

void tst_QWhiteBoardInput::textTypingMessages()
{
    InputHost h;
    h.board->setCurrentTool(QWBTool::Text);
    h.board->setTextColor(Qt::red);
    QVERIFY(h.show());
    h.mouse(QEvent::MouseButtonPress, { 80, 60 }, Qt::LeftButton);
    h.mouse(QEvent::MouseButtonRelease, { 80, 60 }, Qt::NoButton);
    QTest::keyClicks(h.board, "ab");
    QTest::keyClick(h.board, Qt::Key_Escape);
    QCOMPARE(h.disp.types(), (QList<int>{ 3, 5, 5, 5 }));
    QCOMPARE(firstItem(h.disp.messages.at(0)).value("fs").toInt(), 26);
    QCOMPARE(firstItem(h.disp.messages.at(0)).value("type").toInt(), 9);
    QVERIFY(!firstItem(h.disp.messages.at(0)).contains("pw"));
    QCOMPARE(firstItem(h.disp.messages.at(2)), (QVariantMap{ { "uid", 7 }, { "oid", 1 }, { "text", "ab" } }));
    QVERIFY(!h.disp.messages.at(2).data.contains("cur"));
    const QVariantMap last = firstItem(h.disp.messages.at(3));
    QCOMPARE(last.value("text").toString(), QStringLiteral("ab"));
    QCOMPARE(QColor(last.value("cr").toString()), QColor(Qt::red));
}

void tst_QWhiteBoardInput::tabletFeedsStroke()
{
    InputHost h;
    h.board->setCurrentTool(QWBTool::Pencil);
    QVERIFY(h.show());
    h.mouse(QEvent::MouseButtonPress, { 20, 20 }, Qt::LeftButton);
    QVERIFY(h.tablet(QEvent::TabletMove, { 30, 25 }));
    QVERIFY(h.tablet(QEvent::TabletMove, { 50, 35 }));
    QCOMPARE(h.disp.types(), (QList<int>{ 3, 2, 2 }));
    QCOMPARE(h.disp.messages.at(2).data.value("cur").toList(), (QVariantList{ 50.0, 35.0 }));
    // The mouse echo of those moves is dropped: the stroke gets no point
    // twice and no message goes out.
    h.mouse(QEvent::MouseMove, { 70, 70 }, Qt::LeftButton);
    QCOMPARE(h.disp.types(), (QList<int>{ 3, 2, 2 }));
    // Once the tablet has been quiet for a second, the mouse feeds it again.
    h.board->wbScene()->setLastTabletMoveMs(QWBScene::monotonicMs() - 1000);
    h.mouse(QEvent::MouseMove, { 70, 70 }, Qt::LeftButton);
    QCOMPARE(h.disp.types(), (QList<int>{ 3, 2, 2, 2 }));
    h.mouse(QEvent::MouseButtonRelease, { 70, 70 }, Qt::NoButton);
    const QVariantList path = firstItem(h.disp.messages.last()).value("path").toList();
    QCOMPARE(path, (QVariantList{ 20.0, 20.0, 30.0, 25.0, 50.0, 35.0, 70.0, 70.0 }));
}

void tst_QWhiteBoardInput::tabletIgnoredOtherwise()
{
    InputHost h;
    h.board->setCurrentTool(QWBTool::Line);
    QVERIFY(h.show());
    // No stroke: the tablet's events are left for Qt to turn into mouse events.
    QVERIFY(!h.tablet(QEvent::TabletPress, { 20, 20 }));
    QVERIFY(!h.tablet(QEvent::TabletMove, { 30, 30 }));
    h.mouse(QEvent::MouseButtonPress, { 20, 20 }, Qt::LeftButton);
    QVERIFY(!h.tablet(QEvent::TabletMove, { 30, 30 }));
    h.mouse(QEvent::MouseButtonRelease, { 20, 20 }, Qt::NoButton);
    // With the switch set even a pencil stroke takes nothing from the tablet.
    h.board->setCurrentTool(QWBTool::Pencil);
    h.disp.messages.clear();
    h.mouse(QEvent::MouseButtonPress, { 20, 20 }, Qt::LeftButton);
    vogui_set_tablet_disabled(true);
    QVERIFY(!h.tablet(QEvent::TabletMove, { 40, 40 }));
    vogui_set_tablet_disabled(false);
    QCOMPARE(h.disp.types(), QList<int>{ 3 });
    QVERIFY(h.tablet(QEvent::TabletMove, { 40, 40 }));
    QCOMPARE(h.disp.types(), (QList<int>{ 3, 2 }));
}

void tst_QWhiteBoardInput::arrowKeyWithScrollBarOff()
{
    InputHost h;
    h.board->setCurrentTool(QWBTool::Select);
    QVERIFY(h.show());
    QVERIFY(!h.board->horizontalScrollBar()->isEnabled());
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(h.board, &right);
    QVERIFY(right.isAccepted());
    QVERIFY(h.disp.messages.isEmpty());
    // A selected item is nudged: one edit without a point.
    QWBItem *item = h.board->addItem(QWBItemInfo(5, 7, 40, { { "uid", 7 }, { "oid", 40 }, { "type", 5 },
                                                            { "x", 10 }, { "y", 10 }, { "w", 30 }, { "h", 20 } }));
    QVERIFY(item);
    item->graphicsItem()->setSelected(true);
    QTest::keyClick(h.board, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(h.disp.types(), QList<int>{ 5 });
    QCOMPARE(firstItem(h.disp.messages.at(0)).value("y").toDouble(), 20.0);
    QVERIFY(!h.disp.messages.at(0).data.contains("cur"));
}

// Peers refuse items of user 0: until the board has a user id its drawing
// input makes no item and sends nothing, with one warning per press; then
// the same input draws.
void tst_QWhiteBoardInput::drawingWaitsForUserId_data()
{
    QTest::addColumn<int>("tool");
    QTest::newRow("pencil") << int(QWBTool::Pencil);
    QTest::newRow("rectangle") << int(QWBTool::Rectangle);
    QTest::newRow("text") << int(QWBTool::Text);
}

void tst_QWhiteBoardInput::drawingWaitsForUserId()
{
    QFETCH(int, tool);
    InputHost h;
    h.board->setUserId(0);
    h.board->setCurrentTool(tool);
    QVERIFY(h.show());
    auto stroke = [&h] {
        h.mouse(QEvent::MouseButtonPress, { 20, 20 }, Qt::LeftButton);
        h.mouse(QEvent::MouseMove, { 60, 45 }, Qt::LeftButton);
        h.mouse(QEvent::MouseButtonRelease, { 60, 45 }, Qt::NoButton);
    };
    {
        ItemLog log;
        stroke();
        QCOMPARE(h.board->wbScene()->itemCount(), 0);
        QVERIFY(h.disp.messages.isEmpty());
        QCOMPARE(ItemLog::count(QStringLiteral("W/qwbscene: no user id: drawing waits")), 1);
    }
    h.board->setUserId(7);
    stroke();
    QCOMPARE(h.board->wbScene()->itemCount(), 1);
    QCOMPARE(h.disp.messages.first().data.value("uid").toInt(), 7);
}

QTEST_MAIN(tst_QWhiteBoardInput)
#include "tst_qwhiteboardinput.moc"
