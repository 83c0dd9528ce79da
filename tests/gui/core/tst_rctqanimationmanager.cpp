// The animation module with its registry: ids, rejections, events, groups,
// opacity effects, managed-layout counts, and animations that outlive the
// module.
#include "winfixture.h"

#include "core/animation/rctqanimation.h"
#include "core/animation/rctqanimationmanager.h"
#include "core/animation/rctqanimationmanager_p.h"

#include "votestlog.h"

#include <wexaview.h>

#include <QtWidgets/QGraphicsEffect>

namespace {

// A view widget made by the test; it keeps the flags the registry sets.
class TestView : public QWidget, public WEXAView
{
public:
    // QWidget is the first base and so is already constructed when its pointer goes to WEXAView.
    // The flags given here are those the view has before any animation touches it.
    explicit TestView(int viewFlags = 0)
        : WEXAView("TestView", this, viewFlags)
    {
    }
    // Stores the value as given, so a test can read from the flags field what the module last set.
    void reactSetFlags(int newFlags) override { flags = newFlags; }
};

using Props = QVariantMap;

// Names no view or window, so tests that need a target merge one in. The default of 30 ms suits
// tests that wait for the end; those that must catch a running animation pass 5000.
Props moveProps(int duration = 30)
{
    return {{"propertyName", QByteArray("pos")},
            {"startValue", QPoint(0, 0)},
            {"endValue", QPoint(40, 40)},
            {"duration", duration}};
}

// The long default keeps the fade running while a test looks at its effect. Group members pass tag
// 0 and take the target of their group.
Props opacityProps(int viewTag, int duration = 10000)
{
    return {{"viewId", viewTag},       {"propertyName", QByteArray("opacity")}, {"startValue", 1.0},
            {"endValue", 0.0},         {"duration", duration}};
}

// Values in b win on a shared key, since insert replaces: merging a size animation's keys over
// moveProps changes the property and both end values but keeps the duration. The first map is a
// copy, so the caller's stays as it was.
Props merged(Props a, const Props &b)
{
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// A runtime with the window module, the animation module and two views.
struct AnimFixture : WinFixture
{
    // The runtime owns the module once it is added and deletes it on its own teardown, so no test
    // using this fixture deletes it.
    RCTQAnimationManager *anim;
    // Being members of the derived struct, both views are destroyed before the WinFixture base and
    // its kit. Their child animations therefore go first, while the module still exists.
    TestView view;
    TestView flaggedView{RCTQAnimationManagerPrivate::ManagedLayoutFlag};
    static constexpr int ViewTag = 10;
    static constexpr int FlaggedTag = 12;

    AnimFixture()
        : anim(new RCTQAnimationManager)
    {
        kit.runtime()->addModule(anim);
        kit.bridge()->uiManager()->registerView(ViewTag, &view);
        kit.bridge()->uiManager()->registerView(FlaggedTag, &flaggedView);
        WexaTestKit::clearLogs();
    }
    RCTQAnimationManagerPrivate *ad() const { return RCTQAnimationManagerPrivate::get(anim); }

    WexaAnswer call(const char *method, const QVariant &arg) { return kit.callAndWait(anim, method, {arg}); }
    // Creates and returns the id, or -1 when refused.
    int create(const Props &props, const char *method = "createAnimation")
    {
        // Answer index 0 is success with the id as its first argument and index 1 is a refusal
        // with a reason. A call without any answer also gives -1.
        const WexaAnswer a = call(method, props);
        return a.answered && a.index == 0 ? a.args.value(0).toInt() : -1;
    }
    QAbstractAnimation *object(int animId) const
    {
        // An unknown id gives null. The pointer is borrowed and dies with the animation, so tests
        // that look at it after a destroy hold it in a QPointer.
        RCTQAnimation *a = ad()->findAnimation(animId);
        return a ? a->animation() : nullptr;
    }
    // Names of this module's events delivered so far, in order.
    QStringList animEvents()
    {
        // Deliveries still under way are drained first; without this an event already sent could
        // be missing from the list. Names pile up until the fixture is cleared.
        drainDeliveries(kit);
        QStringList names;
        const QList<WexaRecord> records = kit.records(WEXABridge::ModuleEvent);
        for (const WexaRecord &r : records) {
            if (r.module == QLatin1String("RCTQAnimationManager"))
                names.append(r.name);
        }
        return names;
    }
    // Looks before it waits, so an event delivered earlier returns true at once, and one left over
    // from before the awaited action would count too. The 10 ms wait runs the event loop, which
    // lets animations and deliveries go on.
    bool waitForEvent(const QString &name, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (animEvents().contains(name))
                return true;
            QTest::qWait(10);
        }
        return false;
    }
};

} // namespace

