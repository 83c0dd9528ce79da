#ifndef RCTQCHARTVIEW_H
#define RCTQCHARTVIEW_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <limits>

class WEXABridge;

namespace QtCharts {
class QAbstractBarSeries;
class QBarCategoryAxis;
class QValueAxis;
} // namespace QtCharts

// A script's bar chart: grouped (chart type 1) or stacked (2) bars of the
// rows in `datas`, one bar set per row, over the category names in
// `categories`, with a value axis whose labels read the value of their
// ticks. The chart is built on the event loop after the chart type changes,
// once per burst of changes, from the props stored so far; later data, set
// props, fonts, colours and range changes are applied to the built chart in
// place. A chart of any other type (0 until one is set) draws nothing and
// keeps its data until it has one; given data, it warns once for each such
// type.
// Made by RCTQChartViewManager and owned by the runtime; GUI thread.
class RCTQChartView : public QtCharts::QChartView, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(int chartType READ getChartType WRITE setChartType)
    Q_PROPERTY(int labelsPosition READ getLabelsPosition WRITE setLabelsPosition)
    Q_PROPERTY(int minYValue READ getMinYValue WRITE setMinYValue)
    Q_PROPERTY(int maxYValue READ getMaxYValue WRITE setMaxYValue)
    Q_PROPERTY(int fontSize READ getFontSize WRITE setFontSize)
    Q_PROPERTY(QStringList categories READ getCategories WRITE setCategories)
    Q_PROPERTY(QVariant datas READ getDatas WRITE setDatas)
    Q_PROPERTY(QVariant props READ getProps WRITE setProps)
    Q_PROPERTY(bool disableMouseEvent READ getDisableMouseEvent WRITE setDisableMouseEvent)
    Q_PROPERTY(bool backgroundVisible READ getBackgroundVisible WRITE setBackgroundVisible)
    Q_PROPERTY(QColor backgroundColor READ getBackgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor labelsColor READ getLabelsColor WRITE setLabelsColor)
    Q_PROPERTY(ChartTheme theme READ getTheme WRITE setTheme)
public:
    // The themes of Qt Charts, under the same numbers.
    enum ChartTheme : int {
        ChartThemeLight = QtCharts::QChart::ChartThemeLight,
        ChartThemeBlueCerulean = QtCharts::QChart::ChartThemeBlueCerulean,
        ChartThemeDark = QtCharts::QChart::ChartThemeDark,
        ChartThemeBrownSand = QtCharts::QChart::ChartThemeBrownSand,
        ChartThemeBlueNcs = QtCharts::QChart::ChartThemeBlueNcs,
        ChartThemeHighContrast = QtCharts::QChart::ChartThemeHighContrast,
        ChartThemeBlueIcy = QtCharts::QChart::ChartThemeBlueIcy,
        ChartThemeQt = QtCharts::QChart::ChartThemeQt,
    };
    Q_ENUM(ChartTheme)

    explicit RCTQChartView(WEXABridge *bridge);
    ~RCTQChartView() override;

    int getChartType() const { return m_chartType; }
    void setChartType(int type);
    int getLabelsPosition() const { return m_labelsPosition; }
    void setLabelsPosition(int position);
    int getMinYValue() const { return m_minYValue; }
    void setMinYValue(int value);
    int getMaxYValue() const { return m_maxYValue; }
    void setMaxYValue(int value);
    int getFontSize() const { return m_fontSize; }
    void setFontSize(int size);
    QStringList getCategories() const { return m_categories; }
    void setCategories(const QStringList &categories);
    QVariant getDatas() const { return m_datas; }
    void setDatas(const QVariant &datas);
    QVariant getProps() const { return m_props; }
    void setProps(const QVariant &props);
    bool getDisableMouseEvent() const { return m_disableMouseEvent; }
    void setDisableMouseEvent(bool disable) { m_disableMouseEvent = disable; }
    bool getBackgroundVisible() const;
    void setBackgroundVisible(bool visible);
    QColor getBackgroundColor() const;
    void setBackgroundColor(const QColor &color);
    QColor getLabelsColor() const { return m_labelsColor; }
    void setLabelsColor(const QColor &color);
    ChartTheme getTheme() const;
    void setTheme(ChartTheme theme);

    // The chart's current series and axes (null before the first build).
    QtCharts::QAbstractBarSeries *series() const { return m_series; }
    QtCharts::QBarCategoryAxis *categoryAxis() const { return m_categoryAxis; }
    QtCharts::QValueAxis *valueAxis() const { return m_valueAxis; }

protected:
    Q_INVOKABLE void makeChart();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Queues makeChart, once for a burst of prop changes.
    void scheduleMakeChart();
    void makeBarChart();
    void setBarData(QtCharts::QAbstractBarSeries *series);
    void setBarProps(QtCharts::QAbstractBarSeries *series);
    // Sets the value axis's range and its round tick step, for a
    // range that the axis can show in a few ticks; else sets nothing.
    void setValueRange(qreal min, qreal max);
    // The script's fixed range when it has one, else the data's.
    void applyValueRange();
    void applyLabelsFont();
    void applyLabelsColor();

    WEXABridge *m_bridge;
    int m_chartType = 0;
    // The type that "chart has no type" last named; at first none (no int
    // is this).
    qint64 m_warnedType = std::numeric_limits<qint64>::min();
    int m_labelsPosition = 0;
    int m_minYValue = 0;
    int m_maxYValue = 0;
    int m_fontSize = 0;
    QFont m_labelsFont;
    QtCharts::QAbstractBarSeries *m_series = nullptr; // owned by the chart
    QtCharts::QBarCategoryAxis *m_categoryAxis = nullptr; // owned by the chart
    QtCharts::QValueAxis *m_valueAxis = nullptr; // owned by the chart
    QStringList m_categories;
    QVariant m_datas;
    qreal m_dataMin = -0.5; // the range of the data's finite values
    qreal m_dataMax = 0.5;
    QVariant m_props;
    QColor m_labelsColor;
    QColor m_backgroundColor; // the script's, kept over theme changes
    bool m_makePending = false;
    bool m_disableMouseEvent = false;
};

#endif // RCTQCHARTVIEW_H
