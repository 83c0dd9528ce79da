// The script's Lottie view and its manager: props, the finish event, loops
// switched during play, the playback methods and tags of other views.
#include "lottiefixtures.h"

#include "content/lottie/rctqlottieview.h"
#include "content/lottie/rctqlottieviewmanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>

using namespace Lf;

class tst_RCTQLottieView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void propTable();
    void playsOnceAndFinishes();
    void loopSwitchedOffDuringPlay();
    void methods();
    void invalidTags_data();
    void invalidTags();

private:
    RCTQLottieView *create(WexaTestKit &kit, int tag, const QVariantMap &props)
    {
        return m_views.create<RCTQLottieView>(kit, tag, props);
    }
    int finishes(WexaTestKit &kit)
    {
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, QStringLiteral("onAnimationFinish")).size();
    }

    ViewFixture m_views{QStringLiteral("RCTQLottieView")};
};

namespace {

// Three frames at 100 frames per second: a play lasts about 30 ms.
QString shortAnimation()
{
    return QString::fromUtf8(document(QJsonArray{shapeLayer({group({ellipse({32, 32}, {40, 40}), fill(0, 0.6, 1)})})},
                                      {{"fr", 100}, {"ip", 0}, {"op", 2}}));
}

} // namespace

void tst_RCTQLottieView::initTestCase() { m_views.showHost(); }

void tst_RCTQLottieView::propTable()
{
    RCTQLottieViewManager manager;
    const QStringList props{"resizeMode", "speed", "loop", "autoPlay", "sourceName", "sourceJson"};
    for (const QString &prop : props) {
        const WEXAPropConfig *config = manager.propConfig(prop, nullptr);
        QVERIFY2(config && config->kind == 1, qPrintable(prop));
    }
    const WEXAPropConfig *event = manager.propConfig(QStringLiteral("onAnimationFinish"), nullptr);
    QVERIFY(event);
    QCOMPARE(event->kind, 4);
    QCOMPARE(QByteArray(event->extra), QByteArray("2onAnimationFinish()"));
}

void tst_RCTQLottieView::playsOnceAndFinishes()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQLottieView *view = create(kit, 2, {{"sourceJson", shortAnimation()}, {"sourceName", "dot"},
                                           {"speed", 2}, {"resizeMode", "cover"}, {"onAnimationFinish", true},
                                           {"style", QVariantMap{{"width", 64}, {"height", 64}}}});
    QVERIFY(view);
    // Loaded from the event loop, not during the update.
    QCOMPARE(view->status(), LottieAnimation::Null);
    QTRY_COMPARE(finishes(kit), 1);
    QCOMPARE(view->status(), LottieAnimation::Ready);
    QCOMPARE(view->sourceName(), QStringLiteral("dot"));
    QCOMPARE(view->property("speed").toDouble(), 1.0);
    QCOMPARE(view->property("resizeMode").toString(), QString());
    QTest::qWait(100);
    QCOMPARE(finishes(kit), 1);
    // reset then play plays again, once.
    kit.call(kit.module<RCTQLottieViewManager>(), "reset", {2});
    kit.call(kit.module<RCTQLottieViewManager>(), "play", {2, 10, 20});
    QTRY_COMPARE(finishes(kit), 2);
}

void tst_RCTQLottieView::loopSwitchedOffDuringPlay()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQLottieView *view = create(kit, 2, {{"sourceJson", shortAnimation()}, {"loop", true}, {"onAnimationFinish", true},
                                           {"style", QVariantMap{{"width", 64}, {"height", 64}}}});
    QVERIFY(view);
    QTRY_COMPARE(view->status(), LottieAnimation::Ready);
    QVERIFY(view->property("loop").toBool());
    QTest::qWait(150);
    QCOMPARE(finishes(kit), 0);
    QVERIFY(view->isPlaying());
    QVERIFY(m_views.update(kit, 2, {{"loop", false}}));
    QTRY_COMPARE(finishes(kit), 1);
    QVERIFY(!view->isPlaying());
}

void tst_RCTQLottieView::methods()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQLottieViewManager>();
    RCTQLottieView *view = create(kit, 2, {{"sourceJson", shortAnimation()}, {"autoPlay", false}, {"loop", true},
                                           {"style", QVariantMap{{"width", 64}, {"height", 64}}}});
    QVERIFY(view);
    QTRY_COMPARE(view->status(), LottieAnimation::Ready);
    QVERIFY(!view->isPlaying());
    QVERIFY(kit.call(manager, "resume", {2}).ok);
    QVERIFY(view->isPlaying());
    QVERIFY(kit.call(manager, "pause", {2}).ok);
    QVERIFY(!view->isPlaying());
    QVERIFY(kit.call(manager, "play", {2, QVariant(), QVariant()}).ok);
    QVERIFY(view->isPlaying());
    QVERIFY(kit.call(manager, "reset", {2}).ok);
    QVERIFY(!view->isPlaying());
    QCOMPARE(view->currentFrame(), 0);
    QCOMPARE(manager->getLottieView(2), view);
}

void tst_RCTQLottieView::invalidTags_data()
{
    QTest::addColumn<QString>("method");
    for (const char *method : {"play", "reset", "pause", "resume"})
        QTest::newRow(method) << QString::fromLatin1(method);
}

void tst_RCTQLottieView::invalidTags()
{
    QFETCH(QString, method);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewFixture labels(QStringLiteral("RCTQLabel"));
    QVERIFY(labels.create<QWidget>(kit, 5, {}));
    auto *manager = kit.module<RCTQLottieViewManager>();
    WexaTestKit::clearLogs();
    for (const QVariant &tag : {QVariant(99), QVariant(5), QVariant("junk")})
        kit.call(manager, method.toLatin1().constData(), {tag});
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("lottiemgr"), QStringLiteral("invalid view: 99")), 1);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("lottiemgr"), QStringLiteral("invalid view: 5")), 1);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("lottiemgr"), QStringLiteral("invalid view: 0")), 1);
}

QTEST_MAIN(tst_RCTQLottieView)
#include "tst_rctqlottieview.moc"
