/*
 * Tests the placement rule and the attribute checks directly, without loading any modules. Each
 * test function is fed by the _data function of the same name, which Qt Test runs first to build
 * the rows. Placement needs only the three rectangles of a row, while the attribute test also
 * reads the captured log, since a refusal has to be reported as well as returned.
 */
#include <QtTest/QtTest>

#include <climits>

#include <wexatestkit.h>

#include "core/voguiattributes.h"
#include "core/voguientry_p.h"

// The entry's internal helpers: the popup placement rule on a given area and
// the attribute range checks.
class tst_VoGuiEntryHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void popupPosition_data();
    void popupPosition();
    void attributeRange_data();
    void attributeRange();
};

// The rows equal those of tst_VoGuiEntry::popupPosition_data(), so a change to the placement rule
// has to be made in both tables.
void tst_VoGuiEntryHelpers::popupPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("popup");
    QTest::addColumn<QRect>("skip");
    QTest::addColumn<QPoint>("expected");

    const QRect area(0, 0, 800, 600); // Al 0, At 0, Ar 800, Ab 600
    QTest::newRow("inside, nothing to skip") << area << QRect(100, 100, 200, 100) << QRect() << QPoint(100, 100);
    QTest::newRow("null skip clamps right and bottom")
        << area << QRect(700, 550, 200, 100) << QRect() << QPoint(600, 500);
    // Both near edges lie outside, so each axis is moved on its own to the area's origin.
    QTest::newRow("null skip clamps left and top") << area << QRect(-30, -40, 200, 100) << QRect() << QPoint(0, 0);
    QTest::newRow("overlaps skip, fits right of it")
        << area << QRect(100, 100, 200, 100) << QRect(150, 90, 50, 30) << QPoint(200, 100);
    QTest::newRow("beyond right, right-aligned meets skip: left of it")
        << area << QRect(750, 300, 200, 100) << QRect(650, 280, 40, 40) << QPoint(450, 300);
    // The skip area starts at x 500, beyond the popup's right edge at 300, so after the move to y
    // 0 there is nothing to avoid.
    QTest::newRow("above the top: moved down to the top")
        << area << QRect(100, -50, 200, 100) << QRect(500, 0, 20, 20) << QPoint(100, 0);
    // Moved to the top, the popup spans y 0 to 100 and meets the skip area, which ends at y 40; it
    // is placed from there on.
    QTest::newRow("above the top, meets skip there: below it")
        << area << QRect(100, -150, 200, 100) << QRect(150, 0, 50, 40) << QPoint(100, 40);
    QTest::newRow("below the bottom, meets skip there: above it")
        << area << QRect(100, 620, 200, 100) << QRect(150, 520, 50, 30) << QPoint(100, 420);
    QTest::newRow("skip only pushes one way; the clamp wins")
        << area << QRect(100, 100, 100, 50) << QRect(0, 90, 750, 80) << QPoint(0, 100);
    // The popup covers x 100 to 149 and the skip area starts at 150: sharing a border is not an
    // overlap, so the popup stays where it was asked for.
    QTest::newRow("touching the skip edge does not meet it")
        << area << QRect(100, 100, 50, 50) << QRect(150, 100, 50, 50) << QPoint(100, 100);
    // Aligning the right edge would give 800 - 900 = -100. The left edge takes precedence, so x is
    // 0 and the popup runs past the right side.
    QTest::newRow("wider than the area, asked inside") << area << QRect(100, 100, 900, 50) << QRect()
                                                        << QPoint(0, 100);
    // Larger than the area: the left and top edges stay inside wherever it
    // was asked for.
    QTest::newRow("wider than the area, asked left of it")
        << area << QRect(-200, 100, 900, 50) << QRect() << QPoint(0, 100);
    QTest::newRow("taller than the area, asked above it")
        << area << QRect(100, -100, 50, 700) << QRect() << QPoint(100, 0);
    // Rectangles at the ends of int: read in the range of widget geometry,
    // nothing overflows.
    QTest::newRow("popup at the end of int") << area << QRect(QPoint(INT_MAX - 100, INT_MAX - 100), QPoint(INT_MAX, INT_MAX))
                                             << QRect() << QPoint(699, 499);
    // Built from corners because the width, INT_MAX - INT_MIN + 1, does not fit an int. Such a
    // popup is larger than the area, so it lands on the origin.
    QTest::newRow("popup spanning int") << area << QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX))
                                        << QRect() << QPoint(0, 0);
    // The skip area keeps its clamped near edges and the largest size: it
    // ends left of and above the popup.
    QTest::newRow("skip spanning int") << area << QRect(100, 100, 200, 100)
                                       << QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX)) << QPoint(100, 100);
    QTest::newRow("skip at the end of int") << area << QRect(100, 100, 200, 100)
                                            << QRect(QPoint(50, 50), QPoint(INT_MAX, INT_MAX)) << QPoint(0, 100);
    QTest::newRow("area with an origin")
        << QRect(1920, 100, 1280, 900) << QRect(3100, 50, 200, 100) << QRect() << QPoint(3000, 100);
}

void tst_VoGuiEntryHelpers::popupPosition()
{
    QFETCH(QRect, area);
    QFETCH(QRect, popup);
    QFETCH(QRect, skip);
    QFETCH(QPoint, expected);
    // The area is an argument, so the result does not depend on the screen the test runs on.
    QCOMPARE(vogui_place_popup(area, popup, skip), expected);
}

void tst_VoGuiEntryHelpers::attributeRange_data()
{
    QTest::addColumn<bool>("app");
    QTest::addColumn<int>("attr");
    QTest::addColumn<bool>("valid");
    QTest::newRow("widget 0") << false << 0 << true;
    QTest::newRow("widget last") << false << int(Qt::WA_AttributeCount) - 1 << true;
    QTest::newRow("widget count") << false << int(Qt::WA_AttributeCount) << false;
    QTest::newRow("widget 100000") << false << 100000 << false;
    // Negative numbers need a row of their own: a check against the upper limit alone would accept
    // them.
    QTest::newRow("widget -1") << false << -1 << false;
    QTest::newRow("app 0") << true << 0 << true;
    QTest::newRow("app last") << true << int(Qt::AA_AttributeCount) - 1 << true;
    QTest::newRow("app count") << true << int(Qt::AA_AttributeCount) << false;
    QTest::newRow("app 32") << true << 32 << false;
    QTest::newRow("app -5") << true << -5 << false;
}

void tst_VoGuiEntryHelpers::attributeRange()
{
    QFETCH(bool, app);
    QFETCH(int, attr);
    QFETCH(bool, valid);
    WexaTestKit kit;
    // Drops anything logged while the kit was set up, so the count below covers this row's call
    // only.
    WexaTestKit::clearLogs();
    // The tag is passed in by the caller, and the test expects to find it again on the logged
    // line.
    const bool ok = app ? vogui_check_app_attribute(attr, "quimgr") : vogui_check_widget_attribute(attr, "winmgr");
    QCOMPARE(ok, valid);
    const QString tag = app ? QStringLiteral("quimgr") : QStringLiteral("winmgr");
    QCOMPARE(WexaTestKit::logCount(2, tag, QStringLiteral("invalid attribute: %1").arg(attr)), valid ? 0 : 1);
}
QTEST_MAIN(tst_VoGuiEntryHelpers)
#include "tst_voguientryhelpers.moc"
