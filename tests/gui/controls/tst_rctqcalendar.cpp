// The calendar's compact bar and the date/time edit's controlled values and
// drop-down calendar.
#include "controls/rctqcalendar.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

// Creates the two views and changes them by property updates, as a script would, then compares the
// widget's state and the events reported back. Each test that needs the bridge makes its own
// WexaTestKit and a view with tag 2, while the two fixtures are shared and get their hosts shown
// once, before the first test. The arrow test does without both and works on a bare
// QCalendarWidgetEx. The _data functions supply the rows, which the test of the same name fetches
// before anything else.
class tst_RCTQCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void liteBar();
    void liteBarMadeWithDate();
    void arrows_data();
    void arrows();
    void controlledDate_data();
    void controlledDate();
    void ranges_data();
    void ranges();
    void popup();

private:
    // Drains before reading, so reports still on their way are included. Records pile up until
    // clearRecords(), so a test that counts events has to clear the earlier ones first.
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name)
    {
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, name);
    }
    ViewFixture m_calendars{QStringLiteral("RCTQCalendarWidget")};
    ViewFixture m_edits{QStringLiteral("RCTQDateTimeEdit")};
};

void tst_RCTQCalendar::initTestCase()
{
    m_calendars.showHost();
    m_edits.showHost();
}

void tst_RCTQCalendar::liteBar()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *cal = m_calendars.create<RCTQCalendarWidget>(kit, 2, {{"selectedDate", "2021-03-10"}});
    QVERIFY(cal);
    QCOMPARE(cal->selectedDate(), QDate(2021, 3, 10));
    // The page already stands at March 2021 when the bar is switched on, so the label has to be
    // filled from the current page and not only on a later page change.
    QVERIFY(m_calendars.update(kit, 2, {{"liteNavigationBar", true}}));
    QWidget *bar = cal->titleBar();
    QVERIFY(bar);
    QCOMPARE(bar->objectName(), QStringLiteral("qt_calendarex_titlebar"));
    QVERIFY(!cal->isNavigationBarVisible());
    QCOMPARE(bar->findChild<QLabel *>("qt_calendarex_label")->text(), QStringLiteral("2021-03"));
    QCOMPARE(bar->findChildren<QToolButton *>("qt_calendarex_toolbtn").size(), 4);
    // Switching off hides the bar and keeps the object: the old pointer is used again below, and
    // switching on must return that same bar.
    QVERIFY(m_calendars.update(kit, 2, {{"liteNavigationBar", false}}));
    QVERIFY(bar->isHidden());
    QVERIFY(cal->isNavigationBarVisible());
    QVERIFY(m_calendars.update(kit, 2, {{"liteNavigationBar", true}}));
    QCOMPARE(cal->titleBar(), bar);
    QVERIFY(!bar->isHidden());
    // Moves only the shown page; the selected date stays 10 March. The label therefore follows the
    // page, not the selection.
    cal->showNextMonth();
    QCOMPARE(bar->findChild<QLabel *>("qt_calendarex_label")->text(), QStringLiteral("2021-04"));
}

void tst_RCTQCalendar::liteBarMadeWithDate()
{
    // The bar follows the page through the calendar's own signal, which is
    // blocked while the view is made: it still shows the date's month.
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *cal = m_calendars.create<RCTQCalendarWidget>(
        kit, 2, {{"liteNavigationBar", true}, {"selectedDate", "2021-03-10"}, {"maximumDate", "2021-03-31"}});
    QVERIFY(cal);
    QWidget *bar = cal->titleBar();
    QVERIFY(bar);
    QCOMPARE(bar->findChild<QLabel *>("qt_calendarex_label")->text(), QStringLiteral("2021-03"));
    // The maximum's month: no next month.
    const QList<QToolButton *> buttons = bar->findChildren<QToolButton *>("qt_calendarex_toolbtn");
    // Guards the at() calls below. The buttons come in child order: 0 is previous year, 1 previous
    // month, 2 next month, as arrows() checks them.
    QCOMPARE(buttons.size(), 4);
    QVERIFY(!buttons.at(2)->isEnabled());
    QVERIFY(buttons.at(1)->isEnabled());
}

void tst_RCTQCalendar::arrows_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("prevYear");
    QTest::addColumn<bool>("prevMonth");
    QTest::addColumn<bool>("nextMonth");

    QTest::newRow("minimum month") << 2021 << 3 << false << false << true;
    QTest::newRow("month after") << 2021 << 4 << false << true << true;
    // January 2021 lies before the minimum of 15 March 2021, yet the year arrow is expected to be
    // enabled: part of 2021 is in range, and that is enough.
    QTest::newRow("next year") << 2022 << 1 << true << true << true;
    QTest::newRow("maximum month") << 2023 << 6 << true << true << false;
}

void tst_RCTQCalendar::arrows()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(bool, prevYear);
    QFETCH(bool, prevMonth);
    QFETCH(bool, nextMonth);

    QCalendarWidgetEx cal;
    // The range comes before the page: it clamps the selected date, at first today's, and that can
    // move the shown page.
    cal.setDateRange(QDate(2021, 3, 15), QDate(2023, 6, 1));
    cal.setLiteNavigationBar(true);
    cal.setCurrentPage(year, month);
    const QList<QToolButton *> buttons = cal.titleBar()->findChildren<QToolButton *>();
    QCOMPARE(buttons.size(), 4);
    QCOMPARE(buttons.at(0)->isEnabled(), prevYear);
    QCOMPARE(buttons.at(1)->isEnabled(), prevMonth);
    QCOMPARE(buttons.at(2)->isEnabled(), nextMonth);
}

