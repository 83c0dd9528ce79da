// The bar chart view: the queued build, the value range of grouped and
// stacked bars with negative values, set props, fixed ranges, a theme
// change that keeps the script's colours, mouse pass-through, pixels, and
// value-axis labels that read the value of their ticks, also while one chart's
// range grows and shrinks by many powers of ten, values that no axis
// shows: infinite ones and spans past a double's range, the axis's and the
// bars' labels as drawn for values of any size and sign, and a chart given
// data without a type.
#include "content/chart/rctqchartview.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtTest/QtTest>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QGraphicsTextItem>

#include <algorithm>
#include <cfloat>
#include <limits>

using namespace QtCharts;

namespace {

// The value axis's labels, which stand left of the plot area (the bars' own
// labels stand inside it and the categories' below it); with those that
// overlap a neighbour and are hidden, or without.
QList<QGraphicsTextItem *> valueLabels(QChart *chart, bool hiddenToo = false)
{
    QList<QGraphicsTextItem *> labels;
    const QList<QGraphicsItem *> items = chart->scene()->items();
    for (QGraphicsItem *item : items) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && (hiddenToo || text->isVisible()) && !text->toPlainText().isEmpty()
            && text->sceneBoundingRect().right() <= chart->plotArea().left() + 1)
            labels.append(text);
    }
    return labels;
}

// The texts of the value axis's shown labels, bottom to top.
QStringList shownValueLabels(QChart *chart)
{
    QList<QGraphicsTextItem *> labels = valueLabels(chart);
    std::sort(labels.begin(), labels.end(), [](QGraphicsTextItem *a, QGraphicsTextItem *b) {
        return a->sceneBoundingRect().center().y() > b->sceneBoundingRect().center().y();
    });
    QStringList texts;
    for (QGraphicsTextItem *label : qAsConst(labels))
        texts.append(label->toPlainText());
    return texts;
}

// The texts of the bars' shown value labels: those that are not in an
// axis's group of labels.
QStringList barLabels(QChart *chart)
{
    QStringList texts;
    const QList<QGraphicsItem *> items = chart->scene()->items();
    for (QGraphicsItem *item : items) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && !text->toPlainText().isEmpty()
            && !dynamic_cast<QGraphicsItemGroup *>(text->parentItem()))
            texts.append(text->toPlainText());
    }
    return texts;
}

// Whether the value axis shows two labels or more, each a number. Until Qt
// has laid out a new axis, its labels may be elided ("...").
bool labelsSettled(QChart *chart)
{
    const QList<QGraphicsTextItem *> labels = valueLabels(chart);
    return labels.size() >= 2 && std::all_of(labels.cbegin(), labels.cend(), [](QGraphicsTextItem *label) {
               bool number = false;
               label->toPlainText().toDouble(&number);
               return number;
           });
}

// Every shown label of the value axis stands where the axis has the value
// that it reads: a bar of 7 ends on the line labelled 7.
void checkLabelsReadTheirTicks(RCTQChartView *view)
{
    QChart *chart = view->chart();
    QTRY_VERIFY(labelsSettled(chart));
    const QRectF plot = chart->plotArea();
    const double perPixel = (view->valueAxis()->max() - view->valueAxis()->min()) / plot.height();
    const QList<QGraphicsTextItem *> labels = valueLabels(chart);
    for (QGraphicsTextItem *label : labels) {
        bool number = false;
        const double reads = label->toPlainText().toDouble(&number);
        QVERIFY2(number, qPrintable(QStringLiteral("label \"%1\"").arg(label->toPlainText())));
        const double at =
            chart->mapToValue(QPointF(plot.left(), label->sceneBoundingRect().center().y()), view->series()).y();
        QVERIFY2(qAbs(at - reads) <= 2 * perPixel,
                 qPrintable(QStringLiteral("label %1 at %2").arg(label->toPlainText()).arg(at)));
    }
}

} // namespace

class tst_RCTQChartView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void propTable();
    void oneBuildPerBurst();
    void invalidTypeKeepsChart_data();
    void invalidTypeKeepsChart();
    void noTypeWarnsOnce_data();
    void noTypeWarnsOnce();
    void valueRange_data();
    void valueRange();
    void fixedRange();
    void labelsReadTheirTicks_data();
    void labelsReadTheirTicks();
    void rangeGrowsAndShrinks();
    void valuesPastShowing_data();
    void valuesPastShowing();
    void axisLabelsShowValues_data();
    void axisLabelsShowValues();
    void labelsOnRandomRanges();
    void barLabelsShowValues_data();
    void barLabelsShowValues();
    void setPropsOnFewerSets();
    void fontSizeZeroKeepsFont();
    void themeKeepsScriptColours();
    void mousePassesToParent();
    void barsInPixels_data();
    void barsInPixels();

private:
    RCTQChartView *create(WexaTestKit &kit, const QVariantMap &props)
    {
        return m_views.create<RCTQChartView>(kit, 2, props);
    }
    bool update(WexaTestKit &kit, const QVariantMap &props) { return m_views.update(kit, 2, props); }
    static QVariantMap frame(int w = 300, int h = 200)
    {
        return {{"left", 0}, {"top", 0}, {"width", w}, {"height", h}};
    }

    ViewFixture m_views{QStringLiteral("RCTQChartView")};
    // What valuesPastShowing expects of the range: the one given, the one
    // shown before, or only a few ticks over whatever Qt holds.
    enum { Range, Kept, FewTicks };
};

void tst_RCTQChartView::initTestCase() { m_views.showHost(); }

