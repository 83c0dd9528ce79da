// The undo commands on a real board: what undo and redo of an add, a
// delete and an edit do to the items and send to the peers, what happens
// when a peer changed the items meanwhile (nothing is applied or sent, and
// the stack drops the command instead of counting it), and merging of
// arrow-key nudges.
#include "undoboard.h"

#include "votestlog.h"

#include <QtTest/QtTest>

static const QString kAddTag = QStringLiteral("qwbaddcmd");
static const QString kDelTag = QStringLiteral("qwbdelcmd");
static const QString kEditTag = QStringLiteral("qwbeditcmd");

class tst_QWBUndoCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void pushDoesNotRepeat();
    void addUndoRedo();
    void addUndoOfChangedItemIsDropped_data();
    void addUndoOfChangedItemIsDropped();
    void addRedoRefusedSendsNothing();
    void deleteUndoRedoOrder();
    void deleteRedoIsWholeOrNothing();
    void deleteUndoSendsOnlyCreated();
    void nudgesMerge();
    void nudgedBackIsNoStep();
    void mouseMovesStayApart();
    void editUndoOfDeletedItemIsDropped();
    void equalEditIsNotRecorded();
};

void tst_QWBUndoCommand::cleanup()
{
    QCOMPARE(liveCommands(), 0);
}

void tst_QWBUndoCommand::pushDoesNotRepeat()
{
    UndoBoard b;
    b.drawn(0);
    QCOMPARE(b.scene()->itemCount(), 1);
    QVERIFY(b.disp.messages.isEmpty());
    QCOMPARE(b.lastState(), qMakePair(true, false));
}

void tst_QWBUndoCommand::addUndoRedo()
{
    UndoBoard b;
    QWBItem *item = b.drawn(20);
    const QWBItemInfo record = item->info(0xffff);
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), 0);
    QCOMPARE(b.disp.types(), QList<int>{ 4 });
    QCOMPARE(oidsOf(b.disp.messages.at(0)), QList<int>{ record.oid });
    QVERIFY(!b.disp.messages.at(0).data.contains(QStringLiteral("cur")));
    QCOMPARE(b.lastState(), qMakePair(false, true));

    b.board->redoTriggered();
    QCOMPARE(b.scene()->itemCount(), 1);
    QCOMPARE(b.disp.types(), (QList<int>{ 4, 3 }));
    const QVariantList sent = b.disp.messages.at(1).data.value(QStringLiteral("item")).toList();
    QCOMPARE(sent.size(), 1);
    // Made again, the item goes on top: only its stacking number is new,
    // and the board's record and the one sent agree on it.
    QWBItemInfo again(sent.at(0).toMap());
    QVERIFY(again.props.value("seq").toInt() > record.props.value("seq").toInt());
    QCOMPARE(b.board->findItem(record.itemId)->info(0xffff), again);
    again.props.insert("seq", record.props.value("seq"));
    QCOMPARE(again, record);
    QCOMPARE(b.lastState(), qMakePair(true, false));
}

void tst_QWBUndoCommand::addUndoOfChangedItemIsDropped_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("line");
    QTest::newRow("moved") << false << QStringLiteral("invalid item data: 7: 2");
    QTest::newRow("deleted by a peer") << true << QStringLiteral("invalid item id: 7: 2");
}

void tst_QWBUndoCommand::addUndoOfChangedItemIsDropped()
{
    QFETCH(bool, deleted);
    QFETCH(QString, line);
    WexaTestKit kit;
    VoTestLog log;
    UndoBoard b;
    b.drawn(0);
    QWBItem *item = b.drawn(20);
    if (deleted)
        delete item->graphicsItem();
    else
        UndoBoard::moveTo(item, 50);
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), deleted ? 1 : 2);
    QVERIFY(b.disp.messages.isEmpty());
    QCOMPARE(VoTestLog::count(4, kAddTag, line), 1);
    // Not counted as undone: the command is gone and the first add is next.
    QCOMPARE(b.lastState(), qMakePair(true, false));
    QCOMPARE(liveCommands(), 1);
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), deleted ? 0 : 1);
    QCOMPARE(b.disp.types(), QList<int>{ 4 });
    QCOMPARE(oidsOf(b.disp.messages.at(0)), QList<int>{ 1 });
}

void tst_QWBUndoCommand::addRedoRefusedSendsNothing()
{
    UndoBoard b;
    b.drawn(0);
    b.board->undoTriggered();
    b.disp.messages.clear();
    // The item limit is reached meanwhile: the redo cannot make the item.
    b.board->setMaxItem(1);
    b.rect(40);
    b.board->redoTriggered();
    QCOMPARE(b.scene()->itemCount(), 1);
    QVERIFY(b.disp.messages.isEmpty());
    QCOMPARE(b.lastState(), qMakePair(false, false));
}

// Three items deleted at once, as the Delete button records them.
static QList<QWBItemInfo> deleteThree(UndoBoard &b)
{
    for (int i = 0; i < 3; ++i)
        b.rect(i * 20)->graphicsItem()->setSelected(true);
    // Selection order is Qt's; the command keeps the order it is given.
    QList<QWBItemInfo> infos = b.scene()->itemInfos(0xffff);
    b.scene()->clear();
    b.board->addDelCommand(infos);
    return infos;
}

