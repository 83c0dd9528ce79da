/*
 * Makes stacked widgets and their shadow views, and describes their props and events. Unlike the
 * other props, currentIndex is a property of the manager, whose accessors pass it on to the view
 * that voCurrentView yields.
 */
#include "controls/rctqstackedwidgetmanager.h"
#include "controls/rctqpages.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

RCTQStackedWidgetManager::RCTQStackedWidgetManager()
    : ViewManager("RCTQStackedWidgetManager")
{
}

RCTQStackedWidgetManager::~RCTQStackedWidgetManager() = default;

WEXAView *RCTQStackedWidgetManager::createView() { return new RCTQStackedWidget(bridge()); }

WEXAShadowView *RCTQStackedWidgetManager::createShadowView() { return new WEXAShadowView("ZUDShadowTabWidget", VoContainerShadowFlags); }

// The leading 2 in the event strings is the code Qt's SIGNAL() macro puts before a signature, so
// the rest must match the view's signal.
const WEXAPropConfig *RCTQStackedWidgetManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every view of this manager.
    static const WEXAPropTable table{
        {QStringLiteral("currentIndex"), voManagerProp("int")},
        {QStringLiteral("onCurrentChanged"), voEvent("2currentChanged(int)", VoProp::ControlledChange)},
        {QStringLiteral("onWidgetRemoved"), voEvent("2widgetRemoved(int)")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

int RCTQStackedWidgetManager::currentIndex() const
{
    const RCTQStackedWidget *view = voCurrentView<RCTQStackedWidget>(this);
    // With no current view the answer is 0, which is also a valid index.
    return view ? view->currentIndexJS() : 0;
}

void RCTQStackedWidgetManager::setCurrentIndex(int index)
{
    if (RCTQStackedWidget *view = voCurrentView<RCTQStackedWidget>(this))
        view->setCurrentIndexJS(index);
}
