// The native containers: the align box's placement, the splitter's panes
// and initial sizes, the stacked and tab widgets' current page, and
// containers deleted before or after their children.
#include "controls/rctqalignbox.h"
#include "controls/rctqpages.h"
#include "controls/rctqsplitter.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>
#include <QtWidgets/QTabBar>

// Tests the native containers through the UI manager, the way a script reaches them: views are
// created by tag, put together with setChildren and changed with updateView, and the test then
// reads the native widget or the recorded view events. Qt Test calls a slot with the _data suffix
// to fill a table, then runs the slot of the same name once per row. Each test that needs views
// builds its own kit and loads the modules before it creates the first view. Order matters within
// a test, because some work is done at once and some waits for the event loop, and several checks
// sit deliberately between the two.
class tst_RCTQContainers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alignPlacement_data();
    void alignPlacement();
    void alignBurst();
    void alignSecondChild();
    void splitterSizes_data();
    void splitterSizes();
    void splitterWrongChild();
    void pagesIndex_data();
    void pagesIndex();
    void pageAsksCurrent();
    void indexActsOnce_data();
    void indexActsOnce();
    void indexAfterRemoval_data();
    void indexAfterRemoval();
    void stackedRemoval();
    void tabClose();
    void deleteOrder_data();
    void deleteOrder();

private:
    // Creates the view under the given tag, looks it up again and casts it to the class the test
    // wants. The result is null both when creation fails and when the view is of another class, so
    // callers verify the pointer before use. Asking for WEXAView itself suits tests that get the
    // view name from a table row.
    template<class T> static T *make(WexaTestKit &kit, int tag, const QString &viewName, const QVariantMap &props = {})
    {
        if (!kit.bridge()->uiManager()->createView(tag, viewName, 0, props))
            return nullptr;
        return dynamic_cast<T *>(kit.bridge()->uiManager()->findView(tag));
    }
    // Drains the kit before reading, so events still queued are included. Records pile up until
    // clearRecords, so a count covers what happened since the last clear, not since the last call.
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name)
    {
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, name);
    }
};

void tst_RCTQContainers::alignPlacement_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<QRect>("expected");

    const QSize hint(40, 20);
    // The rows show the bits: 1, 4 and 16 place the child left, right or centred across, while 2,
    // 8 and 32 do the same for top, bottom and centre. An axis with no bit set is filled, so 0
    // gives the whole 101 by 51 box.
    QTest::newRow("0 fills") << 0 << hint << QRect(0, 0, 101, 51);
    QTest::newRow("left top") << (1 | 2) << hint << QRect(0, 0, 40, 20);
    QTest::newRow("left wins over right") << (1 | 4 | 2) << hint << QRect(0, 0, 40, 20);
    // Right is 101 - 40 = 61 and bottom is 51 - 20 = 31.
    QTest::newRow("right bottom") << (4 | 8) << hint << QRect(61, 31, 40, 20);
    // The free space is 61 by 31, and halving it rounds down to 30 and 15.
    QTest::newRow("centred, odd remainders") << (16 | 32) << hint << QRect(30, 15, 40, 20);
    QTest::newRow("centred horizontally, fill vertically") << 16 << hint << QRect(30, 0, 40, 51);
    // The hint is larger than the box both ways, so it is limited to 101 by 51 before placing.
    // Without that the child would stick out of the box.
    QTest::newRow("hint cut to the box") << (1 | 2) << QSize(300, 80) << QRect(0, 0, 101, 51);
}

void tst_RCTQContainers::alignPlacement()
{
    QFETCH(int, alignment);
    QFETCH(QSize, hint);
    QFETCH(QRect, expected);
    // place is static and works on plain sizes, so no kit or widget is needed. The box has odd
    // sides so that centring an even hint leaves a remainder.
    QCOMPARE(RCTQAlignBox::place(alignment, QSize(101, 51), hint), expected);
}

