/*
 * Creates spin boxes for the runtime and describes their props and events. createView builds the
 * widget on the manager's bridge, and propConfig serves a static table that pairs script names
 * with Qt properties and signals.
 */
#include "controls/rctqspinboxmanager.h"
#include "controls/rctqspinbox.h"
#include "core/kit/voguikit.h"

RCTQSpinBoxManager::RCTQSpinBoxManager()
    : ViewManager("RCTQSpinBoxManager")
{
}

RCTQSpinBoxManager::~RCTQSpinBoxManager() = default;

WEXAView *RCTQSpinBoxManager::createView() { return new RCTQSpinBox(bridge()); }

WEXAShadowView *RCTQSpinBoxManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// `value` is written through valueJS, so that it passes through the controlled value instead of
// going straight to QSpinBox. onValueChanged is marked ControlledChange, where the slider and the
// progress bars use ControlledFrequent. Its rate also depends on `keyboardTracking`: when that is
// off, Qt holds valueChanged back while the user types, until Return is pressed or the focus
// leaves.
const WEXAPropConfig *RCTQSpinBoxManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every spin box.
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
        {QStringLiteral("prefix"), voProp("QString")},
        {QStringLiteral("suffix"), voProp("QString")},
        {QStringLiteral("singleStep"), voProp("int")},
        {QStringLiteral("displayIntegerBase"), voProp("int")},
        {QStringLiteral("value"), voNamedProp("int", "valueJS")},
        {QStringLiteral("maximum"), voProp("int")},
        {QStringLiteral("minimum"), voProp("int")},
        {QStringLiteral("onEditingFinished"), voEvent("2editingFinished()")},
        {QStringLiteral("onValueChanged"), voEvent("2valueChanged(int)", VoProp::ControlledChange)},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
