// The view managers of buttons, title-bar buttons, text edit, spin box,
// slider and progress bars as one family: their prop tables (chaining, every
// entry writable or a real signal, the event flags) and a table of props
// applied by the runtime and read back from the widgets.
#include "controls/rctqbuttons.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTextEdit>

// Checks, one view manager at a time, that the prop tables agree with the widgets behind them and
// that a prop sent by the runtime arrives. QtTest pairs a slot with its _data slot by name and
// runs it once per row, and each run builds its own WexaTestKit, so views do not carry over from
// one row to the next. propTables and buttonTableList inspect what propConfig returns without
// setting a prop. propApplied sends one prop through a view fixture, then uses that prop's
// propConfig entry to decide whether the manager or the widget is read back.
class tst_ViewFamily : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void propTables_data();
    void propTables();
    void buttonTableList();
    void propApplied_data();
    void propApplied();
};

void tst_ViewFamily::initTestCase()
{
    // Tables are read on the GUI thread only.
    QVERIFY(QThread::currentThread() == qApp->thread());
}

void tst_ViewFamily::propTables_data()
{
    QTest::addColumn<QString>("viewName");
    // Size of the first table in the manager's list, not counting the tables chained after it. A
    // prop added to or removed from a manager's own table means a new number here.
    QTest::addColumn<int>("ownEntries");
    QTest::addColumn<QString>("changeEvent"); // the controlled value's change event, or none
    // Flags expected on the change event's entry. Rows with an empty changeEvent carry 0, which
    // propTables does not compare.
    QTest::addColumn<int>("changeFlags");

    QTest::newRow("push button") << "RCTQPushButton" << 3 << "onToggled" << 1;
    QTest::newRow("tool button") << "RCTQToolButton" << 4 << "onToggled" << 1;
    // With 0 entries the manager must still supply a table of its own, an empty one, at the head
    // of the list; onToggled is then found further down the chain.
    QTest::newRow("check box") << "RCTQCheckBox" << 0 << "onToggled" << 1;
    QTest::newRow("radio button") << "RCTQRadioButton" << 0 << "onToggled" << 1;
    QTest::newRow("title-bar buttons") << "RCTQSysButton" << 2 << "" << 0;
    QTest::newRow("text edit") << "RCTQTextEdit" << 28 << "onTextChanged" << 1;
    QTest::newRow("spin box") << "RCTQSpinBox" << 20 << "onValueChanged" << 1;
    QTest::newRow("slider") << "RCTQSlider" << 20 << "onValueChanged" << 5;
    // The bar's computed `text` has no entry: it cannot be written.
    QTest::newRow("progress bar") << "RCTQProgressBar" << 11 << "onValueChanged" << 5;
    QTest::newRow("round progress bar") << "RCTQRoundProgressBar" << 14 << "onValueChanged" << 5;
    QTest::newRow("combo box") << "RCTQComboBox" << 23 << "onCurrentIndexChanged" << 1;
    // Here 0 is a real expectation, because the row names an event and its flags are compared.
    QTest::newRow("calendar") << "RCTQCalendarWidget" << 17 << "onSelectionChanged" << 0;
    QTest::newRow("date/time edit") << "RCTQDateTimeEdit" << 29 << "onDateChanged" << 1;
    QTest::newRow("align box") << "RCTQAlignBox" << 1 << "" << 0;
    QTest::newRow("splitter") << "RCTQSplitter" << 5 << "" << 0;
    QTest::newRow("split item") << "RCTQSplitItem" << 3 << "" << 0;
    QTest::newRow("stacked widget") << "RCTQStackedWidget" << 4 << "onCurrentChanged" << 1;
    QTest::newRow("stacked item") << "RCTQStackedItem" << 2 << "" << 0;
    QTest::newRow("tab widget") << "RCTQTabWidget" << 11 << "onCurrentChanged" << 1;
    QTest::newRow("tab item") << "RCTQTabItem" << 3 << "" << 0;
    QTest::newRow("tab bar") << "RCTQTabBar" << 19 << "onCurrentChanged" << 1;
}