void tst_RCTQContainers::alignBurst()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = make<RCTQAlignBox>(kit, 2, "RCTQAlignBox");
    WEXAView *childView = make<WEXAView>(kit, 3, "RCTQLabel", {{"text", "a label of some width"}});
    QVERIFY(box && childView);
    QWidget *child = childView->widget();
    box->resize(100, 50);
    box->show(); // a hidden widget gets its resize events only when shown
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {3}));
    QCOMPARE(box->alignedChild(), child);
    QVERIFY(childView->flags & 0x400);
    // A size no alignment here would give, so the later checks can tell a relayout from a child
    // that was never touched.
    child->resize(1, 1);
    const QRect before = child->geometry();
    // Three alignments in a burst: one relayout, when the timer fires.
    QVERIFY(kit.bridge()->uiManager()->updateView(2, "RCTQAlignBox", {{"alignment", 1}}));
    QVERIFY(kit.bridge()->uiManager()->updateView(2, "RCTQAlignBox", {{"alignment", 2}}));
    QVERIFY(kit.bridge()->uiManager()->updateView(2, "RCTQAlignBox", {{"alignment", 16 | 32}}));
    // No event loop has run since the updates, so the relayout must still be waiting and the child
    // must still have the geometry set by hand.
    QVERIFY(box->layoutPending());
    QCOMPARE(child->geometry(), before);
    // Runs the event loop until the timer has fired, or fails on timeout.
    QTRY_VERIFY(!box->layoutPending());
    // The expected rectangle follows from the last alignment alone, centred both ways. The size
    // hint depends on the font, so it is read here and limited to the box instead of being written
    // as a number.
    const QSize h = child->sizeHint().boundedTo(QSize(100, 50));
    QCOMPARE(child->geometry(), QRect((100 - h.width()) / 2, (50 - h.height()) / 2, h.width(), h.height()));
    // A resize relays out at once.
    box->resize(200, 80);
    // Nothing turns the event loop between the resize and this check, so a relayout left to the
    // timer would fail here.
    const QSize wide = child->sizeHint().boundedTo(QSize(200, 80));
    QCOMPARE(child->geometry(), QRect((200 - wide.width()) / 2, (80 - wide.height()) / 2, wide.width(), wide.height()));
    box->hide();
}

void tst_RCTQContainers::alignSecondChild()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *box = make<RCTQAlignBox>(kit, 2, "RCTQAlignBox");
    auto *first = make<RCTQSplitItem>(kit, 3, "RCTQSplitItem");
    auto *second = make<RCTQSplitItem>(kit, 4, "RCTQSplitItem");
    QVERIFY(box && first && second);
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {3, 4}));
    // The box aligns one child, and with two given the later one takes the place.
    QCOMPARE(box->alignedChild(), second);
    // Taking out the child that was not aligned must leave the aligned one alone, and the empty
    // list below must clear the pointer.
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {4}));
    QCOMPARE(box->alignedChild(), second);
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {}));
    QCOMPARE(box->alignedChild(), nullptr);
}

void tst_RCTQContainers::splitterSizes_data()
{
    QTest::addColumn<QList<int>>("initSizes");
    QTest::addColumn<bool>("collapsible");
    QTest::addColumn<QList<int>>("expected"); // -1: any size above 0

    // The sizes add up to exactly the 600 pixels the panes share, so each pane gets what it asked
    // for.
    QTest::newRow("all given") << QList<int>{100, 200, 300} << false << QList<int>{100, 200, 300};
    // The pane without a size shares the rest instead of collapsing.
    QTest::newRow("middle open, collapsible") << QList<int>{100, -1, 200} << true << QList<int>{100, -1, 200};
    // Only the first pane is fixed. How the other 500 pixels are split is left open: each open
    // pane must be above 0 and the total must be 600.
    QTest::newRow("two open") << QList<int>{100, -1, -1} << true << QList<int>{100, -1, -1};
}