void tst_QWBUndoCommand::deleteUndoRedoOrder()
{
    UndoBoard b;
    deleteThree(b);
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), 3);
    QCOMPARE(b.disp.types(), QList<int>{ 3 });
    QCOMPARE(oidsOf(b.disp.messages.at(0)), (QList<int>{ 1, 2, 3 }));
    b.board->redoTriggered();
    QCOMPARE(b.scene()->itemCount(), 0);
    QCOMPARE(b.disp.types(), (QList<int>{ 3, 4 }));
    QCOMPARE(oidsOf(b.disp.messages.at(1)), (QList<int>{ 3, 2, 1 }));
}

void tst_QWBUndoCommand::deleteRedoIsWholeOrNothing()
{
    WexaTestKit kit;
    VoTestLog log(QtDebugMsg);
    UndoBoard b;
    const QList<QWBItemInfo> infos = deleteThree(b);
    b.board->undoTriggered();
    b.disp.messages.clear();
    UndoBoard::moveTo(b.board->findItem(infos.at(1).itemId), 99);
    b.board->redoTriggered();
    // No item goes, so peers keep exactly what this board keeps.
    QCOMPARE(b.scene()->itemCount(), 3);
    QVERIFY(b.disp.messages.isEmpty());
    QCOMPARE(VoTestLog::count(4, kDelTag, QStringLiteral("invalid item data: 7: 2")), 1);
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("props0:")), 1);
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("props1:")), 1);
    QCOMPARE(b.lastState(), qMakePair(false, false));
}

void tst_QWBUndoCommand::deleteUndoSendsOnlyCreated()
{
    UndoBoard b;
    deleteThree(b);
    b.board->setMaxItem(2);
    b.board->undoTriggered();
    QCOMPARE(b.scene()->itemCount(), 2);
    QCOMPARE(oidsOf(b.disp.messages.at(0)), (QList<int>{ 1, 2 }));
}

// One arrow-key nudge of item by dx, recorded as the key handling does.
static void nudge(UndoBoard &b, QWBItem *item, double dx, int mergeId = 3)
{
    const QWBItemInfo before = item->info(4);
    UndoBoard::moveTo(item, item->info(4).props.value(QStringLiteral("x")).toDouble() + dx);
    b.board->addEditCommand(mergeId, 4, before, item->info(4));
}

void tst_QWBUndoCommand::nudgesMerge()
{
    UndoBoard b;
    QWBItem *item = b.rect(10);
    const QWBItemInfo start = item->info(4);
    nudge(b, item, 1);
    nudge(b, item, 1);
    nudge(b, item, 1);
    QCOMPARE(WEXAObject::liveCount("QWBEditCommand"), 1);
    b.board->undoTriggered();
    QCOMPARE(item->info(4), start);
    QCOMPARE(b.disp.types(), QList<int>{ 5 });
    const QVariantList sent = b.disp.messages.at(0).data.value(QStringLiteral("item")).toList();
    QCOMPARE(sent.at(0).toMap().value(QStringLiteral("x")).toDouble(), 10.0);
    QCOMPARE(b.lastState(), qMakePair(false, true));
    b.board->redoTriggered();
    QCOMPARE(item->info(4).props.value(QStringLiteral("x")).toDouble(), 13.0);
}

void tst_QWBUndoCommand::nudgedBackIsNoStep()
{
    UndoBoard b;
    QWBItem *item = b.rect(10);
    nudge(b, item, 1);
    nudge(b, item, -1);
    QCOMPARE(WEXAObject::liveCount("QWBEditCommand"), 0);
    QCOMPARE(b.lastState(), qMakePair(false, false));
}

void tst_QWBUndoCommand::mouseMovesStayApart()
{
    UndoBoard b;
    QWBItem *item = b.rect(10);
    nudge(b, item, 5, -1);
    nudge(b, item, 5, -1);
    QCOMPARE(WEXAObject::liveCount("QWBEditCommand"), 2);
    b.board->undoTriggered();
    QCOMPARE(item->info(4).props.value(QStringLiteral("x")).toDouble(), 15.0);
}

void tst_QWBUndoCommand::editUndoOfDeletedItemIsDropped()
{
    WexaTestKit kit;
    VoTestLog log;
    UndoBoard b;
    QWBItem *item = b.rect(10);
    nudge(b, item, 5, -1);
    delete item->graphicsItem();
    b.board->undoTriggered();
    QVERIFY(b.disp.messages.isEmpty());
    QCOMPARE(VoTestLog::count(4, kEditTag, QStringLiteral("invalid item id: 7: 1")), 1);
    QCOMPARE(b.lastState(), qMakePair(false, false));
}

void tst_QWBUndoCommand::equalEditIsNotRecorded()
{
    UndoBoard b;
    QWBItem *item = b.rect(10);
    b.board->addEditCommand(-1, 4, item->info(4), item->info(4));
    b.board->addEditCommand(-1, 4, QList<QWBItemInfo>{}, QList<QWBItemInfo>{});
    QCOMPARE(liveCommands(), 0);
    QVERIFY(b.state.isEmpty());
}

QTEST_MAIN(tst_QWBUndoCommand)
#include "tst_qwbundocommand.moc"
