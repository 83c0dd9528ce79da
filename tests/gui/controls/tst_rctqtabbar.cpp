// The tab bar: tabs from item lists, the controlled index, close buttons,
// the user's drags and the context-menu event.
#include "controls/rctqtabbar.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleFactory>

// Counts how often a tab is measured.
class CountingStyle : public QProxyStyle
{
public:
    // Grows over the style's whole life, so a test sets it to zero just before the update it wants
    // to measure.
    int measures = 0;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        // The override is const, hence the cast to raise the counter. The size itself still comes
        // from the base style, so counting does not alter the layout.
        if (type == CT_TabBarTab)
            ++const_cast<CountingStyle *>(this)->measures;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

class tst_RCTQTabBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void items_data();
    void items();
    void indexBeforeItems();
    void userChoiceThenNewList();
    void closeButtons();
    void moveAndContextMenu();
    void longListsLaidOutOnce_data();
    void longListsLaidOutOnce();

private:
    // Leaves out the "data" key on purpose: items() relies on such a tab answering its text as
    // data. The closable flag applies to the whole list.
    static QVariantList list(const QStringList &texts, bool closable = false)
    {
        QVariantList l;
        for (const QString &t : texts)
            l.append(QVariantMap{{"text", t}, {"closable", closable}});
        return l;
    }
    // Drains the kit first, so that events still queued are among the records. Tests call
    // clearRecords() before a step to keep earlier events out of the count.
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name)
    {
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, name);
    }
    // One fixture serves all the tests, while each test builds its own kit and passes it to
    // create() and update().
    ViewFixture m_views{QStringLiteral("RCTQTabBar")};
};

void tst_RCTQTabBar::initTestCase() { m_views.showHost(); }

void tst_RCTQTabBar::items_data()
{
    QTest::addColumn<QVariantList>("first");
    QTest::addColumn<QVariantList>("second");
    QTest::addColumn<QStringList>("texts");
    // Counts the events after creation, since items() clears the records between the first list
    // and the second.
    QTest::addColumn<int>("changeEvents");
    // The script's index sent in the same turn as the second list, with no
    // count of the list's event (-1: none); the list's own change of tab is
    // the script's doing and never voids it.
    QTest::addColumn<int>("next");

    const QVariantList five = list({"a", "b", "c", "d", "e"});
    QTest::newRow("same list twice") << five << five << QStringList{"a", "b", "c", "d", "e"} << 0 << -1;
    // The current index stays 0, but the data there turns from "a" to "x", which counts as one
    // change. In the "grow" row tab 0 keeps "a", so no event is expected.
    QTest::newRow("shrink five to two") << five << list({"x", "b"}) << QStringList{"x", "b"} << 1 << -1;
    QTest::newRow("grow") << list({"a"}) << list({"a", "b"}) << QStringList{"a", "b"} << 0 << -1;
    QTest::newRow("first list, then index 2") << QVariantList() << list({"a", "b", "c"}) << QStringList{"a", "b", "c"}
                                              << 1 << 2;
    // The list alone gives one event, as in "shrink five to two". Adding the script's move to
    // index 1 must leave the total at one.
    QTest::newRow("shrink, then index 1") << five << list({"x", "b"}) << QStringList{"x", "b"} << 1 << 1;
}

void tst_RCTQTabBar::items()
{
    QFETCH(QVariantList, first);
    QFETCH(QVariantList, second);
    QFETCH(QStringList, texts);
    QFETCH(int, changeEvents);
    QFETCH(int, next);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *bar = m_views.create<RCTQTabBar>(kit, 2, {{"items", first}, {"onCurrentChanged", true}});
    QVERIFY(bar);
    kit.clearRecords();
    QVERIFY(m_views.update(kit, 2, {{"items", second}}));
    QCOMPARE(bar->count(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(bar->tabText(i), texts.at(i));
        QCOMPARE(bar->tabData(i).toString(), texts.at(i)); // text as data
    }
    // The records have not been drained yet, so the index is written before the test has collected
    // the list's event. No mostRecentEventCount goes with it, and it must still be applied.
    if (next >= 0) {
        QVERIFY(m_views.update(kit, 2, {{"currentIndex", next}}));
        QCOMPARE(bar->currentIndex(), next);
    }
    // Only a change of the current tab's data (or index) is an event.
    QCOMPARE(events(kit, "onCurrentChanged").size(), changeEvents);
}

void tst_RCTQTabBar::indexBeforeItems()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // Index 2 comes while the bar has no tabs, so it has to be kept until the list arrives. The
    // single event then names index 2 and data "c"; a stop at tab 0 on the way would show up as a
    // second or different event.
    auto *bar = m_views.create<RCTQTabBar>(kit, 2, {{"currentIndex", 2}, {"onCurrentChanged", true}});
    QVERIFY(bar);
    QVERIFY(m_views.update(kit, 2, {{"items", list({"a", "b", "c"})}}));
    QCOMPARE(bar->currentIndex(), 2);
    const QList<WexaRecord> changed = events(kit, "onCurrentChanged");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().body.toMap().value("index").toInt(), 2);
    QCOMPARE(changed.first().body.toMap().value("data").toString(), QStringLiteral("c"));
}

