// The line edit: its props, the controlled text and the user's edits as
// events.
#include "controls/rctqlineedit.h"
#include "controls/rctqlineeditmanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>

// Sets a line edit's props from the script side, types into it as a user would, and compares the
// text, the event count and the recorded events. The rule at the centre is that each text change
// by the user raises the view's eventCount, and a script's text is applied only if the count sent
// with it has caught up. The tests use their own kits and share just the fixture, whose host is
// shown once before them.
class tst_RCTQLineEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void props();
    void controlledText_data();
    void controlledText();
    void userTyping();

private:
    RCTQLineEdit *create(WexaTestKit &kit, int tag, const QVariantMap &props)
    {
        return m_views.create<RCTQLineEdit>(kit, tag, props);
    }
    bool update(WexaTestKit &kit, int tag, const QVariantMap &props) { return m_views.update(kit, tag, props); }
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name);

    ViewFixture m_views{QStringLiteral("RCTQLineEdit")};
};

void tst_RCTQLineEdit::initTestCase()
{
    m_views.showHost();
}

QList<WexaRecord> tst_RCTQLineEdit::events(WexaTestKit &kit, const QString &name)
{
    // Queued events are delivered first. Without this a check for zero events could pass merely
    // because nothing had arrived yet.
    kit.drain();
    return kit.records(WEXABridge::ViewEvent, name);
}

void tst_RCTQLineEdit::props()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQLineEdit *edit = create(kit, 2, {{"text", "initial"},
                                         {"echoMode", "Password"},
                                         {"alignment", "AlignRight|AlignVCenter"},
                                         {"placeholderText", "name"},
                                         {"maxLength", 12},
                                         {"style", QVariantMap{{"left", 10}, {"top", 20}}}});
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("initial"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(edit->placeholderText(), QStringLiteral("name"));
    QCOMPARE(edit->maxLength(), 12);
    QVERIFY(!edit->testAttribute(Qt::WA_MacShowFocusRect));
    QCOMPARE(edit->geometry(), QRect(QPoint(10, 20), edit->sizeHint()));

    // The manager's text acts on the view being updated.
    auto *manager = qobject_cast<RCTQLineEditManager *>(kit.bridge()->uiManager()->managerForView("RCTQLineEdit"));
    QVERIFY(manager);
    // With no current view the manager's text reads as empty; it holds no text of its own.
    QVERIFY(manager->property("text").toString().isEmpty());
    manager->currentView = edit;
    QCOMPARE(manager->property("text").toString(), QStringLiteral("initial"));
    // Set back so that the manager does not keep pointing at this view after the check.
    manager->currentView = nullptr;
}

void tst_RCTQLineEdit::controlledText_data()
{
    // Added to the view's eventCount, which is 2 after two keystrokes, so the rows send 1, 2 and
    // 3. Only a count below the view's own is refused.
    QTest::addColumn<int>("countOffset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("behind the user") << -1 << QStringLiteral("ab");
    QTest::newRow("up to date") << 0 << QStringLiteral("script");
    QTest::newRow("ahead") << 1 << QStringLiteral("script");
}

void tst_RCTQLineEdit::controlledText()
{
    QFETCH(int, countOffset);
    QFETCH(QString, expected);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQLineEdit *edit = create(kit, 2, {{"onTextChanged", true},
                                         {"onTextEdited", true},
                                         {"onCursorPositionChanged", true},
                                         {"onSelectionChanged", true}});
    QVERIFY(edit);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QCOMPARE(events(kit, QStringLiteral("onTextChanged")).size(), 2);
    // Typing also sets off the other subscribed events, yet the count is 2: one for each text
    // change, none for onTextEdited or the cursor.
    QCOMPARE(edit->eventCount, 2);
    kit.clearRecords();

    const int count = edit->eventCount + countOffset;
    // Count and text travel in one update, and the text is judged by the count that comes with it.
    QVERIFY(update(kit, 2, {{"mostRecentEventCount", count}, {"text", "script"}}));
    QCOMPARE(edit->text(), expected);
    // The count is stored even in the row where the text is refused.
    QCOMPARE(edit->getMostRecentEventCount(), count);
    // A script's text never comes back as an event.
    QCOMPARE(events(kit, QString()).size(), 0);
    QCOMPARE(edit->eventCount, 2);

    // The same text again changes nothing, not even the cursor.
    edit->setCursorPosition(1);
    // Moving the cursor by hand is itself an event the view reports. It is collected and thrown
    // away here, so that the last check sees only what the update causes.
    events(kit, QString());
    kit.clearRecords();
    QVERIFY(update(kit, 2, {{"mostRecentEventCount", count}, {"text", expected}}));
    QCOMPARE(edit->text(), expected);
    // QLineEdit::setText puts the cursor at the end, which is 6 for script and 2 for ab. A cursor
    // still at 1 shows that the text was not set again.
    QCOMPARE(edit->cursorPosition(), 1);
    QCOMPARE(events(kit, QString()).size(), 0);
}

void tst_RCTQLineEdit::userTyping()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // The tag is 4 so that target and eventCount, which ends at 2, cannot be mistaken for each
    // other in the event body.
    RCTQLineEdit *edit = create(kit, 4, {{"text", "x"}, {"onTextChanged", true}, {"onTextEdited", true}});
    QVERIFY(edit);
    edit->setCursorPosition(1);
    QTest::keyClicks(edit, QStringLiteral("hi"));
    QCOMPARE(edit->text(), QStringLiteral("xhi"));

    const QList<WexaRecord> changed = events(kit, QStringLiteral("onTextChanged"));
    const QList<WexaRecord> edited = events(kit, QStringLiteral("onTextEdited"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(edited.size(), 2);
    const QVariantMap last = changed.last().body.toMap();
    // Looks among the values, so the test does not depend on the key under which the text is sent.
    QVERIFY(last.values().contains(QStringLiteral("xhi")));
    // Two keystrokes give 2: the x set by the script at creation was not counted.
    QCOMPARE(last.value("eventCount").toInt(), 2);
    QCOMPARE(last.value("target").toInt(), 4);
    QVERIFY(edited.last().body.toMap().values().contains(QStringLiteral("xhi")));
    QVERIFY(!edited.last().body.toMap().contains("eventCount"));

    // A script text written with the newest count is applied.
    QVERIFY(update(kit, 4, {{"mostRecentEventCount", 2}, {"text", "done"}}));
    QCOMPARE(edit->text(), QStringLiteral("done"));
}

QTEST_MAIN(tst_RCTQLineEdit)
#include "tst_rctqlineedit.moc"
