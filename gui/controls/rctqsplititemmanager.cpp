/*
 * Creates splitter panes for the runtime and describes the three props that a splitter reads from
 * them.
 */
#include "controls/rctqsplititemmanager.h"
#include "controls/rctqsplitter.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

RCTQSplitItemManager::RCTQSplitItemManager()
    : ViewManager("RCTQSplitItemManager")
{
}

RCTQSplitItemManager::~RCTQSplitItemManager() = default;

WEXAView *RCTQSplitItemManager::createView() { return new RCTQSplitItem(bridge()); }

WEXAShadowView *RCTQSplitItemManager::createShadowView() { return new WEXAShadowView("RCTQShadowSplitItem", VoItemShadowFlags); }

// The setters behind these props only store the value. RCTQSplitter copies `collapsible` and
// `stretchFactor` when it inserts the pane, so a later change does not by itself reach the
// splitter.
const WEXAPropConfig *RCTQSplitItemManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every view of this manager.
    static const WEXAPropTable table{
        {QStringLiteral("collapsible"), voProp("bool")},
        {QStringLiteral("stretchFactor"), voProp("int")},
        {QStringLiteral("initSize"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
