/*
 * Makes tab bars with a size-hint shadow view and describes their props and events. Most props are
 * plain entries, but currentIndex goes through the manager's own property to the view that
 * voCurrentView yields, where stale values can be refused.
 */
#include "controls/rctqtabbarmanager.h"
#include "controls/rctqtabbar.h"
#include "core/kit/voguikit.h"

RCTQTabBarManager::RCTQTabBarManager()
    : ViewManager("RCTQTabBarManager")
{
}

RCTQTabBarManager::~RCTQTabBarManager() = default;

WEXAView *RCTQTabBarManager::createView() { return new RCTQTabBar(bridge()); }

WEXAShadowView *RCTQTabBarManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// The event strings carry the 2 that Qt's SIGNAL() macro puts before a signature. Those with a
// QVariant name RCTQTabBar's own signals, not QTabBar's one-argument ones of the same name;
// tabMoved comes straight from QTabBar. Renaming a signal or changing its arguments means changing
// its string here too, as the compiler does not check it.
const WEXAPropConfig *RCTQTabBarManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every tab bar.
    static const WEXAPropTable table{
        {QStringLiteral("items"), voProp("QVariant")},
        {QStringLiteral("autoHide"), voProp("bool")},
        {QStringLiteral("changeCurrentOnDrag"), voProp("bool")},
        {QStringLiteral("currentIndex"), voManagerProp("int")},
        {QStringLiteral("documentMode"), voProp("bool")},
        {QStringLiteral("drawBase"), voProp("bool")},
        {QStringLiteral("elideMode"), voEnumProp("Qt::TextElideMode")},
        {QStringLiteral("expanding"), voProp("bool")},
        {QStringLiteral("movable"), voProp("bool")},
        {QStringLiteral("shape"), voEnumProp("QTabWidget::Shape")},
        {QStringLiteral("tabsClosable"), voProp("bool")},
        {QStringLiteral("usesScrollButtons"), voProp("bool")},
        {QStringLiteral("onCurrentChanged"), voEvent("2currentChanged(int,const QVariant&)", VoProp::ControlledChange)},
        {QStringLiteral("onTabBarClicked"), voEvent("2tabBarClicked(int,const QVariant&)")},
        {QStringLiteral("onTabBarDoubleClicked"), voEvent("2tabBarDoubleClicked(int,const QVariant&)")},
        {QStringLiteral("onTabCloseRequested"), voEvent("2tabCloseRequested(int,const QVariant&)")},
        {QStringLiteral("onTabContextMenu"), voEvent("2tabContextMenu(int,const QVariant&,const QVariant&)")},
        {QStringLiteral("onTabMoved"), voEvent("2tabMoved(int,int)")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

int RCTQTabBarManager::currentIndex() const
{
    const RCTQTabBar *view = voCurrentView<RCTQTabBar>(this);
    // This is the index last accepted from the script, which can differ from the tab the user has
    // since chosen.
    return view ? view->currentIndexJS() : 0;
}

void RCTQTabBarManager::setCurrentIndex(int index)
{
    if (RCTQTabBar *view = voCurrentView<RCTQTabBar>(this))
        view->setCurrentIndexJS(index);
}
