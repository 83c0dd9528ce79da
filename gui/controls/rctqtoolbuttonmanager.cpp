/*
 * Creates script tool buttons and adds the few props that are particular to them, each naming a
 * property of the button by text.
 */
#include "controls/rctqtoolbuttonmanager.h"
#include "controls/rctqbuttons.h"
#include "core/kit/voguikit.h"

RCTQToolButtonManager::RCTQToolButtonManager()
    : RCTQAbstractButtonManager("RCTQToolButtonManager")
{
}

RCTQToolButtonManager::~RCTQToolButtonManager() = default;

WEXAView *RCTQToolButtonManager::createView() { return new RCTQToolButton(bridge(), 0x100); }

const WEXAPropConfig *RCTQToolButtonManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every one of these buttons.
    static const WEXAPropTable table{
        {QStringLiteral("autoRaise"), voProp("bool")},
        {QStringLiteral("arrowType"), voEnumProp("Qt::ArrowType")},
        {QStringLiteral("popupMode"), voEnumProp("QToolButton::ToolButtonPopupMode")},
        {QStringLiteral("toolButtonStyle"), voEnumProp("Qt::ToolButtonStyle")},
    };
    // The table goes through the button base class rather than straight to ViewManager, so the
    // props shared by all buttons stay reachable.
    return chainButtonProps(table, key, list);
}
