// The combo box: its item list, the controlled index and edit text with the
// user's changes in between, the edit field's limit and the entry buttons.
#include "controls/rctqcombobox.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>

class tst_RCTQComboBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void items_data();
    void items();
    void indexBeforeItems();
    void newListMovesIndex();
    void staleIndex();
    void indexAfterListDropsEntry_data();
    void indexAfterListDropsEntry();
    void editText();
    void itemsRestoreEditText();
    void maxLength_data();
    void maxLength();
    void entryButton();
    void popupKeys_data();
    void popupKeys();

private:
    static QVariantList list(const QStringList &texts)
    {
        QVariantList l;
        for (const QString &t : texts)
            l.append(QVariantMap{{"text", t}});
        return l;
    }
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name)
    {
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, name);
    }
    ViewFixture m_views{QStringLiteral("RCTQComboBox")};
};

void tst_RCTQComboBox::initTestCase() { m_views.showHost(); }

void tst_RCTQComboBox::items_data()
{
    QTest::addColumn<QVariantList>("first");
    QTest::addColumn<QVariantList>("second");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVariantList>("data");

    const QVariantList five = list({"a", "b", "c", "d", "e"});
    QTest::newRow("same list twice") << five << five << QStringList{"a", "b", "c", "d", "e"}
                                     << QVariantList{"a", "b", "c", "d", "e"};
    QTest::newRow("shrink five to two") << five << list({"x", "y"}) << QStringList{"x", "y"}
                                        << QVariantList{"x", "y"};
    QTest::newRow("grow with data") << list({"a"})
                                    << QVariantList{QVariantMap{{"text", "a"}, {"data", 7}},
                                                    QVariantMap{{"text", "b"}, {"data", "bee"}}, 3}
                                    << QStringList{"a", "b", ""} << QVariantList{7, "bee", ""};
    QTest::newRow("not a list") << five << QVariantList() << QStringList() << QVariantList();
}

void tst_RCTQComboBox::items()
{
    QFETCH(QVariantList, first);
    QFETCH(QVariantList, second);
    QFETCH(QStringList, texts);
    QFETCH(QVariantList, data);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(kit, 2, {{"items", first}, {"onCurrentIndexChanged", true}});
    QVERIFY(box);
    QCOMPARE(box->currentIndex(), 0);
    kit.clearRecords();
    QVERIFY(m_views.update(kit, 2, {{"items", second}}));
    QCOMPARE(box->count(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(box->itemText(i), texts.at(i));
        QCOMPARE(box->itemData(i, Qt::UserRole), data.at(i));
    }
    QCOMPARE(box->getItems().toList().size(), second.size());
    // Index 0 stays current, or the box is empty and says so.
    QCOMPARE(events(kit, "onCurrentIndexChanged").size(), second.isEmpty() ? 1 : 0);
}

void tst_RCTQComboBox::indexBeforeItems()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(kit, 2, {{"currentIndex", 2}, {"onCurrentIndexChanged", true}});
    QVERIFY(box);
    QCOMPARE(box->currentIndexJS(), 2);
    QVERIFY(m_views.update(kit, 2, {{"items", list({"a", "b", "c"})}}));
    QCOMPARE(box->currentIndex(), 2);
    QCOMPARE(events(kit, "onCurrentIndexChanged").size(), 0);
}

void tst_RCTQComboBox::newListMovesIndex()
{
    // The user picks entry 1; the script then rewrites only entry 0's text.
    // Its index (0, never written) wins, and the script hears the move.
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(
        kit, 2, {{"items", list({"a", "b", "c"})}, {"onCurrentIndexChanged", true}, {"onActivated", true}});
    QVERIFY(box);
    kit.clearRecords();
    box->setCurrentIndex(1); // as the popup does for the user
    QList<WexaRecord> changed = events(kit, "onCurrentIndexChanged");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().body.toMap().value("index").toInt(), 1);
    QCOMPARE(changed.first().body.toMap().value("data").toString(), QStringLiteral("b"));
    QCOMPARE(box->eventCount, 1);
    kit.clearRecords();
    QVERIFY(m_views.update(kit, 2, {{"items", list({"A", "b", "c"})}}));
    QCOMPARE(box->currentIndex(), 0);
    changed = events(kit, "onCurrentIndexChanged");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().body.toMap().value("index").toInt(), 0);
    QCOMPARE(changed.first().body.toMap().value("data").toString(), QStringLiteral("A"));
}

