// The tool action: sub-actions by index, command and check state, the
// tool button behind a sender, and ownership of the sub-actions.
#include "whiteboard/actions/qwbaction.h"

#include <QtTest/QtTest>
#include <QtWidgets/QToolButton>

// Builds a QWBAction on the stack in each test, adds sub-actions through addAction() and reads
// them back by index, by command and by check state. A parent action starts without a group; the
// first sub-action brings one, and the group then parents the sub-actions and makes their checks
// exclusive. The tests share nothing but the process-wide live count of QWBAction objects, so
// ownsSubActions() compares against a count taken at its start.
class tst_QWBAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void actionAt_data();
    void actionAt();
    void actionByCommandTakesFirst();
    void checkedAction();
    void senderToButton();
    void ownsSubActions();
};

void tst_QWBAction::defaults()
{
    QWBAction action;
    QCOMPARE(action.command(), 0);
    QVERIFY(!action.useMenu());
    QVERIFY(!action.isScreenShot());
    QVERIFY(!action.group());
    QVERIFY(action.subActions().isEmpty());
    action.setCommand(0x40);
    action.setUseMenu(true);
    action.setIsScreenShot(true);
    QCOMPARE(action.command(), 0x40);
    QVERIFY(action.useMenu());
    QVERIFY(action.isScreenShot());
}

void tst_QWBAction::actionAt_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("found");
    QTest::newRow("none at 0") << 0 << 0 << false;
    QTest::newRow("negative") << 2 << -1 << false;
    QTest::newRow("count") << 2 << 2 << false;
    QTest::newRow("last") << 2 << 1 << true;
}

void tst_QWBAction::actionAt()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(bool, found);
    QWBAction action;
    QList<QWBAction *> added;
    for (int i = 0; i < count; ++i)
        added.append(action.addAction());
    QCOMPARE(action.subActions(), added);
    // The list is indexed only in rows marked found, so -1 and 2 with a count of 2 never reach
    // added.at().
    QCOMPARE(action.actionAt(index), found ? added.at(index) : nullptr);
    // Without a sub-action group() is null, as defaults() shows. With one, ownership runs from the
    // sub-action to the group to the action.
    if (count > 0) {
        QCOMPARE(added.first()->parent(), action.group());
        QCOMPARE(action.group()->parent(), &action);
    }
}

void tst_QWBAction::actionByCommandTakesFirst()
{
    QWBAction action;
    QWBAction *a = action.addAction();
    QWBAction *b = action.addAction();
    a->setCommand(8);
    b->setCommand(8);
    // Both sub-actions carry command 8, so the order of adding decides; a command that none
    // carries gives null.
    QCOMPARE(action.actionByCommand(8), a);
    QCOMPARE(action.actionByCommand(4), nullptr);
}

void tst_QWBAction::checkedAction()
{
    QWBAction action;
    QWBAction *a = action.addAction();
    QWBAction *b = action.addAction();
    QCOMPARE(action.checkedAction(), nullptr); // none checkable
    a->setCheckable(true);
    b->setCheckable(true);
    // Checkable is not enough: until one is checked the answer stays null.
    QCOMPARE(action.checkedAction(), nullptr);
    a->setChecked(true);
    b->setChecked(true); // the group is exclusive
    QCOMPARE(action.checkedAction(), b);
    QVERIFY(!a->isChecked());
}

void tst_QWBAction::senderToButton()
{
    QWBAction action;
    QAction plain;
    QCOMPARE(QWBAction::senderToButton(&action), nullptr);
    QCOMPARE(QWBAction::senderToButton(&plain), nullptr);
    QCOMPARE(QWBAction::senderToButton(nullptr), nullptr);
    QToolButton button;
    QCOMPARE(QWBAction::senderToButton(&button), &button);
    button.setDefaultAction(&action);
    // setDefaultAction() also adds the action to the button's own actions, which is how the action
    // comes to know its button.
    QCOMPARE(action.lastToolButton(), &button);
    QCOMPARE(QWBAction::senderToButton(&action), &button);
    // The last widget decides: a plain widget is no tool button.
    QWidget other;
    other.addAction(&action);
    QCOMPARE(action.lastToolButton(), nullptr);
}

void tst_QWBAction::ownsSubActions()
{
    const int before = WEXAObject::liveCount("QWBAction");
    QPointer<QWBAction> first;
    {
        QWBAction action;
        first = action.addAction();
        action.addAction();
        action.addAction();
        // The parent and its three sub-actions make four.
        QCOMPARE(WEXAObject::liveCount("QWBAction"), before + 4);
        // One deleted on its own leaves the list.
        delete action.actionAt(1);
        QCOMPARE(action.subActions().size(), 2);
    }
    // Leaving the block destroyed the parent, and the QPointer shows that the sub-action went with
    // it.
    QVERIFY(!first);
    QCOMPARE(WEXAObject::liveCount("QWBAction"), before);
}

QTEST_MAIN(tst_QWBAction)
#include "tst_qwbaction.moc"