class tst_RCTQAnimationManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allocator_data();
    void allocator();
    void chosenAndAllocatedIds();
    void rejections_data();
    void rejections();
    void unknownIds_data();
    void unknownIds();
    void events_data();
    void events();
    void groupPause_data();
    void groupPause();
    void sequentialVersusParallelPause();
    void destroyBeforeAnswer();
    void deletionPolicy();
    void opacityEffectShared();
    void opacityForeignEffect();
    void groupDestroyReleasesEffect();
    void windowIgnoresViewTag();
    void managedLayoutCount();
    void invalidateDetaches();
    void moduleDeletedBeforeWidget();
};

void tst_RCTQAnimationManager::allocator_data()
{
    QTest::addColumn<QList<int>>("taken");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("lastAfter");

    // Fills ids 6 to 1004, 999 in a row, so that with 5 as the last id the search has to pass them
    // all and end at 1005.
    QList<int> following;
    for (int id = 6; id < 6 + 999; ++id)
        following.append(id);
    QTest::newRow("fresh") << QList<int>{} << 0 << 1 << 1;
    // 9999999 is the highest id handed out; the one after it is 1 again.
    QTest::newRow("empty wraps") << QList<int>{} << 9999999 << 1 << 1;
    QTest::newRow("wraps and skips") << QList<int>{1, 2} << 9999999 << 3 << 3;
    QTest::newRow("steps over chosen") << QList<int>{5} << 4 << 6 << 6;
    QTest::newRow("999 following taken") << following << 5 << 1005 << 1005;
    // The step from 9999998 lands on the taken top id, so the search must wrap in mid-search and
    // give 1.
    QTest::newRow("below the top") << QList<int>{9999999} << 9999998 << 1 << 1;
}

void tst_RCTQAnimationManager::allocator()
{
    QFETCH(QList<int>, taken);
    QFETCH(int, last);
    QFETCH(int, expected);
    QFETCH(int, lastAfter);

    RCTQAnimationManagerPrivate d;
    // Declared after the registry, so the animations it owns are deleted while the registry still
    // exists.
    QObject holder;
    for (int id : taken) {
        auto *a = new RCTQPropertyAnimation(id, 0, false, nullptr);
        a->setParent(&holder);
        d.registerAnimation(id, a);
    }
    // Set after the registrations, so the search starts from the row's value whatever was
    // registered before.
    d.lastAnimId = last;
    QCOMPARE(d.nextAnimId(), expected);
    QCOMPARE(d.lastAnimId, lastAfter);
}

void tst_RCTQAnimationManager::chosenAndAllocatedIds()
{
    AnimFixture f;
    QCOMPARE(f.create(moveProps()), 1);
    QCOMPARE(f.create(moveProps()), 2);
    // A chosen id leaves the allocator alone; the allocator steps over it.
    QCOMPARE(f.create(merged(moveProps(), {{"animId", 3}})), 3);
    QCOMPARE(f.ad()->lastAnimId, 2);
    // The last allocated id is still 2, so the allocator tries 3, finds the chosen one there and
    // gives 4.
    QCOMPARE(f.create(moveProps()), 4);

    VoTestLog log;
    const WexaAnswer taken = f.call("createAnimation", merged(moveProps(), {{"animId", 3}}));
    QCOMPARE(taken.index, 1);
    QCOMPARE(taken.args, QVariantList{QStringLiteral("animation exists")});
    QCOMPARE(VoTestLog::count(2, "animationmgr", "createAnimation animation exists: 3"), 1);

    // Destroying frees the id at once: the same number can be chosen again straight away.
    QCOMPARE(f.call("destroyAnimation", 3).index, 0);
    QCOMPARE(f.create(merged(moveProps(), {{"animId", 3}})), 3);
}