void tst_RCTQChartView::propTable()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewManager *manager = kit.bridge()->uiManager()->managerForView(QStringLiteral("RCTQChartView"));
    QVERIFY(manager);
    WEXAPropTableList list;
    manager->propConfig(QString(), &list);
    const WEXAPropTable *own = list.value(0);
    QVERIFY(own);
    QStringList expected{"chartType", "labelsPosition", "minYValue", "maxYValue", "fontSize", "categories",
                         "datas", "props", "disableMouseEvent", "backgroundVisible", "backgroundColor",
                         "labelsColor", "theme"};
    expected.sort();
    QCOMPARE(own->keys(), expected);
    RCTQChartView view(nullptr);
    for (auto it = own->cbegin(); it != own->cend(); ++it) {
        QCOMPARE(it->kind, 1);
        const int index = view.metaObject()->indexOfProperty(it.key().toLatin1());
        QVERIFY2(index >= 0, qPrintable(it.key()));
        QCOMPARE(it->flags == 2, view.metaObject()->property(index).isEnumType());
        if (it.key().endsWith(QLatin1String("Color"))) {
            QCOMPARE(it->metaType, 67);
            QCOMPARE(QByteArray(it->typeName), QByteArray(QVariant::typeToName(67)));
        } else {
            QCOMPARE(it->metaType, 0);
        }
    }
}

void tst_RCTQChartView::oneBuildPerBurst()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // Type, data and categories in one batch: one chart with all of them.
    RCTQChartView *view = create(kit, {{"chartType", 2}, {"datas", QVariantList{QVariantList{1, 2}}},
                                       {"categories", QStringList{"a", "b"}}, {"style", frame()}});
    QVERIFY(view);
    QVERIFY(update(kit, {{"chartType", 1}}));
    QVERIFY(!view->series());
    QCoreApplication::processEvents();
    QAbstractBarSeries *series = view->series();
    QVERIFY(series);
    QCOMPARE(series->type(), QAbstractSeries::SeriesTypeBar); // grouped, built once
    QCOMPARE(view->chart()->series().size(), 1);
    QCOMPARE(series->count(), 1);
    QCOMPARE(view->categoryAxis()->categories(), QStringList({"a", "b"}));
    QCOMPARE(view->chart()->axes(Qt::Horizontal), QList<QAbstractAxis *>{view->categoryAxis()});
    QVERIFY(view->valueAxis());
    QTRY_COMPARE(shownValueLabels(view->chart()), QStringList({"0", "1", "2"}));
    QVERIFY(series->isLabelsVisible());
    QVERIFY(!view->chart()->legend()->isVisible());
    // Categories later go to the built axis in place.
    QVERIFY(update(kit, {{"categories", QStringList{"x", "y"}}}));
    QCOMPARE(view->categoryAxis()->categories(), QStringList({"x", "y"}));
}

void tst_RCTQChartView::invalidTypeKeepsChart_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("hi"); // of the data below, as the chart drawn stacks it
    QTest::newRow("grouped") << 1 << 3.0;
    QTest::newRow("stacked") << 2 << 5.0;
}

// An unknown type on a drawn chart: the chart stays as it is, and later
// data is drawn in it as its own kind of bars.
void tst_RCTQChartView::invalidTypeKeepsChart()
{
    QFETCH(int, type);
    QFETCH(double, hi);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", type}, {"datas", QVariantList{QVariantList{1}}}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->series() != nullptr; }));
    QAbstractBarSeries *series = view->series();
    WexaTestKit::clearLogs();
    QVERIFY(update(kit, {{"chartType", 3}}));
    QCoreApplication::processEvents();
    QCOMPARE(WexaTestKit::logCount(2, "chartview", "invalid chart type: 3 (1 bars or 2 stacked bars)"), 1);
    QCOMPARE(view->series(), series);
    QCOMPARE(view->chart()->series().size(), 1);
    QVERIFY(update(kit, {{"datas", QVariantList{QVariantList{2, 1}, QVariantList{3, 1}}}}));
    QCoreApplication::processEvents();
    QCOMPARE(view->series(), series);
    QCOMPARE(view->valueAxis()->max(), hi);
    QCOMPARE(WexaTestKit::logCount(2, "chartview"), 1);
}

void tst_RCTQChartView::noTypeWarnsOnce_data()
{
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<QVariantMap>("later"); // in a later batch, before the event loop runs
    QTest::addColumn<QString>("warning"); // empty: none
    const QVariantList rows{QVariantList{3, 1}, QVariantList{2, 4}};
    const auto noType = [](int type) {
        return QStringLiteral("chart has no type: chartType %1 is not 1 bars or 2 stacked bars; "
                              "its data is drawn once it is")
            .arg(type);
    };
    QTest::newRow("data, no type") << QVariantMap{{"datas", rows}} << QVariantMap() << noType(0);
    QTest::newRow("data, an unknown type") << QVariantMap{{"chartType", 3}, {"datas", rows}} << QVariantMap()
                                           << noType(3);
    QTest::newRow("an unknown type, no data") << QVariantMap{{"chartType", -1}} << QVariantMap() << noType(-1);
    QTest::newRow("data later, no type") << QVariantMap() << QVariantMap{{"datas", rows}} << noType(0);
    QTest::newRow("no data, no type") << QVariantMap{{"categories", QStringList{"a"}}} << QVariantMap()
                                      << QString();
    QTest::newRow("no rows, no type") << QVariantMap{{"datas", QVariantList()}} << QVariantMap() << QString();
    QTest::newRow("the type after the data") << QVariantMap{{"datas", rows}} << QVariantMap{{"chartType", 2}}
                                             << QString();
}

