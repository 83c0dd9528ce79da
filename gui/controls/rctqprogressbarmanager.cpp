#include "controls/rctqprogressbarmanager.h"
#include "controls/rctqprogressbar.h"
#include "core/kit/voguikit.h"

RCTQProgressBarManager::RCTQProgressBarManager()
    : ViewManager("RCTQProgressBarManager")
{
}

RCTQProgressBarManager::~RCTQProgressBarManager() = default;

WEXAView *RCTQProgressBarManager::createView() { return new RCTQProgressBar(bridge()); }

WEXAShadowView *RCTQProgressBarManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQProgressBarManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every progress bar. The bar's text
    // is computed from `format` and the value and cannot be written, so it
    // has no entry.
    static const WEXAPropTable table{
        {QStringLiteral("alignment"), voEnumProp("Qt::Alignment")},
        {QStringLiteral("maximum"), voProp("int")},
        {QStringLiteral("minimum"), voProp("int")},
        {QStringLiteral("invertedAppearance"), voProp("bool")},
        {QStringLiteral("orientation"), voEnumProp("Qt::Orientation")},
        {QStringLiteral("format"), voProp("QString")},
        {QStringLiteral("textVisible"), voProp("bool")},
        {QStringLiteral("textDirection"), voEnumProp("QProgressBar::Direction")},
        {QStringLiteral("value"), voNamedProp("int", "valueJS")},
        {QStringLiteral("onValueChanged"), voEvent("2valueChanged(int)", VoProp::ControlledFrequent)},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
