#include "controls/rctqcheckboxmanager.h"
#include "controls/rctqbuttons.h"
#include "core/kit/voguikit.h"

RCTQCheckBoxManager::RCTQCheckBoxManager()
    : RCTQAbstractButtonManager("RCTQCheckBoxManager")
{
}

RCTQCheckBoxManager::~RCTQCheckBoxManager() = default;

WEXAView *RCTQCheckBoxManager::createView() { return new RCTQCheckBox(bridge(), 0x100); }

const WEXAPropConfig *RCTQCheckBoxManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // No props of its own: every prop is common to all buttons.
    static const WEXAPropTable table;
    return chainButtonProps(table, key, list);
}