// A chart given data but no type (or one of no chart) draws nothing and
// says so once, however often its data changes; given a type, it draws the
// data it kept.
void tst_RCTQChartView::noTypeWarnsOnce()
{
    QFETCH(QVariantMap, props);
    QFETCH(QVariantMap, later);
    QFETCH(QString, warning);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    WexaTestKit::clearLogs();
    props.insert("style", frame());
    RCTQChartView *view = create(kit, props);
    QVERIFY(view);
    if (!later.isEmpty())
        QVERIFY(update(kit, later));
    QCoreApplication::processEvents();
    // The same props again, each batch with its turn of the event loop.
    for (int k = 0; k < 3; ++k) {
        QVERIFY(update(kit, props));
        if (!later.isEmpty())
            QVERIFY(update(kit, later));
        QCoreApplication::processEvents();
    }
    QCOMPARE(WexaTestKit::logCount(2, "chartview"), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QCOMPARE(WexaTestKit::logCount(2, "chartview", warning), 1);
    const int rows = props.value("datas", later.value("datas")).toList().size();
    if (view->series()) {
        QVERIFY(warning.isEmpty());
        QCOMPARE(view->series()->count(), rows);
        return;
    }
    // Another number of no chart is named once too; then a type draws the
    // rows kept, without a word.
    QVERIFY(update(kit, {{"chartType", 7}, {"datas", props.value("datas", later.value("datas"))}}));
    QCoreApplication::processEvents();
    QVERIFY(update(kit, {{"datas", props.value("datas", later.value("datas"))}}));
    QCoreApplication::processEvents();
    QCOMPARE(WexaTestKit::logCount(2, "chartview", "chart has no type: chartType 7 "), 1);
    WexaTestKit::clearLogs();
    QVERIFY(update(kit, {{"chartType", 1}}));
    QVERIFY(WexaTestKit::waitFor([view] { return view->series() != nullptr; }));
    QCOMPARE(view->series()->count(), rows);
    QCOMPARE(WexaTestKit::logCount(2, "chartview"), 0);
}

void tst_RCTQChartView::valueRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("datas");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<int>("sets");
    const auto rows = [](std::initializer_list<QVariantList> list) { return QVariantList(list.begin(), list.end()); };
    const QVariantList mixed = rows({{1, 5}, {3, -2}});
    QTest::newRow("grouped with a negative value") << 1 << mixed << -2.0 << 5.0 << 2;
    QTest::newRow("grouped, three rows") << 1 << rows({{4, -1}, {-2, 3}, {1, -5}}) << -5.0 << 4.0 << 3;
    // Stacked bars put a position's positive values on top of each other
    // upward from 0 and its negative ones downward: the range runs from the
    // lowest negative stack to the highest positive one, not over the sums.
    QTest::newRow("stacked, a negative below a positive") << 2 << mixed << -2.0 << 5.0 << 2;
    QTest::newRow("stacked, the positive stack higher than the sum")
        << 2 << rows({{5, 2}, {-3, 1}}) << -3.0 << 5.0 << 2;
    QTest::newRow("stacked, negative sums") << 2 << rows({{-1, 2}, {-3, 1}}) << -4.0 << 3.0 << 2;
    QTest::newRow("stacked, three rows") << 2 << rows({{4, -1}, {-2, 3}, {1, -5}}) << -6.0 << 5.0 << 3;
    QTest::newRow("stacked, all negative") << 2 << rows({{-1, -2}, {-3, -4}}) << -6.0 << 0.0 << 2;
    QTest::newRow("stacked, rows of other lengths") << 2 << rows({{2}, {-1, 6, 3}}) << -1.0 << 6.0 << 2;
    QTest::newRow("zeros") << 1 << QVariantList{QVariantList{0, 0}} << -0.5 << 0.5 << 1;
    QTest::newRow("stacked zeros") << 2 << QVariantList{QVariantList{0, 0}} << -0.5 << 0.5 << 1;
    QTest::newRow("nothing") << 1 << QVariantList{} << -0.5 << 0.5 << 0;
    QTest::newRow("not numbers, not rows") << 1 << QVariantList{QVariantList{"x", 2}, 7} << 0.0 << 2.0 << 2;
}

void tst_RCTQChartView::valueRange()
{
    QFETCH(int, type);
    QFETCH(QVariantList, datas);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(int, sets);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // Every bar, and with stacked bars every piece of it, lies inside the
    // value range.
    const auto coversEveryBar = [&](RCTQChartView *view) {
        QVector<qreal> up, down;
        const QList<QBarSet *> barSets = view->series()->barSets();
        for (QBarSet *set : barSets) {
            for (int k = 0; k < set->count(); ++k) {
                const qreal value = set->at(k);
                qreal from = 0;
                if (type == 2) {
                    up.resize(qMax(up.size(), k + 1));
                    down.resize(qMax(down.size(), k + 1));
                    qreal &stack = value < 0 ? down[k] : up[k];
                    from = stack;
                    stack += value;
                }
                const qreal axisMin = view->valueAxis()->min(), axisMax = view->valueAxis()->max();
                if (qMin(from, from + value) < axisMin || qMax(from, from + value) > axisMax) {
                    qWarning("bar %d of a set: %g to %g, range %g to %g", k, from, from + value, axisMin, axisMax);
                    return false;
                }
            }
        }
        return true;
    };
    // Built with the data: the range of Qt's default axes.
    RCTQChartView *built = create(kit, {{"chartType", type}, {"datas", datas}, {"style", frame()}});
    QVERIFY(built);
    QVERIFY(WexaTestKit::waitFor([built] { return built->valueAxis() != nullptr; }));
    QCOMPARE(built->series()->count(), sets);
    QVERIFY(coversEveryBar(built));
    // Data on a built chart rebuilds the sets and sets the range from them.
    RCTQChartView *view = m_views.create<RCTQChartView>(kit, 3, {{"chartType", type}, {"style", frame()}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->valueAxis() != nullptr; }));
    QVERIFY(m_views.update(kit, 3, {{"datas", datas}}));
    QCOMPARE(view->series()->count(), sets);
    QCOMPARE(view->valueAxis()->min(), lo);
    QCOMPARE(view->valueAxis()->max(), hi);
    QVERIFY(coversEveryBar(view));
}

