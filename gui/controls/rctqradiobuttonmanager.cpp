#include "controls/rctqradiobuttonmanager.h"
#include "controls/rctqbuttons.h"
#include "core/kit/voguikit.h"

RCTQRadioButtonManager::RCTQRadioButtonManager()
    : RCTQAbstractButtonManager("RCTQRadioButtonManager")
{
}

RCTQRadioButtonManager::~RCTQRadioButtonManager() = default;

WEXAView *RCTQRadioButtonManager::createView() { return new RCTQRadioButton(bridge(), 0x100); }

const WEXAPropConfig *RCTQRadioButtonManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // No props of its own: every prop is common to all buttons.
    static const WEXAPropTable table;
    return chainButtonProps(table, key, list);
}
