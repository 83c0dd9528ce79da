// The bar chart view: the queued build, the value range of grouped and
// stacked bars with negative values, set props, fixed ranges, a theme
// change that keeps the script's colours, mouse pass-through, pixels, and
// value-axis labels that read the value of their ticks.
#include "content/chart/rctqchartview.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtTest/QtTest>
#include <QtWidgets/QGraphicsTextItem>

using namespace QtCharts;

class tst_RCTQChartView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void propTable();
    void oneBuildPerBurst();
    void invalidTypeKeepsChart();
    void valueRange_data();
    void valueRange();
    void fixedRange();
    void labelsReadTheirTicks_data();
    void labelsReadTheirTicks();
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
    QCOMPARE(view->valueAxis()->labelFormat(), QStringLiteral("%d"));
    QVERIFY(series->isLabelsVisible());
    QVERIFY(!view->chart()->legend()->isVisible());
    // Categories later go to the built axis in place.
    QVERIFY(update(kit, {{"categories", QStringList{"x", "y"}}}));
    QCOMPARE(view->categoryAxis()->categories(), QStringList({"x", "y"}));
}

void tst_RCTQChartView::invalidTypeKeepsChart()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQChartView *view = create(kit, {{"chartType", 1}, {"datas", QVariantList{QVariantList{1}}}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->series() != nullptr; }));
    QAbstractBarSeries *series = view->series();
    WexaTestKit::clearLogs();
    QVERIFY(update(kit, {{"chartType", 3}}));
    QCoreApplication::processEvents();
    QCOMPARE(WexaTestKit::logCount(2, "chartview", "invalid chart type: 3"), 1);
    QCOMPARE(view->series(), series);
    QCOMPARE(view->chart()->series().size(), 1);
}

void tst_RCTQChartView::valueRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("datas");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<int>("sets");
    const QVariantList mixed{QVariantList{1, 5}, QVariantList{3, -2}};
    QTest::newRow("grouped with a negative value") << 1 << mixed << -2.0 << 5.0 << 2;
    QTest::newRow("stacked sums") << 2 << mixed << 0.0 << 4.0 << 2;
    QTest::newRow("stacked negative sums")
        << 2 << QVariantList{QVariantList{-1, 2}, QVariantList{-3, 1}} << -4.0 << 3.0 << 2;
    QTest::newRow("zeros") << 1 << QVariantList{QVariantList{0, 0}} << -0.5 << 0.5 << 1;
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
    RCTQChartView *view = create(kit, {{"chartType", type}, {"style", frame()}});
    QVERIFY(view);
    QVERIFY(WexaTestKit::waitFor([view] { return view->valueAxis() != nullptr; }));
    // Data on a built chart rebuilds the sets and sets the range from them.
    QVERIFY(update(kit, {{"datas", datas}}));
    QCOMPARE(view->series()->count(), sets);
    QCOMPARE(view->valueAxis()->min(), lo);
    QCOMPARE(view->valueAxis()->max(), hi);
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

// Every label of the value axis stands where the axis has the value that it
// reads: a bar of 7 ends on the line labelled 7.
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
        QChart *chart = view->chart();
        const auto valueLabels = [chart] {
            // The value axis's labels stand left of the plot area; the bars'
            // own labels inside it and the categories' below it.
            QList<QGraphicsTextItem *> labels;
            const QList<QGraphicsItem *> items = chart->scene()->items();
            for (QGraphicsItem *item : items) {
                auto *text = dynamic_cast<QGraphicsTextItem *>(item);
                if (text && text->isVisible() && !text->toPlainText().isEmpty()
                    && text->sceneBoundingRect().right() <= chart->plotArea().left() + 1)
                    labels.append(text);
            }
            return labels;
        };
        QTRY_VERIFY(valueLabels().size() >= 2);
        const QRectF plot = chart->plotArea();
        const double perPixel = (hi - lo) / plot.height();
        for (QGraphicsTextItem *label : valueLabels()) {
            bool number = false;
            const double reads = label->toPlainText().toDouble(&number);
            QVERIFY2(number, qPrintable(label->toPlainText()));
            const double at =
                chart->mapToValue(QPointF(plot.left(), label->sceneBoundingRect().center().y()), view->series()).y();
            QVERIFY2(qAbs(at - reads) <= 2 * perPixel,
                     qPrintable(QStringLiteral("label %1 at %2").arg(label->toPlainText()).arg(at)));
        }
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
