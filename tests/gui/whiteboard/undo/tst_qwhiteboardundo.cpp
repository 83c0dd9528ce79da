// The board's undo stacks per whiteboard id: the state reported to the
// scripts and the buttons, stacks kept per id and evicted by last use, the
// undo limit, the mask gates of undo, redo, delete and clear, and one step
// for a whole clear.
#include "undoboard.h"

#include "whiteboard/actions/qwbaction.h"

#include <QtTest/QtTest>

// Each test makes its own board in local scope. The live counts are per class name and not per
// board, so a board that outlived its test would upset the counts of the next one.
class tst_QWhiteBoardUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundedByDefault();
    void firstCommandReportsState();
    void buttonsFollowStack();
    void stackPerWhiteboardId();
    void evictsLeastRecentlyUsed_data();
    void evictsLeastRecentlyUsed();
    void undoLimitAppliesToNewStacks();
    void gates_data();
    void gates();
    void deleteSelectedIsOneStep_data();
    void deleteSelectedIsOneStep();
    void nothingToDelete();
    void clearTakesEveryItemAsOneStep();
    void clearUndoStack();
    void stacksDieWithBoard();
};

// The first value caps the number of stacks, the second the commands in one stack. A stack bound
// of 0 means no bound, as the "no bound" row further down shows, so the default has to be above 0.
void tst_QWhiteBoardUndo::boundedByDefault()
{
    UndoBoard b;
    QCOMPARE(b.board->maxUndoStack(), 10);
    QCOMPARE(b.board->undoLimit(), 100);
}

void tst_QWhiteBoardUndo::firstCommandReportsState()
{
    UndoBoard b;
    b.drawn(0);
    // Binding the new stack reports (false, false); the push then enables undo.
    QVERIFY(b.state.size() >= 2);
    QCOMPARE(b.state.first(), (QList<QVariant>{ false, false }));
    QCOMPARE(b.lastState(), qMakePair(true, false));
}

void tst_QWhiteBoardUndo::buttonsFollowStack()
{
    UndoBoard b(kUndoMask);
    QList<QWBAction *> actions = b.board->toolActions();
    QCOMPARE(actions.size(), 3); // Erase (Delete, Clear), Undo, Redo
    QWBAction *undo = actions.at(1);
    QWBAction *redo = actions.at(2);
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    b.drawn(0);
    QVERIFY(undo->isEnabled());
    // Goes through the button instead of undoTriggered(), so the link from button to board is
    // tested too.
    undo->trigger();
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());
    redo->trigger();
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    // A rebuilt bar shows the stack's state at once.
    b.board->setToolButton(kUndoMask | 0x1000);
    // The list is fetched again because the bar was rebuilt. The extra mask bit puts one more
    // action in front, so undo moves from index 1 to 2 and redo from 2 to 3.
    actions = b.board->toolActions();
    QVERIFY(actions.at(2)->isEnabled());
    QVERIFY(!actions.at(3)->isEnabled());
    QCOMPARE(b.lastState(), qMakePair(true, false));
}

void tst_QWhiteBoardUndo::stackPerWhiteboardId()
{
    UndoBoard b;
    b.drawn(0);
    QCOMPARE(WEXAObject::liveCount("QWBUndoStack"), 1);
    // The snapshot has to be taken before the switch, since loading page 5 with no data empties
    // the scene.
    QVariantList page0;
    for (const QWBItemInfo &info : b.scene()->itemInfos(0))
        page0.append(info.props);
    // A page without history: nothing to undo, and nothing is made yet.
    b.board->setAnnotations(5, QVariant());
    QCOMPARE(b.lastState(), qMakePair(false, false));
    QCOMPARE(WEXAObject::liveCount("QWBUndoStack"), 1);
    QCOMPARE(b.scene()->itemCount(), 0);
    // Must not reach into page 0's stack, which still holds an undoable add.
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), 0);
    b.drawn(20);
    QCOMPARE(WEXAObject::liveCount("QWBUndoStack"), 2);
    // Back on page 0, with its snapshot, its history is intact.
    b.board->setAnnotations(0, page0);
    QCOMPARE(b.scene()->itemCount(), 1);
    QCOMPARE(b.lastState(), qMakePair(true, false));
    // The add command has to recognise the item rebuilt from the snapshot. If it did not match,
    // the command would be dropped and the state would end as (false, false), not (false, true).
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), 0);
    QCOMPARE(b.lastState(), qMakePair(false, true));
}