void tst_RCTQAnimationManager::rejections_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<Props>("props");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("log");

    // Pins the order of the checks: view, window, limit, then duplicate id. Rows that break two
    // rules at once expect the reason of the earlier check, for both creating methods.
    for (const char *name : {"createAnimation", "createAnimationGroup"}) {
        const QString method = QString::fromLatin1(name);
        const QByteArray m = method.toLatin1();
        QTest::newRow(m + " view before window")
            << method << Props{{"viewId", 99}, {"winId", 98}} << true << "invalid view" << method + " invalid view: 99";
        QTest::newRow(m + " window with a valid view")
            << method << Props{{"viewId", AnimFixture::ViewTag}, {"winId", 98}} << true << "invalid window"
            << method + " invalid window: 98";
        // Id 5 is taken as well, but with 1000 animations registered the limit is reported first.
        QTest::newRow(m + " limit before exists")
            << method << Props{{"winId", 1}, {"animId", 5}} << true << "too many animations"
            << method + " too many animations: 1000";
        QTest::newRow(m + " exists") << method << Props{{"winId", 1}, {"animId", 5}} << false << "animation exists"
                                     << method + " animation exists: 5";
    }
}

void tst_RCTQAnimationManager::rejections()
{
    QFETCH(QString, method);
    QFETCH(Props, props);
    QFETCH(bool, full);
    QFETCH(QString, reason);
    QFETCH(QString, log);

    AnimFixture f;
    f.window(1);
    QObject holder;
    // A full registry holds ids 5 to 1004; otherwise id 5 alone is there, which is the duplicate
    // the last rows need.
    const int count = full ? 1000 : 1;
    for (int i = 0; i < count; ++i) {
        const int id = 5 + i;
        auto *a = new RCTQPropertyAnimation(id, 0, false, nullptr);
        a->setParent(&holder);
        f.ad()->registerAnimation(id, a);
    }
    // Read after the registry is filled, so the comparison below covers the refused call alone.
    const int last = f.ad()->lastAnimId;
    VoTestLog capture;
    const WexaAnswer a = f.call(method.toLatin1().constData(), props);
    QCOMPARE(a.index, 1);
    QCOMPARE(a.args, QVariantList{reason});
    QCOMPARE(VoTestLog::count(2, "animationmgr", log), 1);
    // Nothing was made or allocated.
    QCOMPARE(f.ad()->count(), count);
    QCOMPARE(f.ad()->lastAnimId, last);
    QVERIFY(f.widget(1)->findChildren<QAbstractAnimation *>().isEmpty());
}

void tst_RCTQAnimationManager::unknownIds_data()
{
    QTest::addColumn<QString>("method");
    for (const char *m : {"destroyAnimation", "startAnimation", "stopAnimation", "pauseAnimation", "resumeAnimation"})
        QTest::newRow(m) << QString::fromLatin1(m);
}

void tst_RCTQAnimationManager::unknownIds()
{
    QFETCH(QString, method);
    AnimFixture f;
    VoTestLog log;
    // 0 names group members, which are never registered.
    for (int id : {0, 42}) {
        // An unknown id is no refusal: the call answers with index 0 and no arguments, and just
        // the log tells that nothing was found.
        const WexaAnswer a = f.call(method.toLatin1().constData(), id);
        QCOMPARE(a.index, 0);
        QCOMPARE(a.args, QVariantList{});
        QCOMPARE(VoTestLog::count(2, "animationmgr", method + " invalid animation: " + QString::number(id)), 1);
    }
}

