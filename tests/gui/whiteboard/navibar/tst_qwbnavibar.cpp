// The page navigation bar on its own: its contents, what each button asks
// for from the six page values, the counter, the page list button and the
// placement rule.
#include "whiteboard/navibar/qwbnavibar.h"
#include "whiteboard/qwhiteboard.h"

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

using PageInfo = QVector<int>; // step, stepCount, firstStep, lastStep, page, pageCount
using Request = QVector<int>;  // step, page; empty: nothing asked

// Builds the bar without a board, on a plain host widget, and judges it from outside by its
// actions, label text and signals. The six values given to updatePageInfo set the counter and
// decide both which arrows are enabled and what gotoCoursePage carries. Each _data function fills
// the rows that the test of the same name fetches. Tests that need a bar make their own, so no
// state passes between them.
class tst_QWBNaviBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contents();
    void buttons_data();
    void buttons();
    void counterFollowsPageOnly();
    void pageListButton();
    void placement_data();
    void placement();

};

// Before any updatePageInfo call the counter must read 0/0. The page list button is hidden at
// first, yet its action is already in the list.
void tst_QWBNaviBar::contents()
{
    QWidget host;
    QWBNaviBar bar(nullptr, &host);
    QCOMPARE(bar.objectName(), QStringLiteral("QWBNaviBar"));
    QCOMPARE(bar.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(bar.iconSize(), QSize(13, 13));
    QCOMPARE(bar.counterText(), QStringLiteral("0/0"));
    QLabel *label = bar.findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->width(), 60);
    QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QStringList tips;
    int separators = 0;
    // QAction::toolTip() falls back to the action's text when no tip is set, so the empty text
    // check keeps only actions with a tip of their own. Tips are gathered in bar order, so the
    // comparison below also checks the order of the buttons.
    for (QAction *action : bar.actions()) {
        if (action->isSeparator())
            ++separators;
        else if (!action->toolTip().isEmpty() && action->text().isEmpty())
            tips.append(action->toolTip());
    }
    QCOMPARE(tips, QStringList({ "First page", "Previous page", "Next page", "Last page", "Page list" }));
    QCOMPARE(separators, 3);
    QVERIFY(!bar.isPageListButtonShown());
}

// Steps and pages count from 0, while the counter shows page + 1: page 2 of 5 reads 3/5. A request
// names the target step, then the page that holds it.
void tst_QWBNaviBar::buttons_data()
{
    QTest::addColumn<PageInfo>("info");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<Request>("first");
    QTest::addColumn<Request>("prev");
    QTest::addColumn<Request>("next");
    QTest::addColumn<Request>("last");

    // Without a courseware steps and pages are one: pageCount 5, step 2.
    QTest::newRow("plain pages") << PageInfo{ 2, 5, 2, 2, 2, 5 } << "3/5" << Request{ 0, 0 }
                                 << Request{ 1, 1 } << Request{ 3, 3 } << Request{ 4, 4 };
    // A document of 10 steps in course pages (0..2), (3..3), (4..9).
    QTest::newRow("step 3, page of one step")
        << PageInfo{ 3, 10, 3, 3, 1, 3 } << "2/3" << Request{ 0, 0 } << Request{ 2, 0 } << Request{ 4, 2 }
        << Request{ 9, 2 };
    // Previous and Next move by one step, not by one page: from step 5 they ask for 4 and 6, both
    // still in page 2. Step 3 in the row above is a page of its own, so its neighbours fall in
    // pages 0 and 2.
    QTest::newRow("step 5, inside a page")
        << PageInfo{ 5, 10, 4, 9, 2, 3 } << "3/3" << Request{ 0, 0 } << Request{ 4, 2 } << Request{ 6, 2 }
        << Request{ 9, 2 };
    QTest::newRow("first step") << PageInfo{ 0, 10, 0, 2, 0, 3 } << "1/3" << Request() << Request()
                                << Request{ 1, 0 } << Request{ 9, 2 };
    QTest::newRow("last step") << PageInfo{ 9, 10, 4, 9, 2, 3 } << "3/3" << Request{ 0, 0 } << Request{ 8, 2 }
                               << Request() << Request();
    QTest::newRow("no steps") << PageInfo{ 0, 0, 0, 0, 0, 0 } << "0/0" << Request() << Request() << Request()
                              << Request();
}