void tst_RCTQComboBox::staleIndex()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(kit, 2, {{"items", list({"a", "b", "c"})}, {"onCurrentIndexChanged", true}});
    QVERIFY(box);
    box->setCurrentIndex(1);
    events(kit, QString());
    kit.clearRecords();
    // Behind the user's change: dropped.
    QVERIFY(m_views.update(kit, 2, {{"mostRecentEventCount", 0}, {"currentIndex", 2}}));
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(box->currentIndexJS(), 0);
    // Up to date: applied quietly.
    QVERIFY(m_views.update(kit, 2, {{"mostRecentEventCount", 1}, {"currentIndex", 2}}));
    QCOMPARE(box->currentIndex(), 2);
    QCOMPARE(box->currentIndexJS(), 2);
    QCOMPARE(events(kit, QString()).size(), 0);
}

void tst_RCTQComboBox::indexAfterListDropsEntry_data()
{
    QTest::addColumn<bool>("editable");
    // true: the script's index comes in the list's turn, with no count;
    // false: it answers the list's index event, after the field's reports.
    QTest::addColumn<bool>("sameTurn");
    QTest::addColumn<bool>("userFirst"); // the user picks entry 1 before the script's index comes
    QTest::addColumn<int>("shown");

    QTest::newRow("same turn") << false << true << false << 0;
    QTest::newRow("same turn, editable") << true << true << false << 0;
    QTest::newRow("answer, editable") << true << false << false << 0;
    QTest::newRow("the user's pick first") << false << true << true << 1;
    QTest::newRow("the user's pick first, editable") << true << false << true << 1;
}

void tst_RCTQComboBox::indexAfterListDropsEntry()
{
    // A new list takes the current entry away: the move and the field's text
    // it causes are heard and counted, but they are the script's own doing,
    // so its currentIndex 0 after them is applied. A user's change after the
    // list is not: the script's index is dropped then.
    QFETCH(bool, editable);
    QFETCH(bool, sameTurn);
    QFETCH(bool, userFirst);
    QFETCH(int, shown);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(kit, 2,
                                             {{"items", list({"a", "b", "c", "d"})},
                                              {"currentIndex", 3},
                                              {"editable", editable},
                                              {"onCurrentIndexChanged", true},
                                              {"onEditTextChanged", true}});
    QVERIFY(box);
    QCOMPARE(box->currentIndex(), 3);
    kit.clearRecords();
    QVERIFY(m_views.update(kit, 2, {{"items", list({"a", "b"})}}));
    // The field's reports of the list are queued: in the list's own turn the
    // script's index comes before them.
    const auto runQueued = [&] { QCoreApplication::sendPostedEvents(box, QEvent::MetaCall); };
    if (!sameTurn)
        runQueued();
    if (userFirst) {
        box->setCurrentIndex(1); // as the popup does for the user
        runQueued();
    }
    QVariantMap props{{"currentIndex", 0}};
    if (!sameTurn)
        props.insert("mostRecentEventCount", 1); // the index event heard, not the field's
    QVERIFY(m_views.update(kit, 2, props));
    QCOMPARE(box->currentIndex(), shown);
    QCOMPARE(box->currentIndexJS(), userFirst ? 3 : 0);
    if (editable)
        QCOMPARE(box->lineEdit()->text(), QString(QChar('a' + shown)));

    // Every event of the list still goes out, counted: the move to no entry
    // first, then the field's text. The script's index, applied quietly,
    // does not come back.
    runQueued();
    const QList<WexaRecord> moved = events(kit, "onCurrentIndexChanged");
    QCOMPARE(moved.size(), userFirst ? 2 : 1);
    QCOMPARE(moved.first().body.toMap().value("index").toInt(), -1);
    QCOMPARE(moved.first().body.toMap().value("eventCount").toInt(), 1);
    QCOMPARE(events(kit, "onEditTextChanged").isEmpty(), !editable);
}

