// Pen, text and laser state, and the tool bar's commands on the selection:
// a style choice restyles the selected items that carry that style as one
// undo step and one edit message; the gated commands act only with their
// button in the mask.
#include "undo/undoboard.h"

#include "whiteboard/actions/qwbaction.h"

#include <QtTest/QtTest>

// Drives a board held by an UndoBoard, which takes the tool-button mask on construction and
// records in disp the messages the board sends. Tests trigger a tool button or one of its entries,
// then read the board's style, the items' properties and the recorded message types: 4 when items
// are deleted, 5 for an edit, 6 when the laser goes off. The position of a button in toolActions()
// depends on the mask, so tests with a small mask index it directly and those that add kUndoMask
// look it up by tooltip with button().
class tst_QWhiteBoardStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void colourChoiceColoursText();
    void styleSettersLeaveChoices();
    void laserSwitch();
    void lockButton();
    void mixedSelectionIsOneStep();
    void widthChoice();
    void choiceWithoutChangeSendsNothing();
    void textChoice();
    void eraseDeletesThenErases();
    void gatedSignals_data();
    void gatedSignals();
};

static const QString kColor = QStringLiteral("cr");
static const QString kWidth = QStringLiteral("pw");

// A selected local rectangle with its own pen width and colour.
static QWBItem *styled(UndoBoard &b, double x, int width, const QColor &color)
{
    QWBItem *item = b.rect(x);
    // HexArgb keeps the alpha in the stored string, so QColor(200, 0, 0) becomes "#ffc80000".
    // Comparisons with a stored colour must use the same format.
    item->changeProps({ { kWidth, width }, { kColor, color.name(QColor::HexArgb) } });
    // The flag has to come first: Qt ignores setSelected(true) on an item that is not selectable.
    item->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable);
    item->graphicsItem()->setSelected(true);
    return item;
}

static QWBAction *button(UndoBoard &b, const QString &toolTip)
{
    for (QWBAction *a : b.board->toolActions()) {
        if (a->toolTip() == toolTip)
            return a;
    }
    // Callers use the result without a check, so their mask must include the button they ask for.
    return nullptr;
}

void tst_QWhiteBoardStyle::defaults()
{
    UndoBoard b(0);
    QCOMPARE(b.board->penWidth(), 2);
    QCOMPARE(b.board->textSize(), 26);
    QCOMPARE(b.board->penColor(), QColor(Qt::black));
    QCOMPARE(b.board->textColor(), QColor(Qt::black));
    QVERIFY(!b.board->enableLaser());
    QVERIFY(!b.board->lockToolBar());
}

void tst_QWhiteBoardStyle::colourChoiceColoursText()
{
    UndoBoard b(0x1000);
    QWBAction *colour = b.board->toolActions().at(0);
    // Entry 0 is checked from the start and has command 1, while the pen is black.
    QCOMPARE(colour->checkedAction()->command(), 1);
    colour->trigger(); // the button itself chooses nothing
    QCOMPARE(b.board->penColor(), QColor(Qt::black));
    colour->actionAt(1)->trigger();
    QCOMPARE(b.board->penColor(), QColor(200, 0, 0));
    QCOMPARE(b.board->textColor(), QColor(200, 0, 0));
}

void tst_QWhiteBoardStyle::styleSettersLeaveChoices()
{
    UndoBoard b(0x1000 | 0x2000);
    b.board->setPenColor(Qt::blue);
    b.board->setTextColor(Qt::green);
    b.board->setPenWidth(7);
    QCOMPARE(b.board->penColor(), QColor(Qt::blue));
    QCOMPARE(b.board->textColor(), QColor(Qt::green));
    // The width of 7 set from code leaves the checked entry at command 2, so the button's choice
    // and the board's real width may differ.
    QCOMPARE(b.board->toolActions().at(1)->checkedAction()->command(), 2);
    b.board->toolActions().at(0)->actionAt(2)->trigger();
    QCOMPARE(b.board->penColor(), QColor(0, 160, 0));
    QCOMPARE(b.board->textColor(), QColor(0, 160, 0));
    // A choice from the button overrides the value set from code: 7 becomes 10.
    b.board->toolActions().at(1)->actionAt(3)->trigger();
    QCOMPARE(b.board->penWidth(), 10);
}