void tst_QWBNaviBar::buttons()
{
    QFETCH(PageInfo, info);
    QWidget host;
    QWBNaviBar bar(nullptr, &host);
    bar.updatePageInfo(info[0], info[1], info[2], info[3], info[4], info[5]);
    QTEST(bar.counterText(), "counter");

    QList<QAction *> arrows;
    // The four arrows come out in bar order, which requests[] and columns[] below must match.
    for (QAction *action : bar.actions()) {
        if (!action->isSeparator() && action->toolTip() != QLatin1String("Page list") && !action->toolTip().isEmpty())
            arrows.append(action);
    }
    QCOMPARE(arrows.size(), 4);
    QFETCH(Request, first);
    QFETCH(Request, prev);
    QFETCH(Request, next);
    QFETCH(Request, last);
    const Request requests[] = { first, prev, next, last };
    const char *columns[] = { "first", "prev", "next", "last" };
    QSignalSpy spy(&bar, &QWBNaviBar::gotoCoursePage);
    for (int i = 0; i < 4; ++i) {
        const Request expected = requests[i];
        // A disabled button is exactly one that asks for nothing.
        QCOMPARE(arrows.at(i)->isEnabled(), !expected.isEmpty());
        spy.clear();
        // The slot runs even when the button is disabled (the board's
        // goto operations call it): it asks for nothing then either.
        arrows.at(i)->setEnabled(true);
        // trigger() does nothing on a disabled QAction, so without the line above the empty rows
        // would pass without running the slot.
        arrows.at(i)->trigger();
        if (expected.isEmpty()) {
            QVERIFY2(spy.isEmpty(), columns[i]);
        } else {
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), expected.at(0));
            QCOMPARE(spy.at(0).at(1).toInt(), expected.at(1));
        }
    }
    // The page list button asks whatever the values.
    QSignalSpy list(&bar, &QWBNaviBar::showPageList);
    bar.onListPage();
    QCOMPARE(list.size(), 1);
}

void tst_QWBNaviBar::counterFollowsPageOnly()
{
    QWidget host;
    QWBNaviBar bar(nullptr, &host);
    bar.updatePageInfo(4, 10, 4, 9, 2, 3);
    QCOMPARE(bar.counterText(), QStringLiteral("3/3"));
    QLabel *label = bar.findChild<QLabel *>();
    // Overwriting the label makes a needless rewrite of the counter visible: the marker survives
    // only if the update leaves the label alone.
    label->setText(QStringLiteral("marker"));
    // Same page, another step: the enabled states move, the counter is kept.
    bar.updatePageInfo(9, 10, 4, 9, 2, 3);
    QCOMPARE(bar.counterText(), QStringLiteral("marker"));
    QSignalSpy spy(&bar, &QWBNaviBar::gotoCoursePage);
    bar.onNextPage();
    QVERIFY(spy.isEmpty());
    bar.updatePageInfo(3, 10, 3, 3, 1, 3);
    QCOMPARE(bar.counterText(), QStringLiteral("2/3"));
}

void tst_QWBNaviBar::pageListButton()
{
    QWidget host;
    host.resize(400, 300);
    QWBNaviBar bar(nullptr, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const int narrow = bar.sizeHint().width();
    bar.showPageListButton(true);
    QVERIFY(bar.isPageListButtonShown());
    QVERIFY(bar.sizeHint().width() > narrow);
    QCOMPARE(bar.size(), bar.sizeHint());
    // A size the bar would not choose itself. If the repeated call adjusted the size again, 10 x
    // 10 would be lost.
    bar.resize(10, 10);
    bar.showPageListButton(true); // already shown: nothing happens
    QCOMPARE(bar.size(), QSize(10, 10));
    bar.showPageListButton(false);
    QVERIFY(!bar.isPageListButtonShown());
    QCOMPARE(bar.size(), bar.sizeHint());
}

// The bar is centred with integer division: (800 - 201) / 2 = 299, and (100 - 151) / 2 = -25, so a
// bar wider than its host sticks out on both sides. It ends 5 pixels above the host's bottom, 600
// - 30 - 5 = 565, or 4 above the tool bar, 550 - 30 - 4 = 516. A toolBarY of -1 means there is no
// tool bar.
void tst_QWBNaviBar::placement_data()
{
    QTest::addColumn<QSize>("host");
    QTest::addColumn<QSize>("bar");
    QTest::addColumn<int>("toolBarY");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("no tool bar") << QSize(800, 600) << QSize(201, 30) << -1 << QPoint(299, 565);
    QTest::newRow("bottom tool bar") << QSize(800, 600) << QSize(201, 30) << 550 << QPoint(299, 516);
    QTest::newRow("bar wider than host") << QSize(100, 40) << QSize(151, 30) << -1 << QPoint(-25, 5);
}

void tst_QWBNaviBar::placement()
{
    QFETCH(QSize, host);
    QFETCH(QSize, bar);
    QFETCH(int, toolBarY);
    QTEST(QWBNaviBar::placement(host, bar, toolBarY), "expected");
}

QTEST_MAIN(tst_QWBNaviBar)
#include "tst_qwbnavibar.moc"
