/*
 * Makes splitter views and their shadow views for the runtime and names the props a script may set
 * on them. A prop lookup goes from one static table through voChainProps, which is also given the
 * ViewManager base type.
 */
#include "controls/rctqsplittermanager.h"
#include "controls/rctqsplitter.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

RCTQSplitterManager::RCTQSplitterManager()
    : ViewManager("RCTQSplitterManager")
{
}

RCTQSplitterManager::~RCTQSplitterManager() = default;

// Each call makes a new view; the manager keeps no pointer to it.
WEXAView *RCTQSplitterManager::createView() { return new RCTQSplitter(bridge()); }

WEXAShadowView *RCTQSplitterManager::createShadowView() { return new WEXAShadowView("ZUDShadowSplitter", VoContainerShadowFlags); }

const WEXAPropConfig *RCTQSplitterManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every view of this manager.
    static const WEXAPropTable table{
        {QStringLiteral("childrenCollapsible"), voProp("bool")},
        {QStringLiteral("handleWidth"), voProp("int")},
        {QStringLiteral("opaqueResize"), voProp("bool")},
        {QStringLiteral("orientation"), voEnumProp("Qt::Orientation")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
