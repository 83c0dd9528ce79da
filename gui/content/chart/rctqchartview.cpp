#include "content/chart/rctqchartview.h"
#include "content/chart/rctqchartviewmanager.h"
#include "core/kit/voguikit.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QGraphicsLayout>

#include <cmath>

using namespace QtCharts;

namespace {

// Qt Charts knows four label positions; a script's other number stands at
// the centre rather than reaching the series as an enum value it lacks.
QAbstractBarSeries::LabelsPosition labelsPositionOf(int position)
{
    return position >= QAbstractBarSeries::LabelsCenter && position <= QAbstractBarSeries::LabelsOutsideEnd
               ? QAbstractBarSeries::LabelsPosition(position)
               : QAbstractBarSeries::LabelsCenter;
}

// The step between the value axis's ticks over a range of span: 1, 2 or 5
// times a power of ten, at least 1, for no more than five steps. Labels are
// whole numbers ("%d"), so ticks must be too: Qt's fixed five ticks over
// 0..7 would stand at 1.75, 3.5 and 5.25 and read 1, 3 and 5.
qreal wholeTickInterval(qreal span)
{
    const qreal rough = span / 5;
    if (!(rough > 1) || !std::isfinite(rough))
        return 1;
    const qreal power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const qreal factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    return 10 * power;
}

} // namespace

RCTQChartView::RCTQChartView(WEXABridge *bridge)
    : QChartView(static_cast<QWidget *>(nullptr))
    , WEXAView("RCTQChartView", this, 0x100)
    , m_bridge(bridge)
{
    // The layout may shrink the view freely.
    chart()->setMinimumSize(0, 0);
}

RCTQChartView::~RCTQChartView() = default;

void RCTQChartView::setChartType(int type)
{
    if (type == m_chartType)
        return;
    m_chartType = type;
    if (m_makePending)
        return;
    m_makePending = true;
    QMetaObject::invokeMethod(this, "makeChart", Qt::QueuedConnection);
}

void RCTQChartView::setLabelsPosition(int position)
{
    if (position == m_labelsPosition)
        return;
    m_labelsPosition = position;
    if (m_series)
        m_series->setLabelsPosition(labelsPositionOf(position));
}

void RCTQChartView::setMinYValue(int value)
{
    m_minYValue = value;
    if (m_valueAxis && m_minYValue < m_maxYValue)
        setValueRange(m_minYValue, m_maxYValue);
}

void RCTQChartView::setMaxYValue(int value)
{
    m_maxYValue = value;
    if (m_valueAxis && m_minYValue < m_maxYValue)
        setValueRange(m_minYValue, m_maxYValue);
}

void RCTQChartView::setValueRange(qreal min, qreal max)
{
    // The step first. Qt lays the axis out again the moment its range
    // changes, with the step it has then: the step of 0..10 over a new range
    // of 0..1000000 would make a million ticks and labels. A new step alone
    // only asks for a layout later, by when the range has followed.
    m_valueAxis->setTickInterval(wholeTickInterval(max - min));
    m_valueAxis->setRange(min, max);
}

void RCTQChartView::setFontSize(int size)
{
    m_fontSize = size;
    if (size < 1)
        return; // the font set before stays
    m_labelsFont = font();
    m_labelsFont.setPointSize(size);
    applyLabelsFont();
}

void RCTQChartView::applyLabelsFont()
{
    if (m_fontSize < 1)
        return;
    if (m_categoryAxis)
        m_categoryAxis->setLabelsFont(m_labelsFont);
    if (m_valueAxis)
        m_valueAxis->setLabelsFont(m_labelsFont);
    if (m_series) {
        const QList<QBarSet *> sets = m_series->barSets();
        for (QBarSet *set : sets)
            set->setLabelFont(m_labelsFont);
    }
}

void RCTQChartView::setCategories(const QStringList &categories)
{
    m_categories = categories;
    if (!m_categoryAxis)
        return;
    m_categoryAxis->clear();
    m_categoryAxis->append(categories);
}

