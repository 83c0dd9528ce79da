/*
 * Supplies the script runtime with calendar views, their layout shadow and the table of props a
 * script may set on them. The table pairs each script name with a value type, an enum or a signal
 * signature, and a lookup goes through it together with the props of ViewManager. No prop has an
 * accessor here, so the manager keeps no state about a calendar.
 */
#include "controls/rctqcalendarwidgetmanager.h"
#include "controls/rctqcalendar.h"
#include "core/kit/voguikit.h"

RCTQCalendarWidgetManager::RCTQCalendarWidgetManager()
    : ViewManager("RCTQCalendarWidgetManager")
{
}

RCTQCalendarWidgetManager::~RCTQCalendarWidgetManager() = default;

WEXAView *RCTQCalendarWidgetManager::createView() { return new RCTQCalendarWidget(bridge()); }

WEXAShadowView *RCTQCalendarWidgetManager::createShadowView()
{
    return ViewManager::createSizeHintShadowView(false);
}

// Prop names match Qt properties: gridVisible is QCalendarWidget's own, while liteNavigationBar
// and mostRecentEventCount are declared by the subclasses, so renaming one there means renaming it
// here. The leading "2" in an event is the prefix Qt's SIGNAL() macro gives a signature.
const WEXAPropConfig *RCTQCalendarWidgetManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every calendar.
    static const WEXAPropTable table{
        {QStringLiteral("dateEditAcceptDelay"), voProp("int")},
        {QStringLiteral("dateEditEnabled"), voProp("bool")},
        {QStringLiteral("firstDayOfWeek"), voEnumProp("Qt::DayOfWeek")},
        {QStringLiteral("gridVisible"), voProp("bool")},
        {QStringLiteral("horizontalHeaderFormat"), voEnumProp("QCalendarWidget::HorizontalHeaderFormat")},
        {QStringLiteral("verticalHeaderFormat"), voEnumProp("QCalendarWidget::VerticalHeaderFormat")},
        {QStringLiteral("minimumDate"), voTypedProp(QMetaType::QDate)},
        {QStringLiteral("maximumDate"), voTypedProp(QMetaType::QDate)},
        {QStringLiteral("selectedDate"), voTypedProp(QMetaType::QDate)},
        {QStringLiteral("navigationBarVisible"), voProp("bool")},
        {QStringLiteral("liteNavigationBar"), voProp("bool")},
        {QStringLiteral("selectionMode"), voEnumProp("QCalendarWidget::SelectionMode")},
        {QStringLiteral("onActivated"), voEvent("2activated(const QDate&)")},
        {QStringLiteral("onClicked"), voEvent("2clicked(const QDate&)")},
        {QStringLiteral("onCurrentPageChanged"), voEvent("2currentPageChanged(int,int)")},
        {QStringLiteral("onSelectionChanged"), voEvent("2selectionChanged()")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
