// Every control view made with values sends no event for them, and a user's
// change right after creation sends its event; the page a stacked or tab
// widget shows as its pages go in is a change of page, heard; the date-time
// edit's onDateTimeChanged gives the date and time as the script writes
// `dateTime`.
#include "controls/rctqcalendar.h"
#include "core/voguientry.h"

#include <wexatestkit.h>

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QTabWidget>

class tst_ControlEvents : public QObject
{
    Q_OBJECT

public:
    // What the user (or, for a widget without input, the script) does after
    // the view is made.
    enum Action { NoAction, Click, KeyUp, KeyDown, KeyLeft, KeyRight, Type, ScriptIndex };
    Q_ENUM(Action)

private Q_SLOTS:
    void initTestCase();
    void madeQuietlyUserHeard_data();
    void madeQuietlyUserHeard();
    void pageChosenAtInsertion_data();
    void pageChosenAtInsertion();
    void dateTimeEvent_data();
    void dateTimeEvent();
    void dateTimeTextRandom();

private:
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name = QString())
    {
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, name);
    }
    // Where a user's click goes, and the widget a user's keys go to.
    static QPoint clickPoint(QWidget *widget);
    static QWidget *keyTarget(QWidget *widget);
    static void act(WexaTestKit &kit, WEXAView *view, const QString &viewName, Action action);
    // The index an onCurrentChanged of a stacked or tab widget reports (the
    // stacked widget's signal names no argument).
    static int reportedIndex(const WexaRecord &record)
    {
        const QVariantMap body = record.body.toMap();
        return body.value(body.contains("index") ? "index" : "arg0", -2).toInt();
    }

    QWidget m_host;
};

void tst_ControlEvents::initTestCase()
{
    m_host.resize(800, 400);
    m_host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_host));
}