void RCTQChartView::setDatas(const QVariant &datas)
{
    m_datas = datas;
    if (!m_series)
        return;
    m_series->clear();
    setBarData(m_series);
    setBarProps(m_series);
}

void RCTQChartView::setProps(const QVariant &props)
{
    m_props = props;
    if (m_series)
        setBarProps(m_series);
}

bool RCTQChartView::getBackgroundVisible() const { return chart()->isBackgroundVisible(); }

void RCTQChartView::setBackgroundVisible(bool visible) { chart()->setBackgroundVisible(visible); }

QColor RCTQChartView::getBackgroundColor() const { return chart()->backgroundBrush().color(); }

void RCTQChartView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    chart()->setBackgroundBrush(QBrush(color, Qt::SolidPattern));
}

void RCTQChartView::setLabelsColor(const QColor &color)
{
    m_labelsColor = color;
    applyLabelsColor();
}

void RCTQChartView::applyLabelsColor()
{
    if (m_categoryAxis)
        m_categoryAxis->setLabelsColor(m_labelsColor);
    if (m_valueAxis)
        m_valueAxis->setLabelsColor(m_labelsColor);
}

RCTQChartView::ChartTheme RCTQChartView::getTheme() const { return ChartTheme(chart()->theme()); }

void RCTQChartView::setTheme(ChartTheme theme)
{
    if (theme < ChartThemeLight || theme > ChartThemeQt)
        return; // not a theme Qt Charts has
    const bool backgroundVisible = chart()->isBackgroundVisible();
    chart()->setTheme(QChart::ChartTheme(theme));
    // A theme resets the background, the axis labels and the set colours;
    // what the script gave itself stays as it gave it, whatever the order in
    // which the props arrived.
    chart()->setBackgroundVisible(backgroundVisible);
    if (m_backgroundColor.isValid())
        chart()->setBackgroundBrush(QBrush(m_backgroundColor, Qt::SolidPattern));
    if (m_labelsColor.isValid())
        applyLabelsColor();
    applyLabelsFont();
    if (m_series)
        setBarProps(m_series);
}

void RCTQChartView::makeChart()
{
    m_makePending = false;
    if (m_chartType != 1 && m_chartType != 2) {
        wexa_warning(VoTag::ChartView, "invalid chart type: %d", m_chartType);
        return;
    }
    makeBarChart();
}

void RCTQChartView::makeBarChart()
{
    QChart *chart = this->chart();
    chart->removeAllSeries();
    m_series = nullptr;
    QAbstractBarSeries *series = m_chartType == 2 ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
                                                  : static_cast<QAbstractBarSeries *>(new QBarSeries);
    m_series = series;
    setBarData(series);
    setBarProps(series);
    series->setLabelsPosition(labelsPositionOf(m_labelsPosition));
    series->setLabelsVisible(true);

    chart->addSeries(series);
    chart->legend()->hide();
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);

    m_categoryAxis = new QBarCategoryAxis;
    if (!m_categories.isEmpty())
        m_categoryAxis->append(m_categories);

    // The default axes replace the former ones; the category axis then takes
    // the place of the default x axis.
    chart->createDefaultAxes();
    const QList<QAbstractAxis *> horizontal = chart->axes(Qt::Horizontal);
    for (QAbstractAxis *axis : horizontal) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->addAxis(m_categoryAxis, Qt::AlignBottom);
    series->attachAxis(m_categoryAxis);

    if (m_fontSize >= 1)
        m_categoryAxis->setLabelsFont(m_labelsFont);
    if (m_labelsColor.isValid())
        m_categoryAxis->setLabelsColor(m_labelsColor);
    m_categoryAxis->setGridLineVisible(false);

    m_valueAxis = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).value(0));
    if (!m_valueAxis)
        return;
    m_valueAxis->setLabelFormat(QStringLiteral("%d"));
    // Ticks on whole multiples of a whole step, whatever sets the range: the
    // default axes, the data, or the script's fixed range. The step comes
    // before the dynamic ticks, which would otherwise count from a step of 0.
    m_valueAxis->setTickInterval(wholeTickInterval(m_valueAxis->max() - m_valueAxis->min()));
    m_valueAxis->setTickAnchor(0);
    m_valueAxis->setTickType(QValueAxis::TicksDynamic);
    // The view sets its ranges through setValueRange, step first; a range
    // that Qt sets itself (a zoom) gets its step afterwards.
    connect(m_valueAxis, &QValueAxis::rangeChanged, this,
            [axis = m_valueAxis](qreal min, qreal max) { axis->setTickInterval(wholeTickInterval(max - min)); });
    if (m_fontSize >= 1)
        m_valueAxis->setLabelsFont(m_labelsFont);
    if (m_labelsColor.isValid())
        m_valueAxis->setLabelsColor(m_labelsColor);
    if (m_minYValue < m_maxYValue)
        setValueRange(m_minYValue, m_maxYValue);
}