void tst_RCTQContainers::splitterSizes()
{
    QFETCH(QList<int>, initSizes);
    QFETCH(bool, collapsible);
    QFETCH(QList<int>, expected);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *splitter = make<RCTQSplitter>(kit, 2, "RCTQSplitter", {{"handleWidth", 4}});
    QVERIFY(splitter);
    QList<int> tags;
    for (int i = 0; i < initSizes.size(); ++i) {
        // The size and the collapsible setting are given before the item is in a splitter, so the
        // splitter has to pick them up when the item is added.
        QVERIFY(make<RCTQSplitItem>(kit, 10 + i, "RCTQSplitItem",
                                    {{"initSize", initSizes.at(i)}, {"collapsible", collapsible}}));
        tags.append(10 + i);
    }
    // Three panes have two handles of 4 pixels between them, which leaves 600 for the panes
    // themselves.
    splitter->resize(600 + 2 * 4, 100);
    splitter->show();
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, tags));
    QCOMPARE(splitter->count(), initSizes.size());
    // The setting was made on the item and is read back from the splitter, which shows that it was
    // passed on.
    QCOMPARE(splitter->isCollapsible(0), collapsible);
    // One update for the burst, on the next turn.
    QVERIFY(splitter->sizeUpdatePending());
    QTRY_VERIFY(!splitter->sizeUpdatePending());
    const QList<int> sizes = splitter->sizes();
    int total = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        total += sizes.at(i);
        if (expected.at(i) >= 0)
            QCOMPARE(sizes.at(i), expected.at(i));
        else
            QVERIFY2(sizes.at(i) > 0, "an open pane collapsed");
    }
    // Together with the fixed panes this pins a single open one: with 100 and 200 given, the
    // middle pane must be 300.
    QCOMPARE(total, 600);
    // The calculation on its own, without widgets: 600 - 100 - 200 leaves 300 for the open pane.
    QCOMPARE(RCTQSplitter::initialSizes({100, -1, 200}, {0, 0, 0}, 600, {5, 5, 5}), (QList<int>{100, 300, 200}));
    // With a total of 0 nothing is left to share, so the open pane gets 30, its entry in the last
    // list, and not 0 or a negative size.
    QCOMPARE(RCTQSplitter::initialSizes({100, -1}, {0, 0}, 0, {5, 30}), (QList<int>{100, 30}));
    splitter->hide();
}

void tst_RCTQContainers::splitterWrongChild()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // The log is reached through static functions and not through this kit, so it is emptied first
    // to keep the count below to this test's own lines.
    WexaTestKit::clearLogs();
    auto *splitter = make<RCTQSplitter>(kit, 2, "RCTQSplitter");
    auto *item = make<RCTQSplitItem>(kit, 3, "RCTQSplitItem");
    QVERIFY(splitter && item && make<RCTQStackedItem>(kit, 4, "RCTQStackedItem"));
    // The wrong child comes first, so the test also shows that refusing it does not stop the right
    // one after it from going in.
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {4, 3}));
    QCOMPARE(WexaTestKit::logCount(1, "splitter", "subview should be of type RCTQSplitItem: RCTQStackedItem"), 1);
    QCOMPARE(splitter->count(), 1);
    // The refused child is missing from the list of subviews as well as from the splitter, so the
    // two stay in step.
    QCOMPARE(splitter->reactSubviews().size(), 1);
    // No initial size: no update queued.
    QVERIFY(!splitter->sizeUpdatePending());
}

void tst_RCTQContainers::pagesIndex_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("scriptIndex");
    QTest::addColumn<QList<int>>("currentAfterEach");
    QTest::addColumn<int>("changes"); // onCurrentChanged heard as the pages went in
    QTest::addColumn<int>("next");    // the script's index once the pages are in
    // Whether the script had heard the pages' events when it sent its index
    // (false: the same turn, the host sends no count of them).
    QTest::addColumn<bool>("heard");
    QTest::addColumn<bool>("userFirst"); // the user picks another page before the script's index comes

    for (const char *kind : {"Stacked", "Tab"}) {
        const QString c = QStringLiteral("RCTQ%1Widget").arg(kind);
        const QString i = QStringLiteral("RCTQ%1Item").arg(kind);
        // The first page becomes current by itself, the second changes nothing, and the third
        // makes index 2 reachable: two changes, to 0 and then to 2. Index 0 needs just the first
        // of these.
        QTest::addRow("%s index 2 waits", kind) << c << i << 2 << QList<int>{0, 0, 2} << 2 << 0 << true << false;
        QTest::addRow("%s index 0 is Qt's", kind) << c << i << 0 << QList<int>{0, 0, 0} << 1 << 1 << true << false;
        // Index 1 is reached with the second page and must hold when the third arrives: changes to
        // 0 and to 1.
        QTest::addRow("%s index 1", kind) << c << i << 1 << QList<int>{0, 1, 1} << 2 << 2 << true << false;
        // The pages' own changes are the script's doing: its index of the
        // same turn is taken.
        QTest::addRow("%s pages, then index 2 in the same turn", kind)
            << c << i << 0 << QList<int>{0, 0, 0} << 1 << 2 << false << false;
        QTest::addRow("%s index 2 waits, then 1 in the same turn", kind)
            << c << i << 2 << QList<int>{0, 0, 2} << 2 << 1 << false << false;
        // A user's change after them is not: the script has not heard it.
        QTest::addRow("%s pages, the user's page, the script's index", kind)
            << c << i << 0 << QList<int>{0, 0, 0} << 1 << 2 << false << true;
    }
}