void tst_ControlEvents::madeQuietlyUserHeard_data()
{
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<QVariantMap>("props");   // values and bound events, as createView gets them
    QTest::addColumn<QString>("pages");       // a container's page view (three of them), or none
    QTest::addColumn<QByteArray>("property"); // the widget shows the value made with
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("event");       // the event the action sends, or none
    QTest::addColumn<QString>("key");         // a key of its body, or none
    QTest::addColumn<QVariant>("value");

    const QVariantMap style{{"left", 10}, {"top", 10}, {"width", 260}, {"height", 180}};
    auto row = [&style](const char *name, const char *view, QVariantMap props, const char *pages,
                        const char *property, const QVariant &shown, Action action, const char *event,
                        const char *key, const QVariant &value) {
        props.insert("style", style);
        QTest::newRow(name) << QString::fromLatin1(view) << props << QString::fromLatin1(pages)
                            << QByteArray(property) << shown << action << QString::fromLatin1(event)
                            << QString::fromLatin1(key) << value;
    };
    auto texts = [](const QStringList &list) {
        QVariantList items;
        for (const QString &t : list)
            items.append(QVariantMap{{"text", t}});
        return items;
    };

    for (const char *view : {"RCTQPushButton", "RCTQToolButton", "RCTQCheckBox"}) {
        row(view, view, {{"text", "B"}, {"checkable", true}, {"checked", true}, {"onToggled", true},
                         {"onClicked", true}},
            "", "checked", true, Click, "onToggled", "checked", false);
    }
    row("RCTQRadioButton", "RCTQRadioButton",
        {{"text", "R"}, {"autoExclusive", false}, {"checked", true}, {"onToggled", true}}, "", "checked", true,
        Click, "onToggled", "checked", false);
    row("line edit", "RCTQLineEdit",
        {{"text", "hello"}, {"onTextChanged", true}, {"onTextEdited", true}, {"onCursorPositionChanged", true},
         {"onSelectionChanged", true}},
        "", "text", "hello", Type, "onTextChanged", "arg0", "hellox");
    row("text edit", "RCTQTextEdit",
        {{"plainText", "abc"}, {"onTextChanged", true}, {"onCursorPositionChanged", true}}, "", "plainText", "abc",
        Type, "onTextChanged", "text", "xabc");
    row("spin box", "RCTQSpinBox",
        {{"minimum", 0}, {"maximum", 50}, {"value", 5}, {"onValueChanged", true}}, "", "value", 5, KeyUp,
        "onValueChanged", "arg0", 6);
    // sliderPosition moves the value with the slider's signals live.
    row("slider", "RCTQSlider",
        {{"orientation", "Horizontal"}, {"maximum", 100}, {"sliderPosition", 40}, {"value", 30},
         {"onValueChanged", true}, {"onSliderMoved", true}, {"onRangeChanged", true}},
        "", "value", 30, KeyRight, "onValueChanged", "value", 31);
    row("progress bar", "RCTQProgressBar", {{"maximum", 100}, {"value", 60}, {"onValueChanged", true}}, "",
        "value", 60, NoAction, "", "", QVariant());
    row("round progress bar", "RCTQRoundProgressBar", {{"maximum", 100}, {"value", 65}, {"onValueChanged", true}},
        "", "valueJS", 65, NoAction, "", "", QVariant());
    row("combo box", "RCTQComboBox",
        {{"items", texts({"zero", "one", "two"})}, {"currentIndex", 1}, {"onCurrentIndexChanged", true},
         {"onEditTextChanged", true}},
        "", "currentIndex", 1, KeyDown, "onCurrentIndexChanged", "index", 2);
    row("editable combo box", "RCTQComboBox",
        {{"editable", true}, {"items", texts({"zero", "one"})}, {"currentIndex", 0}, {"onEditTextChanged", true},
         {"onCurrentIndexChanged", true}},
        "", "currentText", "zero", Type, "onEditTextChanged", "text", "zerox");
    // The script's edit text, put back over the entry's by the list it is
    // made with, is one of its own values.
    row("editable combo box made with its text", "RCTQComboBox",
        {{"editable", true}, {"items", texts({"zero", "one"})}, {"editText", "mine"}, {"onEditTextChanged", true},
         {"onCurrentIndexChanged", true}},
        "", "currentText", "mine", KeyDown, "onCurrentIndexChanged", "index", 1);
    row("tab bar", "RCTQTabBar",
        {{"items", texts({"a", "b", "c"})}, {"currentIndex", 1}, {"onCurrentChanged", true}}, "", "currentIndex", 1,
        KeyRight, "onCurrentChanged", "index", 2);
    row("calendar", "RCTQCalendarWidget",
        {{"selectedDate", "2021-03-10"}, {"onSelectionChanged", true}, {"onCurrentPageChanged", true}}, "",
        "selectedDate", QDate(2021, 3, 10), KeyRight, "onSelectionChanged", "", QVariant());
    row("date-time edit", "RCTQDateTimeEdit",
        {{"displayFormat", "yyyy-MM-dd HH:mm:ss"}, {"dateTime", "2025-05-06T07:08:09"}, {"time", "07:08:10"},
         {"onDateChanged", true}, {"onTimeChanged", true}, {"onDateTimeChanged", true}},
        "", "dateTime", QDateTime(QDate(2025, 5, 6), QTime(7, 8, 10)), KeyUp, "onDateTimeChanged", "dateTime",
        "2026-05-06T07:08:10");
    row("time edit", "RCTQDateTimeEdit",
        {{"displayFormat", "HH:mm:ss"}, {"time", "07:08:09"}, {"onTimeChanged", true}, {"onDateTimeChanged", true}},
        "", "time", QTime(7, 8, 9), KeyUp, "onTimeChanged", "time", "08:08:09.000");
    // The containers made with an index: quiet until their pages go in
    // (pageChosenAtInsertion hears those). A stacked widget has no input of
    // its own: the script's index after creation comes back, as the view
    // applies it live.
    row("stacked widget", "RCTQStackedWidget", {{"currentIndex", 1}, {"onCurrentChanged", true}}, "RCTQStackedItem",
        "currentIndex", 1, ScriptIndex, "onCurrentChanged", "arg0", 2);
    row("tab widget", "RCTQTabWidget", {{"currentIndex", 1}, {"onCurrentChanged", true}}, "RCTQTabItem",
        "currentIndex", 1, KeyLeft, "onCurrentChanged", "index", 0);
    row("tab widget, Qt's first page", "RCTQTabWidget", {{"onCurrentChanged", true}}, "RCTQTabItem", "currentIndex",
        0, KeyRight, "onCurrentChanged", "index", 1);
}