void RCTQChartView::setBarData(QAbstractBarSeries *series)
{
    const QVariantList rows = m_datas.toList();
    // Stacked bars: Qt stacks the positive values of a position upward from
    // 0 and the negative ones downward, each apart, so a position reaches
    // from the sum of its negatives to the sum of its positives.
    QList<qreal> ups;
    QList<qreal> downs;
    qreal lo = 0;
    qreal hi = 0;
    for (const QVariant &row : rows) {
        auto *set = new QBarSet(QString());
        const QVariantList values = row.toList();
        for (int k = 0; k < values.size(); ++k) {
            const qreal value = values.at(k).toReal();
            if (m_chartType == 2) {
                if (k == ups.size()) {
                    ups.append(0);
                    downs.append(0);
                }
                (value < 0 ? downs[k] : ups[k]) += value;
            } else if (value < lo) {
                lo = value;
            } else if (value > hi) {
                hi = value;
            }
            set->append(value);
        }
        series->append(set);
    }
    for (qreal up : qAsConst(ups))
        hi = qMax(hi, up);
    for (qreal down : qAsConst(downs))
        lo = qMin(lo, down);
    if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    if (m_valueAxis) {
        if (m_minYValue < m_maxYValue)
            setValueRange(m_minYValue, m_maxYValue);
        else
            setValueRange(lo, hi);
    }
}

void RCTQChartView::setBarProps(QAbstractBarSeries *series)
{
    const QList<QBarSet *> sets = series->barSets();
    const QVariantList list = m_props.toList();
    const int count = qMin(sets.size(), list.size());
    for (int k = 0; k < count; ++k) {
        QBarSet *set = sets.at(k);
        const QVariantMap map = list.at(k).toMap();
        const QVariant label = map.value(QStringLiteral("label"));
        if (label.isValid())
            set->setLabel(label.toString());
        const QVariant color = map.value(QStringLiteral("color"));
        if (color.isValid())
            set->setColor(wexa_variant_to_color(color));
        const QVariant borderColor = map.value(QStringLiteral("borderColor"));
        if (borderColor.isValid())
            set->setBorderColor(wexa_variant_to_color(borderColor));
        const QVariant labelColor = map.value(QStringLiteral("labelColor"));
        if (labelColor.isValid())
            set->setLabelColor(wexa_variant_to_color(labelColor));
        if (m_fontSize >= 1)
            set->setLabelFont(m_labelsFont);
    }
}

void RCTQChartView::mousePressEvent(QMouseEvent *event)
{
    if (m_disableMouseEvent) {
        event->ignore(); // on to the parent widget
        return;
    }
    QChartView::mousePressEvent(event);
}

void RCTQChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_disableMouseEvent) {
        event->ignore();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void RCTQChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_disableMouseEvent) {
        event->ignore();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

// The chart library's entry (libvoguichart): only this library links Qt
// Charts.
extern "C" Q_DECL_EXPORT WEXAView *voguichart_view(WEXABridge *bridge) { return new RCTQChartView(bridge); }
