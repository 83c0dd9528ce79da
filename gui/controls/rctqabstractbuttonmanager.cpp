/*
 * Describes the properties shared by the script's buttons and passes the manager-held values on to
 * the button being updated. A lookup tries a derived manager's own table first, then the common
 * table, which is chained to ViewManager. Getters and setters keep no state here: they fetch the
 * current view on every call, and without a button a getter gives a default and a setter does
 * nothing.
 */
#include "controls/rctqabstractbuttonmanager.h"
#include "controls/rctqabstractbutton.h"
#include "core/kit/voguikit.h"

RCTQAbstractButtonManager::RCTQAbstractButtonManager(const char *moduleName)
    : ViewManager(moduleName)
{
}

RCTQAbstractButtonManager::~RCTQAbstractButtonManager() = default;

WEXAShadowView *RCTQAbstractButtonManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQAbstractButtonManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every button.
    static const WEXAPropTable table{
        {QStringLiteral("checkable"), voProp("bool")},
        {QStringLiteral("checked"), voManagerProp("bool")},
        {QStringLiteral("down"), voProp("bool")},
        {QStringLiteral("autoExclusive"), voProp("bool")},
        {QStringLiteral("autoRepeat"), voProp("bool")},
        {QStringLiteral("autoRepeatDelay"), voProp("int")},
        {QStringLiteral("autoRepeatInterval"), voProp("int")},
        {QStringLiteral("icon"), voManagerProp("QVariant")},
        {QStringLiteral("iconSize"), voManagerProp("QSize")},
        {QStringLiteral("text"), voProp("QString")},
        {QStringLiteral("onClicked"), voEvent("2clicked(bool)")},
        {QStringLiteral("onPressed"), voEvent("2pressed()")},
        {QStringLiteral("onReleased"), voEvent("2released()")},
        {QStringLiteral("onToggled"), voEvent("2toggled(bool)", VoProp::ControlledChange)},
        {QStringLiteral("mostRecentEventCount"), voManagerProp("int")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

// Works in two modes: with a list it collects tables, without one it looks up a single key. The
// result can point into the given table, so that table must outlive its users; a function-local
// static does.
const WEXAPropConfig *RCTQAbstractButtonManager::chainButtonProps(const WEXAPropTable &table, const QString &key,
                                                                  WEXAPropTableList *list)
{
    // The null entry separates the own table from the common ones. The call is qualified on
    // purpose: a virtual call would land in the derived manager's override, which calls this
    // method again without end.
    if (list) {
        list->append(&table);
        list->append(nullptr);
        return RCTQAbstractButtonManager::propConfig(key, list);
    }
    // The own table is asked first, so an entry there hides a common one of the same name.
    const auto it = table.constFind(key);
    return it != table.constEnd() ? &it.value() : RCTQAbstractButtonManager::propConfig(key, nullptr);
}

bool RCTQAbstractButtonManager::getChecked() const
{
    // A missing view reads as unchecked.
    auto *button = voCurrentView<RCTQAbstractButton>(this);
    return button && button->isCheckedJS();
}

void RCTQAbstractButtonManager::setChecked(bool checked)
{
    if (auto *button = voCurrentView<RCTQAbstractButton>(this))
        button->setCheckedJS(checked);
}

int RCTQAbstractButtonManager::getMostRecentEventCount() const
{
    auto *button = voCurrentView<RCTQAbstractButton>(this);
    // Without a button the count is 0, the same as a plain zero count.
    return button ? button->getMostRecentEventCount() : 0;
}

void RCTQAbstractButtonManager::setMostRecentEventCount(int count)
{
    if (auto *button = voCurrentView<RCTQAbstractButton>(this))
        button->setMostRecentEventCount(count);
}

QVariant RCTQAbstractButtonManager::getIcon() const
{
    auto *button = voCurrentView<RCTQAbstractButton>(this);
    return button ? button->getIconJS() : QVariant();
}

void RCTQAbstractButtonManager::setIcon(const QVariant &icon)
{
    if (auto *button = voCurrentView<RCTQAbstractButton>(this))
        button->setIconJS(icon);
}

QVariant RCTQAbstractButtonManager::getIconSize() const
{
    auto *button = voCurrentView<RCTQAbstractButton>(this);
    return button ? button->getIconSizeJS() : QVariant();
}

void RCTQAbstractButtonManager::setIconSize(const QVariant &size)
{
    if (auto *button = voCurrentView<RCTQAbstractButton>(this))
        button->setIconSizeJS(size);
}
