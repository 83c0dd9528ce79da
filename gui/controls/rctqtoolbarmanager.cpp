/*
 * Creates script tool bars, applies the style they share within a bridge, and sets the icon of the
 * overflow button once when the bar is made. Orientation is the one prop added here to those of
 * the base class.
 */
#include "controls/rctqtoolbarmanager.h"
#include "controls/rctqtoolbar.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>

#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>

RCTQToolBarManager::RCTQToolBarManager()
    : ViewManager("RCTQToolBarManager")
{
}

RCTQToolBarManager::~RCTQToolBarManager() = default;

WEXAView *RCTQToolBarManager::createView()
{
    auto *bar = new RCTQToolBar(bridge());
    if (RCTQToolBarStyle *style = voSharedChild(m_toolBarStyle, bridge(), [] { return new RCTQToolBarStyle; }))
        bar->setStyle(style);
    // The button is found by the object name Qt gives it; without a match the bar is returned as
    // it is. The option carries the button's layout direction.
    if (auto *button = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        QStyleOption option;
        option.initFrom(button);
        button->setIcon(button->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option));
    }
    return bar;
}

WEXAShadowView *RCTQToolBarManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQToolBarManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    static const WEXAPropTable table{
        {QStringLiteral("orientation"), voEnumProp("Qt::Orientation")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