void tst_RCTQAnimationManager::events_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    const QStringList all{"loopChanged", "finished", "stateChanged", "valueChanged"};
    // The mask is a sum of bits: 1 for loopChanged, 2 for finished, 4 for stateChanged and 8 for
    // valueChanged, so 15 asks for all four.
    QTest::newRow("1") << "createAnimation" << 1 << QStringList{"loopChanged"}
                       << QStringList{"finished", "stateChanged", "valueChanged"};
    QTest::newRow("2") << "createAnimation" << 2 << QStringList{"finished"}
                       << QStringList{"loopChanged", "stateChanged", "valueChanged"};
    QTest::newRow("4") << "createAnimation" << 4 << QStringList{"stateChanged"}
                       << QStringList{"loopChanged", "finished", "valueChanged"};
    QTest::newRow("8") << "createAnimation" << 8 << QStringList{"valueChanged"}
                       << QStringList{"loopChanged", "finished", "stateChanged"};
    QTest::newRow("15") << "createAnimation" << 15 << all << QStringList{};
    QTest::newRow("0") << "createAnimation" << 0 << QStringList{} << all;
    // A group has no value; the loop count is its members' own.
    QTest::newRow("group 15") << "createAnimationGroup" << 15 << QStringList{"finished", "stateChanged"}
                              << QStringList{"valueChanged"};
}

void tst_RCTQAnimationManager::events()
{
    QFETCH(QString, method);
    QFETCH(int, mask);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);

    AnimFixture f;
    // Two loops give exactly one change, from loop 0 to loop 1, which is why currentLoop is
    // compared with 1 further down.
    Props props = merged(moveProps(30), {{"viewId", AnimFixture::ViewTag},
                                         {"events", mask},
                                         {"loopCount", 2},
                                         {"autoStart", true}});
    if (method == QLatin1String("createAnimationGroup"))
        props.insert("groupItems", QVariantList{moveProps(30)});
    const int id = f.create(props, method.toLatin1().constData());
    QVERIFY(id > 0);
    // The object is looked up anew on each try and must still be registered when stopped; without
    // a deletion policy in the properties it stays after its end.
    QTRY_VERIFY_WITH_TIMEOUT(f.object(id)->state() == QAbstractAnimation::Stopped, 30000);
    const QStringList got = f.animEvents();
    for (const QString &name : expected)
        QVERIFY2(got.contains(name), qPrintable(name + ": " + got.join(',')));
    for (const QString &name : absent)
        QVERIFY2(!got.contains(name), qPrintable(name + ": " + got.join(',')));

    drainDeliveries(f.kit);
    const QList<WexaRecord> records = f.kit.records(WEXABridge::ModuleEvent);
    // Each recorded event has to carry this animation's id, so an event sent for a group member
    // under id 0 would fail here.
    for (const WexaRecord &r : records) {
        const QVariantMap body = r.body.toMap();
        QCOMPARE(body.value("animId").toInt(), id);
        if (r.name == QLatin1String("loopChanged"))
            QCOMPARE(body.value("currentLoop").toInt(), 1);
        if (r.name == QLatin1String("stateChanged"))
            QVERIFY(body.contains("newState") && body.contains("oldState"));
        if (r.name == QLatin1String("valueChanged"))
            QVERIFY(body.value("value").canConvert<QPoint>());
    }
    if (mask & 4) {
        // Running (2) from stopped (0) first, stopped from running last.
        QVariantMap first, lastState;
        for (const WexaRecord &r : records) {
            if (r.name == QLatin1String("stateChanged")) {
                // An empty map marks that no state change has been seen yet; the last one is
                // overwritten on every pass.
                if (first.isEmpty())
                    first = r.body.toMap();
                lastState = r.body.toMap();
            }
        }
        QCOMPARE(first.value("newState").toInt(), 2);
        QCOMPARE(first.value("oldState").toInt(), 0);
        QCOMPARE(lastState.value("newState").toInt(), 0);
    }
}