void tst_QWhiteBoardStyle::laserSwitch()
{
    UndoBoard b(0x1);
    QSignalSpy asked(b.board, &QWhiteBoard::onEnableLaser);
    b.board->setEnableLaser(true);
    // Switching on, even twice, sends nothing; the single message comes from switching off.
    b.board->setEnableLaser(true);
    QVERIFY(b.disp.messages.isEmpty());
    b.board->setEnableLaser(false);
    QCOMPARE(b.disp.types(), QList<int>{ 6 });
    // The laser entry asks the scripts only with the laser bit.
    b.board->setToolButton(0x3);
    QWBAction *laser = b.board->toolActions().at(0)->actionAt(1);
    b.board->setEnableLaser(true);
    QVERIFY(laser->toolTip().endsWith(QStringLiteral("Student can see teacher's cursor now")));
    laser->trigger();
    QCOMPARE(asked.size(), 1);
    // Triggering the entry passes a request on through the signal and leaves the board's own laser
    // state as it was.
    QCOMPARE(asked.at(0).at(0).toBool(), true);
    QVERIFY(b.board->enableLaser());
}

void tst_QWhiteBoardStyle::lockButton()
{
    UndoBoard b(0x100000);
    QSignalSpy changed(b.board, &QWhiteBoard::lockChanged);
    QWBAction *lock = b.board->toolActions().at(0);
    QCOMPARE(lock->toolTip(), QStringLiteral("Lock toolbar"));
    lock->trigger();
    QVERIFY(b.board->lockToolBar());
    QCOMPARE(lock->toolTip(), QStringLiteral("Unlock toolbar"));
    lock->trigger();
    QVERIFY(!b.board->lockToolBar());
    // One signal for each real change: locked, then unlocked.
    QCOMPARE(changed.size(), 2);
}

void tst_QWhiteBoardStyle::mixedSelectionIsOneStep()
{
    UndoBoard b(kUndoMask | 0x1000);
    // This item already has the colour chosen below, so it is selected but has nothing to change.
    QWBItem *red = styled(b, 0, 2, QColor(200, 0, 0));
    QWBItem *black = styled(b, 20, 4, Qt::black);
    QWBItem *blue = styled(b, 40, 2, Qt::blue);
    QWBItem *other = b.rect(60); // not selected
    blue->graphicsItem()->setSelected(true);
    // A full snapshot of the unselected item, to show that the colour choice leaves it untouched.
    const QWBItemInfo otherBefore = other->info(0xffff);
    const QVariantMap blackBefore = black->info(16).props;
    button(b, QStringLiteral("Color"))->actionAt(1)->trigger();
    const QString redText = red->info(16).props.value(kColor).toString();
    QCOMPARE(black->info(16).props.value(kColor).toString(), redText);
    QCOMPARE(blue->info(16).props.value(kColor).toString(), redText);
    QCOMPARE(other->info(0xffff), otherBefore);
    // Two items change, yet there is one undo command and one message for both.
    QCOMPARE(WEXAObject::liveCount("QWBEditCommand"), 1);
    QCOMPARE(b.disp.types(), QList<int>{ 5 });
    const RecordingDisp::Message &edit = b.disp.messages.at(0);
    // Three items are selected, but only black and blue differ from the chosen red, so two ids are
    // sent.
    QCOMPARE(oidsOf(edit).size(), 2);
    QVERIFY(!edit.data.contains(QStringLiteral("cur")));
    QVERIFY(!edit.data.contains(QStringLiteral("f")));
    // Each new record carries all the item's style keys.
    for (const QVariant &record : edit.data.value(QStringLiteral("item")).toList()) {
        QVERIFY(record.toMap().contains(kWidth));
        QCOMPARE(record.toMap().value(kColor).toString(), redText);
    }
    // One undo restores both.
    b.board->undoTriggered();
    QCOMPARE(black->info(16).props, blackBefore);
    QCOMPARE(blue->info(16).props.value(kColor).toString(), QColor(Qt::blue).name(QColor::HexArgb));
    // The undo goes out to the peers as a second edit message, again with both ids.
    QCOMPARE(b.disp.types(), (QList<int>{ 5, 5 }));
    QCOMPARE(oidsOf(b.disp.messages.at(1)).size(), 2);
}