void tst_RCTQCalendar::controlledDate_data()
{
    QTest::addColumn<int>("countOffset");
    QTest::addColumn<bool>("applied");

    // The offset is added to the view's own event count: one below it means the script has not yet
    // seen the user's last change.
    QTest::newRow("stale") << -1 << false;
    QTest::newRow("up to date") << 0 << true;
}

void tst_RCTQCalendar::controlledDate()
{
    QFETCH(int, countOffset);
    QFETCH(bool, applied);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *edit = m_edits.create<RCTQDateTimeEdit>(
        kit, 2, {{"date", "2020-01-05"}, {"onDateChanged", true}, {"onDateTimeChanged", true}});
    QVERIFY(edit);
    QCOMPARE(edit->date(), QDate(2020, 1, 5));
    // The user steps the date once.
    edit->setCurrentSection(QDateTimeEdit::DaySection);
    // stepBy() changes the current section, hence the choice of the day above: 5 January becomes 6
    // January, where the month section would give 5 February.
    edit->stepBy(1);
    QCOMPARE(edit->date(), QDate(2020, 1, 6));
    // Called only to drain; the result is not needed. The step's reports must be in before
    // clearRecords(), or they would be counted with those of the script's write.
    events(kit, QString());
    const int count = edit->eventCount;
    // A lower bound, because one step changes both the date and the date-time, and both are
    // listened to. It also keeps the stale row's count from going below 0.
    QVERIFY(count >= 1);
    kit.clearRecords();
    QVERIFY(m_edits.update(kit, 2, {{"mostRecentEventCount", count + countOffset}, {"date", "2021-07-08"}}));
    QCOMPARE(edit->date(), applied ? QDate(2021, 7, 8) : QDate(2020, 1, 6));
    // Applied live: the change comes back like a user's.
    QCOMPARE(events(kit, "onDateChanged").size(), applied ? 1 : 0);
    QCOMPARE(events(kit, "onDateTimeChanged").size(), applied ? 1 : 0);
}

void tst_RCTQCalendar::ranges_data()
{
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<QString>("text");

    QTest::newRow("format") << QVariantMap{{"displayFormat", "yyyy/MM/dd"}, {"date", "2022-02-03"}}
                            << "2022/02/03";
    QTest::newRow("clamped below") << QVariantMap{{"displayFormat", "yyyy-MM-dd"},
                                                  {"minimumDate", "2022-01-01"},
                                                  {"date", "2020-05-05"}}
                                   << "2022-01-01";
    QTest::newRow("clamped above") << QVariantMap{{"displayFormat", "yyyy-MM-dd"},
                                                  {"maximumDate", "2022-01-01"},
                                                  {"date", "2030-05-05"}}
                                   << "2022-01-01";
    QTest::newRow("time") << QVariantMap{{"displayFormat", "HH:mm"}, {"time", "13:45:00"}} << "13:45";
}

void tst_RCTQCalendar::ranges()
{
    QFETCH(QVariantMap, props);
    QFETCH(QString, text);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *edit = m_edits.create<RCTQDateTimeEdit>(kit, 2, {});
    QVERIFY(edit);
    // Range and format before the value, as a script would list them.
    QVariantMap first = props;
    // A QVariantMap sorts its keys, so "date" would stand before "displayFormat" and "minimumDate"
    // in a single map. Two updates make the order certain.
    first.remove("date");
    first.remove("time");
    QVERIFY(m_edits.update(kit, 2, first));
    // What remains is the value alone: for "clamped below" the first update carries displayFormat
    // and minimumDate, this one only the date 2020-05-05.
    QVariantMap value = props;
    for (const QString &k : first.keys())
        value.remove(k);
    QVERIFY(m_edits.update(kit, 2, value));
    // The shown text covers format and clamping together.
    QCOMPARE(edit->text(), text);
}

void tst_RCTQCalendar::popup()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *edit = m_edits.create<RCTQDateTimeEdit>(kit, 2, {{"calendarPopup", true}});
    QVERIFY(edit);
    QCalendarWidgetEx *cal = edit->popupCalendar();
    QVERIFY(cal);
    QCOMPARE(cal->objectName(), QStringLiteral("qt_calendar_datetime_popup"));
    QVERIFY(cal->getLiteNavigationBar());
    // Qt's own getter must give the same object, otherwise the edit would drop down a different
    // calendar from the one set up here. It returns null while calendarPopup is off, so it is read
    // only after switching on.
    QCOMPARE(edit->calendarWidget(), cal);
    QVERIFY(m_edits.update(kit, 2, {{"calendarPopup", false}}));
    QVERIFY(m_edits.update(kit, 2, {{"calendarPopup", true}}));
    // Off and on again must reuse the first calendar, so pointers taken earlier stay valid.
    QCOMPARE(edit->popupCalendar(), cal);
    QCOMPARE(edit->calendarWidget(), cal);
}

QTEST_MAIN(tst_RCTQCalendar)
#include "tst_rctqcalendar.moc"
