#include "testmodules.h"
#include <wexatestkit.h>

#include <QtTest/QtTest>

int ProbeLabel::destroyedCount = 0;

class tst_WexaUIManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void propsReachTheView();
    void eventPropsBindAndUnbind();
    void controlledValueFollowsEventCount();
    void shadowPropsBeforeProcessing();
    void layoutUsesSizeHint();
    void childrenOrderAndDrop();
    void propTableChain();
    void rootViewRunsApplication();
    void inputEventsTargetTheView();

private:
    ProbeLabel *create(WexaTestKit &kit, int tag, const QVariantMap &props);
};

void tst_WexaUIManager::init() { ProbeLabel::destroyedCount = 0; }

ProbeLabel *tst_WexaUIManager::create(WexaTestKit &kit, int tag, const QVariantMap &props)
{
    QString error;
    if (!kit.bridge()->uiManager()->createView(tag, QStringLiteral("ProbeLabel"), 0, props, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return dynamic_cast<ProbeLabel *>(kit.bridge()->uiManager()->findView(tag));
}

void tst_WexaUIManager::propsReachTheView()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    ProbeLabel *label = create(kit, 2, {{"alignment", "AlignRight|Qt::AlignBottom"},
                                        {"wordWrap", true},
                                        {"tint", "#80102030"},
                                        {"label", "hello"}});
    QVERIFY(label);
    QVERIFY(label->createdBeforeProps);
    QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignBottom);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->tint(), QColor(0x10, 0x20, 0x30, 0x80));
    QCOMPARE(label->text(), QStringLiteral("hello"));
    QCOMPARE(label->reactTag, 2);

    // Enum as a number; null resets a plain prop.
    kit.bridge()->uiManager()->updateView(2, QString(), {{"alignment", int(Qt::AlignLeft)}, {"wordWrap", QVariant()}});
    QCOMPARE(label->alignment(), Qt::AlignLeft);
    QVERIFY(!label->wordWrap());
    QCOMPARE(label->lastChanged.size(), 2);
}

void tst_WexaUIManager::eventPropsBindAndUnbind()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    ProbeLabel *label = create(kit, 4, {{"onValueEdited", true}, {"onGate", true}});
    QVERIFY(label);
    QVERIFY(label->gate());
    QVERIFY(label->hasSigProp(QStringLiteral("onGate")));
    Q_EMIT label->valueEdited(QStringLiteral("v1"), 3);
    kit.drain();
    QList<WexaRecord> events = kit.records(WEXABridge::ViewEvent, QStringLiteral("onValueEdited"));
    QCOMPARE(events.size(), 1);
    const QVariantMap body = events.first().body.toMap();
    QCOMPARE(body.value("value").toString(), QStringLiteral("v1"));
    QCOMPARE(body.value("reason").toInt(), 3);
    QCOMPARE(body.value("target").toInt(), 4);
    QCOMPARE(events.first().tag, 4);

    kit.bridge()->uiManager()->updateView(4, QString(), {{"onValueEdited", false}, {"onGate", false}});
    QVERIFY(!label->gate());
    Q_EMIT label->valueEdited(QStringLiteral("v2"), 0);
    label->sendPropEvent(QStringLiteral("onGate"), "x", 1);
    kit.drain();
    QCOMPARE(kit.records(WEXABridge::ViewEvent).size(), 1);
}

void tst_WexaUIManager::controlledValueFollowsEventCount()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    UIManager *ui = kit.bridge()->uiManager();
    ProbeLabel *label = create(kit, 6, {{"onValueEdited", true}, {"value", "a"}});
    QCOMPARE(label->text(), QStringLiteral("a"));
    // The user changes the value twice: flag-1 events count.
    Q_EMIT label->valueEdited(QStringLiteral("b"), 0);
    Q_EMIT label->valueEdited(QStringLiteral("c"), 0);
    kit.drain();
    const QList<WexaRecord> events = kit.records(WEXABridge::ViewEvent, QStringLiteral("onValueEdited"));
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(1).body.toMap().value("eventCount").toInt(), 2);
    QCOMPARE(label->eventCount, 2);
    // A script value written before it saw the last event is dropped...
    ui->updateView(6, QString(), {{"mostRecentEventCount", 1}, {"value", "stale"}});
    QCOMPARE(label->text(), QStringLiteral("a"));
    // ...one written after it saw them is applied.
    ui->updateView(6, QString(), {{"mostRecentEventCount", 2}, {"value", "fresh"}});
    QCOMPARE(label->text(), QStringLiteral("fresh"));
}

void tst_WexaUIManager::shadowPropsBeforeProcessing()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    ProbeLabel *label = create(kit, 8, {{"caption", "from shadow"}});
    QCOMPARE(label->text(), QStringLiteral("from shadow"));
    auto *shadow = qobject_cast<ProbeShadow *>(label->shadowView());
    QVERIFY(shadow);
    QCOMPARE(shadow->view, static_cast<WEXAView *>(label));
}

