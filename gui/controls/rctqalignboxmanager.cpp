/*
 * Creates align boxes for the script and describes their one property of their own, alignment;
 * other keys are chained to ViewManager.
 */
#include "controls/rctqalignboxmanager.h"
#include "controls/rctqalignbox.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

RCTQAlignBoxManager::RCTQAlignBoxManager()
    : ViewManager("RCTQAlignBoxManager")
{
}

RCTQAlignBoxManager::~RCTQAlignBoxManager() = default;

// The box starts without a parent widget and without a child to place.
WEXAView *RCTQAlignBoxManager::createView() { return new RCTQAlignBox(bridge()); }

WEXAShadowView *RCTQAlignBoxManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQAlignBoxManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every view of this manager.
    static const WEXAPropTable table{
        {QStringLiteral("alignment"), voProp("int")},
    };
    // The address of the static table stays valid after the call.
    return voChainProps<ViewManager>(table, this, key, list);
}
