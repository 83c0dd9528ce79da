/*
 * Turns a list of script records into a menu and reports the chosen entry's data. setItems()
 * clears the menu and calls processItem() for each record, which goes through setItems() again for
 * a nested list. Icons come separately: loadIcon() notes the URL on the entry and starts the load,
 * and imageLoaderCompletion() later finds the entries by that URL. A menu loads the icons of its
 * own entries and of the nested menus directly in it.
 */
#include "core/popups/rctqmenu.h"
#include "core/popups/rctqmenu_p.h"

#include <wexabridge.h>
#include <wexaimage.h>

#include <QtGui/QIcon>
#include <QtGui/QKeySequence>

namespace RCTQMenuGeometry {

// For a 200x100 menu at (500, 400), anchor 5 (1 + 4) leaves the corner at (500, 400), 10 (8 + 2)
// gives (300, 300), and 1 alone gives (400, 400), centred across.
QPoint anchoredPos(const QPoint &pos, const QSize &size, int anchor)
{
    if (anchor == 0)
        return pos;
    const int w = size.width();
    const int h = size.height();
    const int y = (anchor & 1) ? pos.y() : (anchor & 8) ? pos.y() - h : pos.y() - h / 2;
    const int x = (anchor & 4) ? pos.x() : (anchor & 2) ? pos.x() - w : pos.x() - w / 2;
    return QPoint(x, y);
}

} // namespace RCTQMenuGeometry

// ---- RCTQAction ----------------------------------------------------------------

RCTQAction::RCTQAction(QObject *parent)
    : QAction(parent)
    , WEXAObject("RCTQAction")
{
}

RCTQAction::RCTQAction(const QString &text, QObject *parent)
    : QAction(text, parent)
    , WEXAObject("RCTQAction")
{
}

RCTQAction::~RCTQAction() = default;

// ---- RCTQMenuStyle ---------------------------------------------------------------

RCTQMenuStyle::RCTQMenuStyle(int iconSize)
    : QProxyStyle()
    , WEXAObject("RCTQMenuIconStyle")
    , m_iconSize(iconSize)
{
}

int RCTQMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    const int proxied = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_SmallIconSize ? m_iconSize : proxied;
}

// ---- RCTQMenu ---------------------------------------------------------------------

RCTQMenu::RCTQMenu(WEXABridge *bridge, QWidget *parent)
    : QMenu(parent)
    , WEXAView("RCTQMenu", this, 0x100)
    , m_bridge(bridge)
{
    componentBridge = bridge;
    // Names QMenu's signal, because RCTQMenu declares one of the same name that carries the data.
    connect(this, &QMenu::triggered, this, &RCTQMenu::onTriggered);
}

RCTQMenu::~RCTQMenu()
{
    if (m_imageHandler) {
        // The release gives back just the menu's own reference. The handler may live on with
        // another holder, so it is detached first.
        disconnect(m_imageHandler, &ImageLoaderHandler::imageLoaderCompletion, this,
                   &RCTQMenu::imageLoaderCompletion);
        m_imageHandler->release();
    }
}

void RCTQMenu::setMenuStyle(QStyle *style)
{
    // QWidget::setStyle() does not take ownership, so the style must outlive the menu. Set it
    // before setItems(), because nested menus take it over when they are created.
    m_menuStyle = style;
    setStyle(style);
}

QList<RCTQMenu *> RCTQMenu::subMenus() const
{
    QList<RCTQMenu *> menus;
    for (const QPointer<RCTQMenu> &m : m_subMenus) {
        if (m)
            menus.append(m.data());
    }
    return menus;
}

QList<RCTQAction *> RCTQMenu::entries() const
{
    QList<RCTQAction *> actions;
    for (const QPointer<RCTQAction> &a : m_actions) {
        if (a)
            actions.append(a.data());
    }
    return actions;
}

void RCTQMenu::setItems(const QVariant &items)
{
    // QMenu::clear deletes the entries but not the nested menus, which are
    // only Qt children: free them too. Later, because the call may come
    // from one of their own signals.
    clear();
    for (const QPointer<RCTQMenu> &menu : qAsConst(m_subMenus)) {
        if (menu) {
            menu->hide();
            menu->deleteLater();
        }
    }
    m_subMenus.clear();
    m_actions.clear();
    // A value that cannot be converted to a list gives an empty one, which leaves the menu without
    // entries.
    const QVariantList list = items.toList();
    for (const QVariant &item : list)
        processItem(item);
    m_items = list;
}