QPoint tst_ControlEvents::clickPoint(QWidget *widget)
{
    // A check box and a radio button take clicks on their indicator and text
    // only, at the left of a wide view.
    QStyleOptionButton option;
    option.initFrom(widget);
    if (qobject_cast<QCheckBox *>(widget))
        return widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, widget).center();
    if (qobject_cast<QRadioButton *>(widget))
        return widget->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, widget).center();
    return widget->rect().center();
}

QWidget *tst_ControlEvents::keyTarget(QWidget *widget)
{
    if (auto *calendar = qobject_cast<QCalendarWidget *>(widget))
        return calendar->findChild<QAbstractItemView *>();
    if (auto *tabs = qobject_cast<QTabWidget *>(widget))
        return tabs->tabBar();
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (combo->lineEdit())
            return combo->lineEdit();
    }
    return widget;
}

void tst_ControlEvents::act(WexaTestKit &kit, WEXAView *view, const QString &viewName, Action action)
{
    QWidget *widget = view->widget();
    QWidget *target = keyTarget(widget);
    if (auto *edit = qobject_cast<QDateTimeEdit *>(widget))
        edit->setCurrentSectionIndex(0); // the user's caret in the first field
    switch (action) {
    case NoAction:
        break;
    case Click:
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, clickPoint(widget));
        break;
    case KeyUp:
        QTest::keyClick(target, Qt::Key_Up);
        break;
    case KeyDown:
        QTest::keyClick(target, Qt::Key_Down);
        break;
    case KeyLeft:
        QTest::keyClick(target, Qt::Key_Left);
        break;
    case KeyRight:
        QTest::keyClick(target, Qt::Key_Right);
        break;
    case Type:
        QTest::keyClicks(target, QStringLiteral("x"));
        break;
    case ScriptIndex:
        // With the count of the events heard so far, as the host passes it.
        QVERIFY(kit.bridge()->uiManager()->updateView(
            view->reactTag, viewName, {{"mostRecentEventCount", view->eventCount}, {"currentIndex", 2}}));
        break;
    }
}

void tst_ControlEvents::madeQuietlyUserHeard()
{
    QFETCH(QString, viewName);
    QFETCH(QVariantMap, props);
    QFETCH(QString, pages);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, shown);
    QFETCH(Action, action);
    QFETCH(QString, event);
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    UIManager *ui = kit.bridge()->uiManager();
    QString error;
    QVERIFY2(ui->createView(2, viewName, 0, props, &error), qPrintable(error));
    WEXAView *view = ui->findView(2);
    QVERIFY(view);
    view->setQParent(&m_host);
    view->widget()->show();
    // Let anything queued while the view was made (the combo box's edit
    // text comes a turn later) reach the script.
    QCoreApplication::processEvents();
    const QList<WexaRecord> made = events(kit);
    QVERIFY2(made.isEmpty(), qPrintable(QStringLiteral("%1 event(s), the first %2")
                                            .arg(made.size())
                                            .arg(made.value(0).name)));
    QCOMPARE(view->eventCount, 0);
    if (!pages.isEmpty()) {
        // The script builds its container: pages made, then put in. The
        // pages shown meanwhile are heard (pageChosenAtInsertion); what
        // follows is counted from here.
        for (int tag : {4, 6, 8})
            QVERIFY(ui->createView(tag, pages, 0, {{"text", QStringLiteral("page %1").arg(tag)}}));
        QVERIFY(ui->setChildren(2, {4, 6, 8}));
        events(kit);
        kit.clearRecords();
    }
    const int built = view->eventCount;
    QVariant actual = view->widget()->property(property.constData());
    if (shown.userType() == QMetaType::Int)
        actual = actual.toInt();
    QCOMPARE(actual, shown);

    act(kit, view, viewName, action);
    if (QTest::currentTestFailed())
        return;
    if (event.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(events(kit).size(), 0);
        return;
    }
    QVERIFY(WexaTestKit::waitFor([&] { return !events(kit, event).isEmpty(); }));
    const QList<WexaRecord> heard = events(kit, event);
    QCOMPARE(heard.size(), 1);
    if (!key.isEmpty())
        QCOMPARE(heard.first().body.toMap().value(key), value);
    // Each change of a controlled value is counted, from 0.
    ViewManager *manager = ui->managerOfView(view);
    auto controlled = [manager](const QString &name) {
        const WEXAPropConfig *cfg = manager->propConfig(name, nullptr);
        return cfg && (cfg->flags & VoProp::ControlledChange);
    };
    int counted = 0;
    for (const WexaRecord &r : events(kit))
        counted += controlled(r.name) ? 1 : 0;
    QCOMPARE(view->eventCount, built + counted);
    QCOMPARE(counted >= 1, controlled(event));
}