void tst_RCTQChartView::fixedRange()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", 1}, {"minYValue", 0}, {"maxYValue", 100},
                                       {"datas", QVariantList{QVariantList{1, 500}}}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->valueAxis() != nullptr; }));
    QCOMPARE(view->valueAxis()->min(), 0.0);
    QCOMPARE(view->valueAxis()->max(), 100.0);
    QVERIFY(update(kit, {{"datas", QVariantList{QVariantList{-50, 7}}}}));
    QCOMPARE(view->valueAxis()->min(), 0.0);
    QCOMPARE(view->valueAxis()->max(), 100.0);
    // A min above the max is stored but not applied.
    QVERIFY(update(kit, {{"minYValue", 200}}));
    QCOMPARE(view->valueAxis()->min(), 0.0);
    QCOMPARE(view->valueAxis()->max(), 100.0);
}

void tst_RCTQChartView::labelsReadTheirTicks_data()
{
    QTest::addColumn<QVariantList>("datas");
    QTest::addColumn<int>("fixedMin");
    QTest::addColumn<int>("fixedMax");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    // The range from the data (Qt's default axes on the build, the view's
    // own range on a data change) or fixed by the script.
    const auto rows = [](const QVariantList &values) { return QVariantList{values}; };
    const struct
    {
        const char *name;
        double lo, hi;
    } ranges[] = {{"0..10", 0, 10}, {"0..7", 0, 7}, {"-4..6", -4, 6}, {"0..1", 0, 1}, {"0..1000000", 0, 1000000}};
    for (const auto &r : ranges) {
        QTest::addRow("%s from data", r.name) << rows({r.lo, r.hi}) << 0 << 0 << r.lo << r.hi;
        QTest::addRow("%s fixed", r.name) << rows({3}) << int(r.lo) << int(r.hi) << r.lo << r.hi;
    }
}

// Every label of the value axis reads the value of its tick, over a range
// from the build, from a data change or fixed by the script.
void tst_RCTQChartView::labelsReadTheirTicks()
{
    QFETCH(QVariantList, datas);
    QFETCH(int, fixedMin);
    QFETCH(int, fixedMax);
    QFETCH(double, lo);
    QFETCH(double, hi);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", 1}, {"minYValue", fixedMin}, {"maxYValue", fixedMax},
                                       {"categories", QStringList{"a", "b"}}, {"datas", datas},
                                       {"style", frame(300, 400)}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->valueAxis() != nullptr; }));
    for (const bool dataChanged : {false, true}) {
        if (dataChanged)
            QVERIFY(update(kit, {{"datas", datas}}));
        QCOMPARE(view->valueAxis()->min(), lo);
        QCOMPARE(view->valueAxis()->max(), hi);
        checkLabelsReadTheirTicks(view);
        if (QTest::currentTestFailed())
            return;
    }
}

// One chart whose range grows and shrinks by many powers of ten, through its
// data, through the fixed range and through a change between grouped and
// stacked bars: the ticks and their labels stay few at every moment, also
// right as the range changes (when Qt lays the axis out at once), and each
// label reads its tick.
void tst_RCTQChartView::rangeGrowsAndShrinks()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", 1}, {"categories", QStringList{"a", "b"}},
                                       {"datas", QVariantList{QVariantList{10, 1}}}, {"style", frame(300, 400)}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->valueAxis() != nullptr; }));
    QCOMPARE(view->valueAxis()->max(), 10.0);
    checkLabelsReadTheirTicks(view);
    if (QTest::currentTestFailed())
        return;

    // The most labels the axis had right after any change of its range. The
    // probe's connections end with it, before the view goes.
    int mostLabels = 0;
    QObject probe;
    QPointer<QValueAxis> watched;
    const auto watch = [&] {
        if (watched == view->valueAxis())
            return;
        watched = view->valueAxis();
        connect(watched, &QValueAxis::rangeChanged, &probe, [&mostLabels, view] {
            mostLabels = qMax(mostLabels, int(valueLabels(view->chart(), true).size()));
        });
    };
    watch();

    const auto rows = [](std::initializer_list<QVariant> values) { return QVariantList{QVariantList(values)}; };
    QVariantList ones;
    for (int k = 0; k < 40; ++k)
        ones.append(QVariant(QVariantList{1}));
    const struct
    {
        const char *what;
        QVariantMap props;
        double lo, hi;
    } steps[] = {
        {"data grows", {{"datas", rows({2000, 1})}}, 0, 2000},
        {"data shrinks", {{"datas", rows({7, 1})}}, 0, 7},
        {"data grows a millionfold", {{"datas", rows({1000000, 1})}}, 0, 1000000},
        {"data shrinks below 0", {{"datas", rows({-4, 6})}}, -4, 6},
        {"fixed range grows", {{"minYValue", 0}, {"maxYValue", 1000000}}, 0, 1000000},
        {"fixed range shrinks", {{"minYValue", 0}, {"maxYValue", 10}}, 0, 10},
        {"fixed range grows both ways", {{"minYValue", -500000}, {"maxYValue", 500000}}, -500000, 500000},
        // The max comes first (the props in the order of their names): the
        // range runs to 0 before the min of 0 ends the fixed range.
        {"fixed range dropped", {{"minYValue", 0}, {"maxYValue", 0}}, -500000, 0},
        {"data shrinks after a fixed range", {{"datas", rows({3, 1})}}, 0, 3},
        {"many rows of 1", {{"datas", ones}}, 0, 1},
        {"stacked", {{"chartType", 2}}, 0, 40},
        {"grouped again", {{"chartType", 1}}, 0, 1},
        {"data grows a millionfold again", {{"datas", rows({1000000, 1})}}, 0, 1000000},
    };
    for (const auto &step : steps) {
        mostLabels = 0;
        QVERIFY2(update(kit, step.props), step.what);
        // A queued rebuild; the axes it replaced, which Qt deletes later.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        watch();
        QVERIFY2(mostLabels <= 11, qPrintable(QStringLiteral("%1: %2 labels").arg(step.what).arg(mostLabels)));
        QCOMPARE(view->valueAxis()->min(), step.lo);
        QCOMPARE(view->valueAxis()->max(), step.hi);
        QVERIFY2((step.hi - step.lo) / view->valueAxis()->tickInterval() <= 10, step.what);
        QVERIFY2(valueLabels(view->chart(), true).size() <= 11, step.what);
        checkLabelsReadTheirTicks(view);
        if (QTest::currentTestFailed()) {
            qWarning("at: %s", step.what);
            return;
        }
    }
}

