// libvogui loads the chart library, and with it Qt Charts, with the first
// chart: a process that loads the module library and draws no chart maps
// neither. Links the shared library, as the host does.
#include "core/voguientry.h"

#include "viewfixture.h"

#include "volazyload.h"

#include <wexatestkit.h>

#include <QtTest/QtTest>

class tst_RCTQChartLazy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadedWithTheFirstChart();
};

void tst_RCTQChartLazy::loadedWithTheFirstChart()
{
    WexaTestKit kit;
    QVERIFY(voLoadedWithout(kit, &wexa_load_module, "RCTQChartViewManager", {"libvoguichart", "libQt5Charts"}));

    ViewFixture views(QStringLiteral("RCTQChartView"));
    views.showHost();
    WEXAView *view = views.create<WEXAView>(
        kit, 1, {{"categories", QStringList{"a", "b"}}, {"datas", QVariantList{QVariantList{1, 2}}}, {"theme", 2}});
    QVERIFY(view);
    QCOMPARE(QByteArray(view->widget()->metaObject()->className()), QByteArray("RCTQChartView"));
    QCOMPARE(view->widget()->property("theme").toInt(), 2);
    QVERIFY(voAllMapped({"libvoguichart", "libQt5Charts"}));
}

QTEST_MAIN(tst_RCTQChartLazy)
#include "tst_rctqchartlazy.moc"