void tst_RCTQContainers::pagesIndex()
{
    QFETCH(QString, container);
    QFETCH(QString, item);
    QFETCH(int, scriptIndex);
    QFETCH(QList<int>, currentAfterEach);
    QFETCH(int, changes);
    QFETCH(int, next);
    QFETCH(bool, heard);
    QFETCH(bool, userFirst);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    WEXAView *view = make<WEXAView>(kit, 2, container, {{"currentIndex", scriptIndex}, {"onCurrentChanged", true}});
    QVERIFY(view);
    // The stacked and the tab widget have no common base that offers currentIndex, so the view is
    // cast to each in turn.
    auto index = [view] {
        if (auto *s = dynamic_cast<QStackedWidget *>(view))
            return s->currentIndex();
        return dynamic_cast<QTabWidget *>(view)->currentIndex();
    };
    QList<int> tags;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(make<WEXAView>(kit, 10 + i, item, {{"text", QStringLiteral("page %1").arg(i)}}));
        tags.append(10 + i);
        // The list grows by one tag a time, so the container is checked after each page and not
        // just when all three are in.
        QVERIFY(kit.bridge()->uiManager()->setChildren(2, tags));
        QCOMPARE(index(), currentAfterEach.at(i));
    }
    // Each page made current as the pages came is a change, heard and
    // counted (tst_controlevents has what each one reports).
    QCOMPARE(events(kit, "onCurrentChanged").size(), changes);
    QCOMPARE(view->eventCount, changes);
    kit.clearRecords();
    // The script's last index is what the manager answers.
    ViewManager *manager = kit.bridge()->uiManager()->managerForView(container);
    // The manager's property answers for the view in currentView, so that is set for the read and
    // cleared again right after.
    manager->currentView = view;
    QCOMPARE(manager->property("currentIndex").toInt(), scriptIndex);
    manager->currentView = nullptr;
    if (auto *tabs = dynamic_cast<QTabWidget *>(view))
        QCOMPARE(tabs->tabText(1), QStringLiteral("page 1"));
    // The user's page: neither the one shown nor the script's.
    int userIndex = 0;
    // Two values are ruled out at most, so the loop stops at 2 or below and stays within the three
    // pages. With next 2 and page 0 shown, it ends at 1.
    while (userIndex == next || userIndex == currentAfterEach.last())
        ++userIndex;
    if (userFirst) {
        // Set on the widget itself and not through updateView, so the container sees a change that
        // did not come from the script.
        view->widget()->setProperty("currentIndex", userIndex);
        QCOMPARE(events(kit, "onCurrentChanged").size(), 1);
        kit.clearRecords();
    }
    // Once built, a script's index is applied live and comes back once,
    // unless a user's change it has not heard is on its way.
    QVariantMap props{{"currentIndex", next}};
    // The count tells the container which changes the script knew of when it sent the index. Left
    // out, it stands for a script that sent the index before hearing them.
    if (heard)
        props.insert("mostRecentEventCount", changes);
    QVERIFY(kit.bridge()->uiManager()->updateView(2, container, props));
    const QList<WexaRecord> changed = events(kit, "onCurrentChanged");
    // The script's index loses to the user's page: it is not shown, sends no event and leaves the
    // count at the one step the user's change added.
    if (userFirst) {
        QCOMPARE(index(), userIndex);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(view->eventCount, changes + 1);
        return;
    }
    QCOMPARE(index(), next);
    QCOMPARE(changed.size(), 1);
    // The stacked widget's signal names no argument.
    const QVariantMap body = changed.first().body.toMap();
    QCOMPARE(body.value(body.contains("index") ? "index" : "arg0").toInt(), next);
    QCOMPARE(view->eventCount, changes + 1);
}