void tst_QWhiteBoardUndo::evictsLeastRecentlyUsed_data()
{
    QTest::addColumn<QList<int>>("visits"); // whiteboard ids, each records one command
    QTest::addColumn<int>("bound");
    QTest::addColumn<QList<int>>("kept");   // ids whose history survives
    // Selected within the same second: the order of use decides, not the id.
    QTest::newRow("oldest goes") << QList<int>{ 1, 2, 3 } << 2 << QList<int>{ 2, 3 };
    // Stacks 2 and 1 fill the bound, the return to 2 leaves 1 as the longest unused, and 3 then
    // pushes out 1. Eviction by age of creation would drop 2 instead.
    QTest::newRow("revisited stays") << QList<int>{ 2, 1, 2, 3 } << 2 << QList<int>{ 2, 3 };
    QTest::newRow("no bound") << QList<int>{ 1, 2, 3, 4 } << 0 << QList<int>{ 1, 2, 3, 4 };
}

void tst_QWhiteBoardUndo::evictsLeastRecentlyUsed()
{
    QFETCH(QList<int>, visits);
    QFETCH(int, bound);
    QFETCH(QList<int>, kept);
    UndoBoard b;
    b.board->setMaxUndoStack(bound);
    for (int wid : visits) {
        b.board->setAnnotations(wid, QVariant());
        b.drawn(wid * 20);
    }
    QCOMPARE(WEXAObject::liveCount("QWBUndoStack"), kept.size());
    QList<int> withHistory;
    // Probing is harmless: selecting an id without a stack makes none, so nothing more is evicted
    // here. The ids run upwards to match the order of the kept lists.
    for (int wid : { 1, 2, 3, 4 }) {
        b.board->setAnnotations(wid, QVariant());
        if (b.lastState().first)
            withHistory.append(wid);
    }
    QCOMPARE(withHistory, kept);
}

void tst_QWhiteBoardUndo::undoLimitAppliesToNewStacks()
{
    UndoBoard b;
    b.board->setUndoLimit(3);
    for (int i = 0; i < 5; ++i)
        b.drawn(i * 20);
    // Five adds against a limit of 3: the two oldest commands are gone, though their items stay on
    // the board.
    QCOMPARE(liveCommands(), 3);
    b.board->setUndoLimit(1);
    b.drawn(200);
    // The existing stack keeps its limit of 3. The sixth add pushes out the oldest command; had
    // the new limit taken hold, one command would be left.
    QCOMPARE(liveCommands(), 3);
    for (int i = 0; i < 5; ++i)
        b.board->undoTriggered();
    // Six items were drawn and three commands remain, so three undos take effect, the other two do
    // nothing, and 6 - 3 = 3 items stay.
    QCOMPARE(b.scene()->itemCount(), 3);
}

void tst_QWhiteBoardUndo::gates_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("undoes");
    QTest::addColumn<bool>("redoes");
    QTest::newRow("undo and redo") << (0x4000 | 0x8000) << true << true;
    QTest::newRow("redo only") << 0x8000 << false << false; // nothing undone to redo
    QTest::newRow("undo only") << 0x4000 << true << false;
    QTest::newRow("neither") << 0 << false << false;
}

void tst_QWhiteBoardUndo::gates()
{
    QFETCH(int, mask);
    QFETCH(bool, undoes);
    QFETCH(bool, redoes);
    UndoBoard b(mask);
    b.drawn(0);
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), undoes ? 0 : 1);
    b.board->redoTriggered();
    // The item is there if the undo was blocked or the redo brought it back. With undo only it
    // stays away (0); with neither it never left (1).
    QCOMPARE(b.scene()->itemCount(), (!undoes || redoes) ? 1 : 0);
}

