/*
 * Makes the pages of a stacked widget, each with its shadow view, and answers prop lookups from
 * one static table passed to voChainProps.
 */
#include "controls/rctqstackeditemmanager.h"
#include "controls/rctqpages.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

RCTQStackedItemManager::RCTQStackedItemManager()
    : ViewManager("RCTQStackedItemManager")
{
}

RCTQStackedItemManager::~RCTQStackedItemManager() = default;

WEXAView *RCTQStackedItemManager::createView() { return new RCTQStackedItem(bridge()); }

// Pages take VoItemShadowFlags, while the stacked widget itself takes VoContainerShadowFlags in
// its own manager.
WEXAShadowView *RCTQStackedItemManager::createShadowView() { return new WEXAShadowView("RCTQShadowStackedItem", VoItemShadowFlags); }

const WEXAPropConfig *RCTQStackedItemManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every view of this manager.
    static const WEXAPropTable table{
        {QStringLiteral("text"), voProp("QString")},
        {QStringLiteral("current"), voProp("bool")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