// Looks first at the list itself, which needs no view, then creates a view of the type and
// resolves the entries against the live meta objects. A misspelt prop or signal name in a table
// therefore fails here by name.
void tst_ViewFamily::propTables()
{
    QFETCH(QString, viewName);
    QFETCH(int, ownEntries);
    QFETCH(QString, changeEvent);
    QFETCH(int, changeFlags);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewManager *manager = kit.bridge()->uiManager()->managerForView(viewName);
    QVERIFY(manager);
    WEXAPropTableList list;
    // An empty name together with a list asks for the tables themselves; the returned entry is
    // ignored.
    manager->propConfig(QString(), &list);
    QVERIFY(!list.isEmpty());
    const WEXAPropTable *own = list.first();
    QVERIFY(own);
    QCOMPARE(own->size(), ownEntries);
    // The lists hold pointers, so equality means that a second call hands out the same table
    // objects. Tables rebuilt on each call would fail here even with equal contents.
    WEXAPropTableList again;
    manager->propConfig(QString(), &again);
    QCOMPARE(again, list);
    if (!changeEvent.isEmpty())
        QCOMPARE(manager->propConfig(changeEvent, nullptr)->flags, changeFlags);
    // The qualified call bypasses the override and asks the base class directly. An unknown name
    // must end in the same answer as there, not in an entry made up by a derived manager.
    QCOMPARE(manager->propConfig(QStringLiteral("noSuchProp"), nullptr),
             manager->ViewManager::propConfig(QStringLiteral("noSuchProp"), nullptr));

    // Every entry of every table in the chain is a writable property of the
    // view (or, kind 2, of the manager) or a signal of the view.
    QVERIFY(kit.bridge()->uiManager()->createView(2, viewName, 0, {}));
    QWidget *widget = kit.bridge()->uiManager()->findView(2)->widget();
    QVERIFY(widget);
    for (const WEXAPropTable *table : qAsConst(list)) {
        // A list may hold null entries, as buttonTableList shows for the push button at index 1.
        if (!table)
            continue;
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            const WEXAPropConfig &cfg = it.value();
            const QByteArray name = it.key().toLatin1();
            // The kind decides whose meta object must know the name: kind 2 entries are looked up
            // on the manager, the rest on the widget.
            QObject *target = cfg.kind == 2 ? static_cast<QObject *>(manager) : widget;
            if (cfg.kind == 4) {
                QCOMPARE(QByteArray(cfg.typeName), QByteArray("ZUDDirectEventBlock"));
                // Qt's SIGNAL() macro puts the digit 2 before the signature. The null test comes
                // first, so an entry without a signature fails instead of being dereferenced.
                QVERIFY(cfg.extra && cfg.extra[0] == '2');
                // Skips the leading digit and normalises the rest, since indexOfSignal matches
                // normalised signatures and would miss one with extra spaces or const references.
                const QByteArray signal = QMetaObject::normalizedSignature(cfg.extra + 1);
                QVERIFY2(widget->metaObject()->indexOfSignal(signal) >= 0, signal.constData());
                continue;
            }
            // A kind 3 entry is known to the runtime by its key but names the real property in
            // extra, so the lookup must use extra.
            const QByteArray property = cfg.kind == 3 ? QByteArray(cfg.extra) : name;
            const int index = target->metaObject()->indexOfProperty(property);
            QVERIFY2(index >= 0, name.constData());
            const QMetaProperty meta = target->metaObject()->property(index);
            QVERIFY2(meta.isWritable(), name.constData());
            // Holds in both directions: an enum property must have flags 2, and flags 2 on a
            // property that is not an enum fails as well.
            QCOMPARE(cfg.flags == 2, meta.isEnumType());
            // Exactly one of typeName and metaType must be set; an entry with both or with neither
            // fails.
            QVERIFY2(bool(cfg.typeName) != (cfg.metaType != 0), name.constData());
        }
    }
    kit.bridge()->uiManager()->dropView(2);
}

// Pins the order and the sharing of the tables, which a lookup by name alone would not reveal.
void tst_ViewFamily::buttonTableList()
{
    // A button manager's list: its own table, a null entry, the common button
    // table, then whatever the base adds.
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewManager *push = kit.bridge()->uiManager()->managerForView(QStringLiteral("RCTQPushButton"));
    ViewManager *common = kit.bridge()->uiManager()->managerForView(QStringLiteral("RCTQAbstractButton"));
    QVERIFY(push && common);
    WEXAPropTableList list;
    WEXAPropTableList commonList;
    // "flat" sits in the first table, yet the list must also hold the tables after it: a match
    // does not cut the collecting short.
    push->propConfig(QStringLiteral("flat"), &list);
    common->propConfig(QStringLiteral("flat"), &commonList);
    QVERIFY(list.size() >= 3);
    QVERIFY(list.at(0)->contains(QStringLiteral("flat")));
    QCOMPARE(list.at(1), nullptr);
    // Compares pointers again, so the push button has to chain the very tables that the common
    // manager returns, not copies of them.
    QCOMPARE(list.mid(2), commonList);
    QVERIFY(commonList.first()->contains(QStringLiteral("checked")));
    // Without a list: a common entry through the button manager.
    QCOMPARE(push->propConfig(QStringLiteral("checked"), nullptr), &commonList.first()->find("checked").value());
    // Kind 2 means that "checked" is a property of the manager, so propApplied would read such a
    // prop through the manager.
    QCOMPARE(push->propConfig(QStringLiteral("checked"), nullptr)->kind, 2);
}