void tst_RCTQChartView::valuesPastShowing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("datas");
    QTest::addColumn<int>("expect"); // Range, Kept or FewTicks
    // The range (Range) after 0..1000000.
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    const double inf = qInf();
    const double nan = qQNaN();
    const auto rows = [](std::initializer_list<QVariantList> list) { return QVariantList(list.begin(), list.end()); };
    const struct
    {
        const char *name;
        QVariantList datas; // the rows: stacked, a position's values on top of each other
        int grouped, stacked;
        double lo, hi;
    } cases[] = {
        // Infinite values are left out of the range as NaN is.
        {"Infinity", rows({{inf}}), Range, Range, -0.5, 0.5},
        {"-Infinity", rows({{-inf}}), Range, Range, -0.5, 0.5},
        {"NaN", rows({{nan}}), Range, Range, -0.5, 0.5},
        {"-Infinity to Infinity", rows({{-inf, inf}}), Range, Range, -0.5, 0.5},
        {"Infinity and finite values", rows({{inf, 5}, {-inf, -3}}), Range, Range, -3, 5},
        {"NaN and finite values", rows({{nan, 5}, {3, -3}}), Range, Range, -3, 5},
        {"Infinity under a finite value", rows({{inf}, {4}}), Range, Range, 0, 4},
        // Ranges a double holds: shown, in a few steps.
        {"1e308", rows({{1e308}}), Range, Range, 0, 1e308},
        {"Number.MAX_VALUE", rows({{DBL_MAX}}), Range, Range, 0, DBL_MAX},
        {"-1e308", rows({{-1e308}}), Range, Range, -1e308, 0},
        {"1e308 twice", rows({{1e308}, {1e308}}), Range, Kept, 0, 1e308},
        // Spans of next to nothing: Qt keeps an end that hardly changes.
        {"1e-300", rows({{1e-300}}), FewTicks, FewTicks, 0, 0},
        {"-1e-300 to 1e-300", rows({{-1e-300, 1e-300}}), FewTicks, FewTicks, 0, 0},
        // A span past a double's range, or ticks counted from past it (from
        // the multiple of the step below -1.8e308): nothing is set.
        {"-Number.MAX_VALUE", rows({{-DBL_MAX}}), Kept, Kept, 0, 0},
        {"-1e308 to 1e308", rows({{-1e308, 1e308}}), Kept, Kept, 0, 0},
        {"-MAX_VALUE to MAX_VALUE", rows({{-DBL_MAX, DBL_MAX}, {1, inf}}), Kept, Kept, 0, 0},
    };
    for (const auto &c : cases) {
        QTest::addRow("grouped, %s", c.name) << 1 << c.datas << c.grouped << c.lo << c.hi;
        QTest::addRow("stacked, %s", c.name) << 2 << c.datas << c.stacked << c.lo << c.hi;
    }
}