void tst_RCTQContainers::pageAsksCurrent()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *tabs = make<RCTQTabWidget>(kit, 2, "RCTQTabWidget");
    auto *a = make<RCTQTabItem>(kit, 3, "RCTQTabItem");
    // Asks to be current before it has an owner, so the request has to be kept until the page is
    // put in.
    auto *b = make<RCTQTabItem>(kit, 4, "RCTQTabItem", {{"current", true}});
    auto *c = make<RCTQTabItem>(kit, 5, "RCTQTabItem");
    QVERIFY(tabs && a && b && c);
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {3, 4, 5}));
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(b->ownerTabs(), tabs);
    // The page is already in the tab widget, so the same property now acts at once.
    QVERIFY(kit.bridge()->uiManager()->updateView(5, "RCTQTabItem", {{"current", true}}));
    QCOMPARE(tabs->currentIndex(), 2);
    // A stale script index is dropped.
    tabs->eventCount = 3;
    // The script's count of 2 is behind the view's 3, so page 2 stays shown. The index is still
    // remembered as the script's last one, which is why currentIndexJS answers 0.
    QVERIFY(kit.bridge()->uiManager()->updateView(2, "RCTQTabWidget", {{"mostRecentEventCount", 2}, {"currentIndex", 0}}));
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(tabs->currentIndexJS(), 0);
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {3, 5}));
    QCOMPARE(tabs->count(), 2);
    // A page that was taken out must forget its owner, or a later current on it would act on a
    // widget it is no longer in.
    QCOMPARE(b->ownerTabs(), nullptr);
}

void tst_RCTQContainers::indexActsOnce_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("made");       // currentIndex 2 given at creation, else set once the pages are in
    QTest::addColumn<bool>("userChoice"); // page 0 chosen by the user, else by its `current` set true

    for (const char *kind : {"Stacked", "Tab"}) {
        const QString c = QStringLiteral("RCTQ%1Widget").arg(kind);
        const QString i = QStringLiteral("RCTQ%1Item").arg(kind);
        QTest::addRow("%s index made with, page 0 asks", kind) << c << i << true << false;
        QTest::addRow("%s index set later, page 0 asks", kind) << c << i << false << false;
        QTest::addRow("%s index made with, the user's page 0", kind) << c << i << true << true;
    }
}

void tst_RCTQContainers::indexActsOnce()
{
    QFETCH(QString, container);
    QFETCH(QString, item);
    QFETCH(bool, made);
    QFETCH(bool, userChoice);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    UIManager *ui = kit.bridge()->uiManager();
    QVariantMap props{{"onCurrentChanged", true}};
    if (made)
        props.insert("currentIndex", 2);
    WEXAView *view = make<WEXAView>(kit, 2, container, props);
    QVERIFY(view);
    QWidget *widget = view->widget();
    // Four pages are made but three go in at first. Tag 13 is kept back for the insertion at the
    // end.
    for (int i = 0; i < 4; ++i)
        QVERIFY(make<WEXAView>(kit, 10 + i, item, {{"text", QStringLiteral("page %1").arg(i)}}));
    QVERIFY(ui->setChildren(2, {10, 11, 12}));
    if (!made) // sent with the count of the pages' changes, heard
        QVERIFY(ui->updateView(2, container, {{"mostRecentEventCount", view->eventCount}, {"currentIndex", 2}}));
    QCOMPARE(widget->property("currentIndex").toInt(), 2);
    // Another page chosen after the index has acted.
    if (userChoice)
        widget->setProperty("currentIndex", 0);
    else
        QVERIFY(ui->updateView(10, item, {{"current", true}}));
    QCOMPARE(widget->property("currentIndex").toInt(), 0);
    kit.drain();
    kit.clearRecords();
    // A page put in at index 2 later takes nothing away.
    QVERIFY(ui->setChildren(2, {10, 11, 13, 12}));
    // The new page lands at index 2, the very index the script once gave. An index that was still
    // waiting would act now and pull the view away from page 0.
    QCOMPARE(widget->property("currentIndex").toInt(), 0);
    QCOMPARE(events(kit, "onCurrentChanged").size(), 0);
    ViewManager *manager = ui->managerForView(container);
    manager->currentView = view;
    // The manager answers with the script's last index, 2, although page 0 is shown: the two
    // values are kept apart.
    QCOMPARE(manager->property("currentIndex").toInt(), 2);
    manager->currentView = nullptr;
}

