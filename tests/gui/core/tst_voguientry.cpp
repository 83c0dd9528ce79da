/*
 * Checks what the library adds to a runtime and the rules its exported helpers keep. One literal
 * table of names and kinds is the reference both for the module list that wexa_load_module() fills
 * and for the log lines written while it fills it. Popup placement is tested first as plain
 * arithmetic on given rectangles, then through a real widget's screen. Two process-wide switches,
 * wexa_enable_debug and the no-screen switch, are changed by tests and put back by cleanup(), so
 * tests don't depend on their order.
 */
#include <QtTest/QtTest>

#include <climits>

#include <wexatestkit.h>

#include "voguiattributes.h"
#include "voguientry.h"
#include "voguientry_p.h"
#include "rctqwinmanager.h"

// The library's entry, its exported placement rule and the dummy widget.
class tst_VoGuiEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void appendsModulesInOrder();
    void logsAroundEachModule_data();
    void logsAroundEachModule();
    void runtimeLoadsLibrary();
    void popupPosition_data();
    void popupPosition();
    void popupPositionOnWidgetScreen();
    void dummyWidgetRecreated();
    void attributeRange_data();
    void attributeRange();

private:
    // Module name and runtime base ('V' view manager, 'E' event emitter,
    // 'M' plain module), in creation order.
    static QList<QPair<QString, char>> expectedModules();
};

// The rows are in load order, because the tests compare by position. A module added to or moved in
// the library needs the same change here, and the literal counts in the tests (44, 45, 88) change
// with the number of rows.
QList<QPair<QString, char>> tst_VoGuiEntry::expectedModules()
{
    const char *const table[][2] = {
        {"RCTQAbstractButtonManager", "V"}, {"RCTQPushButtonManager", "V"}, {"RCTQToolButtonManager", "V"},
        {"RCTQCheckBoxManager", "V"}, {"RCTQRadioButtonManager", "V"}, {"RCTQTabBarManager", "V"},
        {"RCTQTabWidgetManager", "V"}, {"RCTQTabItemManager", "V"}, {"RCTQMenuManager", "V"},
        {"RCTQToolBarManager", "V"}, {"RCTQPopoverManager", "V"}, {"RCTQAlignBoxManager", "V"},
        {"RCTQStackedWidgetManager", "V"}, {"RCTQStackedItemManager", "V"}, {"RCTQSplitterManager", "V"},
        {"RCTQSplitItemManager", "V"}, {"RCTQComboBoxManager", "V"}, {"RCTQSliderManager", "V"},
        {"RCTQProgressBarManager", "V"}, {"RCTQRoundProgressBarManager", "V"}, {"RCTQLabelManager", "V"},
        {"RCTQLineEditManager", "V"}, {"RCTQTextEditManager", "V"}, {"RCTQVideoViewManager", "V"},
        {"RCTQWebViewManager", "V"}, {"RCTQChartViewManager", "V"}, {"RCTQWhiteBoardManager", "V"},
        {"RCTQWinManager", "E"}, {"RCTQUIManager", "E"}, {"RCTQSoundManager", "E"},
        {"RCTQMessageBox", "M"}, {"RCTQSysButtonManager", "V"}, {"RCTQUserListViewManager", "V"},
        {"RCTQCWareListViewManager", "V"}, {"RCTQWBPageListViewManager", "V"}, {"RCTQImageEditManager", "V"},
        {"RCTQImageViewManager", "V"}, {"RCTQSvgImageManager", "V"}, {"RCTQSpinBoxManager", "V"},
        {"RCTQCalendarWidgetManager", "V"}, {"RCTQDateTimeEditManager", "V"}, {"RCTQLottieViewManager", "V"},
        {"RCTQAnimationManager", "E"}, {"RNVectorIconsManager", "M"},
    };
    QList<QPair<QString, char>> out;
    // The kind is stored as a string so that both columns share one array type; its first
    // character is the code.
    for (const auto &row : table)
        out.append(qMakePair(QString::fromLatin1(row[0]), row[1][0]));
    return out;
}

// Qt Test runs this after each test function and each data row, also when a failed check returned
// early, so neither switch leaks into the next test.
void tst_VoGuiEntry::cleanup()
{
    wexa_enable_debug = 0;
    ZUDSetNoScreenForTest(false);
}

