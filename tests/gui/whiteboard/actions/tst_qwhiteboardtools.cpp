// The board's tool actions: which buttons a tool-button mask makes and in
// which order, their commands and sub-actions, the current tool with its
// drag mode and end-of-action message, and buttons kept in step with it.
#include "undo/undoboard.h"

#include "whiteboard/actions/qwbaction.h"

#include "votestlog.h"

#include <QtTest/QtTest>

// Sets tool-button masks on a board and checks what setToolButton() makes of them: the row of
// QWBAction buttons, their sub-actions and the tool that stays current. Tools are single bits, and
// a group button holds its tools as checkable sub-actions with the bit as their command. Control
// goes both ways: triggering an action changes the board's tool, and setCurrentTool() changes the
// checks and tooltips. A new mask may rebuild the row, so tests fetch the actions again after
// setting one.
class tst_QWhiteBoardTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void maskTable_data();
    void maskTable();
    void cursorWithLaser();
    void triggeringChoosesTool();
    void newMaskKeepsOrDropsTool_data();
    void newMaskKeepsOrDropsTool();
    void setCurrentTool();
    void invalidTool();
    void rebuildKeepsGroupTools();
    void buttonsFollowTool();
};

// "tooltip:command:sub-actions" of each button, in bar order.
static QStringList describe(const QList<QWBAction *> &actions)
{
    // The command is written in hexadecimal without a prefix, so the eraser with one sub-action
    // reads "Erase:400000:1".
    QStringList result;
    for (QWBAction *a : actions)
        result << QStringLiteral("%1:%2:%3")
                          .arg(a->toolTip())
                          .arg(a->command(), 0, 16)
                          .arg(a->subActions().size());
    return result;
}

void tst_QWhiteBoardTools::maskTable_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("cursor") << 0x1 << QStringList{ "Cursor:1:0" };
    // With the laser bit the cursor becomes a group: the button itself has command 0 and its two
    // sub-actions carry the tools.
    QTest::newRow("cursor and laser") << 0x3 << QStringList{ "Cursor:0:2" };
    QTest::newRow("tool bits without buttons") << (0x4 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200)
                                               << QStringList{};
    QTest::newRow("delete makes erase") << 0x10000 << QStringList{ "Erase:400000:1" };
    QTest::newRow("clear alone") << 0x20000 << QStringList{ "Clear:0:0" };
    // Clear has a button of its own only when there is no Erase; here it becomes a sub-action.
    // With the delete bit as well, 0x430000, there are two.
    QTest::newRow("clear under erase") << 0x420000 << QStringList{ "Erase:400000:1" };
    QTest::newRow("erase, delete, clear") << 0x430000 << QStringList{ "Erase:400000:2" };
    QTest::newRow("every button")
            << 0x7fffff
            << QStringList{ "Cursor:0:2",    "Pencil:0:4",    "Rectangle:0:4", "ScreenShot:0:2",
                            "Image:0:5",     "Text:0:4",      "Erase:400000:2", "Color:0:4",
                            "Thickness:0:4", "Toolbox:0:0",   "Undo:0:0",      "Redo:0:0",
                            "Fit Window:0:2", "Lock toolbar:0:0" };
}

void tst_QWhiteBoardTools::maskTable()
{
    QFETCH(int, mask);
    QFETCH(QStringList, buttons);
    UndoBoard b(0);
    b.board->setToolButton(mask);
    QCOMPARE(describe(b.board->toolActions()), buttons);
    // The mask reads back as written, including bits that made no button.
    QCOMPARE(b.board->toolButton(), mask);
}

void tst_QWhiteBoardTools::cursorWithLaser()
{
    UndoBoard b(0);
    // The laser tool is chosen before any button exists, and the mask below includes its bit, so
    // it stays current.
    b.board->setCurrentTool(2);
    b.board->setToolButton(0x3);
    QCOMPARE(b.board->currentTool(), 2);
    QWBAction *cursor = b.board->toolActions().at(0);
    QCOMPARE(cursor->toolTip(), QStringLiteral("Laser pointer"));
    QCOMPARE(cursor->actionAt(0)->command(), 1);
    QVERIFY(!cursor->actionAt(0)->isChecked());
    QCOMPARE(cursor->actionAt(1)->command(), 2);
    // The laser entry is a switch that shows its state in its tooltip, so it cannot be checked
    // like a tool.
    QVERIFY(!cursor->actionAt(1)->isCheckable());
    QVERIFY(cursor->actionAt(1)->toolTip().startsWith(QStringLiteral("Laser pointer\nDisabled")));
    // Without the laser bit the cursor button forgets the laser.
    b.board->setToolButton(0x1);
    QCOMPARE(b.board->toolActions().at(0)->toolTip(), QStringLiteral("Cursor"));
}

void tst_QWhiteBoardTools::triggeringChoosesTool()
{
    UndoBoard b(0);
    // Makes five buttons in bar order: 0 cursor, 1 lines, 2 shapes, 3 text, 4 erase.
    b.board->setToolButton(0x1 | 0x8 | 0x40 | 0x800 | 0x400000);
    const QList<QWBAction *> actions = b.board->toolActions();
    QCOMPARE(b.board->currentTool(), 1);
    actions.at(1)->actionByCommand(0x20)->trigger();
    QCOMPARE(b.board->currentTool(), 0x20);
    actions.at(2)->actionByCommand(0x100)->trigger();
    QCOMPARE(b.board->currentTool(), 0x100);
    // A group button chooses its checked tool.
    actions.at(1)->trigger();
    QCOMPARE(b.board->currentTool(), 0x20);
    actions.at(0)->trigger();
    QCOMPARE(b.board->currentTool(), 1);
    // The select tool drags a rubber band; the text tool below turns dragging off.
    QCOMPARE(b.board->dragMode(), QGraphicsView::RubberBandDrag);
    actions.at(3)->trigger();
    QCOMPARE(b.board->currentTool(), 0x800);
    QCOMPARE(b.board->dragMode(), QGraphicsView::NoDrag);
    actions.at(4)->trigger();
    QCOMPARE(b.board->currentTool(), 0x400000);
}