void tst_RCTQContainers::indexAfterRemoval_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("item");
    for (const char *kind : {"Stacked", "Tab"})
        QTest::addRow("%s", kind) << QStringLiteral("RCTQ%1Widget").arg(kind) << QStringLiteral("RCTQ%1Item").arg(kind);
}

// The shown page taken out, and the script's index in the same turn: Qt's
// next page is heard and counted, and the script's index is applied.
void tst_RCTQContainers::indexAfterRemoval()
{
    QFETCH(QString, container);
    QFETCH(QString, item);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    UIManager *ui = kit.bridge()->uiManager();
    WEXAView *view = make<WEXAView>(kit, 2, container, {{"currentIndex", 2}, {"onCurrentChanged", true}});
    QVERIFY(view);
    QWidget *widget = view->widget();
    for (int i = 0; i < 3; ++i)
        QVERIFY(make<WEXAView>(kit, 10 + i, item, {{"text", QStringLiteral("page %1").arg(i)}}));
    QVERIFY(ui->setChildren(2, {10, 11, 12}));
    QCOMPARE(widget->property("currentIndex").toInt(), 2);
    // Taken before the removal, so the index sent below carries a count that is one behind. It
    // must still be applied, because the change in between came from the script's own removal.
    const int heard = view->eventCount;
    kit.drain();
    kit.clearRecords();
    QVERIFY(ui->setChildren(2, {10, 11}));
    QCOMPARE(widget->property("currentIndex").toInt(), 1);
    QVERIFY(ui->updateView(2, container, {{"mostRecentEventCount", heard}, {"currentIndex", 0}}));
    QCOMPARE(widget->property("currentIndex").toInt(), 0);
    QList<int> reported;
    for (const WexaRecord &r : events(kit, "onCurrentChanged")) {
        const QVariantMap body = r.body.toMap();
        reported.append(body.value(body.contains("index") ? "index" : "arg0").toInt());
    }
    // Page 1 is reported when the shown page goes, then page 0 for the script's index, in that
    // order. These are the two steps added to the count.
    QCOMPARE(reported, (QList<int>{1, 0}));
    QCOMPARE(view->eventCount, heard + 2);
}

void tst_RCTQContainers::stackedRemoval()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *stack = make<RCTQStackedWidget>(kit, 2, "RCTQStackedWidget", {{"onWidgetRemoved", true}});
    QVERIFY(stack);
    for (int i = 0; i < 3; ++i)
        QVERIFY(make<RCTQStackedItem>(kit, 10 + i, "RCTQStackedItem"));
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {10, 11, 12}));
    // Fetched before the removal and used after it: leaving the stack does not delete the page.
    auto *middle = dynamic_cast<RCTQStackedItem *>(kit.bridge()->uiManager()->findView(11));
    QCOMPARE(middle->ownerStack(), stack);
    kit.clearRecords();
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {10, 12}));
    const QList<WexaRecord> removed = events(kit, "onWidgetRemoved");
    QCOMPARE(removed.size(), 1);
    // The event gives the index the page had before it went. Afterwards index 1 belongs to the
    // page with tag 12.
    QCOMPARE(removed.first().body.toMap().value("index").toInt(), 1);
    QCOMPARE(stack->count(), 2);
    QCOMPARE(middle->ownerStack(), nullptr);
    // The removed page has no parent widget left, so deleting the stack would not take it along.
    QCOMPARE(middle->parentWidget(), nullptr);
}