void tst_RCTQAnimationManager::groupPause_data()
{
    QTest::addColumn<int>("groupType");
    QTest::addColumn<int>("totalDuration");
    QTest::addColumn<int>("members");
    // In sequence the pause counts as a member: 500 + 100 = 600 ms and two members. In parallel it
    // is left out, which leaves 100 ms and one member.
    QTest::newRow("sequential") << 1 << 600 << 2;
    QTest::newRow("parallel") << 0 << 100 << 1;
    QTest::newRow("other type is parallel") << 7 << 100 << 1;
}

void tst_RCTQAnimationManager::groupPause()
{
    QFETCH(int, groupType);
    QFETCH(int, totalDuration);
    QFETCH(int, members);

    AnimFixture f;
    const int id = f.create({{"viewId", AnimFixture::ViewTag},
                             {"groupType", groupType},
                             {"groupItems", QVariantList{Props{{"pause", 500}}, moveProps(100)}}},
                            "createAnimationGroup");
    QVERIFY(id > 0);
    auto *group = qobject_cast<QAnimationGroup *>(f.object(id));
    QVERIFY(group);
    QCOMPARE(group->totalDuration(), totalDuration);
    QCOMPARE(group->animationCount(), members);
    // As a child of the view, the group is deleted together with it.
    QCOMPARE(group->parent(), &f.view);
    // Members are not registered.
    QCOMPARE(f.ad()->count(), 1);
}

void tst_RCTQAnimationManager::sequentialVersusParallelPause()
{
    // Pausing a sequential group holds the member that runs; pausing a
    // parallel one holds all; resume goes on from there.
    AnimFixture f;
    // The members animate different properties, pos and size, so that in the parallel group
    // neither stops the other.
    const QVariantList items{moveProps(5000), merged(moveProps(5000), {{"propertyName", QByteArray("size")},
                                                                       {"startValue", QSize(10, 10)},
                                                                       {"endValue", QSize(50, 50)}})};
    const int seq = f.create({{"winId", 0}, {"groupType", 1}, {"groupItems", items}, {"autoStart", true}},
                             "createAnimationGroup");
    QCOMPARE(seq, -1); // no window 0 yet
    // Two windows: Qt stops an animation when another one starts on the same
    // property of the same object.
    f.window(1);
    f.window(2);
    const int s = f.create({{"winId", 1}, {"groupType", 1}, {"groupItems", items}, {"autoStart", true}},
                           "createAnimationGroup");
    const int p = f.create({{"winId", 2}, {"groupType", 0}, {"groupItems", items}, {"autoStart", true}},
                           "createAnimationGroup");
    auto *sg = qobject_cast<QAnimationGroup *>(f.object(s));
    auto *pg = qobject_cast<QAnimationGroup *>(f.object(p));
    QTRY_COMPARE(sg->animationAt(0)->state(), QAbstractAnimation::Running);
    QCOMPARE(sg->animationAt(1)->state(), QAbstractAnimation::Stopped);
    QTRY_COMPARE(pg->animationAt(1)->state(), QAbstractAnimation::Running);

    QCOMPARE(f.call("pauseAnimation", s).index, 0);
    QCOMPARE(f.call("pauseAnimation", p).index, 0);
    QCOMPARE(sg->state(), QAbstractAnimation::Paused);
    QCOMPARE(sg->animationAt(0)->state(), QAbstractAnimation::Paused);
    // The second member's turn had not come, so pausing leaves it stopped rather than paused.
    QCOMPARE(sg->animationAt(1)->state(), QAbstractAnimation::Stopped);
    QCOMPARE(pg->animationAt(0)->state(), QAbstractAnimation::Paused);
    QCOMPARE(pg->animationAt(1)->state(), QAbstractAnimation::Paused);

    // The group's clock must stand still over the 50 ms wait, which shows that the pause holds the
    // time and not just the state.
    const int held = sg->currentTime();
    QTest::qWait(50);
    QCOMPARE(sg->currentTime(), held);
    QCOMPARE(f.call("resumeAnimation", s).index, 0);
    QCOMPARE(f.call("resumeAnimation", p).index, 0);
    QCOMPARE(sg->state(), QAbstractAnimation::Running);
    QCOMPARE(pg->animationAt(1)->state(), QAbstractAnimation::Running);
    QCOMPARE(f.call("stopAnimation", s).index, 0);
    QCOMPARE(sg->state(), QAbstractAnimation::Stopped);
}

