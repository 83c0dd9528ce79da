/*
 * Makes the pages of a tab widget, each with its shadow view, and answers prop lookups from one
 * static table through voChainProps.
 */
#include "controls/rctqtabitemmanager.h"
#include "controls/rctqpages.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

RCTQTabItemManager::RCTQTabItemManager()
    : ViewManager("RCTQTabItemManager")
{
}

RCTQTabItemManager::~RCTQTabItemManager() = default;

WEXAView *RCTQTabItemManager::createView() { return new RCTQTabItem(bridge()); }

// A page takes item flags; the tab widget around it takes container flags in its own manager.
WEXAShadowView *RCTQTabItemManager::createShadowView() { return new WEXAShadowView("RCTQShadowTabItem", VoItemShadowFlags); }

const WEXAPropConfig *RCTQTabItemManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every view of this manager.
    static const WEXAPropTable table{
        {QStringLiteral("text"), voProp("QString")},
        {QStringLiteral("icon"), voProp("QString")},
        {QStringLiteral("current"), voProp("bool")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
