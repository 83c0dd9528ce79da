// The text edit and the spin box: controlled values with the user's input
// interleaved with script writes. The text edit blocks its signals while a
// script's content is applied; the spin box applies with signals live.
#include "controls/rctqspinbox.h"
#include "controls/rctqtextedit.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>

class tst_RCTQTextEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void controlledContent_data();
    void controlledContent();
    void userTyping();
    void htmlWrittenBack();
    void documentMargin();
    void spinBoxValue_data();
    void spinBoxValue();

private:
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name = QString())
    {
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, name);
    }

    ViewFixture m_edits{QStringLiteral("RCTQTextEdit")};
    ViewFixture m_spins{QStringLiteral("RCTQSpinBox")};
};

void tst_RCTQTextEdit::initTestCase()
{
    m_edits.showHost();
    m_spins.showHost();
}

void tst_RCTQTextEdit::controlledContent_data()
{
    QTest::addColumn<QString>("prop");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("countOffset");
    QTest::addColumn<QString>("expected"); // plain text afterwards

    QTest::newRow("plain, up to date") << "plainText" << "script" << 0 << "script";
    QTest::newRow("plain, behind the user") << "plainText" << "script" << -1 << "ab";
    QTest::newRow("html, up to date") << "html" << "<b>bold</b> text" << 0 << "bold text";
    QTest::newRow("html, behind the user") << "html" << "<b>bold</b>" << -1 << "ab";
}

void tst_RCTQTextEdit::controlledContent()
{
    QFETCH(QString, prop);
    QFETCH(QString, value);
    QFETCH(int, countOffset);
    QFETCH(QString, expected);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQTextEdit *edit = m_edits.create<RCTQTextEdit>(kit, 2, {{"onTextChanged", true},
                                                              {"onCursorPositionChanged", true},
                                                              {"onSelectionChanged", true}});
    QVERIFY(edit);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("ab"));
    QCOMPARE(events(kit, "onTextChanged").size(), 2);
    QCOMPARE(edit->eventCount, 2);
    kit.clearRecords();

    QVERIFY(m_edits.update(kit, 2, {{"mostRecentEventCount", edit->eventCount + countOffset}, {prop, value}}));
    QCOMPARE(edit->toPlainText(), expected);
    // Nothing of a script's content comes back as an event.
    QCOMPARE(events(kit).size(), 0);
    QCOMPARE(edit->eventCount, 2);
}

void tst_RCTQTextEdit::userTyping()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQTextEdit *edit = m_edits.create<RCTQTextEdit>(kit, 4, {{"plainText", "x"},
                                                              {"onTextChanged", true},
                                                              {"onCursorPositionChanged", true}});
    QVERIFY(edit);
    QCOMPARE(events(kit).size(), 0);
    edit->moveCursor(QTextCursor::End);
    kit.clearRecords();
    QTest::keyClicks(edit, QStringLiteral("yz"));

    // Each keystroke: the whole plain text, with the raised event count.
    const QList<WexaRecord> changed = events(kit, "onTextChanged");
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().body.toMap().value("text").toString(), QStringLiteral("xyz"));
    QCOMPARE(changed.last().body.toMap().value("eventCount").toInt(), 2);
    // The cursor's position comes with its event.
    const QList<WexaRecord> moved = events(kit, "onCursorPositionChanged");
    QVERIFY(!moved.isEmpty());
    QCOMPARE(moved.last().body.toMap().value("pos").toInt(), 3);
    QVERIFY(!moved.last().body.toMap().contains("eventCount"));

    // The script, having seen both, writes; the user's next key is reported.
    QVERIFY(m_edits.update(kit, 4, {{"mostRecentEventCount", 2}, {"plainText", "new"}}));
    QCOMPARE(edit->toPlainText(), QStringLiteral("new"));
    kit.clearRecords();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Exclam);
    QCOMPARE(events(kit, "onTextChanged").last().body.toMap().value("text").toString(), QStringLiteral("new!"));
}

void tst_RCTQTextEdit::htmlWrittenBack()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQTextEdit *edit = m_edits.create<RCTQTextEdit>(kit, 2, {{"html", "<i>x</i>"}});
    QVERIFY(edit);
    // Writing back exactly what `html` answers changes nothing (the undo
    // stack shows whether the document was replaced).
    QSignalSpy contents(edit->document(), &QTextDocument::contentsChanged);
    ViewManager *manager = kit.bridge()->uiManager()->managerForView(QStringLiteral("RCTQTextEdit"));
    manager->currentView = edit;
    const QString html = manager->property("html").toString();
    manager->currentView = nullptr;
    QVERIFY(m_edits.update(kit, 2, {{"html", html}}));
    QCOMPARE(contents.size(), 0);
    // The same markup again is compared with the generated document, so it
    // replaces the content, still without an event.
    QVERIFY(m_edits.update(kit, 2, {{"html", "<i>x</i>"}, {"onTextChanged", true}}));
    QCOMPARE(contents.size(), 1);
    QCOMPARE(events(kit).size(), 0);
}

void tst_RCTQTextEdit::documentMargin()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQTextEdit *edit = m_edits.create<RCTQTextEdit>(kit, 2, {{"documentMargin", 4}});
    QVERIFY(edit);
    QCOMPARE(edit->document()->documentMargin(), 4.0);
    edit->document()->setDocumentMargin(4.5);
    QCOMPARE(edit->property("documentMargin").toInt(), 4);
}

void tst_RCTQTextEdit::spinBoxValue_data()
{
    QTest::addColumn<int>("countOffset");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("eventsSent");

    QTest::newRow("changed, up to date") << 0 << 7 << 7 << 1;
    QTest::newRow("unchanged") << 0 << 3 << 3 << 0;
    QTest::newRow("behind the user") << -1 << 7 << 3 << 0;
    QTest::newRow("clamped") << 0 << 1000 << 99 << 1;
}

void tst_RCTQTextEdit::spinBoxValue()
{
    QFETCH(int, countOffset);
    QFETCH(int, written);
    QFETCH(int, expected);
    QFETCH(int, eventsSent);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQSpinBox *spin = m_spins.create<RCTQSpinBox>(kit, 2, {{"value", 1}});
    QVERIFY(spin);
    QVERIFY(!spin->testAttribute(Qt::WA_MacShowFocusRect));
    QVERIFY(m_spins.update(kit, 2, {{"onValueChanged", true}}));
    QCOMPARE(events(kit).size(), 0);
    // The user steps up twice.
    spin->stepUp();
    spin->stepUp();
    QCOMPARE(spin->value(), 3);
    QCOMPARE(events(kit, "onValueChanged").size(), 2);
    kit.clearRecords();

    QVERIFY(m_spins.update(kit, 2, {{"mostRecentEventCount", spin->eventCount + countOffset}, {"value", written}}));
    QCOMPARE(spin->value(), expected);
    // Signals live: a change is reported once, with the new value.
    const QList<WexaRecord> sent = events(kit, "onValueChanged");
    QCOMPARE(sent.size(), eventsSent);
    if (eventsSent)
        QCOMPARE(sent.first().body.toMap().value("arg0").toInt(), expected);
    // Reading back gives the widget's value.
    QCOMPARE(spin->property("valueJS").toInt(), expected);
}

QTEST_MAIN(tst_RCTQTextEdit)
#include "tst_rctqtextedit.moc"
