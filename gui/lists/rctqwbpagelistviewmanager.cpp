/*
 * Connects the page list view to the runtime: it makes the views, describes their script
 * properties and finds a view again by its tag. The property table pairs each script name with a
 * Qt property or signal of the view.
 */
#include "lists/rctqwbpagelistviewmanager.h"
#include "lists/listtags.h"
#include "lists/rctqwbpagelistview.h"
#include "core/kit/voguikit.h"

RCTQWBPageListViewManager::RCTQWBPageListViewManager()
    : ViewManager("RCTQWBPageListViewManager")
{
}

RCTQWBPageListViewManager::~RCTQWBPageListViewManager() = default;

WEXAView *RCTQWBPageListViewManager::createView() { return new RCTQWBPageListView(bridge()); }

WEXAShadowView *RCTQWBPageListViewManager::createShadowView()
{
    return ViewManager::createSizeHintShadowView(false);
}

// The first five keys repeat the view's Q_PROPERTY names. The leading 2 in the event entry is the
// code Qt's SIGNAL macro puts before a signature, so the rest must match activateItem(int,int)
// without spaces or parameter names.
const WEXAPropConfig *RCTQWBPageListViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every list.
    static const WEXAPropTable table{
        {QStringLiteral("courseWare"), voProp("QString")},
        {QStringLiteral("activePage"), voProp("int")},
        {QStringLiteral("hsceneSize"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QSize, "QSize", nullptr}},
        {QStringLiteral("vsceneSize"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QSize, "QSize", nullptr}},
        {QStringLiteral("sceneColor"),
         {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QColor, "QColor", nullptr}},
        {QStringLiteral("onActivate"), voEvent("2activateItem(int,int)")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

RCTQWBPageListView *RCTQWBPageListViewManager::getWBPageList(int reactTag) const
{
    return voFindView<RCTQWBPageListView>(this, reactTag, VoTag::WBPageListMgr);
}