void tst_VoGuiEntry::appendsModulesInOrder()
{
    // The entry only appends: what the list held stays first.
    QList<WEXAModule *> list;
    list.append(new WEXAModule("Earlier"));
    wexa_load_module(&list);

    const QList<QPair<QString, char>> expected = expectedModules();
    QCOMPARE(expected.size(), 44);
    QCOMPARE(list.size(), 45);
    QCOMPARE(QString::fromLatin1(list.first()->moduleName()), QStringLiteral("Earlier"));
    // Index 0 holds the earlier module, so expected row i is found at list position i + 1.
    for (int i = 0; i < expected.size(); ++i) {
        WEXAModule *m = list.at(i + 1);
        const QString name = expected.at(i).first;
        QCOMPARE(QString::fromLatin1(m->moduleName()), name);
        // className() gives the most derived class that has Q_OBJECT. A module class without the
        // macro would report its base's name and fail here, even with the right moduleName().
        QCOMPARE(QString::fromLatin1(m->metaObject()->className()), name);
        switch (expected.at(i).second) {
        case 'V':
            QVERIFY2(qobject_cast<ViewManager *>(m), qPrintable(name));
            break;
        case 'E':
            QVERIFY2(qobject_cast<EventEmitter *>(m), qPrintable(name));
            break;
        default:
            // A plain module must be neither of the two kinds, so one that gains such a base needs
            // a new code in the table.
            QVERIFY2(!qobject_cast<ViewManager *>(m) && !qobject_cast<EventEmitter *>(m), qPrintable(name));
        }
    }
    // No runtime took these modules over, so the test deletes them, its own first one included.
    qDeleteAll(list);
}

void tst_VoGuiEntry::logsAroundEachModule_data()
{
    QTest::addColumn<int>("debug");
    QTest::newRow("debug on") << 1;
    QTest::newRow("debug off") << 0;
}

void tst_VoGuiEntry::logsAroundEachModule()
{
    QFETCH(int, debug);
    WexaTestKit kit; // captures the log
    WexaTestKit::clearLogs();
    wexa_enable_debug = debug;
    QList<WEXAModule *> list;
    wexa_load_module(&list);
    // Switched off before the modules are deleted, so that the debug output examined below comes
    // from loading alone.
    wexa_enable_debug = 0;
    qDeleteAll(list);

    QStringList lines;
    const QList<WexaLogLine> logs = WexaTestKit::logs();
    for (const WexaLogLine &l : logs) {
        // Other parts may log too; only lines tagged "module" are counted, and those must have
        // level 4.
        if (l.tag == QLatin1String("module")) {
            QCOMPARE(l.level, 4);
            lines.append(l.text);
        }
    }
    if (!debug) {
        QVERIFY(lines.isEmpty());
        return;
    }
    QStringList expected;
    for (const auto &m : expectedModules())
        expected << QStringLiteral("begin load: ") + m.first << QStringLiteral("end load: ") + m.first;
    // Two lines for each of the 44 modules. Comparing the whole list also proves that each end
    // follows its own begin, with no other module's lines between them.
    QCOMPARE(expected.size(), 88);
    QCOMPARE(lines, expected);
}

void tst_VoGuiEntry::runtimeLoadsLibrary()
{
    WexaTestKit kit;
    // The kit's runtime may already hold modules, so positions and counts are taken relative to
    // this number: the first new module is at index before, the last at before + 43.
    const int before = kit.runtime()->modules().size();
    QString error;
    QVERIFY2(kit.loadLibrary(QStringLiteral("vogui"), &error), qPrintable(error));
    const QList<WEXAModule *> modules = kit.runtime()->modules();
    QCOMPARE(modules.size(), before + 44);
    QCOMPARE(QString::fromLatin1(modules.at(before)->moduleName()), QStringLiteral("RCTQAbstractButtonManager"));
    QCOMPARE(QString::fromLatin1(modules.last()->moduleName()), QStringLiteral("RNVectorIconsManager"));
    auto *winManager = kit.module<RCTQWinManager>();
    QVERIFY(winManager);
    QCOMPARE(winManager->bridge(), kit.bridge());
}