// Values that no axis shows, after a range of a million: the chart takes
// them at once (the test ending is the proof), with a few ticks and labels,
// from the data or the script's props alike, and later data is shown as
// ever. Infinite values are left out of the range as NaN is; a range whose
// span a double does not hold is not set.
void tst_RCTQChartView::valuesPastShowing()
{
    QFETCH(int, type);
    QFETCH(QVariantList, datas);
    QFETCH(int, expect);
    QFETCH(double, lo);
    QFETCH(double, hi);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // Qt's five ticks, or few of a step.
    const auto fewTicks = [](RCTQChartView *view) {
        const QValueAxis *axis = view->valueAxis();
        const double step = axis->tickInterval();
        const int labels = valueLabels(view->chart(), true).size();
        const bool fixed = axis->tickType() == QValueAxis::TicksFixed && axis->tickCount() <= 24;
        if (!(fixed || (step > 0 && axis->max() / step - axis->min() / step <= 24)) || labels > 30) {
            qWarning("range %g to %g, step %g, %d labels", axis->min(), axis->max(), step, labels);
            return false;
        }
        return true;
    };
    // Built with them.
    RCTQChartView *built = create(kit, {{"chartType", type}, {"datas", datas}, {"style", frame(300, 400)}});
    QVERIFY(built);
    QVERIFY(WexaTestKit::waitFor([built] { return built->valueAxis() != nullptr; }));
    QVERIFY(!built->grab().isNull());
    QVERIFY(fewTicks(built));
    if (expect == Range) {
        QCOMPARE(built->valueAxis()->min(), lo);
        QCOMPARE(built->valueAxis()->max(), hi);
    }

    // After a range of a million, with the most labels Qt laid out as the
    // range changed.
    RCTQChartView *view = m_views.create<RCTQChartView>(
        kit, 3, {{"chartType", type}, {"datas", QVariantList{QVariantList{1000000, 1}}}, {"style", frame(300, 400)}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->valueAxis() != nullptr; }));
    QCOMPARE(view->valueAxis()->max(), 1000000.0);
    int mostLabels = 0;
    QObject probe;
    connect(view->valueAxis(), &QValueAxis::rangeChanged, &probe, [&mostLabels, view] {
        mostLabels = qMax(mostLabels, int(valueLabels(view->chart(), true).size()));
    });
    QVERIFY(m_views.update(kit, 3, {{"datas", datas}}));
    QVERIFY(!view->grab().isNull());
    QVERIFY2(mostLabels <= 30, qPrintable(QString::number(mostLabels)));
    QVERIFY(fewTicks(view));
    if (expect != FewTicks) {
        QCOMPARE(view->valueAxis()->min(), expect == Kept ? 0.0 : lo);
        QCOMPARE(view->valueAxis()->max(), expect == Kept ? 1000000.0 : hi);
    }

    // A fixed range of a million, then the values again: the fixed range
    // stays; once dropped, the data's.
    QVERIFY(m_views.update(kit, 3, {{"minYValue", -1000000}, {"maxYValue", 1000000}}));
    QVERIFY(m_views.update(kit, 3, {{"datas", datas}}));
    QCOMPARE(view->valueAxis()->min(), -1000000.0);
    QVERIFY(fewTicks(view));
    QVERIFY(m_views.update(kit, 3, {{"minYValue", 0}, {"maxYValue", 0}}));
    QVERIFY(m_views.update(kit, 3, {{"datas", datas}}));
    QVERIFY(!view->grab().isNull());
    QVERIFY(fewTicks(view));

    // Ordinary data afterwards is shown as ever.
    QVERIFY(m_views.update(kit, 3, {{"datas", QVariantList{QVariantList{7, 1}}}}));
    QCOMPARE(view->valueAxis()->min(), 0.0);
    QCOMPARE(view->valueAxis()->max(), 7.0);
    checkLabelsReadTheirTicks(view);
}

void tst_RCTQChartView::axisLabelsShowValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("datas");
    QTest::addColumn<int>("fixedMin");
    QTest::addColumn<int>("fixedMax");
    QTest::addColumn<QStringList>("labels"); // bottom to top
    const double two31 = 2147483648.0;
    const double two53 = 9007199254740992.0;
    const int intMin = std::numeric_limits<int>::min();
    const int intMax = std::numeric_limits<int>::max();
    const QStringList twoBillion{"0", "5e+08", "1e+09", "1.5e+09", "2e+09"};
    const struct
    {
        const char *name;
        QVariantList values; // one row: stacked bars stand apart, as grouped ones
        int fixedMin, fixedMax;
        QStringList labels;
    } cases[] = {
        {"small whole numbers", {7, 1}, 0, 0, {"0", "2", "4", "6"}},
        {"a count of 2", {2, 1}, 0, 0, {"0", "1", "2"}},
        {"fractions", {0.25, 0.5}, 0, 0, {"0", "0.1", "0.2", "0.3", "0.4", "0.5"}},
        {"negative fractions", {-0.3, 0.15}, 0, 0, {"-0.3", "-0.2", "-0.1", "0", "0.1"}},
        {"fractions over a span of 1", {-0.9, 0.3}, 0, 0, {"-0.5", "0"}},
        {"2^31 - 1", {two31 - 1}, 0, 0, twoBillion},
        {"2^31", {two31}, 0, 0, twoBillion},
        {"1.2e11", {1.2e11, 1}, 0, 0, {"0", "5e+10", "1e+11"}},
        {"-1.2e11", {-1.2e11, 1}, 0, 0, {"-1e+11", "-5e+10", "0"}},
        {"a hundred thousand", {100000}, 0, 0, {"0", "20000", "40000", "60000", "80000", "100000"}},
        {"2^53", {two53}, 0, 0, {"0", "2e+15", "4e+15", "6e+15", "8e+15"}},
        {"1e20", {1e20}, 0, 0, {"0", "2e+19", "4e+19", "6e+19", "8e+19", "1e+20"}},
        {"-1e300 to 1e300", {-1e300, 1e300}, 0, 0, {"-1e+300", "-5e+299", "0", "5e+299", "1e+300"}},
        {"-1.6e300 to 4e299", {-1.6e300, 4e299}, 0, 0, {"-1.5e+300", "-1e+300", "-5e+299", "0"}},
        // Qt adds the step to the lowest tick again and again: steps of 0.2
        // and 5e49 as doubles would reach -5.55e-17 and -2.08e+34 for 0.
        {"-0.7 to 0.1", {-0.7, 0.1}, 0, 0, {"-0.6", "-0.4", "-0.2", "0"}},
        {"-1.5e50 to 5e49", {-1.5e50, 5e49}, 0, 0, {"-1.5e+50", "-1e+50", "-5e+49", "0", "5e+49"}},
        {"fixed, all ints", {3}, intMin, intMax, {"-2e+09", "-1e+09", "0", "1e+09", "2e+09"}},
        {"fixed, below 2^31", {3}, 2147483000, intMax, {"2147483000", "2147483200", "2147483400", "2147483600"}},
    };
    for (const auto &c : cases) {
        QTest::addRow("grouped, %s", c.name) << 1 << QVariantList{QVariant(c.values)} << c.fixedMin << c.fixedMax
                                             << c.labels;
        QTest::addRow("stacked, %s", c.name) << 2 << QVariantList{QVariant(c.values)} << c.fixedMin << c.fixedMax
                                             << c.labels;
    }
}

