/*
 * Creates labels and their layout nodes and describes the label's props. Text takes a route of its
 * own: the table has no `text` entry, because the runtime writes it to RCTQShadowLabel, which
 * hands it to the label in processUpdatedProperties.
 */
#include "controls/rctqlabelmanager.h"
#include "controls/rctqlabel.h"
#include "core/kit/voguikit.h"

RCTQLabelManager::RCTQLabelManager()
    : ViewManager("RCTQLabelManager")
{
}

RCTQLabelManager::~RCTQLabelManager() = default;

WEXAView *RCTQLabelManager::createView() { return new RCTQLabel(bridge()); }

// A plain size-hint node would not do here, since this class is what stores the text and passes it
// to the label before measuring.
WEXAShadowView *RCTQLabelManager::createShadowView() { return new RCTQShadowLabel; }

// `image`, `movie`, `elided` and `mostRecentEventCount` are properties RCTQLabel declares itself;
// names such as `indent` and `wordWrap` come from QLabel.
const WEXAPropConfig *RCTQLabelManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every label. No entry names a
    // property that cannot be written: a text shadow has none.
    static const WEXAPropTable table{
        {QStringLiteral("alignment"), voEnumProp("Qt::Alignment")},
        {QStringLiteral("indent"), voProp("int")},
        {QStringLiteral("margin"), voProp("int")},
        {QStringLiteral("openExternalLinks"), voProp("bool")},
        {QStringLiteral("image"), voProp("QVariant")},
        {QStringLiteral("movie"), voProp("QVariant")},
        {QStringLiteral("scaledContents"), voProp("bool")},
        {QStringLiteral("textFormat"), voEnumProp("Qt::TextFormat")},
        {QStringLiteral("textInteractionFlags"), voEnumProp("Qt::TextInteractionFlags")},
        {QStringLiteral("wordWrap"), voProp("bool")},
        {QStringLiteral("onLinkActivated"), voEvent("2linkActivated(const QString&)")},
        {QStringLiteral("onLinkHovered"), voEvent("2linkHovered(const QString&)")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
        {QStringLiteral("elided"), voProp("bool")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