void tst_VoGuiEntry::popupPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("popup");
    QTest::addColumn<QRect>("skip");
    QTest::addColumn<QPoint>("expected");

    const QRect area(0, 0, 800, 600); // Al 0, At 0, Ar 800, Ab 600
    QTest::newRow("inside, nothing to skip") << area << QRect(100, 100, 200, 100) << QRect() << QPoint(100, 100);
    // The right edge would be 700 + 200 = 900, past 800, so x becomes 800 - 200 = 600; the bottom
    // would be 650, past 600, so y becomes 500.
    QTest::newRow("null skip clamps right and bottom")
        << area << QRect(700, 550, 200, 100) << QRect() << QPoint(600, 500);
    QTest::newRow("null skip clamps left and top") << area << QRect(-30, -40, 200, 100) << QRect() << QPoint(0, 0);
    // The popup spans x 100 to 300 and the skip area 150 to 200, and they share y 100 to 120.
    // Moved to x 200 the popup ends at 400, still inside 800.
    QTest::newRow("overlaps skip, fits right of it")
        << area << QRect(100, 100, 200, 100) << QRect(150, 90, 50, 30) << QPoint(200, 100);
    // Right-aligned, the popup would start at 600 and cover the skip area at 650 to 690. It goes
    // to the left instead: 650 - 200 = 450.
    QTest::newRow("beyond right, right-aligned meets skip: left of it")
        << area << QRect(750, 300, 200, 100) << QRect(650, 280, 40, 40) << QPoint(450, 300);
    QTest::newRow("above the top: moved down to the top")
        << area << QRect(100, -50, 200, 100) << QRect(500, 0, 20, 20) << QPoint(100, 0);
    QTest::newRow("above the top, meets skip there: below it")
        << area << QRect(100, -150, 200, 100) << QRect(150, 0, 50, 40) << QPoint(100, 40);
    // Bottom-aligned, the popup would span y 500 to 600 and meet the skip area at 520 to 550, so
    // it ends where that starts: 520 - 100 = 420.
    QTest::newRow("below the bottom, meets skip there: above it")
        << area << QRect(100, 620, 200, 100) << QRect(150, 520, 50, 30) << QPoint(100, 420);
    // Right of the skip area the popup would end at 750 + 100 = 850, past 800; left of it, it
    // would start at -100. The clamp gives 0, so the result still covers the skip area: staying
    // inside the area ranks higher.
    QTest::newRow("skip only pushes one way; the clamp wins")
        << area << QRect(100, 100, 100, 50) << QRect(0, 90, 750, 80) << QPoint(0, 100);
    QTest::newRow("touching the skip edge does not meet it")
        << area << QRect(100, 100, 50, 50) << QRect(150, 100, 50, 50) << QPoint(100, 100);
    QTest::newRow("wider than the area, asked inside") << area << QRect(100, 100, 900, 50) << QRect()
                                                        << QPoint(0, 100);
    // Larger than the area: the left and top edges stay inside wherever it
    // was asked for.
    QTest::newRow("wider than the area, asked left of it")
        << area << QRect(-200, 100, 900, 50) << QRect() << QPoint(0, 100);
    // Aligning the bottom would give 600 - 700 = -100; the top edge takes precedence, so y is 0.
    QTest::newRow("taller than the area, asked above it")
        << area << QRect(100, -100, 50, 700) << QRect() << QPoint(100, 0);
    // Rectangles at the ends of int: read in the range of widget geometry,
    // nothing overflows.
    QTest::newRow("popup at the end of int") << area << QRect(QPoint(INT_MAX - 100, INT_MAX - 100), QPoint(INT_MAX, INT_MAX))
                                             << QRect() << QPoint(699, 499);
    QTest::newRow("popup spanning int") << area << QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX))
                                        << QRect() << QPoint(0, 0);
    // The skip area keeps its clamped near edges and the largest size: it
    // ends left of and above the popup.
    QTest::newRow("skip spanning int") << area << QRect(100, 100, 200, 100)
                                       << QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX)) << QPoint(100, 100);
    // Nothing fits to the right, and left of the skip area x would be 50 - 200 = -150, which is
    // clamped to 0.
    QTest::newRow("skip at the end of int") << area << QRect(100, 100, 200, 100)
                                            << QRect(QPoint(50, 50), QPoint(INT_MAX, INT_MAX)) << QPoint(0, 100);
    // The area ends at 1920 + 1280 = 3200, so x is 3200 - 200 = 3000, and y rises from 50 to the
    // area's top at 100. A rule that took the origin as zero would fail here.
    QTest::newRow("area with an origin")
        << QRect(1920, 100, 1280, 900) << QRect(3100, 50, 200, 100) << QRect() << QPoint(3000, 100);
}

