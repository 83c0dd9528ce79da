/*
 * Creates round progress bars for the runtime and describes what a script can set on them.
 * createView builds the widget on the manager's bridge, while propConfig serves a static table
 * that pairs script names with the properties and the signal of that widget.
 */
#include "controls/rctqroundprogressbarmanager.h"
#include "controls/rctqroundprogressbar.h"
#include "core/kit/voguikit.h"

RCTQRoundProgressBarManager::RCTQRoundProgressBarManager()
    : ViewManager("RCTQRoundProgressBarManager")
{
}

RCTQRoundProgressBarManager::~RCTQRoundProgressBarManager() = default;

WEXAView *RCTQRoundProgressBarManager::createView() { return new RCTQRoundProgressBar(bridge()); }

WEXAShadowView *RCTQRoundProgressBarManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// Apart from `value`, which is written through valueJS, a prop key here has to match a Q_PROPERTY
// of RCTQRoundProgressBar letter for letter, `outterWidth` and `outterColor` included; renaming
// one side alone breaks the pair.
const WEXAPropConfig *RCTQRoundProgressBarManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every round progress bar.
    static const WEXAPropTable table{
        {QStringLiteral("maximum"), voProp("int")},
        {QStringLiteral("minimum"), voProp("int")},
        {QStringLiteral("outterWidth"), voProp("int")},
        {QStringLiteral("innerWidth"), voProp("int")},
        {QStringLiteral("textStyle"), voProp("int")},
        {QStringLiteral("outterColor"), voTypedProp(QMetaType::QColor)},
        {QStringLiteral("innerColor"), voTypedProp(QMetaType::QColor)},
        {QStringLiteral("textColor"), voTypedProp(QMetaType::QColor)},
        {QStringLiteral("fillColor"), voTypedProp(QMetaType::QColor)},
        {QStringLiteral("text"), voProp("QString")},
        {QStringLiteral("textVisible"), voProp("bool")},
        {QStringLiteral("value"), voNamedProp("int", "valueJS")},
        {QStringLiteral("onValueChanged"), voEvent("2valueChanged(int)", VoProp::ControlledFrequent)},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
