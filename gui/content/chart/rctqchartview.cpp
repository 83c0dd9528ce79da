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

// The most ticks the value axis ever has: Qt lays out (and labels) every
// tick of a step at once, on the GUI thread.
constexpr qreal MaxTicks = 24;

// Whether an axis over min..max with ticks every step has few of them, and
// Qt reaches each: it counts from the multiple of the step at or below min
// (which must be a number, not an infinity) and adds the step until the max
// is passed, which a step too small for the values' magnitude would never
// do. Written so that NaN fails.
bool fewTicks(qreal min, qreal max, qreal step)
{
    const qreal magnitude = qMax(qAbs(min), qAbs(max));
    const qreal first = -std::ceil(-min / step) * step;
    return max / step - min / step <= MaxTicks && std::isfinite(first) && magnitude + step > magnitude;
}

// The step between the value axis's ticks over min..max: 1, 2 or 5 times a
// power of ten, at least 1, for no more than five steps. Labels are whole
// numbers ("%d"), so ticks must be too: Qt's fixed five ticks over 0..7
// would stand at 1.75, 3.5 and 5.25 and read 1, 3 and 5. Each end is
// divided on its own, so that a span past a double's range
// (-1e308..1e308) still gets its few steps; a range that is not finite gets
// the step of 1.
qreal wholeTickInterval(qreal min, qreal max)
{
    const qreal rough = max / 5 - min / 5;
    if (!(rough > 1) || !std::isfinite(rough))
        return 1;
    const qreal power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const qreal factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    return 10 * power;
}

// Whether the value axis may show min..max: finite ends in order, and a
// span a double can hold (Qt divides the axis's length by it).
bool showableRange(qreal min, qreal max)
{
    return std::isfinite(min) && std::isfinite(max) && min <= max && std::isfinite(max - min);
}

// Sets the step of the range that axis holds, with ticks on its whole
// multiples (labels are whole numbers), when it gives few ticks there.
void fitTickInterval(QValueAxis *axis)
{
    const qreal step = wholeTickInterval(axis->min(), axis->max());
    if (fewTicks(axis->min(), axis->max(), step)) {
        axis->setTickInterval(step);
        axis->setTickType(QValueAxis::TicksDynamic);
    } else {
        // A range of no such step (Qt's own, over values near a double's
        // limits): Qt's five ticks spread over it.
        axis->setTickType(QValueAxis::TicksFixed);
    }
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
    // Nothing is set for a range the axis cannot show in a few ticks: Qt
    // refuses an end that is not finite, lays a span past a double's range
    // out at a scale of 0, and counts ticks from beyond a double's range
    // near its limits. The range shown before stays, with its step.
    const qreal step = wholeTickInterval(min, max);
    if (!showableRange(min, max) || !fewTicks(min, max, step))
        return;
    // The step first. Qt lays the axis out again the moment its range
    // changes, with the step it has then: the step of 0..10 over a new range
    // of 0..1000000 would make a million ticks and labels. A new step alone
    // only asks for a layout later, by when the range has followed. The
    // step of the wider of the two ranges is few over either; where it
    // cannot be (a range of Qt's own), Qt's five ticks stand in during the
    // change. The step of the range Qt then holds (it keeps an end that
    // hardly changes) follows.
    const qreal oldMin = m_valueAxis->min();
    const qreal oldMax = m_valueAxis->max();
    const qreal wider = qMax(step, wholeTickInterval(oldMin, oldMax));
    if (fewTicks(oldMin, oldMax, wider) && fewTicks(min, max, wider))
        m_valueAxis->setTickInterval(wider);
    else
        m_valueAxis->setTickType(QValueAxis::TicksFixed);
    m_valueAxis->setRange(min, max);
    fitTickInterval(m_valueAxis);
}

void RCTQChartView::applyValueRange()
{
    if (!m_valueAxis)
        return;
    if (m_minYValue < m_maxYValue)
        setValueRange(m_minYValue, m_maxYValue);
    else
        setValueRange(m_dataMin, m_dataMax);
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
    applyValueRange();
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
    m_valueAxis = nullptr; // the default axes below replace it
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
    m_valueAxis->setTickAnchor(0);
    // The view sets its ranges through setValueRange, step first; a range
    // that Qt sets itself (a zoom) gets its step afterwards.
    connect(m_valueAxis, &QValueAxis::rangeChanged, this, [axis = m_valueAxis] { fitTickInterval(axis); });
    if (m_fontSize >= 1)
        m_valueAxis->setLabelsFont(m_labelsFont);
    if (m_labelsColor.isValid())
        m_valueAxis->setLabelsColor(m_labelsColor);
    // Ticks on whole multiples of a whole step, whatever sets the range:
    // the data (as on a data change, rather than Qt's default, which takes
    // in every value, infinite ones too) or the script's fixed range.
    fitTickInterval(m_valueAxis);
    applyValueRange();
}

void RCTQChartView::setBarData(QAbstractBarSeries *series)
{
    const QVariantList rows = m_datas.toList();
    // Stacked bars: Qt stacks the positive values of a position upward from
    // 0 and the negative ones downward, each apart, so a position reaches
    // from the sum of its negatives to the sum of its positives.
    // Values that are not finite (NaN, Infinity) are left out of the range:
    // no axis shows their bars whole.
    QList<qreal> ups;
    QList<qreal> downs;
    qreal lo = 0;
    qreal hi = 0;
    for (const QVariant &row : rows) {
        auto *set = new QBarSet(QString());
        const QVariantList values = row.toList();
        for (int k = 0; k < values.size(); ++k) {
            const qreal value = values.at(k).toReal();
            set->append(value);
            if (m_chartType == 2 && k == ups.size()) {
                ups.append(0);
                downs.append(0);
            }
            if (!std::isfinite(value))
                continue;
            if (m_chartType == 2) {
                (value < 0 ? downs[k] : ups[k]) += value;
            } else {
                lo = qMin(lo, value);
                hi = qMax(hi, value);
            }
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
    // A stack past a double's range sums to an infinity, which
    // setValueRange does not show.
    m_dataMin = lo;
    m_dataMax = hi;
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
