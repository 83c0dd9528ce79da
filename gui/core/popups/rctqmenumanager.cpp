/*
 * Builds menus for scripts in two ways: as views of the script tree, and as context menus that
 * live for one show() call. Both take the style that setIconSize() stored, so a menu made before
 * that call keeps its default look. show() fills the menu before placing it, blocks in exec(), and
 * afterwards touches only guarded pointers and locals, since scripts run during the loop.
 */
#include "core/popups/rctqmenumanager.h"

#include "core/kit/voguikit.h"
#include "core/popups/rctqmenu.h"
#include "core/popups/rctqmenu_p.h"

#include <wexabridge.h>
#include <wexalog.h>

namespace {
constexpr char MenuTag[] = "menumgr";
} // namespace

RCTQMenuManager::RCTQMenuManager()
    : ViewManager("RCTQMenuManager")
{
}

RCTQMenuManager::~RCTQMenuManager() = default;

void RCTQMenuManager::setBridge(WEXABridge *bridge) { ViewManager::setBridge(bridge); }

QVariant RCTQMenuManager::getConstants() { return ViewManager::getConstants(); }

void RCTQMenuManager::invalidate() {}

QStyle *RCTQMenuManager::menuStyle() const { return m_menuStyle.data(); }

WEXAView *RCTQMenuManager::createView()
{
    auto *menu = new RCTQMenu(bridge(), nullptr);
    if (m_menuStyle)
        menu->setStyle(m_menuStyle);
    return menu;
}

WEXAShadowView *RCTQMenuManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQMenuManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Static, so the table is built on the first call and shared by later ones.
    static const WEXAPropTable table{
        {QStringLiteral("title"), voProp("QString")},
        {QStringLiteral("items"), voProp("QVariant")},
        {QStringLiteral("onTriggered"), voEvent("2triggered(const QVariant&)")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

void RCTQMenuManager::setIconSize(const QVariant &size)
{
    if (m_menuStyle) {
        wexa_warning(MenuTag, "menu style already exists!!!");
        return;
    }
    if (!bridge())
        return;
    // A style already hanging under the bridge is reused with the size it was made with; the size
    // given here counts only when none is found.
    RCTQMenuStyle *style = bridge()->findChild<RCTQMenuStyle *>();
    if (!style) {
        style = new RCTQMenuStyle(size.toInt());
        // The bridge deletes the style as its child, and the guarded m_menuStyle then turns null
        // by itself.
        style->setParent(bridge());
    }
    m_menuStyle = style;
}

void RCTQMenuManager::show(const QVariant &args, const QVariant &items, const QVariant &callback)
{
    const QVariantMap options = args.toMap();
    const QPoint pos(voOption(options, "x").toInt(), voOption(options, "y").toInt());
    const int anchor = voOption(options, "anchor").toInt();
    const QString qname = voOption(options, "qname").toString();

    // The menu has no parent: nothing the scripts remove takes it away
    // during the loop. The manager and the bridge may go, so they are
    // guarded too.
    QPointer<RCTQMenu> menu = new RCTQMenu(bridge(), nullptr);
    if (!qname.isEmpty())
        menu->setObjectName(qname);
    if (m_menuStyle)
        menu->setMenuStyle(m_menuStyle);
    menu->setItems(items);
    // The size hint depends on the items, so this has to follow setItems().
    const QPoint at = RCTQMenuGeometry::anchoredPos(pos, menu->sizeHint(), anchor);

    QPointer<WEXABridge> bridge(this->bridge());
    QAction *chosen = menu->exec(at, nullptr);
    QVariantList answer;
    // Read before the menu is deleted below. After a dismissal the list stays empty, but the
    // callback is still answered.
    if (chosen && menu)
        answer.append(chosen->data());
    delete menu.data();
    if (bridge)
        bridge->enqueueCallback(callback, answer);
}