void tst_RCTQComboBox::editText()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(
        kit, 2, {{"editText", "waiting"}, {"placeholderText", "name"}, {"onEditTextChanged", true}});
    QVERIFY(box);
    QVERIFY(!box->lineEdit());
    QVERIFY(m_views.update(kit, 2, {{"editable", true}}));
    QVERIFY(box->lineEdit());
    QCOMPARE(box->lineEdit()->placeholderText(), QStringLiteral("name"));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("waiting"));
    events(kit, QString());
    kit.clearRecords();
    const int count = box->eventCount;
    // A script's text comes back as nothing.
    QVERIFY(m_views.update(kit, 2, {{"mostRecentEventCount", count}, {"editText", "script"}}));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("script"));
    QCOMPARE(events(kit, "onEditTextChanged").size(), 0);
    // The user's typing: one event per change, each one turn later with the
    // field's text of that later moment.
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("hi"));
    const QList<WexaRecord> typed = events(kit, "onEditTextChanged");
    QCOMPARE(typed.size(), 3);
    for (const WexaRecord &r : typed)
        QCOMPARE(r.body.toMap().value("text").toString(), QStringLiteral("hi"));
    // Now behind the user: a script text is dropped.
    QVERIFY(m_views.update(kit, 2, {{"mostRecentEventCount", count}, {"editText", "late"}}));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("hi"));
    QCOMPARE(box->editTextJS(), QStringLiteral("script"));
}

void tst_RCTQComboBox::itemsRestoreEditText()
{
    // The script's index (applied quietly) puts the entry's text in the
    // field; the next list puts the script's edit text back with signals
    // live, so the script hears the field's text once, a turn later.
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(
        kit, 2, {{"editable", true}, {"items", list({"a"})}, {"onEditTextChanged", true}, {"onCurrentIndexChanged", true}});
    QVERIFY(box);
    QVERIFY(m_views.update(kit, 2, {{"editText", "typed"}}));
    QVERIFY(m_views.update(kit, 2, {{"currentIndex", 0}}));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("a"));
    QCoreApplication::processEvents();
    QCOMPARE(events(kit, QString()).size(), 0);
    QVERIFY(m_views.update(kit, 2, {{"items", list({"a", "b", "c"})}}));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("typed"));
    QVERIFY(WexaTestKit::waitFor([&] { return !events(kit, "onEditTextChanged").isEmpty(); }));
    QCoreApplication::processEvents();
    const QList<WexaRecord> heard = events(kit, QString());
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first().name, QStringLiteral("onEditTextChanged"));
    QCOMPARE(heard.first().body.toMap().value("text").toString(), QStringLiteral("typed"));
    QCOMPARE(box->eventCount, 1);
}

void tst_RCTQComboBox::maxLength_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("beforeEditable");
    QTest::addColumn<int>("expected");

    QTest::newRow("10 before editable") << 10 << true << 10;
    QTest::newRow("10 on an editable box") << 10 << false << 10;
    // 0 or less: no limit, in both paths (Qt's own maximum).
    QTest::newRow("0 before editable") << 0 << true << 32767;
    QTest::newRow("0 on an editable box") << 0 << false << 32767;
    QTest::newRow("-3 on an editable box") << -3 << false << 32767;
}

void tst_RCTQComboBox::maxLength()
{
    QFETCH(int, limit);
    QFETCH(bool, beforeEditable);
    QFETCH(int, expected);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(kit, 2, {});
    QVERIFY(box);
    if (beforeEditable) {
        QVERIFY(m_views.update(kit, 2, {{"maxLength", limit}}));
        QVERIFY(m_views.update(kit, 2, {{"editable", true}}));
    } else {
        QVERIFY(m_views.update(kit, 2, {{"editable", true}}));
        box->lineEdit()->setText(QStringLiteral("kept text"));
        QVERIFY(m_views.update(kit, 2, {{"maxLength", limit}}));
        if (limit <= 0)
            QCOMPARE(box->lineEdit()->text(), QStringLiteral("kept text"));
    }
    QCOMPARE(box->lineEdit()->maxLength(), expected);
    QCOMPARE(box->getMaxLength(), limit);
}

