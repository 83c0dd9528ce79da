/*
 * Creates push buttons for the runtime and declares the props they add to those of other buttons.
 */
#include "controls/rctqpushbuttonmanager.h"
#include "controls/rctqbuttons.h"
#include "core/kit/voguikit.h"

RCTQPushButtonManager::RCTQPushButtonManager()
    : RCTQAbstractButtonManager("RCTQPushButtonManager")
{
}

RCTQPushButtonManager::~RCTQPushButtonManager() = default;

WEXAView *RCTQPushButtonManager::createView() { return new RCTQPushButton(bridge(), 0x100); }

const WEXAPropConfig *RCTQPushButtonManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every one of these buttons.
    static const WEXAPropTable table{
        {QStringLiteral("autoDefault"), voProp("bool")},
        {QStringLiteral("default"), voProp("bool")},
        {QStringLiteral("flat"), voProp("bool")},
    };
    // Chained through the button base class, not straight to ViewManager as the progress bars do,
    // so the common button props stay reachable.
    return chainButtonProps(table, key, list);
}
