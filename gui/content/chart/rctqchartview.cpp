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
#include <QtCore/QLocale>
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

// The chart types, as the warnings about other numbers name them.
#define ChartTypes "1 bars or 2 stacked bars"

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

// The decimal exponent of a positive finite v: 3 for 1000 to 9999. log10
// alone may land just below a power of ten.
int decimalExponent(qreal v)
{
    int exponent = int(std::floor(std::log10(v)));
    if (std::pow(10.0, exponent + 1) <= v)
        ++exponent;
    return exponent;
}

// The step between the value axis's ticks over min..max: 1, 2 or 5 times a
// power of ten, for no more than five steps, and at least 1 over a range
// that holds two whole numbers, so that counts of 0..2 read 0, 1, 2 rather
// than 0.5 apart (-0.9..0.3 steps by 0.5); a range that is not finite or
// empty gets the step of 1. Each end is divided on its own, so that a span
// past a double's range (-1e308..1e308) still gets its few steps.
// Qt places the ticks by adding the step to the first one again and again.
// A step of 0.2 or 5e49 is not held exactly, and that running sum would
// miss 0 (landing at -5.55e-17 or -2.08e+34, labelled so): such a step is
// cut to 48 significant bits, whose few multiples a double holds exactly,
// and one unit more, so that it falls short of the round value by 4e-15 to
// 7e-15 of itself. No label shows that, and a tick at a range's end (0.5
// of 0..0.5) stays inside it. Whole steps below 2^48 are held exactly and
// stay: ranges away from 0 (the script's, of ints) have only those.
qreal tickIntervalOf(qreal min, qreal max)
{
    const qreal rough = max / 5 - min / 5;
    if (!(rough > 0) || !std::isfinite(rough) || (rough < 1 && std::floor(max) - std::ceil(min) >= 1))
        return 1;
    const qreal power = std::pow(10.0, decimalExponent(rough));
    qreal step = 10 * power;
    for (const qreal factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    int exponent = 0;
    const qreal units = std::ldexp(std::frexp(step, &exponent), 48);
    if (units == std::floor(units))
        return step;
    return std::ldexp(std::floor(units) - 1, exponent - 48);
}

// The printf format of the value axis's labels over min..max with ticks
// every spacing: "%.Ng", with N the significant digits that tell the ticks
// apart, and whole numbers in full (1500) unless their exponent form is
// shorter (2e+09, -1e+300), the choice Qt makes for the bars' labels too.
// Qt would print 120000000000 in full and then cut it to "1000000000..."
// to fit the axis. printf's %g takes the double itself: Qt hands "%d" a
// 64-bit integer that printf reads as an int (5e10 showed as -1539607552),
// and no integer holds 1e20.
QString labelFormatOf(qreal min, qreal max, qreal spacing)
{
    const qreal largest = qMax(qAbs(min), qAbs(max));
    if (!(spacing > 0) || !std::isfinite(spacing) || !(largest > 0) || !std::isfinite(largest))
        return QStringLiteral("%g");
    const int top = decimalExponent(largest);
    int digits = top - decimalExponent(spacing) + 1;
    // Qt's choice: the whole digits unless they outnumber the significant
    // ones by more than the exponent's four characters ("e+09").
    if (top + 1 <= digits + 4)
        digits = qMax(digits, top + 1);
    return QStringLiteral("%.%1g").arg(qBound(1, digits, 17));
}

// Whether the value axis may show min..max: finite ends in order, and a
// span a double can hold (Qt divides the axis's length by it).
bool showableRange(qreal min, qreal max)
{
    return std::isfinite(min) && std::isfinite(max) && min <= max && std::isfinite(max - min);
}

// Sets the step of the range that axis holds, with ticks on its multiples,
// when it gives few ticks there, and the labels' digits for its ticks.
void fitTickInterval(QValueAxis *axis)
{
    const qreal step = tickIntervalOf(axis->min(), axis->max());
    QString format;
    if (fewTicks(axis->min(), axis->max(), step)) {
        axis->setTickInterval(step);
        axis->setTickType(QValueAxis::TicksDynamic);
        format = labelFormatOf(axis->min(), axis->max(), step);
    } else {
        // A range of no such step (Qt's own, over values near a double's
        // limits): Qt's five ticks spread over it, at values of any
        // digits, shown with two digits more than tell them apart.
        axis->setTickType(QValueAxis::TicksFixed);
        const int gaps = qMax(1, axis->tickCount() - 1);
        format = labelFormatOf(axis->min(), axis->max(), (axis->max() / gaps - axis->min() / gaps) / 100);
    }
    // Qt lays the axis out again on every new format, even the same one.
    if (axis->labelFormat() != format)
        axis->setLabelFormat(format);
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
    scheduleMakeChart();
}

void RCTQChartView::scheduleMakeChart()
{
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
    const qreal step = tickIntervalOf(min, max);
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
    const qreal wider = qMax(step, tickIntervalOf(oldMin, oldMax));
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
    if (!m_series) {
        // Built, or told that it cannot be, once the burst of props is in:
        // the type may come after the data.
        scheduleMakeChart();
        return;
    }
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
    if (m_chartType == 1 || m_chartType == 2) {
        makeBarChart();
        return;
    }
    if (m_series) {
        // The chart drawn stays, and takes later data in place.
        wexa_warning(VoTag::ChartView, "invalid chart type: %d (" ChartTypes "): the chart drawn stays", m_chartType);
        return;
    }
    // Nothing is drawn. A chart without data and without a type is the
    // empty chart asked for; otherwise the script is told once for each
    // value, not on each of its data changes.
    if ((m_chartType == 0 && m_datas.toList().isEmpty()) || m_warnedType == m_chartType)
        return;
    m_warnedType = m_chartType;
    wexa_warning(VoTag::ChartView, "chart has no type: chartType %d is not " ChartTypes "; its data is drawn once it is",
                 m_chartType);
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
    // A bar's label shows its value in the fewest digits that give it back
    // (2147483647, 9007199254740992, 0.1, 1e+300), not Qt's six (2.14748e+09).
    series->setLabelsPrecision(QLocale::FloatingPointShortest);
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
    // Ticks on the multiples of their step, 0 among them.
    m_valueAxis->setTickAnchor(0);
    // The view sets its ranges through setValueRange, step first; a range
    // that Qt sets itself (a zoom) gets its step afterwards.
    connect(m_valueAxis, &QValueAxis::rangeChanged, this, [axis = m_valueAxis] { fitTickInterval(axis); });
    if (m_fontSize >= 1)
        m_valueAxis->setLabelsFont(m_labelsFont);
    if (m_labelsColor.isValid())
        m_valueAxis->setLabelsColor(m_labelsColor);
    // Ticks on round values, whatever sets the range:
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
    // The series' own kind: a chart whose type later turned to an unknown
    // number keeps drawing its bars as before.
    const bool stacked = series->type() == QAbstractSeries::SeriesTypeStackedBar;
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
            if (stacked && k == ups.size()) {
                ups.append(0);
                downs.append(0);
            }
            if (!std::isfinite(value))
                continue;
            if (stacked) {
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