void tst_RCTQContainers::tabClose()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *tabs = make<RCTQTabWidget>(kit, 2, "RCTQTabWidget", {{"tabsClosable", true}, {"onTabCloseRequested", true}});
    QVERIFY(tabs);
    QVERIFY(make<RCTQTabItem>(kit, 3, "RCTQTabItem", {{"text", "one"}}));
    QVERIFY(make<RCTQTabItem>(kit, 4, "RCTQTabItem", {{"text", "two"}}));
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {3, 4}));
    tabs->resize(300, 200);
    tabs->show();
    // The mouse click needs a window that is really on screen and a tab bar that has been laid
    // out.
    QVERIFY(QTest::qWaitForWindowExposed(tabs));
    QTabBar *bar = tabs->tabBar();
    // The style decides on which side of the tab the close button sits, so both sides are tried.
    QWidget *close = bar->tabButton(1, QTabBar::RightSide);
    if (!close)
        close = bar->tabButton(1, QTabBar::LeftSide);
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    const QList<WexaRecord> requested = events(kit, "onTabCloseRequested");
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().body.toMap().value("index").toInt(), 1);
    QCOMPARE(tabs->count(), 2); // the script removes the page
    tabs->hide();
}

void tst_RCTQContainers::deleteOrder_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("containerFirst");

    for (bool first : {true, false}) {
        const char *order = first ? "container first" : "children first";
        QTest::addRow("splitter, %s", order) << "RCTQSplitter" << "RCTQSplitItem" << first;
        QTest::addRow("stacked, %s", order) << "RCTQStackedWidget" << "RCTQStackedItem" << first;
        QTest::addRow("tabs, %s", order) << "RCTQTabWidget" << "RCTQTabItem" << first;
        // The align box takes any view as a child, so split items serve here as plain widgets.
        QTest::addRow("align box, %s", order) << "RCTQAlignBox" << "RCTQSplitItem" << first;
    }
}

void tst_RCTQContainers::deleteOrder()
{
    QFETCH(QString, container);
    QFETCH(QString, item);
    QFETCH(bool, containerFirst);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    WEXAView *holder = make<WEXAView>(kit, 2, container);
    QVERIFY(holder);
    QVERIFY(make<WEXAView>(kit, 3, item));
    QVERIFY(make<WEXAView>(kit, 4, item));
    // A grandchild inside the first item.
    QVERIFY(make<WEXAView>(kit, 5, "RCTQLabel", {{"text", "inner"}}));
    QVERIFY(kit.bridge()->uiManager()->setChildren(3, {5}));
    QVERIFY(kit.bridge()->uiManager()->setChildren(2, {3, 4}));
    // QPointer turns null when its widget is destroyed, so the checks below can tell a widget that
    // survived from one that is gone without touching freed memory.
    QPointer<QWidget> child = kit.bridge()->uiManager()->findView(3)->widget();
    QPointer<QWidget> inner = kit.bridge()->uiManager()->findView(5)->widget();
    if (containerFirst) {
        // Deleted directly, as a runtime tearing down out of order would:
        // the runtime's children survive it.
        delete holder;
        QVERIFY(child);
        QVERIFY(inner);
        QCOMPARE(child->parentWidget(), nullptr);
        // The manager still finds the item by its tag after the container is gone. Deleting it
        // must release the label inside in the same way, one level down.
        delete kit.bridge()->uiManager()->findView(3);
        QVERIFY(!child);
        QCOMPARE(inner->parentWidget(), nullptr);
    } else {
        // From the inside out: the label, then both items, while the container still lists the
        // items as children. The container goes last, through the manager's dropView.
        delete kit.bridge()->uiManager()->findView(5);
        delete kit.bridge()->uiManager()->findView(3);
        delete kit.bridge()->uiManager()->findView(4);
        QVERIFY(!child);
        kit.bridge()->uiManager()->dropView(2);
    }
    // Carries out deletions queued with deleteLater while the kit still exists, so a bad one shows
    // up in this row and not in a later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included here, after the class.
QTEST_MAIN(tst_RCTQContainers)
#include "tst_rctqcontainers.moc"