// The value axis's labels as the chart draws them read the value of their
// ticks, in full or in the exponent form where that is shorter, for any
// finite range: built with it, and after a range of a million.
void tst_RCTQChartView::axisLabelsShowValues()
{
    QFETCH(int, type);
    QFETCH(QVariantList, datas);
    QFETCH(int, fixedMin);
    QFETCH(int, fixedMax);
    QFETCH(QStringList, labels);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", type}, {"minYValue", fixedMin}, {"maxYValue", fixedMax},
                                       {"datas", datas}, {"style", frame(300, 400)}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->valueAxis() != nullptr; }));
    QTRY_COMPARE(shownValueLabels(view->chart()), labels);
    checkLabelsReadTheirTicks(view);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(update(kit, {{"datas", QVariantList{QVariantList{1000000, 1}}}}));
    QVERIFY(update(kit, {{"datas", datas}}));
    QTRY_COMPARE(shownValueLabels(view->chart()), labels);
    checkLabelsReadTheirTicks(view);
}

// Ranges of random values of every magnitude and either sign, on one
// chart that turns between grouped and stacked bars. What the axis shows is
// held against the arithmetic of round steps: every label reads a multiple
// of the step, one step from the next, at its tick; 0 reads "0" where the
// range holds it; and the ticks reach within a step of both ends.
void tst_RCTQChartView::labelsOnRandomRanges()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", 1}, {"datas", QVariantList{QVariantList{1}}},
                                       {"style", frame(300, 400)}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->valueAxis() != nullptr; }));
    QRandomGenerator random(0x6c61626c);
    for (int round = 0; round < 60; ++round) {
        const double scale = std::pow(10.0, random.bounded(-300, 301));
        QVariantList values;
        for (int k = 0, count = 1 + random.bounded(3); k < count; ++k)
            values.append((random.generateDouble() * 20 - 10) * scale);
        QVERIFY(update(kit, {{"chartType", 1 + round % 2}, {"datas", QVariantList{QVariant(values)}}}));
        // A new type builds the chart on the event loop; Qt deletes the
        // axes it replaced later.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(labelsSettled(view->chart()));
        const QValueAxis *axis = view->valueAxis();
        // Qt draws no bars over a span of 1e-12 or less (its plot maps
        // every place to 0 then), but labels the axis all the same.
        if (axis->max() - axis->min() > 1e-11)
            checkLabelsReadTheirTicks(view);
        const QStringList labels = shownValueLabels(view->chart());
        const double step = axis->tickInterval();
        const QString what = QStringLiteral("round %1: %2 to %3, step %4, labels %5")
                                 .arg(round)
                                 .arg(axis->min())
                                 .arg(axis->max())
                                 .arg(step)
                                 .arg(labels.join(QLatin1Char(' ')));
        QVERIFY2(!QTest::currentTestFailed() && axis->tickType() == QValueAxis::TicksDynamic, qPrintable(what));
        QList<double> ticks;
        for (const QString &label : labels)
            ticks.append(label.toDouble());
        for (int k = 0; k < ticks.size(); ++k) {
            QVERIFY2(qAbs(ticks.at(k) / step - std::round(ticks.at(k) / step)) < 1e-9, qPrintable(what));
            if (k > 0)
                QVERIFY2(qAbs((ticks.at(k) - ticks.at(k - 1)) / step - 1) < 1e-9, qPrintable(what));
        }
        QVERIFY2(ticks.first() - axis->min() < step && axis->max() - ticks.last() < step, qPrintable(what));
        if (axis->min() <= 0 && axis->max() >= 0)
            QVERIFY2(labels.contains(QStringLiteral("0")), qPrintable(what));
    }
}

void tst_RCTQChartView::barLabelsShowValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    const struct
    {
        double value;
        const char *label;
    } cases[] = {
        {7, "7"},
        {-3, "-3"},
        {0.25, "0.25"},
        {0.1, "0.1"},
        {1234567, "1234567"},
        {2147483647, "2147483647"},
        {2147483648.0, "2147483648"},
        {1.2e11, "1.2e+11"},
        {-1.2e11, "-1.2e+11"},
        {9007199254740992.0, "9007199254740992"},
        {1e20, "1e+20"},
        {1e300, "1e+300"},
        {-1e300, "-1e+300"},
    };
    for (const auto &c : cases) {
        QTest::addRow("grouped, %s", c.label) << 1 << c.value << QString::fromLatin1(c.label);
        QTest::addRow("stacked, %s", c.label) << 2 << c.value << QString::fromLatin1(c.label);
    }
}

// A bar's value label shows its value in full, at every labelsPosition.
void tst_RCTQChartView::barLabelsShowValues()
{
    QFETCH(int, type);
    QFETCH(double, value);
    QFETCH(QString, label);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", type}, {"categories", QStringList{"a"}},
                                       {"datas", QVariantList{QVariantList{value}}}, {"style", frame(300, 400)}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->series() != nullptr; }));
    QTRY_COMPARE(barLabels(view->chart()), QStringList{label});
    for (const int position : {1, 2, 3}) {
        QVERIFY(update(kit, {{"labelsPosition", position}}));
        QCOMPARE(view->series()->labelsPosition(), QAbstractBarSeries::LabelsPosition(position));
        QTRY_COMPARE(barLabels(view->chart()), QStringList{label});
    }
}

