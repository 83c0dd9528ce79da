#include "rctqlabelmanager.h"
#include "rctqlabel.h"

RCTQLabelManager::RCTQLabelManager()
    : ViewManager("RCTQLabelManager")
{
}

RCTQLabelManager::~RCTQLabelManager() = default;

WEXAView *RCTQLabelManager::createView() { return new RCTQLabel(bridge()); }

WEXAShadowView *RCTQLabelManager::createShadowView() { return new RCTQShadowLabel; }

const WEXAPropConfig *RCTQLabelManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every label.
    static const WEXAPropTable table{
        {QStringLiteral("alignment"), {1, 2, 0, "Qt::Alignment", nullptr}},
        {QStringLiteral("indent"), {1, 0, 0, "int", nullptr}},
        {QStringLiteral("margin"), {1, 0, 0, "int", nullptr}},
        {QStringLiteral("openExternalLinks"), {1, 0, 0, "bool", nullptr}},
        {QStringLiteral("image"), {1, 0, 0, "QVariant", nullptr}},
        {QStringLiteral("movie"), {1, 0, 0, "QVariant", nullptr}},
        {QStringLiteral("scaledContents"), {1, 0, 0, "bool", nullptr}},
        {QStringLiteral("textShadow"), {1, 0, 0, "QString", nullptr}},
        {QStringLiteral("textFormat"), {1, 2, 0, "Qt::TextFormat", nullptr}},
        {QStringLiteral("textInteractionFlags"), {1, 2, 0, "Qt::TextInteractionFlags", nullptr}},
        {QStringLiteral("wordWrap"), {1, 0, 0, "bool", nullptr}},
        {QStringLiteral("onLinkActivated"), {4, 0, 0, "ZUDDirectEventBlock", "2linkActivated(const QString&)"}},
        {QStringLiteral("onLinkHovered"), {4, 0, 0, "ZUDDirectEventBlock", "2linkHovered(const QString&)"}},
        {QStringLiteral("mostRecentEventCount"), {1, 0, 0, "int", nullptr}},
        {QStringLiteral("elided"), {1, 0, 0, "bool", nullptr}},
    };
    if (list) {
        list->append(&table);
        return ViewManager::propConfig(key, list);
    }
    const auto it = table.constFind(key);
    return it != table.constEnd() ? &it.value() : ViewManager::propConfig(key, list);
}