void tst_RCTQTabBar::userChoiceThenNewList()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *bar = m_views.create<RCTQTabBar>(kit, 2, {{"items", list({"a", "b"})}, {"onCurrentChanged", true}});
    QVERIFY(bar);
    kit.clearRecords();
    // A direct call on the widget plays the user's choice and raises eventCount to 1, which makes
    // the count of 0 sent below stale.
    bar->setCurrentIndex(1);
    QCOMPARE(events(kit, "onCurrentChanged").size(), 1);
    QCOMPARE(bar->eventCount, 1);
    kit.clearRecords();
    // A stale index changes nothing, not even the stored one.
    QVERIFY(m_views.update(kit, 2, {{"mostRecentEventCount", 0}, {"currentIndex", 0}}));
    QCOMPARE(bar->currentIndex(), 1);
    QCOMPARE(bar->currentIndexJS(), 0);
    // A new list: the script's index wins, and the script hears it once.
    QVERIFY(m_views.update(kit, 2, {{"items", list({"A", "b"})}}));
    QCOMPARE(bar->currentIndex(), 0);
    const QList<WexaRecord> changed = events(kit, "onCurrentChanged");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().body.toMap().value("index").toInt(), 0);
}

void tst_RCTQTabBar::closeButtons()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // The data values 10 and 20 differ from both the indexes and the texts, so the event's body
    // shows which of them it carries.
    auto *bar = m_views.create<RCTQTabBar>(
        kit, 2, {{"items", QVariantList{QVariantMap{{"text", "a"}, {"closable", true}, {"data", 10}},
                                        QVariantMap{{"text", "b"}, {"closable", true}, {"data", 20}}}},
                 {"onTabCloseRequested", true}});
    QVERIFY(bar);
    auto *button = qobject_cast<HbTabCloseButton *>(bar->tabButton(1, bar->closeSide()));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("Close Tab"));
    // The click is only a request: the event names tab 1 with data 20, and the bar still has both
    // tabs until the script sends another list.
    button->click();
    QList<WexaRecord> requested = events(kit, "onTabCloseRequested");
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().body.toMap().value("index").toInt(), 1);
    QCOMPARE(requested.first().body.toMap().value("data").toInt(), 20);
    QCOMPARE(bar->count(), 2);
    // Closable turns off: the button goes on the event loop.
    QPointer<HbTabCloseButton> gone = button;
    QVERIFY(m_views.update(kit, 2, {{"items", QVariantList{QVariantMap{{"text", "a"}, {"closable", true}, {"data", 10}},
                                                          QVariantMap{{"text", "b"}, {"data", 20}}}}}));
    QCOMPARE(bar->tabButton(1, bar->closeSide()), nullptr);
    QTRY_VERIFY(!gone);
    QVERIFY(bar->tabButton(0, bar->closeSide()));
}