void tst_ViewFamily::propApplied_data()
{
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<QString>("prop");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("readBack"); // the widget's property
    QTest::addColumn<QVariant>("expected");

    // Names the row after view and prop. A string literal passed as value or expected becomes a
    // QVariant holding a QString, which is what text properties return.
    auto row = [](const char *view, const char *prop, const QVariant &value, const char *readBack,
                  const QVariant &expected) {
        QTest::addRow("%s %s", view, prop) << QString::fromLatin1(view) << QString::fromLatin1(prop) << value
                                          << QByteArray(readBack) << expected;
    };
    row("RCTQPushButton", "text", "OK", "text", "OK");
    row("RCTQPushButton", "flat", true, "flat", true);
    row("RCTQPushButton", "checkable", true, "checkable", true);
    row("RCTQPushButton", "autoRepeatDelay", 120, "autoRepeatDelay", 120);
    // A size travels as a map with width and height and must come out as a QSize.
    row("RCTQPushButton", "iconSize", QVariantMap{{"width", 20}, {"height", 10}}, "iconSize", QSize(20, 10));
    // Enums are sent by key name and expected as int; propApplied turns the value it reads into an
    // int before comparing.
    row("RCTQToolButton", "toolButtonStyle", "ToolButtonTextBesideIcon", "toolButtonStyle",
        int(Qt::ToolButtonTextBesideIcon));
    row("RCTQToolButton", "arrowType", "DownArrow", "arrowType", int(Qt::DownArrow));
    row("RCTQToolButton", "popupMode", "InstantPopup", "popupMode", int(QToolButton::InstantPopup));
    row("RCTQToolButton", "autoRaise", true, "autoRaise", true);
    row("RCTQCheckBox", "text", "Remember", "text", "Remember");
    row("RCTQRadioButton", "autoExclusive", false, "autoExclusive", false);
    row("RCTQSysButton", "minimize", false, "minimize", false);
    row("RCTQTextEdit", "plainText", "two\nlines", "plainText", "two\nlines");
    row("RCTQTextEdit", "readOnly", true, "readOnly", true);
    row("RCTQTextEdit", "lineWrapMode", "NoWrap", "lineWrapMode", int(QTextEdit::NoWrap));
    row("RCTQTextEdit", "documentMargin", 4, "documentMargin", 4);
    row("RCTQTextEdit", "wordWrapMode", "WrapAnywhere", "wordWrapMode", int(QTextOption::WrapAnywhere));
    row("RCTQTextEdit", "verticalScrollBarPolicy", "ScrollBarAlwaysOff", "verticalScrollBarPolicy",
        int(Qt::ScrollBarAlwaysOff));
    row("RCTQSpinBox", "suffix", " px", "suffix", " px");
    row("RCTQSpinBox", "maximum", 500, "maximum", 500);
    // The view is new, so the maximum of 500 from the row above is not in force; 42 fits Qt's
    // default range of 0 to 99.
    row("RCTQSpinBox", "value", 42, "value", 42);
    row("RCTQSpinBox", "buttonSymbols", "PlusMinus", "buttonSymbols", int(QAbstractSpinBox::PlusMinus));
    row("RCTQSlider", "orientation", "Horizontal", "orientation", int(Qt::Horizontal));
    // No row sets the slider's range, so Qt's default of 0 to 99 applies: 30 passes unchanged,
    // while the 300 in the next row ends at 99.
    row("RCTQSlider", "value", 30, "value", 30);
    row("RCTQSlider", "value", 300, "value", 99); // clamped to the range
    row("RCTQSlider", "tickPosition", "TicksBelow", "tickPosition", int(QSlider::TicksBelow));
    row("RCTQProgressBar", "value", 40, "value", 40);
    row("RCTQProgressBar", "format", "%v of %m", "format", "%v of %m");
    row("RCTQProgressBar", "textDirection", "BottomToTop", "textDirection", int(QProgressBar::BottomToTop));
    // Colours are sent as text, either as #rrggbb or as a name like "red", and are compared as
    // QColor.
    row("RCTQRoundProgressBar", "outterColor", "#102030", "outterColor", QColor(0x10, 0x20, 0x30));
    row("RCTQRoundProgressBar", "innerColor", "red", "innerColor", QColor(Qt::red));
    row("RCTQRoundProgressBar", "textStyle", 4, "textStyle", 4);
    row("RCTQRoundProgressBar", "textVisible", true, "textVisible", true);
    // The one row where the names differ: the prop is written as value and read back as valueJS.
    row("RCTQRoundProgressBar", "value", 20, "valueJS", 20);
    row("RCTQRoundProgressBar", "innerWidth", 6, "innerWidth", 6);
    row("RCTQComboBox", "maxVisibleItems", 5, "maxVisibleItems", 5);
    row("RCTQComboBox", "insertPolicy", "InsertAtTop", "insertPolicy", int(QComboBox::InsertAtTop));
    row("RCTQCalendarWidget", "firstDayOfWeek", "Monday", "firstDayOfWeek", int(Qt::Monday));
    row("RCTQCalendarWidget", "gridVisible", true, "gridVisible", true);
    row("RCTQDateTimeEdit", "displayFormat", "yyyy", "displayFormat", "yyyy");
    // The date goes in as ISO text, year first, and must come back as a QDate.
    row("RCTQDateTimeEdit", "minimumDate", "2020-02-02", "minimumDate", QDate(2020, 2, 2));
    row("RCTQAlignBox", "alignment", 18, "alignment", 18);
    row("RCTQSplitter", "orientation", "Vertical", "orientation", int(Qt::Vertical));
    row("RCTQSplitter", "handleWidth", 7, "handleWidth", 7);
    row("RCTQSplitItem", "initSize", 120, "initSize", 120);
    row("RCTQTabWidget", "tabPosition", "South", "tabPosition", int(QTabWidget::South));
    // The tab item gives the icon back as the text it was sent, not as a QIcon.
    row("RCTQTabItem", "icon", "a.png", "icon", "a.png");
    row("RCTQTabBar", "shape", "RoundedSouth", "shape", int(QTabBar::RoundedSouth));
}

