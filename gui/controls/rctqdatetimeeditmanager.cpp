/*
 * Gives the runtime its date and time inputs, the layout nodes that go with them and the
 * description of their props. A lookup enters through propConfig, which passes the static table on
 * to voChainProps with ViewManager as the base, along with the key and the list it was asked for.
 * The manager declares no fields, so the table is the only data here and all instances use the
 * same one.
 */
#include "controls/rctqdatetimeeditmanager.h"
#include "controls/rctqcalendar.h"
#include "core/kit/voguikit.h"

RCTQDateTimeEditManager::RCTQDateTimeEditManager()
    : ViewManager("RCTQDateTimeEditManager")
{
}

RCTQDateTimeEditManager::~RCTQDateTimeEditManager() = default;

WEXAView *RCTQDateTimeEditManager::createView() { return new RCTQDateTimeEdit(bridge()); }

// Unlike labels, these inputs need no node class of their own, since no prop is held on the node.
WEXAShadowView *RCTQDateTimeEditManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// The keys are the names scripts use. Where the entry gives a second name, the two differ: `date`
// goes with `dateJS`, `calendarPopup` with `calendarPopupJS`. The leading 2 in the event strings
// is the prefix Qt's SIGNAL() macro puts before a signature, so the rest has to match a signal of
// the widget exactly; the compiler does not check it. The three value changes are marked
// ControlledChange, while onEditingFinished, which carries no value, is a plain event.
const WEXAPropConfig *RCTQDateTimeEditManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every date and time input.
    static const WEXAPropTable table{
        {QStringLiteral("accelerated"), voProp("bool")},
        {QStringLiteral("keyboardTracking"), voProp("bool")},
        {QStringLiteral("readOnly"), voProp("bool")},
        {QStringLiteral("showGroupSeparator"), voProp("bool")},
        {QStringLiteral("frame"), voProp("bool")},
        {QStringLiteral("wrapping"), voProp("bool")},
        {QStringLiteral("specialValueText"), voProp("QString")},
        {QStringLiteral("alignment"), voEnumProp("Qt::Alignment")},
        {QStringLiteral("buttonSymbols"), voEnumProp("QAbstractSpinBox::ButtonSymbols")},
        {QStringLiteral("correctionMode"), voEnumProp("QAbstractSpinBox::CorrectionMode")},
        {QStringLiteral("calendarPopup"), voNamedProp("bool", "calendarPopupJS")},
        {QStringLiteral("currentSection"), voEnumProp("QDateTimeEdit::Section")},
        {QStringLiteral("currentSectionIndex"), voProp("int")},
        {QStringLiteral("date"), voNamedProp("QVariant::Date", "dateJS")},
        {QStringLiteral("dateTime"), voNamedProp("QVariant::DateTime", "dateTimeJS")},
        {QStringLiteral("displayFormat"), voProp("QString")},
        {QStringLiteral("maximumDate"), voTypedProp(QMetaType::QDate)},
        {QStringLiteral("maximumDateTime"), voTypedProp(QMetaType::QDateTime)},
        {QStringLiteral("maximumTime"), voTypedProp(QMetaType::QTime)},
        {QStringLiteral("minimumDate"), voTypedProp(QMetaType::QDate)},
        {QStringLiteral("minimumDateTime"), voTypedProp(QMetaType::QDateTime)},
        {QStringLiteral("minimumTime"), voTypedProp(QMetaType::QTime)},
        {QStringLiteral("time"), voNamedProp("QVariant::Time", "timeJS")},
        {QStringLiteral("timeSpec"), voEnumProp("Qt::TimeSpec")},
        {QStringLiteral("onDateChanged"), voEvent("2dateChanged(const QDate&)", VoProp::ControlledChange)},
        {QStringLiteral("onDateTimeChanged"), voEvent("2dateTimeChanged2(const QString&)", VoProp::ControlledChange)},
        {QStringLiteral("onTimeChanged"), voEvent("2timeChanged(const QTime&)", VoProp::ControlledChange)},
        {QStringLiteral("onEditingFinished"), voEvent("2editingFinished()")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