void tst_QWhiteBoardUndo::deleteSelectedIsOneStep_data()
{
    // Any one of these three bits is enough to let deleteSelected() work.
    QTest::addColumn<int>("button");
    QTest::newRow("delete") << 0x10000;
    QTest::newRow("clear") << 0x20000;
    QTest::newRow("erase") << 0x400000;
}

void tst_QWhiteBoardUndo::deleteSelectedIsOneStep()
{
    QFETCH(int, button);
    UndoBoard b(0x4000 | 0x8000 | button);
    for (int i = 0; i < 3; ++i) {
        QGraphicsItem *item = b.rect(i * 20)->graphicsItem();
        // Qt ignores setSelected(true) on an item without this flag, so it has to be set first.
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        // Selects the first and third items, whose oids are 1 and 3.
        item->setSelected(i != 1);
    }
    b.board->deleteSelected();
    QCOMPARE(b.scene()->itemCount(), 1);
    QCOMPARE(b.disp.types(), QList<int>{ 4 });
    QList<int> oids = oidsOf(b.disp.messages.at(0));
    // Qt promises no order for selected items, so the oids are sorted before comparing.
    std::sort(oids.begin(), oids.end());
    QCOMPARE(oids, (QList<int>{ 1, 3 }));
    QCOMPARE(b.lastState(), qMakePair(true, false));
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), 3);
    QCOMPARE(b.disp.types(), (QList<int>{ 4, 3 }));
}

void tst_QWhiteBoardUndo::nothingToDelete()
{
    UndoBoard b(kUndoMask);
    b.board->deleteSelected();
    b.board->clearTriggered();
    // An empty delete or clear must not leave a step that undoes nothing.
    QVERIFY(b.disp.messages.isEmpty());
    QCOMPARE(liveCommands(), 0);
    // Without a delete, clear or erase button, a selection stays.
    UndoBoard bare(0x4000);
    bare.rect(0)->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable);
    bare.scene()->selectAll();
    bare.board->deleteSelected();
    QCOMPARE(bare.scene()->itemCount(), 1);
}

void tst_QWhiteBoardUndo::clearTakesEveryItemAsOneStep()
{
    UndoBoard b;
    b.rect(0);
    b.scene()->createItem(5, 9, 4); // another user's
    b.rect(40);
    b.board->clearTriggered();
    QCOMPARE(b.scene()->itemCount(), 0);
    QCOMPARE(b.disp.types(), QList<int>{ 4 });
    QCOMPARE(oidsOf(b.disp.messages.at(0)).size(), 3);
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), 3);
    QCOMPARE(b.disp.types(), (QList<int>{ 4, 3 }));
    // The undo restores and sends the other user's item along with the two local ones.
    QCOMPARE(oidsOf(b.disp.messages.at(1)).size(), 3);
}

void tst_QWhiteBoardUndo::clearUndoStack()
{
    UndoBoard b;
    b.drawn(0);
    b.board->clearUndoStack(42); // no stack: ignored
    QCOMPARE(b.lastState(), qMakePair(true, false));
    b.board->clearUndoStack(0);
    QCOMPARE(b.lastState(), qMakePair(false, false));
    QCOMPARE(liveCommands(), 0);
    // Clearing drops the commands but keeps the stack object itself.
    QCOMPARE(WEXAObject::liveCount("QWBUndoStack"), 1);
}

void tst_QWhiteBoardUndo::stacksDieWithBoard()
{
    {
        UndoBoard b;
        b.drawn(0);
        b.board->setAnnotations(1, QVariant());
        b.drawn(10);
        QCOMPARE(WEXAObject::liveCount("QWBUndoStack"), 2);
    }
    // The inner scope has destroyed the board by now. Both stacks must be gone, including that of
    // page 0, which was not the current one.
    QCOMPARE(WEXAObject::liveCount("QWBUndoStack"), 0);
    QCOMPARE(liveCommands(), 0);
}

QTEST_MAIN(tst_QWhiteBoardUndo)
#include "tst_qwhiteboardundo.moc"