void tst_QWhiteBoardTools::newMaskKeepsOrDropsTool_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("after");
    QTest::newRow("dash kept") << 0x10 << (0x8 | 0x10) << 0x10;
    // The mask offers both the pencil and select, and the pencil wins; select is taken only when
    // the pencil is missing, as in the next row.
    QTest::newRow("dash dropped for the pencil") << 0x10 << (0x8 | 0x4 | 0x1) << 0x4;
    QTest::newRow("dash dropped for select") << 0x10 << (0x8 | 0x1) << 0x1;
    QTest::newRow("dash dropped to none") << 0x10 << 0x8 << 0;
}

void tst_QWhiteBoardTools::newMaskKeepsOrDropsTool()
{
    QFETCH(int, tool);
    QFETCH(int, mask);
    QFETCH(int, after);
    UndoBoard b(0);
    b.board->setCurrentTool(tool);
    QSignalSpy changed(b.board, &QWhiteBoard::toolChanged);
    // Drops what choosing the tool has just sent, so that the count below belongs to the new mask
    // alone. Keeping the dash gives 0 messages, falling back to the pencil 2, falling to no tool
    // 1.
    b.disp.messages.clear();
    b.board->setToolButton(mask);
    QCOMPARE(b.board->currentTool(), after);
    // A tool that changes because of the mask is not announced through toolChanged.
    QCOMPARE(changed.size(), 0);
    // Peers drop this user's action when the tool goes.
    QCOMPARE(b.disp.types().count(6), after == tool ? 0 : 1 + (after != 0 ? 1 : 0));
}

void tst_QWhiteBoardTools::setCurrentTool()
{
    UndoBoard b(0);
    QSignalSpy changed(b.board, &QWhiteBoard::toolChanged);
    b.board->setCurrentTool(0x40);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(b.disp.types(), QList<int>{ 6 });
    QCOMPARE(b.board->viewport()->cursor().shape(), Qt::CrossCursor);
    // Choosing the current tool again does nothing: no second signal and no second message.
    b.board->setCurrentTool(0x40);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(b.disp.types().size(), 1);
    b.board->setCurrentTool(0x800);
    QCOMPARE(b.board->viewport()->cursor().shape(), Qt::IBeamCursor);
}

void tst_QWhiteBoardTools::invalidTool()
{
    WexaTestKit kit;
    VoTestLog log;
    UndoBoard b(0x8);
    // The mask holds neither the pencil nor select, so the board starts with no tool.
    QCOMPARE(b.board->currentTool(), 0);
    QSignalSpy changed(b.board, &QWhiteBoard::toolChanged);
    b.board->setCurrentTool(3);
    // 3 is two tool bits at once. The board logs it but still takes it and signals the change, and
    // no button shows it.
    QCOMPARE(b.board->currentTool(), 3);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("qwhitebd"), QStringLiteral("invalid tool: 3")), 1);
    QVERIFY(!b.board->toolActions().at(0)->isChecked());
}

void tst_QWhiteBoardTools::rebuildKeepsGroupTools()
{
    UndoBoard b(0);
    b.board->setToolButton(0x8 | 0x800);
    b.board->toolActions().at(0)->actionByCommand(0x8)->trigger();
    b.board->toolActions().at(1)->actionAt(2)->trigger(); // "Large"
    // The added shape bit puts a new button between the two, so text moves from index 1 to 2.
    b.board->setToolButton(0x8 | 0x40 | 0x800);
    QWBAction *lines = b.board->toolActions().at(0);
    QCOMPARE(lines->toolTip(), QStringLiteral("Line"));
    QCOMPARE(lines->checkedAction()->command(), 0x8);
    // The command of the "Large" entry, still checked after the rebuild.
    QCOMPARE(b.board->toolActions().at(2)->checkedAction()->command(), 3);
    // A group that was not there before starts with its first tool, the rectangle.
    QCOMPARE(b.board->toolActions().at(1)->checkedAction()->command(), 0x40);
}

void tst_QWhiteBoardTools::buttonsFollowTool()
{
    UndoBoard b(0);
    b.board->setToolButton(0x8 | 0x40);
    QWBAction *lines = b.board->toolActions().at(0);
    QWBAction *shapes = b.board->toolActions().at(1);
    b.board->setCurrentTool(0x10);
    QVERIFY(lines->isChecked());
    QCOMPARE(lines->toolTip(), QStringLiteral("Dash line"));
    QCOMPARE(lines->checkedAction()->command(), 0x10);
    b.board->setCurrentTool(0x80);
    QVERIFY(shapes->isChecked());
    // Checks are exclusive across the bar too: choosing the ellipse unchecks the lines button.
    QVERIFY(!lines->isChecked());
    QCOMPARE(shapes->toolTip(), QStringLiteral("Ellipse"));
    // A tool without a button leaves the buttons as they are.
    b.board->setCurrentTool(0x800);
    QVERIFY(shapes->isChecked());
}

QTEST_MAIN(tst_QWhiteBoardTools)
#include "tst_qwhiteboardtools.moc"