void tst_ControlEvents::pageChosenAtInsertion_data()
{
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<QVariantMap>("props");   // the container's, at creation
    QTest::addColumn<int>("indexBefore");     // currentIndex of an update before the pages, or -1
    QTest::addColumn<QList<bool>>("current"); // each page's `current`, the pages put in one by one
    QTest::addColumn<QList<int>>("heard");    // the indices onCurrentChanged reports meanwhile
    QTest::addColumn<int>("shown");

    const QList<bool> none{false, false, false};
    for (const char *kind : {"stacked", "tab"}) {
        const QString view = QStringLiteral("RCTQ%1Widget").arg(kind[0] == 's' ? "Stacked" : "Tab");
        const QVariantMap bound{{"onCurrentChanged", true}};
        QVariantMap index1 = bound;
        index1.insert("currentIndex", 1);
        QVariantMap index2 = bound;
        index2.insert("currentIndex", 2);
        QVariantMap index0 = bound;
        index0.insert("currentIndex", 0);
        QVariantMap index5 = bound;
        index5.insert("currentIndex", 5);
        // Qt makes the first page of an empty container current.
        QTest::addRow("%s, Qt's first page", kind) << view << bound << -1 << none << QList<int>{0} << 0;
        QTest::addRow("%s, index 1 made with", kind) << view << index1 << -1 << none << QList<int>{0, 1} << 1;
        QTest::addRow("%s, index 1 set before the pages", kind)
            << view << bound << 1 << none << QList<int>{0, 1} << 1;
        QTest::addRow("%s, index 0 is Qt's", kind) << view << index0 << -1 << none << QList<int>{0} << 0;
        QTest::addRow("%s, index past the pages", kind) << view << index5 << -1 << none << QList<int>{0} << 0;
        QTest::addRow("%s, page 2 asks", kind)
            << view << bound << -1 << QList<bool>{false, false, true} << QList<int>{0, 2} << 2;
        QTest::addRow("%s, first page asks", kind)
            << view << bound << -1 << QList<bool>{true, false, false} << QList<int>{0} << 0;
        QTest::addRow("%s, index 2 after page 1 asks", kind)
            << view << index2 << -1 << QList<bool>{false, true, false} << QList<int>{0, 1, 2} << 2;
    }
}

void tst_ControlEvents::pageChosenAtInsertion()
{
    QFETCH(QString, viewName);
    QFETCH(QVariantMap, props);
    QFETCH(int, indexBefore);
    QFETCH(QList<bool>, current);
    QFETCH(QList<int>, heard);
    QFETCH(int, shown);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    UIManager *ui = kit.bridge()->uiManager();
    QVERIFY(ui->createView(2, viewName, 0, props));
    WEXAView *view = ui->findView(2);
    QVERIFY(view);
    if (indexBefore >= 0)
        QVERIFY(ui->updateView(2, viewName, {{"currentIndex", indexBefore}}));
    // Made, with an index that waits for its page: nothing to hear yet.
    QCOMPARE(events(kit).size(), 0);
    const QString page = QString(viewName).replace("Widget", "Item");
    QList<int> tags;
    for (int i = 0; i < current.size(); ++i) {
        const int tag = 10 + i;
        QVERIFY(ui->createView(tag, page, 0, {{"text", QStringLiteral("page %1").arg(i)}, {"current", current.at(i)}}));
        tags.append(tag);
        QVERIFY(ui->setChildren(2, tags));
    }
    QList<int> reported;
    for (const WexaRecord &r : events(kit, "onCurrentChanged"))
        reported.append(reportedIndex(r));
    QCOMPARE(reported, heard);
    QCOMPARE(events(kit).size(), heard.size());
    // Each one a change of the controlled index, counted.
    QCOMPARE(view->eventCount, heard.size());
    QCOMPARE(view->widget()->property("currentIndex").toInt(), shown);
}

