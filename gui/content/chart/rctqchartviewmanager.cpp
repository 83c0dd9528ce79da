/*
 * Makes bar chart views for scripts while keeping the chart library out of this binary's links.
 * The first createView looks up the library's entry function, and later calls reuse that pointer
 * to build a chart for the manager's bridge. propConfig pairs script props with typed view
 * properties, so its rows have to agree with the Q_PROPERTY list of RCTQChartView.
 */
#include "content/chart/rctqchartviewmanager.h"
#include "core/kit/voarealibrary.h"
#include "core/kit/voguikit.h"

RCTQChartViewManager::RCTQChartViewManager()
    : ViewManager("RCTQChartViewManager")
{
}

RCTQChartViewManager::~RCTQChartViewManager() = default;

// The outcome of the lookup is kept for the life of the process, a failure included: after a null
// entry, later calls return null without another attempt.
WEXAView *RCTQChartViewManager::createView()
{
    // The chart library is loaded with the first chart (null when it cannot
    // be: the reason is logged once).
    static const auto entry = reinterpret_cast<RCTQChartViewEntry>(
        voAreaLibraryEntry(RCTQCHARTVIEW_LIBRARY, RCTQCHARTVIEW_ENTRY, VoTag::ChartView));
    return entry ? entry(bridge()) : nullptr;
}

WEXAShadowView *RCTQChartViewManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQChartViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every chart.
    static const WEXAPropTable table{
        {QStringLiteral("chartType"), voProp("int")},
        {QStringLiteral("labelsPosition"), voProp("int")},
        {QStringLiteral("minYValue"), voProp("int")},
        {QStringLiteral("maxYValue"), voProp("int")},
        {QStringLiteral("fontSize"), voProp("int")},
        {QStringLiteral("categories"), voProp("QStringList")},
        {QStringLiteral("datas"), voProp("QVariant")},
        {QStringLiteral("props"), voProp("QVariant")},
        {QStringLiteral("disableMouseEvent"), voProp("bool")},
        {QStringLiteral("backgroundVisible"), voProp("bool")},
        {QStringLiteral("backgroundColor"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QColor, "QColor", nullptr}},
        {QStringLiteral("labelsColor"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QColor, "QColor", nullptr}},
        {QStringLiteral("theme"), voEnumProp("ChartTheme")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}
