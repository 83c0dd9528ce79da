#include <QtTest/QtTest>

#include <wexatestkit.h>

#include "core/voguientry.h"

// The library's entry, its exported placement rule and the dummy widget,
// through the shared library as the runtime loads it (only its exported
// entries are reachable; the internal helpers are tested in
// tst_voguientryhelpers).
class tst_VoGuiEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void appendsModulesInOrder();
    void logsAroundEachModule_data();
    void logsAroundEachModule();
    void runtimeLoadsLibrary();
    void popupPositionOnWidgetScreen();
    void dummyWidgetRecreated();

private:
    // Module name and runtime base ('V' view manager, 'E' event emitter,
    // 'M' plain module), in creation order.
    static QList<QPair<QString, char>> expectedModules();
};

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
    for (const auto &row : table)
        out.append(qMakePair(QString::fromLatin1(row[0]), row[1][0]));
    return out;
}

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
    for (int i = 0; i < expected.size(); ++i) {
        WEXAModule *m = list.at(i + 1);
        const QString name = expected.at(i).first;
        QCOMPARE(QString::fromLatin1(m->moduleName()), name);
        QCOMPARE(QString::fromLatin1(m->metaObject()->className()), name);
        switch (expected.at(i).second) {
        case 'V':
            QVERIFY2(qobject_cast<ViewManager *>(m), qPrintable(name));
            break;
        case 'E':
            QVERIFY2(qobject_cast<EventEmitter *>(m), qPrintable(name));
            break;
        default:
            QVERIFY2(!qobject_cast<ViewManager *>(m) && !qobject_cast<EventEmitter *>(m), qPrintable(name));
        }
    }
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
    wexa_enable_debug = 0;
    qDeleteAll(list);

    QStringList lines;
    const QList<WexaLogLine> logs = WexaTestKit::logs();
    for (const WexaLogLine &l : logs) {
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
    QCOMPARE(expected.size(), 88);
    QCOMPARE(lines, expected);
}

void tst_VoGuiEntry::runtimeLoadsLibrary()
{
    WexaTestKit kit;
    const int before = kit.runtime()->modules().size();
    QString error;
    QVERIFY2(kit.loadLibrary(QStringLiteral("vogui"), &error), qPrintable(error));
    const QList<WEXAModule *> modules = kit.runtime()->modules();
    QCOMPARE(modules.size(), before + 44);
    QCOMPARE(QString::fromLatin1(modules.at(before)->moduleName()), QStringLiteral("RCTQAbstractButtonManager"));
    QCOMPARE(QString::fromLatin1(modules.last()->moduleName()), QStringLiteral("RNVectorIconsManager"));
    WEXAModule *winManager = kit.module(QStringLiteral("RCTQWinManager"));
    QVERIFY(winManager);
    QCOMPARE(winManager->bridge(), kit.bridge());
}

void tst_VoGuiEntry::popupPositionOnWidgetScreen()
{
    // The offscreen platform has one 800 x 600 screen at (0, 0).
    QWidget widget;
    QCOMPARE(vogui_calc_popup_pos(&widget, QRect(700, 550, 200, 100), QRect()), QPoint(600, 500));
    QCOMPARE(vogui_calc_popup_pos(&widget, QRect(100, 100, 200, 100), QRect(150, 90, 50, 30)), QPoint(200, 100));
    // Without a screen for the widget the primary screen's area is used.
    ZUDSetNoScreenForTest(true);
    QCOMPARE(vogui_calc_popup_pos(&widget, QRect(700, 550, 200, 100), QRect()), QPoint(600, 500));
}

void tst_VoGuiEntry::dummyWidgetRecreated()
{
    QPointer<QWidget> first = vogui_get_dummy_widget();
    QVERIFY(first);
    QCOMPARE(vogui_get_dummy_widget(), first.data());
    QVERIFY(!first->parentWidget());
    QVERIFY(!first->isVisible());
    first->setProperty("marked", true);

    delete first.data();
    QVERIFY(first.isNull());
    QWidget *second = vogui_get_dummy_widget();
    QVERIFY(second);
    QVERIFY(!second->property("marked").isValid());
    QCOMPARE(vogui_get_dummy_widget(), second);
}

QTEST_MAIN(tst_VoGuiEntry)
#include "tst_voguientry.moc"