void tst_ControlEvents::dateTimeEvent_data()
{
    QTest::addColumn<QString>("timeSpec");
    QTest::addColumn<QString>("text"); // written as `dateTime`, heard back the same
    QTest::addColumn<QDateTime>("value");

    const QDate day(2025, 5, 6);
    QTest::newRow("to the second") << "LocalTime" << "2025-05-06T07:08:09" << QDateTime(day, QTime(7, 8, 9));
    QTest::newRow("milliseconds") << "LocalTime" << "2025-05-06T07:08:09.250"
                                  << QDateTime(day, QTime(7, 8, 9, 250));
    QTest::newRow("one millisecond") << "LocalTime" << "2025-05-06T07:08:09.001"
                                     << QDateTime(day, QTime(7, 8, 9, 1));
    QTest::newRow("midnight") << "LocalTime" << "2025-05-06T00:00:00" << QDateTime(day, QTime(0, 0));
    QTest::newRow("UTC") << "UTC" << "2025-05-06T07:08:09Z" << QDateTime(day, QTime(7, 8, 9), Qt::UTC);
    QTest::newRow("UTC, milliseconds") << "UTC" << "2025-05-06T23:59:59.999Z"
                                       << QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC);
}

void tst_ControlEvents::dateTimeEvent()
{
    QFETCH(QString, timeSpec);
    QFETCH(QString, text);
    QFETCH(QDateTime, value);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    UIManager *ui = kit.bridge()->uiManager();
    QVERIFY(ui->createView(2, "RCTQDateTimeEdit", 0,
                           {{"displayFormat", "yyyy-MM-dd HH:mm:ss.zzz"}, {"timeSpec", timeSpec},
                            {"onDateTimeChanged", true}}));
    auto *edit = dynamic_cast<RCTQDateTimeEdit *>(ui->findView(2));
    QVERIFY(edit);
    QVERIFY(ui->updateView(2, "RCTQDateTimeEdit", {{"dateTime", text}}));
    QCOMPARE(edit->dateTime(), value);
    const QList<WexaRecord> heard = events(kit, "onDateTimeChanged");
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first().body.toMap().value("dateTime").toString(), text);
    QCOMPARE(RCTQDateTimeEdit::dateTimeText(value), text);
}

void tst_ControlEvents::dateTimeTextRandom()
{
    // Against a formatter written from the form's description, and back
    // through the `dateTime` prop's conversion, on random values.
    QRandomGenerator random(20250506);
    for (int i = 0; i < 2000; ++i) {
        const QDate day = QDate(1, 1, 1).addDays(random.bounded(3652058)); // years 1 to 9999
        const int msec = random.bounded(4) == 0 ? 0 : random.bounded(1000);
        const QTime time(random.bounded(24), random.bounded(60), random.bounded(60), msec);
        const bool utc = random.bounded(2) == 1;
        const QDateTime value(day, time, utc ? Qt::UTC : Qt::LocalTime);
        if (value.time() != time)
            continue; // a local time that a clock change skips
        QString expected = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", day.year(), day.month(), day.day(),
                                             time.hour(), time.minute(), time.second());
        if (msec != 0)
            expected += QString::asprintf(".%03d", msec);
        if (utc)
            expected += QLatin1Char('Z');
        const QString text = RCTQDateTimeEdit::dateTimeText(value);
        QCOMPARE(text, expected);
        QVariant back(text);
        QVERIFY(back.convert(QMetaType::QDateTime));
        QCOMPARE(back.toDateTime(), value);
    }
}

QTEST_MAIN(tst_ControlEvents)
#include "tst_controlevents.moc"