void tst_RCTQTabBar::moveAndContextMenu()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *bar = m_views.create<RCTQTabBar>(
        kit, 2, {{"items", list({"a", "b", "c"})}, {"movable", true}, {"expanding", false}, {"onTabMoved", true}, {"onTabContextMenu", true}});
    QVERIFY(bar);
    // The order a, b, c becomes b, c, a. getItems() has to report the moved order, so "b" is
    // looked for at 0 and "a" at 2.
    bar->moveTab(0, 2); // as a user's drag ends
    const QVariantList items = bar->getItems().toList();
    QCOMPARE(items.at(2).toMap().value("text").toString(), QStringLiteral("a"));
    QCOMPARE(items.at(0).toMap().value("text").toString(), QStringLiteral("b"));
    const QList<WexaRecord> moved = events(kit, "onTabMoved");
    QCOMPARE(moved.size(), 1);

    // After the move tab 1 is "c", hence the expected index 1 with data "c". The position in the
    // event's body is in the bar's own coordinates, and reason 0 is QContextMenuEvent::Mouse.
    const QPoint onTab = bar->tabRect(1).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, onTab, bar->mapToGlobal(onTab));
    QCoreApplication::sendEvent(bar, &menu);
    const QList<WexaRecord> context = events(kit, "onTabContextMenu");
    QCOMPARE(context.size(), 1);
    const QVariantMap body = context.first().body.toMap();
    QCOMPARE(body.value("index").toInt(), 1);
    QCOMPARE(body.value("data").toString(), QStringLiteral("c"));
    QCOMPARE(body.value("ev").toMap().value("x").toInt(), onTab.x());
    QCOMPARE(body.value("ev").toMap().value("reason").toInt(), 0);
    // Empty space: no event.
    kit.clearRecords();
    // The bar is made to end about 100 pixels past the last tab, so a point 5 pixels from its
    // right edge lies beyond the tabs. With "expanding" off, the tabs do not stretch to fill that
    // space.
    bar->resize(bar->tabRect(2).right() + 100, bar->height());
    const QPoint empty(bar->width() - 5, onTab.y());
    QContextMenuEvent none(QContextMenuEvent::Mouse, empty, bar->mapToGlobal(empty));
    QCoreApplication::sendEvent(bar, &none);
    QCOMPARE(events(kit, "onTabContextMenu").size(), 0);
}

void tst_RCTQTabBar::longListsLaidOutOnce_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("closable");
    QTest::addColumn<int>("count");

    QTest::newRow("400 new") << 0 << 400 << false << 400;
    QTest::newRow("shrink 400 to 10") << 400 << 10 << false << 10;
    QTest::newRow("grow 10 to 400") << 10 << 400 << false << 400;
    QTest::newRow("400 new with close buttons") << 0 << 400 << true << 400;
    // 1500 items are sent and 1000 are kept. This is the one row where the second list is longer
    // than the expected count, so it alone expects the "too many items" log entry.
    QTest::newRow("past the bound") << 0 << 1500 << false << 1000;
}

// A new list measures each tab a few times, not once per tab added.
void tst_RCTQTabBar::longListsLaidOutOnce()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, closable);
    QFETCH(int, count);

    // Each text is the tab's own index, so the last tab's text also shows that the front of the
    // list was kept: with 1000 tabs, tab 999 reads "999".
    auto texts = [](int n) {
        QStringList l;
        for (int i = 0; i < n; ++i)
            l.append(QString::number(i));
        return l;
    };
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    CountingStyle style;
    // The proxy takes ownership of its base style. Naming Fusion keeps the measuring independent
    // of the platform's default style.
    style.setBaseStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto *bar = m_views.create<RCTQTabBar>(kit, 2, {{"items", list(texts(first))}});
    QVERIFY(bar);
    bar->setStyle(&style);
    bar->setGeometry(0, 0, 300, 30);
    bar->show();
    bar->setFocus();
    // Whether focus is really gained depends on the platform, so the test remembers what it got
    // and later asks for the same, instead of requiring focus.
    const bool focused = bar->hasFocus();
    QCOMPARE(bar->count(), first);
    WexaTestKit::clearLogs();
    // Setting the style and showing the bar may measure the first list's tabs. Those calls are
    // dropped here, so the count covers the update alone.
    style.measures = 0;
    QVERIFY(m_views.update(kit, 2, {{"items", list(texts(second), closable)}}));
    QCOMPARE(bar->count(), count);
    QCOMPARE(bar->tabText(count - 1), QString::number(count - 1));
    QCOMPARE(bool(bar->tabButton(count - 1, bar->closeSide())), closable);
    // For 400 tabs the limit is 1600 calls. Measuring the whole list again after each added tab
    // would take 1 + 2 + ... + 400 = 80200. Shrinking to 10 allows just 40, so the 400 old tabs
    // cannot be measured again on the way out.
    QVERIFY2(style.measures <= 4 * count, qPrintable(QString::number(style.measures)));
    // Shown as before, its tabs where they belong.
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->hasFocus(), focused);
    // QRect::right() is the last pixel inside the rectangle, so neighbouring tabs without a gap
    // differ by one.
    QCOMPARE(bar->tabRect(1).left(), bar->tabRect(0).right() + 1);
    QVERIFY(bar->tabRect(0).width() > 0);
    QCOMPARE(WexaTestKit::logCount(2, "tabbar", "too many items"), second > count ? 1 : 0);
    // The widget does not own the style, which is a local object. The bar has to let go of it
    // before it is destroyed at the end of the test.
    bar->setStyle(nullptr);
}

QTEST_MAIN(tst_RCTQTabBar)
#include "tst_rctqtabbar.moc"