void tst_QWhiteBoardStyle::widthChoice()
{
    UndoBoard b(0x2000);
    // Already 4 wide, so the choice of width 4 must leave it out of the message; only the thin
    // item goes from 1 to 4.
    styled(b, 0, 4, Qt::black);
    QWBItem *thin = styled(b, 20, 1, Qt::black);
    b.board->toolActions().at(0)->actionAt(2)->trigger(); // width 4
    QCOMPARE(thin->info(16).props.value(kWidth).toInt(), 4);
    QCOMPARE(b.disp.types(), QList<int>{ 5 });
    QCOMPARE(oidsOf(b.disp.messages.at(0)), QList<int>{ thin->oid() });
}

void tst_QWhiteBoardStyle::choiceWithoutChangeSendsNothing()
{
    UndoBoard b(kUndoMask | 0x1000);
    styled(b, 0, 2, Qt::black);
    styled(b, 20, 2, Qt::black);
    button(b, QStringLiteral("Color"))->actionAt(0)->trigger(); // black again
    // An edit that changes no item must leave neither a message nor an empty undo step behind.
    QVERIFY(b.disp.messages.isEmpty());
    QCOMPARE(WEXAObject::liveCount("QWBEditCommand"), 0);
    // Font sizes: no selected item carries one.
    b.board->updateSelectedStyle(4);
    QVERIFY(b.disp.messages.isEmpty());
}

void tst_QWhiteBoardStyle::textChoice()
{
    UndoBoard b(0x800);
    QWBAction *text = b.board->toolActions().at(0);
    text->trigger();
    QCOMPARE(b.board->currentTool(), 0x800);
    QCOMPARE(b.board->textSize(), 26);
    // Moves away from the text tool, so that the size choice below has to bring it back by itself.
    b.board->setCurrentTool(1);
    text->actionAt(2)->trigger();
    QCOMPARE(b.board->textSize(), 38);
    QCOMPARE(b.board->currentTool(), 0x800);
}

void tst_QWhiteBoardStyle::eraseDeletesThenErases()
{
    UndoBoard b(kUndoMask | 0x400000);
    styled(b, 0, 2, Qt::black);
    // Not selected, so it is the one item left after the button is triggered.
    b.rect(20);
    button(b, QStringLiteral("Erase"))->trigger();
    QCOMPARE(b.scene()->itemCount(), 1);
    QCOMPARE(b.board->currentTool(), 0x400000);
    // Only type 4 is counted, because the same trigger also changes the tool and may send other
    // messages.
    QCOMPARE(b.disp.types().count(4), 1);
}

void tst_QWhiteBoardStyle::gatedSignals_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("bit");
    // The slot is written with its brackets, which gatedSignals() cuts off. SIGNAL() adds the
    // prefix that the string form of QSignalSpy needs.
    QTest::newRow("screenshot") << QByteArray("screenshotTriggered()")
                                << QByteArray(SIGNAL(onScreenShot(bool))) << 0x40000;
    // Shares its bit with the screenshot row, as the three zoom rows share theirs.
    QTest::newRow("hide on screenshot") << QByteArray("hideOnSShotTriggered()")
                                        << QByteArray(SIGNAL(onHideOnSShot(bool))) << 0x40000;
    QTest::newRow("zoom fit") << QByteArray("zoomFitTriggered()")
                              << QByteArray(SIGNAL(onZoomFit())) << 0x80000;
    QTest::newRow("zoom in") << QByteArray("zoomInTriggered()")
                             << QByteArray(SIGNAL(onZoomIn())) << 0x80000;
    QTest::newRow("zoom out") << QByteArray("zoomOutTriggered()")
                              << QByteArray(SIGNAL(onZoomOut())) << 0x80000;
}

void tst_QWhiteBoardStyle::gatedSignals()
{
    QFETCH(QByteArray, slot);
    QFETCH(QByteArray, signal);
    QFETCH(int, bit);
    UndoBoard b(0);
    QSignalSpy spy(b.board, signal.constData());
    // invokeMethod() wants the bare name: "zoomInTriggered()" becomes "zoomInTriggered".
    const QByteArray name = slot.left(slot.indexOf('('));
    // The call itself must succeed even with an empty mask; otherwise a missing slot would look
    // like a closed gate.
    QVERIFY(QMetaObject::invokeMethod(b.board, name.constData()));
    QCOMPARE(spy.size(), 0);
    b.board->setToolButton(bit);
    QVERIFY(QMetaObject::invokeMethod(b.board, name.constData()));
    QCOMPARE(spy.size(), 1);
}

QTEST_MAIN(tst_QWhiteBoardStyle)
#include "tst_qwhiteboardstyle.moc"