void RCTQMenu::processItem(const QVariant &item)
{
    // Whatever is not a map, such as null or a string, becomes a separator.
    if (item.type() != QVariant::Map) {
        auto *separator = new RCTQAction(this);
        separator->setSeparator(true);
        addAction(separator);
        m_actions.append(separator);
        return;
    }
    const QVariantMap map = item.toMap();
    const QString text = map.value(QStringLiteral("text")).toString();
    if (map.contains(QStringLiteral("sub"))) {
        auto *menu = new RCTQMenu(m_bridge, this);
        // The style goes in before setItems(), so that it reaches the deeper levels too.
        if (m_menuStyle)
            menu->setMenuStyle(m_menuStyle);
        menu->setTitle(text);
        addMenu(menu);
        menu->setItems(map.value(QStringLiteral("sub")));
        m_subMenus.append(menu);
        if (map.contains(QStringLiteral("enabled")))
            menu->setEnabled(map.value(QStringLiteral("enabled")).toBool());
        if (map.contains(QStringLiteral("icon")))
            loadIcon(map.value(QStringLiteral("icon")), &menu->iconUrl);
        return;
    }
    auto *action = new RCTQAction(text, this);
    if (map.contains(QStringLiteral("enabled")))
        action->setEnabled(map.value(QStringLiteral("enabled")).toBool());
    // The key's presence alone makes the entry checkable; a value of false gives an unchecked
    // entry that can be checked.
    if (map.contains(QStringLiteral("checked"))) {
        action->setCheckable(true);
        action->setChecked(map.value(QStringLiteral("checked")).toBool());
    }
    const QString shortcut = map.value(QStringLiteral("shortcut")).toString();
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut, QKeySequence::NativeText));
    if (map.contains(QStringLiteral("shortcutContext")))
        action->setShortcutContext(Qt::ShortcutContext(map.value(QStringLiteral("shortcutContext")).toInt()));
    // Comes back through triggered(); a record without data yields an invalid QVariant.
    action->setData(map.value(QStringLiteral("data")));
    addAction(action);
    // Listed before its icon is requested, so that a completion arriving during that call would
    // already find the entry.
    m_actions.append(action);
    if (map.contains(QStringLiteral("icon")))
        loadIcon(map.value(QStringLiteral("icon")), &action->iconUrl);
}

void RCTQMenu::loadIcon(const QVariant &icon, QString *target)
{
    // The URL text is stored before loading starts, and even without a loader;
    // imageLoaderCompletion() compares it with the URL that the handler reports.
    const WEXAURLRequest request = WEXAImageSource::fromVariant(icon).request();
    *target = request.URL().toString();
    ImageLoader *loader = m_bridge ? m_bridge->imageLoader() : nullptr;
    if (!loader)
        return;
    if (!m_imageHandler) {
        // One handler for all icons of this menu; it holds one reference.
        m_imageHandler = new ImageLoaderHandler(false);
        connect(m_imageHandler, &ImageLoaderHandler::imageLoaderCompletion, this,
                &RCTQMenu::imageLoaderCompletion);
    }
    loader->loadImageWithURLRequest(request, m_imageHandler);
}

void RCTQMenu::onTriggered(QAction *action)
{
    Q_EMIT triggered(action ? action->data() : QVariant());
}

void RCTQMenu::imageLoaderCompletion(int, const QString &, const QString &url)
{
    // The error arguments are not looked at; a missing image ends the call. The bridge is tested
    // again because it may have gone since the load began.
    ImageLoader *loader = m_bridge ? m_bridge->imageLoader() : nullptr;
    WEXAImage *image = loader ? loader->queryImageForUrl(url) : nullptr;
    if (!image)
        return;
    const QIcon icon(image->pixmap());
    // Does not stop at the first match, because several entries may share one URL.
    for (RCTQMenu *menu : subMenus()) {
        if (menu->iconUrl == url)
            menu->setIcon(icon);
    }
    for (RCTQAction *action : entries()) {
        if (action->iconUrl == url)
            action->setIcon(icon);
    }
    // The icons hold their own pixmap, so the image can be released here.
    image->release();
}