void tst_RCTQAnimationManager::destroyBeforeAnswer()
{
    AnimFixture f;
    const int id = f.create(merged(moveProps(5000), {{"viewId", AnimFixture::ViewTag}, {"autoStart", true}}));
    QPointer<QAbstractAnimation> object = f.object(id);
    QVERIFY(object);
    // Drops the records of the creation, so that the two counted below come from the destroy call
    // alone.
    f.clear();
    const WexaCall call = f.kit.call(f.anim, "destroyAnimation", {id});
    QVERIFY(f.kit.waitAnswer(call).answered);
    QVERIFY(!object);
    drainDeliveries(f.kit);
    const QList<WexaRecord> records = f.kit.sink()->records();
    // Order matters to the caller: the object is gone and the destroy event is out before the
    // answer arrives. The properties set no event mask, so this event comes without being asked
    // for.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).kind, WEXABridge::ModuleEvent);
    QCOMPARE(records.at(0).name, QStringLiteral("destroy"));
    QCOMPARE(records.at(0).body.toMap(), (QVariantMap{{"animId", id}}));
    QCOMPARE(records.at(1).kind, WEXABridge::Callback);
    QCOMPARE(f.ad()->count(), 0);
}

void tst_RCTQAnimationManager::deletionPolicy()
{
    AnimFixture f;
    const int id = f.create(merged(moveProps(5000), {{"viewId", AnimFixture::ViewTag}, {"deletionPolicy", 1}}));
    // Has to run first: stopping an animation that is already stopped changes no state in Qt, so
    // nothing would trigger the deletion.
    QCOMPARE(f.call("startAnimation", id).index, 0);
    QPointer<QAbstractAnimation> object = f.object(id);
    QCOMPARE(f.call("stopAnimation", id).index, 0);
    // The deletion may need a turn of the event loop, hence the retry instead of a direct check.
    QTRY_VERIFY(!object);
    QVERIFY(f.waitForEvent("destroy"));
    QVERIFY(!f.ad()->findAnimation(id));
}

void tst_RCTQAnimationManager::opacityEffectShared()
{
    AnimFixture f;
    // Both fades act on one effect, since a widget has room for a single graphics effect. It is
    // switched off when the last animation using it is destroyed, and stays installed for the next
    // one.
    const int a = f.create(merged(opacityProps(AnimFixture::ViewTag), {{"autoStart", true}}));
    const int b = f.create(merged(opacityProps(AnimFixture::ViewTag), {{"autoStart", true}}));
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(f.view.graphicsEffect());
    QVERIFY(effect);
    QCOMPARE(static_cast<QPropertyAnimation *>(f.object(b))->targetObject(), effect);
    QVERIFY(effect->isEnabled());

    // The other one still runs: the fade keeps its effect.
    QCOMPARE(f.call("destroyAnimation", a).index, 0);
    QVERIFY(effect->isEnabled());
    QCOMPARE(f.call("destroyAnimation", b).index, 0);
    QVERIFY(!effect->isEnabled());
    QCOMPARE(f.view.graphicsEffect(), effect); // stays installed

    // A new opacity animation turns it on again.
    f.create(opacityProps(AnimFixture::ViewTag));
    QVERIFY(effect->isEnabled());
    QCOMPARE(f.view.graphicsEffect(), effect);
}

