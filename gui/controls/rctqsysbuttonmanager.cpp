/*
 * Makes the title-bar button rows, with a size-hint shadow view, and lists their two switches.
 */
#include "controls/rctqsysbuttonmanager.h"
#include "controls/rctqsysbutton.h"
#include "core/kit/voguikit.h"

RCTQSysButtonManager::RCTQSysButtonManager()
    : ViewManager("RCTQSysButtonManager")
{
}

RCTQSysButtonManager::~RCTQSysButtonManager() = default;

WEXAView *RCTQSysButtonManager::createView() { return new RCTQSysButton; }

WEXAShadowView *RCTQSysButtonManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// Both keys match properties of RCTQSysButton. Restore has no switch of its own, as it follows
// maximize and the window's state; Close has none either.
const WEXAPropConfig *RCTQSysButtonManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every title-bar button row.
    static const WEXAPropTable table{
        {QStringLiteral("minimize"), voProp("bool")},
        {QStringLiteral("maximize"), voProp("bool")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