void tst_RCTQChartView::setPropsOnFewerSets()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", 1},
                                       {"datas", QVariantList{QVariantList{1}, QVariantList{2}, QVariantList{3}}}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->series() != nullptr; }));
    const QColor themeColour = view->series()->barSets().at(2)->color();
    QVERIFY(update(kit, {{"props", QVariantList{QVariantMap{{"label", "first"}, {"color", "#ff0000"},
                                                            {"borderColor", "#00ff00"}, {"labelColor", "blue"}},
                                                QVariantMap{{"label", "second"}}}}}));
    const QList<QBarSet *> sets = view->series()->barSets();
    QCOMPARE(sets.at(0)->label(), QStringLiteral("first"));
    QCOMPARE(sets.at(0)->color(), QColor(Qt::red));
    QCOMPARE(sets.at(0)->borderColor(), QColor(Qt::green));
    QCOMPARE(sets.at(0)->labelColor(), QColor(Qt::blue));
    QCOMPARE(sets.at(1)->label(), QStringLiteral("second"));
    QCOMPARE(sets.at(2)->label(), QString());
    QCOMPARE(sets.at(2)->color(), themeColour);
}

void tst_RCTQChartView::fontSizeZeroKeepsFont()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", 1}, {"fontSize", 17}, {"datas", QVariantList{QVariantList{1}}},
                                       {"props", QVariantList{QVariantMap()}}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->series() != nullptr; }));
    QCOMPARE(view->categoryAxis()->labelsFont().pointSize(), 17);
    QCOMPARE(view->valueAxis()->labelsFont().pointSize(), 17);
    QCOMPARE(view->series()->barSets().at(0)->labelFont().pointSize(), 17);
    QVERIFY(update(kit, {{"fontSize", 0}}));
    QCOMPARE(view->categoryAxis()->labelsFont().pointSize(), 17);
    QVERIFY(update(kit, {{"datas", QVariantList{QVariantList{1}}}}));
    QVERIFY(view->series()->barSets().at(0)->labelFont().pointSize() != 17);
}

void tst_RCTQChartView::themeKeepsScriptColours()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", 1}, {"fontSize", 14}, {"backgroundColor", "#102030"},
                                       {"labelsColor", "#ff8000"},
                                       {"datas", QVariantList{QVariantList{1}, QVariantList{2}}},
                                       {"props", QVariantList{QVariantMap{{"color", "#00ff00"}}}}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->series() != nullptr; }));
    const QColor secondBefore = view->series()->barSets().at(1)->color();
    QVERIFY(update(kit, {{"theme", 2}}));
    QCOMPARE(int(view->getTheme()), 2);
    QCOMPARE(view->chart()->backgroundBrush().color(), QColor("#102030"));
    QCOMPARE(view->categoryAxis()->labelsColor(), QColor("#ff8000"));
    QCOMPARE(view->valueAxis()->labelsColor(), QColor("#ff8000"));
    QCOMPARE(view->valueAxis()->labelsFont().pointSize(), 14);
    QCOMPARE(view->series()->barSets().at(0)->color(), QColor(Qt::green));
    // A set without a script colour takes the new theme's.
    QVERIFY(view->series()->barSets().at(1)->color() != secondBefore);
    // A number no theme has changes nothing.
    QVERIFY(update(kit, {{"theme", 42}}));
    QCOMPARE(int(view->getTheme()), 2);
}

namespace {
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};
} // namespace

void tst_RCTQChartView::mousePassesToParent()
{
    PressRecorder parent;
    parent.resize(200, 200);
    RCTQChartView view(nullptr);
    view.setParent(&parent);
    view.resize(200, 200);
    // With a rubber band the chart takes presses itself.
    view.setRubberBand(QChartView::RectangleRubberBand);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QTest::mousePress(view.QGraphicsView::viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(parent.presses, 0);
    view.setDisableMouseEvent(true);
    QTest::mousePress(view.QGraphicsView::viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(parent.presses, 1);
}

void tst_RCTQChartView::barsInPixels_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("grouped") << 1;
    QTest::newRow("stacked") << 2;
}

void tst_RCTQChartView::barsInPixels()
{
    QFETCH(int, type);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // Red bars up, blue bars down: the positive set stands above the zero
    // line, the negative one below it.
    RCTQChartView *view = create(
        kit, {{"chartType", type}, {"style", frame(300, 240)}, {"backgroundColor", "#ffffff"},
              {"datas", QVariantList{QVariantList{4, 4}, QVariantList{-4, -4}}},
              {"props", QVariantList{QVariantMap{{"color", "#ff0000"}, {"borderColor", "#ff0000"}},
                                     QVariantMap{{"color", "#0000ff"}, {"borderColor", "#0000ff"}}}}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->series() != nullptr; }));
    QTest::qWait(50);
    const QImage image = view->grab().toImage();
    int redTop = image.height(), redBottom = -1, blueTop = image.height(), blueBottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) {
                redTop = qMin(redTop, y);
                redBottom = qMax(redBottom, y);
            } else if (qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60) {
                blueTop = qMin(blueTop, y);
                blueBottom = qMax(blueBottom, y);
            }
        }
    }
    QVERIFY2(redBottom > 20 && blueBottom > 20, "both sets drawn");
    QVERIFY2(redBottom <= blueTop + 2, qPrintable(QStringLiteral("red %1..%2 blue %3..%4")
                                                      .arg(redTop).arg(redBottom).arg(blueTop).arg(blueBottom)));
    // The range is symmetric (-4..4 both ways): the bars are as tall.
    QVERIFY(qAbs((redBottom - redTop) - (blueBottom - blueTop)) <= 3);
}

QTEST_MAIN(tst_RCTQChartView)
#include "tst_rctqchartview.moc"
