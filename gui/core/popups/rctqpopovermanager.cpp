/*
 * Creates popover views and opens or closes them for scripts. show() and hide() resolve the view
 * tag through popover() and then act at once, without the popover's delay; a tag that leads to no
 * popover leaves a warning and nothing else happens.
 */
#include "core/popups/rctqpopovermanager.h"

#include "core/kit/voguikit.h"
#include "core/popups/rctqpopover.h"

#include <wexabridge.h>
#include <wexalog.h>

namespace {
constexpr char PopoverTag[] = "popovermgr";
} // namespace

RCTQPopoverManager::RCTQPopoverManager()
    : ViewManager("RCTQPopoverManager")
{
}

RCTQPopoverManager::~RCTQPopoverManager() = default;

void RCTQPopoverManager::setBridge(WEXABridge *bridge) { ViewManager::setBridge(bridge); }

QVariant RCTQPopoverManager::getConstants() { return ViewManager::getConstants(); }

WEXAView *RCTQPopoverManager::createView() { return new RCTQPopover(bridge()); }

WEXAShadowView *RCTQPopoverManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQPopoverManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // The 2 before a signature is what Qt's SIGNAL() macro puts there; the rest has to match the
    // signal's declaration.
    static const WEXAPropTable table{
        {QStringLiteral("mode"), voProp("int")},
        {QStringLiteral("placement"), voProp("int")},
        {QStringLiteral("space"), voProp("int")},
        {QStringLiteral("delay"), voProp("int")},
        {QStringLiteral("onShow"), voEvent("2onShow()")},
        {QStringLiteral("onHide"), voEvent("2onHide()")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

RCTQPopover *RCTQPopoverManager::popover(const QVariant &reactTag) const
{
    const int tag = reactTag.toInt();
    // A missing bridge or UI manager, an unknown tag and a view of another type all end in the
    // same null result.
    WEXAView *view = bridge() && bridge()->uiManager() ? bridge()->uiManager()->findView(tag) : nullptr;
    auto *result = view ? qobject_cast<RCTQPopover *>(view->widget()) : nullptr;
    if (!result)
        wexa_warning(PopoverTag, "invalid popover view: %d", tag);
    return result;
}

void RCTQPopoverManager::show(const QVariant &reactTag)
{
    if (RCTQPopover *p = popover(reactTag))
        p->openNow(true);
}

void RCTQPopoverManager::hide(const QVariant &reactTag)
{
    if (RCTQPopover *p = popover(reactTag))
        p->closeNow(true);
}