void tst_RCTQAnimationManager::opacityForeignEffect()
{
    AnimFixture f;
    auto *shadow = new QGraphicsDropShadowEffect;
    // Installing another effect would make Qt delete this one, so the module keeps its hands off:
    // the animation is made and gets an id, but has no target.
    f.view.setGraphicsEffect(shadow);
    VoTestLog log;
    const int id = f.create(merged(opacityProps(AnimFixture::ViewTag, 30), {{"autoStart", true}}));
    QVERIFY(id > 0);
    QCOMPARE(VoTestLog::count(2, "animationmgr", "opacity animation on a foreign effect: 10"), 1);
    QCOMPARE(static_cast<QPropertyAnimation *>(f.object(id))->targetObject(), nullptr);
    QCOMPARE(f.call("destroyAnimation", id).index, 0);
    QCOMPARE(f.view.graphicsEffect(), shadow);
    QVERIFY(shadow->isEnabled());
}

void tst_RCTQAnimationManager::groupDestroyReleasesEffect()
{
    AnimFixture f;
    // Both members use the group's view and share its effect, so destroying the group has to
    // release it once for each member before it is switched off.
    const int id = f.create({{"viewId", AnimFixture::ViewTag},
                             {"groupItems", QVariantList{opacityProps(0), opacityProps(0)}},
                             {"autoStart", true}},
                            "createAnimationGroup");
    QGraphicsEffect *effect = f.view.graphicsEffect();
    QVERIFY(effect && effect->isEnabled());
    f.clear();
    QCOMPARE(f.call("destroyAnimation", id).index, 0);
    // One event for the whole group; the members, which have no id of their own, send none.
    QCOMPARE(f.animEvents(), QStringList{"destroy"});
    QVERIFY(!effect->isEnabled());
}

void tst_RCTQAnimationManager::windowIgnoresViewTag()
{
    AnimFixture f;
    f.window(1);
    // With both given, the window wins: it becomes parent and target, and the view gets no effect,
    // no layout flag and no entry in the counts.
    const int id = f.create(merged(opacityProps(AnimFixture::ViewTag), {{"winId", 1}, {"managedLayout", true}}));
    QVERIFY(id > 0);
    auto *animation = static_cast<QPropertyAnimation *>(f.object(id));
    QCOMPARE(animation->parent(), f.widget(1));
    QCOMPARE(animation->targetObject(), f.widget(1));
    QCOMPARE(f.view.graphicsEffect(), nullptr);
    QCOMPARE(f.view.flags, 0);
    QVERIFY(f.ad()->viewInfos.isEmpty());
}

void tst_RCTQAnimationManager::managedLayoutCount()
{
    AnimFixture f;
    const int flag = RCTQAnimationManagerPrivate::ManagedLayoutFlag;
    const Props managed = merged(moveProps(), {{"viewId", AnimFixture::ViewTag}, {"managedLayout", true}});
    const int a = f.create(managed);
    // A group without any items counts as a user of the managed layout too.
    const int b = f.create(managed, "createAnimationGroup");
    QCOMPARE(f.view.flags, flag);
    // The flag is set while the count is above zero: 2 here, 1 after the first destroy with the
    // flag still on, 0 after the second with the flag gone.
    QCOMPARE(f.ad()->viewInfos.value(AnimFixture::ViewTag).count, 2);
    QCOMPARE(f.call("destroyAnimation", a).index, 0);
    QCOMPARE(f.view.flags, flag);
    QCOMPARE(f.call("destroyAnimation", b).index, 0);
    QCOMPARE(f.view.flags, 0);

    // A flag the view had already is left on.
    const int c = f.create(merged(managed, {{"viewId", AnimFixture::FlaggedTag}}));
    QCOMPARE(f.call("destroyAnimation", c).index, 0);
    QCOMPARE(f.flaggedView.flags, flag);
    QVERIFY(f.ad()->viewInfos.isEmpty());
}

