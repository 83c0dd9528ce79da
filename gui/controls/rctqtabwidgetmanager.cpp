/*
 * Makes tab widgets and their shadow views and describes their props and events. The current index
 * is a property of the manager, passed on to the view that voCurrentView yields, while the other
 * props are declared as plain or enum entries.
 */
#include "controls/rctqtabwidgetmanager.h"
#include "controls/rctqpages.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

RCTQTabWidgetManager::RCTQTabWidgetManager()
    : ViewManager("RCTQTabWidgetManager")
{
}

RCTQTabWidgetManager::~RCTQTabWidgetManager() = default;

WEXAView *RCTQTabWidgetManager::createView() { return new RCTQTabWidget(bridge()); }

WEXAShadowView *RCTQTabWidgetManager::createShadowView() { return new WEXAShadowView("ZUDShadowTabWidget", VoContainerShadowFlags); }

// Both event strings name signals with the index alone, without the data value that the tab bar's
// events add. The leading 2 is the code of Qt's SIGNAL() macro.
const WEXAPropConfig *RCTQTabWidgetManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every view of this manager.
    static const WEXAPropTable table{
        {QStringLiteral("currentIndex"), voManagerProp("int")},
        {QStringLiteral("documentMode"), voProp("bool")},
        {QStringLiteral("elideMode"), voEnumProp("Qt::TextElideMode")},
        {QStringLiteral("movable"), voProp("bool")},
        {QStringLiteral("tabPosition"), voEnumProp("QTabWidget::TabPosition")},
        {QStringLiteral("tabShape"), voEnumProp("QTabWidget::Shape")},
        {QStringLiteral("tabsClosable"), voProp("bool")},
        {QStringLiteral("usesScrollButtons"), voProp("bool")},
        {QStringLiteral("onCurrentChanged"), voEvent("2currentChanged(int)", VoProp::ControlledChange)},
        {QStringLiteral("onTabCloseRequested"), voEvent("2tabCloseRequested(int)")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

int RCTQTabWidgetManager::currentIndex() const
{
    const RCTQTabWidget *view = voCurrentView<RCTQTabWidget>(this);
    // No current view reads as 0, so a 0 does not prove that a first page exists.
    return view ? view->currentIndexJS() : 0;
}

void RCTQTabWidgetManager::setCurrentIndex(int index)
{
    // Without a current view the index is dropped, not kept for later.
    if (RCTQTabWidget *view = voCurrentView<RCTQTabWidget>(this))
        view->setCurrentIndexJS(index);
}