void tst_WexaUIManager::layoutUsesSizeHint()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    ProbeLabel *label = create(kit, 10, {{"label", "some text"}, {"style", QVariantMap{{"left", 5}, {"top", 6}, {"width", 70}}}});
    QCOMPARE(label->geometry().topLeft(), QPoint(5, 6));
    QCOMPARE(label->width(), 70);
    QCOMPARE(label->height(), label->sizeHint().height());
    kit.bridge()->uiManager()->updateView(10, QString(), {{"style", QVariantMap{{"height", 33}}}});
    QCOMPARE(label->geometry(), QRect(5, 6, 70, 33));
}

void tst_WexaUIManager::childrenOrderAndDrop()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    UIManager *ui = kit.bridge()->uiManager();
    ProbeLabel *parent = create(kit, 20, {});
    ProbeLabel *a = create(kit, 22, {});
    ProbeLabel *b = create(kit, 24, {});
    ProbeLabel *c = create(kit, 26, {});
    QVERIFY(ui->setChildren(20, {22, 24, 26}));
    QCOMPARE(parent->reactSubviews(), (QList<WEXAView *>{a, b, c}));
    QCOMPARE(a->parentWidget(), parent);
    QVERIFY(ui->setChildren(20, {26, 22}));
    QCOMPARE(parent->reactSubviews(), (QList<WEXAView *>{c, a}));
    QVERIFY(!b->reactSuperview());
    QString error;
    QVERIFY(!ui->setChildren(20, {99}, &error));
    QVERIFY(!error.isEmpty());

    // Dropping the parent drops its subviews once each.
    ui->dropView(20);
    QCOMPARE(ProbeLabel::destroyedCount, 3);
    QVERIFY(!ui->findView(22));
    QVERIFY(ui->findView(24));
    ui->dropView(20); // unknown now: nothing happens
    QCOMPARE(ui->viewCount(), 1);
}

void tst_WexaUIManager::propTableChain()
{
    ProbeLabelManager manager;
    WEXAPropTableList list;
    QVERIFY(!manager.propConfig(QStringLiteral("nothing"), &list));
    QCOMPARE(list.size(), 1);
    const WEXAPropConfig *cfg = manager.propConfig(QStringLiteral("onValueEdited"), nullptr);
    QVERIFY(cfg);
    QCOMPARE(cfg->kind, 4);
    QVERIFY(!manager.propConfig(QStringLiteral("nothing"), nullptr));
    QCOMPARE(manager.getViewName(), QStringLiteral("ProbeLabel"));
}

void tst_WexaUIManager::rootViewRunsApplication()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    UIManager *ui = kit.bridge()->uiManager();
    QWidget host;
    auto *root = new WEXARootView(&host, Qt::WindowFlags(), "TestRoot");
    root->setHostWidget(&host);
    QSignalSpy loaded(root, &WEXARootView::viewLoaded);
    root->startApplication(kit.bridge(), QStringLiteral("demo"), QVariantMap{{"k", 1}});
    QVERIFY(root->rootTag() & 1);
    QVERIFY(loaded.wait(2000));
    const QList<WexaRecord> apps = kit.records(WEXABridge::StartApp, QStringLiteral("demo"));
    QCOMPARE(apps.size(), 1);
    QCOMPARE(apps.first().tag, root->rootTag());
    QCOMPARE(apps.first().body.toMap().value("k").toInt(), 1);

    // The script builds a view into the root.
    QVERIFY(ui->createView(30, QStringLiteral("ProbeLabel"), root->rootTag(), {{"label", "in root"}}));
    QVERIFY(ui->setChildren(root->rootTag(), {30}));
    auto *label = dynamic_cast<ProbeLabel *>(ui->findView(30));
    QCOMPARE(label->parentWidget(), root);
    QCOMPARE(label->rootView(), root);
    root->closeViews();
    QCOMPARE(ProbeLabel::destroyedCount, 1);
    kit.drain();
    QCOMPARE(kit.records(WEXABridge::StopApp).size(), 1);
}

void tst_WexaUIManager::inputEventsTargetTheView()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    create(kit, 40, {});
    kit.bridge()->eventDispatcher()->sendInputEventWithName(QStringLiteral("event"),
                                                            QVariantMap{{"target", 40}, {"msg", 3}});
    kit.drain();
    const QList<WexaRecord> events = kit.records(WEXABridge::ViewEvent, QStringLiteral("onEvent"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().tag, 40);
    QCOMPARE(events.first().body.toMap().value("msg").toInt(), 3);
    QCOMPARE(ZUDNormalizeInputEventName(QStringLiteral("onEvent")), QStringLiteral("onEvent"));
    QCOMPARE(ZUDNormalizeInputEventName(QStringLiteral("topChange")), QStringLiteral("onChange"));
}

QTEST_MAIN(tst_WexaUIManager)
#include "tst_wexauimanager.moc"