void tst_RCTQAnimationManager::invalidateDetaches()
{
    // Held by pointer so that the test can end the runtime before its own scope does.
    auto f = std::make_unique<AnimFixture>();
    auto *widget = new TestView;
    f->kit.bridge()->uiManager()->registerView(20, widget);
    const int finishing = f->create(merged(moveProps(30), {{"viewId", 20}, {"events", 15}, {"autoStart", true}}));
    const int group = f->create({{"viewId", 20},
                                 {"events", 15},
                                 {"groupItems", QVariantList{opacityProps(0, 5000)}},
                                 {"autoStart", true}},
                                "createAnimationGroup");
    QPointer<QAbstractAnimation> finishingObject = f->object(finishing);
    QVERIFY(group > 0);
    f->clear();

    // Cuts the events off but does not stop the animations: the short one still runs to its end
    // below, and in spite of mask 15 nothing is reported.
    f->anim->invalidate();
    QTRY_COMPARE(finishingObject->state(), QAbstractAnimation::Stopped);
    QCOMPARE(f->animEvents(), QStringList{});
    // Still in the map, so the module's deletion counts them.
    QCOMPARE(f->ad()->animations.size(), 2);

    // The widget goes before the module: no "destroy", nothing touched.
    QPointer<QGraphicsEffect> effect = widget->graphicsEffect();
    delete widget;
    QVERIFY(!finishingObject);
    QCOMPARE(f->animEvents(), QStringList{});
    // count() is 0 once the objects are gone, while the log line at the module's deletion still
    // speaks of 2, the entries left in the map.
    QCOMPARE(f->ad()->count(), 0);

    // The capture has to exist before the fixture is destroyed, as the line is logged during that
    // teardown.
    VoTestLog log;
    f.reset();
    QCOMPARE(VoTestLog::count(2, "animationmgr", "2 pending animations!!!"), 1);
}

void tst_RCTQAnimationManager::moduleDeletedBeforeWidget()
{
    // The runtime invalidates and deletes the module; the widgets with their
    // running animations and groups live on and go later.
    auto f = std::make_unique<AnimFixture>();
    auto widget = std::make_unique<TestView>();
    f->kit.bridge()->uiManager()->registerView(20, widget.get());
    f->create(merged(opacityProps(20), {{"autoStart", true}, {"events", 15}, {"managedLayout", true}}));
    f->create({{"viewId", 20}, {"groupItems", QVariantList{opacityProps(0), moveProps(5000)}}, {"autoStart", true}},
              "createAnimationGroup");
    QTest::qWait(20);
    f.reset();
    // Lets the animations tick without their module; a pointer back to it that was still in use
    // would be followed here.
    QTest::qWait(20);
    // The search is recursive: one fade, one group and the group's two members make 4.
    QCOMPARE(widget->findChildren<QAbstractAnimation *>().size(), 4);
    widget.reset();

    // Without invalidate: the module's deletion alone detaches the group and
    // its members.
    RCTQAnimationManager *manager = new RCTQAnimationManager;
    QWidget target;
    RCTQAnimationManagerPrivate *d = RCTQAnimationManagerPrivate::get(manager);
    // Made by hand with the module as manager but the widget as parent, so deleting the module
    // leaves the group alive for the checks below.
    auto *group = new RCTQSequentialAnimationGroup(9, 0, false, manager);
    group->setParent(&target);
    group->addAnimation(d->createPropertyAnimation(0, 0, false, &target, moveProps(5000))->animation());
    // The group alone is registered, which is why one pending animation is logged although two
    // objects exist.
    d->registerAnimation(9, group);
    group->start();
    VoTestLog log;
    delete manager;
    QCOMPARE(VoTestLog::count(2, "animationmgr", "1 pending animations!!!"), 1);
    QVERIFY(!group->manager());
    // The member is not in the registry, so it can be detached only by way of its group; a manager
    // pointer left in it would dangle.
    QVERIFY(!RCTQAnimation::of(group->animationAt(0))->manager());
}

int main(int argc, char **argv)
{
    // The runtime's application object, as the window module expects.
    WEXAApplication app(argc, argv);
    // Declared after the application object, so the test object is destroyed before it.
    tst_RCTQAnimationManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_rctqanimationmanager.moc"