void tst_VoGuiEntry::popupPosition()
{
    QFETCH(QRect, area);
    QFETCH(QRect, popup);
    QFETCH(QRect, skip);
    QFETCH(QPoint, expected);
    QCOMPARE(vogui_place_popup(area, popup, skip), expected);
}

void tst_VoGuiEntry::popupPositionOnWidgetScreen()
{
    // The offscreen platform has one 800 x 600 screen at (0, 0).
    QWidget widget;
    QCOMPARE(vogui_calc_popup_pos(&widget, QRect(700, 550, 200, 100), QRect()), QPoint(600, 500));
    QCOMPARE(vogui_calc_popup_pos(&widget, QRect(100, 100, 200, 100), QRect(150, 90, 50, 30)), QPoint(200, 100));
    // Without a screen for the widget the primary screen's area is used.
    ZUDSetNoScreenForTest(true);
    // With a single screen the fallback must give the same point as above. cleanup() turns the
    // switch off again.
    QCOMPARE(vogui_calc_popup_pos(&widget, QRect(700, 550, 200, 100), QRect()), QPoint(600, 500));
}

void tst_VoGuiEntry::dummyWidgetRecreated()
{
    // A QPointer becomes null when its widget is deleted, which lets the test observe the deletion
    // below.
    QPointer<QWidget> first = vogui_get_dummy_widget();
    QVERIFY(first);
    QCOMPARE(vogui_get_dummy_widget(), first.data());
    QVERIFY(!first->parentWidget());
    QVERIFY(!first->isVisible());
    // The mark tells the two widgets apart: a new one may be allocated at the old address, so
    // comparing pointers would prove nothing.
    first->setProperty("marked", true);

    delete first.data();
    QVERIFY(first.isNull());
    QWidget *second = vogui_get_dummy_widget();
    QVERIFY(second);
    QVERIFY(!second->property("marked").isValid());
    QCOMPARE(vogui_get_dummy_widget(), second);
}

void tst_VoGuiEntry::attributeRange_data()
{
    QTest::addColumn<bool>("app");
    QTest::addColumn<int>("attr");
    QTest::addColumn<bool>("valid");
    QTest::newRow("widget 0") << false << 0 << true;
    QTest::newRow("widget last") << false << int(Qt::WA_AttributeCount) - 1 << true;
    // The enum's count is one past the last attribute, so it is the first value to be refused.
    // Taking it from Qt keeps the boundary rows right when Qt adds attributes.
    QTest::newRow("widget count") << false << int(Qt::WA_AttributeCount) << false;
    QTest::newRow("widget 100000") << false << 100000 << false;
    QTest::newRow("widget -1") << false << -1 << false;
    QTest::newRow("app 0") << true << 0 << true;
    QTest::newRow("app last") << true << int(Qt::AA_AttributeCount) - 1 << true;
    QTest::newRow("app count") << true << int(Qt::AA_AttributeCount) << false;
    // Unlike the rows built from the enum, this fixed number holds only while Qt has no more than
    // 32 application attributes.
    QTest::newRow("app 32") << true << 32 << false;
    QTest::newRow("app -5") << true << -5 << false;
}

void tst_VoGuiEntry::attributeRange()
{
    QFETCH(bool, app);
    QFETCH(int, attr);
    QFETCH(bool, valid);
    WexaTestKit kit;
    WexaTestKit::clearLogs();
    const bool ok = app ? vogui_check_app_attribute(attr, "quimgr") : vogui_check_widget_attribute(attr, "winmgr");
    QCOMPARE(ok, valid);
    const QString tag = app ? QStringLiteral("quimgr") : QStringLiteral("winmgr");
    // A refusal must log exactly one level 2 line under the caller's tag, such as "invalid
    // attribute: 100000" under winmgr; an accepted value must log none.
    QCOMPARE(WexaTestKit::logCount(2, tag, QStringLiteral("invalid attribute: %1").arg(attr)), valid ? 0 : 1);
}

// The tests create widgets, so they need the application object that this macro sets up before
// running them.
QTEST_MAIN(tst_VoGuiEntry)
#include "tst_voguientry.moc"