// Sends a single prop to a new view and reads it back along the path its table entry names. A
// failure thus points to one row's prop and not to a mix of several.
void tst_ViewFamily::propApplied()
{
    QFETCH(QString, viewName);
    QFETCH(QString, prop);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, readBack);
    QFETCH(QVariant, expected);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewFixture views(viewName);
    QVERIFY(views.create<WEXAView>(kit, 2, {}));
    ViewManager *manager = kit.bridge()->uiManager()->managerForView(viewName);
    WEXAView *view = kit.bridge()->uiManager()->findView(2);
    QVERIFY(views.update(kit, 2, {{prop, value}}));

    // Kind-2 props read back through the manager, acting on the view.
    const WEXAPropConfig *cfg = manager->propConfig(prop, nullptr);
    // Stops before the entry is dereferenced below, should the prop be missing from the whole
    // chain.
    QVERIFY(cfg);
    QVariant actual;
    if (cfg->kind == 2) {
        // The manager's property takes no view argument and works on currentView, so that must be
        // set before the read. It is cleared straight afterwards so that it does not keep pointing
        // to a view that goes away with this row.
        manager->currentView = view;
        actual = manager->property(readBack);
        manager->currentView = nullptr;
        // For iconSize the row expects the widget's QSize, so the value obtained from the manager
        // is replaced by the widget's own.
        if (actual.userType() == QMetaType::QVariant || prop == QLatin1String("iconSize"))
            actual = view->widget()->property(readBack);
    } else {
        actual = view->widget()->property(readBack);
    }
    // Makes an enum comparable with the row's number, for example a Qt::ArrowType with
    // int(Qt::DownArrow). A value that cannot become an int stays as it is and shows up in the
    // comparison.
    if (expected.userType() == QMetaType::Int && actual.canConvert<int>())
        actual = actual.toInt();
    QCOMPARE(actual, expected);
}

// The tests create real widgets, so they need the QApplication that QTEST_MAIN sets up.
QTEST_MAIN(tst_ViewFamily)
#include "tst_viewfamily.moc"
