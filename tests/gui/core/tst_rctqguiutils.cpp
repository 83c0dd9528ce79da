/*
 * Checks the helpers that keep a widget inside its parent, centre it in its parent or on the
 * screen, and give it a drop shadow. The tests place real widgets, call a helper once or twice and
 * compare the resulting geometry or effect with numbers worked out by hand. An event filter tells
 * a widget that was left alone from one that was moved to the place it already had. The switch
 * that simulates a missing screen is global, so it is reset after each test.
 */
#include <QtTest/QtTest>
#include <QtWidgets/QGraphicsDropShadowEffect>

#include <wexautils.h>

#include "core/services/rctqguiutils.h"

// Counts the move events a widget receives.
class MoveCounter : public QObject
{
public:
    int moves = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            ++moves;
        // False lets the event go on to the widget; the filter only watches.
        return false;
    }
};

// The placement utilities.
class tst_RCTQGuiUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row, also when a check failed halfway, so the simulated missing screen
    // cannot leak into the next test.
    void cleanup() { ZUDSetNoScreenForTest(false); }
    void moveInsideParent_data();
    void moveInsideParent();
    void moveToParentCenter_data();
    void moveToParentCenter();
    void withoutParentNothingHappens();
    void moveToScreenCenter_data();
    void moveToScreenCenter();
    void shadowReplaced();
};

void tst_RCTQGuiUtils::moveInsideParent_data()
{
    QTest::addColumn<QRect>("child");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<bool>("moved");
    // parent 200 x 100
    QTest::newRow("left of the parent") << QRect(-5, 10, 50, 20) << QPoint(0, 10) << true;
    // The right edge would be at 180 + 50 = 230, so x becomes 200 - 50 = 150.
    QTest::newRow("past the right edge") << QRect(180, 10, 50, 20) << QPoint(150, 10) << true;
    QTest::newRow("past the right and bottom") << QRect(180, 90, 50, 20) << QPoint(150, 80) << true;
    QTest::newRow("inside: no move at all") << QRect(10, 10, 50, 20) << QPoint(10, 10) << false;
    // 20 + 250 passes the right edge, so that edge is aligned: x = 200 - 250 = -50, which leaves
    // the left part outside.
    QTest::newRow("wider than the parent") << QRect(20, 10, 250, 20) << QPoint(-50, 10) << true;
    // A widget that starts left of the parent gets x = 0 and stays there, although its right edge
    // still sticks out by 50. Only one of the two horizontal corrections applies.
    QTest::newRow("wider than the parent, left of it") << QRect(-5, 10, 250, 20) << QPoint(0, 10) << true;
    QTest::newRow("above the parent") << QRect(10, -7, 50, 20) << QPoint(10, 0) << true;
}

void tst_RCTQGuiUtils::moveInsideParent()
{
    QFETCH(QRect, child);
    QFETCH(QPoint, expected);
    QFETCH(bool, moved);
    QWidget parent;
    parent.resize(200, 100);
    auto *widget = new QWidget(&parent);
    widget->setGeometry(child);
    // Shown first because Qt holds back the move events of a hidden widget, and the counter would
    // then see none.
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    MoveCounter counter;
    // Installed after setGeometry(), so the initial placement is not counted.
    widget->installEventFilter(&counter);

    RCTQGuiUtils::moveInsideParent(widget);
    QCOMPARE(widget->pos(), expected);
    QCOMPARE(widget->size(), child.size());
    QCOMPARE(counter.moves > 0, moved);
}

void tst_RCTQGuiUtils::moveToParentCenter_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QPoint>("expected");
    // parent 200 x 100
    QTest::newRow("plain") << QSize(50, 20) << QSize(0, 0) << QPoint(75, 40);
    // (200 - 51) / 2 = 74.5 and (100 - 21) / 2 = 39.5; both lose the half.
    QTest::newRow("odd difference") << QSize(51, 21) << QSize(0, 0) << QPoint(74, 39);
    // The minimum of 100 x 60 replaces 50 x 20: (200 - 100) / 2 = 50 and (100 - 60) / 2 = 20.
    QTest::newRow("minimum size counts") << QSize(50, 20) << QSize(100, 60) << QPoint(50, 20);
    // 200 - 203 = -3 and 100 - 103 = -3: truncation toward zero gives -1.
    QTest::newRow("larger than the parent") << QSize(203, 103) << QSize(0, 0) << QPoint(-1, -1);
}

void tst_RCTQGuiUtils::moveToParentCenter()
{
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(QPoint, expected);
    QWidget parent;
    parent.resize(200, 100);
    auto *widget = new QWidget(&parent);
    widget->setGeometry(QRect(QPoint(3, 4), size));
    // A row's 0 x 0 counts as empty and means that no minimum is set.
    if (!minimum.isEmpty())
        widget->setMinimumSize(minimum);
    RCTQGuiUtils::moveToParentCenter(widget);
    QCOMPARE(widget->pos(), expected);
}

void tst_RCTQGuiUtils::withoutParentNothingHappens()
{
    QWidget widget;
    // Negative coordinates, so a helper that treated the missing parent as an area starting at (0,
    // 0) would visibly move the widget.
    widget.setGeometry(-30, -40, 50, 20);
    RCTQGuiUtils::moveInsideParent(&widget);
    RCTQGuiUtils::moveToParentCenter(&widget);
    QCOMPARE(widget.geometry(), QRect(-30, -40, 50, 20));
    // All four helpers must accept null. There is nothing to compare: getting past these calls is
    // the check.
    RCTQGuiUtils::moveInsideParent(nullptr);
    RCTQGuiUtils::moveToParentCenter(nullptr);
    RCTQGuiUtils::moveToScreenCenter(nullptr);
    RCTQGuiUtils::setShadow(nullptr, 1, 1, 1);
}

void tst_RCTQGuiUtils::moveToScreenCenter_data()
{
    QTest::addColumn<bool>("noScreen");
    QTest::newRow("the widget's screen") << false;
    QTest::newRow("no screen: the default screen") << true;
}

void tst_RCTQGuiUtils::moveToScreenCenter()
{
    QFETCH(bool, noScreen);
    ZUDSetNoScreenForTest(noScreen);
    QWidget widget;
    // The odd width tests the rounding as well: (800 - 301) / 2 gives 249.
    widget.resize(301, 200);
    RCTQGuiUtils::moveToScreenCenter(&widget);
    // The offscreen screen: 800 x 600 at (0, 0).
    QCOMPARE(widget.pos(), QPoint((800 - 301) / 2, 200));
}

void tst_RCTQGuiUtils::shadowReplaced()
{
    QWidget widget;
    RCTQGuiUtils::setShadow(&widget, 2, 3, 8);
    RCTQGuiUtils::setShadow(&widget, -4, 5, 12);
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget.graphicsEffect());
    QVERIFY(effect);
    QCOMPARE(effect->offset(), QPointF(-4, 5));
    QCOMPARE(effect->blurRadius(), 12.0);
    // The second call must not leave the first effect behind as another child of the widget.
    QCOMPARE(widget.findChildren<QGraphicsDropShadowEffect *>().size(), 1);
}

QTEST_MAIN(tst_RCTQGuiUtils)
#include "tst_rctqguiutils.moc"
