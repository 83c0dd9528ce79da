// libvogui loads the chart library, and with it Qt Charts, with the first
// chart: a process that loads the module library and draws no chart maps
// neither. Links the shared library, as the host does.
#include "core/voguientry.h"

#include "viewfixture.h"

#include <wexatestkit.h>

#include <QtCore/QFile>
#include <QtTest/QtTest>

namespace {

// Whether a loaded object's file name contains text (/proc/self/maps).
bool mapped(const char *text)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(text);
}

} // namespace

class tst_RCTQChartLazy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadedWithTheFirstChart();
};

void tst_RCTQChartLazy::loadedWithTheFirstChart()
{
    QVERIFY(!mapped("libQt5Charts"));
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    QVERIFY(kit.bridge()->findModule(QStringLiteral("RCTQChartViewManager")));
    QVERIFY(!mapped("libvoguichart"));
    QVERIFY(!mapped("libQt5Charts"));

    ViewFixture views(QStringLiteral("RCTQChartView"));
    views.showHost();
    WEXAView *view = views.create<WEXAView>(
        kit, 1, {{"categories", QStringList{"a", "b"}}, {"datas", QVariantList{QVariantList{1, 2}}}, {"theme", 2}});
    QVERIFY(view);
    QCOMPARE(QByteArray(view->widget()->metaObject()->className()), QByteArray("RCTQChartView"));
    QCOMPARE(view->widget()->property("theme").toInt(), 2);
    QVERIFY(mapped("libvoguichart"));
    QVERIFY(mapped("libQt5Charts"));
}

QTEST_MAIN(tst_RCTQChartLazy)
#include "tst_rctqchartlazy.moc"