void tst_RCTQComboBox::entryButton()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(
        kit, 2,
        {{"items", QVariantList{QVariantMap{{"text", "a"}}, QVariantMap{{"text", "b"}, {"data", 42}}}},
         {"itemButton", QVariantMap{{"size", 16}, {"padding", 4}, {"tooltip", "Remove"}}},
         {"onButtonClicked", true},
         {"onCurrentIndexChanged", true}});
    QVERIFY(box);
    RCTQComboBoxItemDelegate *delegate = box->delegate();
    QVERIFY(delegate->hasButton());
    QCOMPARE(delegate->buttonRect(QRect(0, 0, 200, 30)), QRect(QPoint(180, 7), QPoint(195, 22)));

    // A press on entry 1's button, then the release: the button's event,
    // the index unchanged.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 30, 200, 30);
    const QModelIndex entry = box->model()->index(1, 0);
    const QPointF inside(185, 45);
    QMouseEvent press(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(delegate->editorEvent(&press, box->model(), option, entry));
    QMouseEvent release(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(delegate->eventFilter(box->view()->viewport(), &release));
    const QList<WexaRecord> clicked = events(kit, "onButtonClicked");
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().body.toMap().value("index").toInt(), 1);
    QCOMPARE(clicked.first().body.toMap().value("data").toInt(), 42);
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(events(kit, "onCurrentIndexChanged").size(), 0);

    // A press on the button released elsewhere does nothing.
    kit.clearRecords();
    QVERIFY(delegate->editorEvent(&press, box->model(), option, entry));
    QMouseEvent away(QEvent::MouseButtonRelease, QPointF(20, 45), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(delegate->eventFilter(box->view()->viewport(), &away));
    QCOMPARE(events(kit, "onButtonClicked").size(), 0);
    // A press outside the button goes on to the view.
    QMouseEvent text(QEvent::MouseButtonPress, QPointF(20, 45), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!delegate->editorEvent(&text, box->model(), option, entry));

    // An empty map: no button at all.
    QVERIFY(m_views.update(kit, 2, {{"itemButton", QVariantMap()}}));
    QVERIFY(!delegate->hasButton());
    QVERIFY(!delegate->editorEvent(&press, box->model(), option, entry));
}

void tst_RCTQComboBox::popupKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("popupRow");
    QTest::addColumn<int>("index");

    // The box starts at entry 1 of three, its list open.
    QTest::newRow("escape closes") << QList<int>{Qt::Key_Escape} << false << 1 << 1;
    QTest::newRow("down then escape keeps the index") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << false << 2 << 1;
    QTest::newRow("down moves in the list") << QList<int>{Qt::Key_Down} << true << 2 << 1;
    QTest::newRow("up moves in the list") << QList<int>{Qt::Key_Up} << true << 0 << 1;
    QTest::newRow("enter takes the entry") << QList<int>{Qt::Key_Return} << false << 1 << 1;
    QTest::newRow("down then enter") << QList<int>{Qt::Key_Down, Qt::Key_Return} << false << 2 << 2;
    QTest::newRow("up then keypad enter") << QList<int>{Qt::Key_Up, Qt::Key_Enter} << false << 0 << 0;
}

void tst_RCTQComboBox::popupKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, open);
    QFETCH(int, popupRow);
    QFETCH(int, index);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = m_views.create<RCTQComboBox>(
        kit, 2, {{"items", list({"a", "b", "c"})}, {"currentIndex", 1}, {"onCurrentIndexChanged", true}});
    QVERIFY(box);
    QCOMPARE(box->currentIndex(), 1);
    kit.clearRecords();
    box->showPopup();
    QAbstractItemView *view = box->view();
    QTRY_VERIFY(view->isVisible());
    for (int key : keys)
        QTest::keyClick(view, Qt::Key(key));
    QCoreApplication::processEvents();
    QCOMPARE(view->isVisible(), open);
    QCOMPARE(view->currentIndex().row(), popupRow);
    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(events(kit, "onCurrentIndexChanged").size(), index == 1 ? 0 : 1);
    if (open)
        box->hidePopup();
}

QTEST_MAIN(tst_RCTQComboBox)
#include "tst_rctqcombobox.moc"
