/*
 * Drives the UI manager by view tags, as a script would, and checks what reaches real widgets and
 * what comes back. Apart from the prop table test, which needs just a manager, each test makes its
 * own WexaTestKit and adds a ProbeLabelManager to its runtime before the first view is created.
 * Props and layout are then compared on the label itself. Events go the other way: a signal or the
 * dispatcher sends them, drain() has to run, and then they are read from the kit's records.
 */
#include "testmodules.h"
#include <wexatestkit.h>

#include <QtTest/QtTest>

// Shared by every ProbeLabel in the process, so init(), which Qt Test runs before each test and
// each data row, sets it back to zero. Without that the exact counts below would include labels of
// earlier tests.
int ProbeLabel::destroyedCount = 0;

class tst_WexaUIManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void propsReachTheView();
    void eventPropsBindAndUnbind();
    void signalBytesAsWholeText_data();
    void signalBytesAsWholeText();
    void controlledValueFollowsEventCount();
    void shadowPropsBeforeProcessing();
    void layoutUsesSizeHint();
    void layoutBoundsFrames_data();
    void layoutBoundsFrames();
    void childrenOrderAndDrop();
    void childrenRefuseCycles_data();
    void childrenRefuseCycles();
    void propTableChain();
    void unknownPropsWarnOnceWithDebug_data();
    void unknownPropsWarnOnceWithDebug();
    void rootViewRunsApplication();
    void inputEventsTargetTheView();

private:
    ProbeLabel *create(WexaTestKit &kit, int tag, const QVariantMap &props);
};

void tst_WexaUIManager::init() { ProbeLabel::destroyedCount = 0; }

// Creates the view with 0 where rootViewRunsApplication() gives a root tag, and looks it up again
// by its own tag. The result is null when creation fails, with the error logged, or when the view
// found is no ProbeLabel.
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
    // Flag names are joined with | and may each carry the Qt:: scope or not, as the two here show.
    ProbeLabel *label = create(kit, 2, {{"alignment", "AlignRight|Qt::AlignBottom"},
                                        {"wordWrap", true},
                                        {"tint", "#80102030"},
                                        {"label", "hello"}});
    QVERIFY(label);
    QVERIFY(label->createdBeforeProps);
    QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignBottom);
    QVERIFY(label->wordWrap());
    // The text form is #AARRGGBB with alpha first, while QColor takes alpha last: 80 10 20 30
    // becomes (0x10, 0x20, 0x30, 0x80).
    QCOMPARE(label->tint(), QColor(0x10, 0x20, 0x30, 0x80));
    QCOMPARE(label->text(), QStringLiteral("hello"));
    QCOMPARE(label->reactTag, 2);

    // Enum as a number; null resets a plain prop.
    kit.bridge()->uiManager()->updateView(2, QString(), {{"alignment", int(Qt::AlignLeft)}, {"wordWrap", QVariant()}});
    QCOMPARE(label->alignment(), Qt::AlignLeft);
    QVERIFY(!label->wordWrap());
    // The reset to null counts as a change, so both props of the update are listed.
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
    // Besides the signal's arguments under their names, the body carries the view's own tag as
    // target.
    QCOMPARE(body.value("target").toInt(), 4);
    QCOMPARE(events.first().tag, 4);

    kit.bridge()->uiManager()->updateView(4, QString(), {{"onValueEdited", false}, {"onGate", false}});
    QVERIFY(!label->gate());
    // Both ways of sending are tried after the unbinding, the signal and sendPropEvent(). The
    // records still hold the v1 event, so a total of 1 means neither got through.
    Q_EMIT label->valueEdited(QStringLiteral("v2"), 0);
    label->sendPropEvent(QStringLiteral("onGate"), "x", 1);
    kit.drain();
    QCOMPARE(kit.records(WEXABridge::ViewEvent).size(), 1);
}

// Bytes a view's signal hands over reach the script as text, whole: a NUL
// is a character like any other, and so is a leading U+FEFF.
void tst_WexaUIManager::signalBytesAsWholeText_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("text");
    const QChar nul(0);
    const QChar mark(0xfeff);
    QTest::newRow("inside") << QByteArray("a\0b\0c", 5) << QStringLiteral("a") + nul + 'b' + nul + 'c';
    // Five bytes become four characters, as C3 A9 is one; the size check in the test would catch a
    // text cut at either NUL.
    QTest::newRow("at the start and the end")
        << QByteArray("\0h\xc3\xa9\0", 5) << nul + QStringLiteral("h\u00e9") + nul;
    QTest::newRow("a leading mark") << QByteArray("\xef\xbb\xbfx") << mark + QStringLiteral("x");
    QTest::newRow("two leading marks") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") << QString(mark) + mark;
}

void tst_WexaUIManager::signalBytesAsWholeText()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    ProbeLabel *label = create(kit, 5, {{"onBytesArrived", true}});
    QVERIFY(label);
    Q_EMIT label->bytesArrived(utf8);
    kit.drain();
    const QList<WexaRecord> events = kit.records(WEXABridge::ViewEvent, QStringLiteral("onBytesArrived"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().body.toMap().value("data").toString(), text);
    QCOMPARE(events.first().body.toMap().value("data").toString().size(), text.size());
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
    // The count travels with the event, so that a script can hand it back as mostRecentEventCount
    // with the value it writes.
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
    // caption is a prop of the shadow view, yet its text is already on the label when createView()
    // returns.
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
    // A style update with one key is merged: left 5, top 6 and width 70 stay from the creation.
    kit.bridge()->uiManager()->updateView(10, QString(), {{"style", QVariantMap{{"height", 33}}}});
    QCOMPARE(label->geometry(), QRect(5, 6, 70, 33));
}

// Any script number as a frame: bounded to what a widget holds, so that
// the frame's edges never overflow.
void tst_WexaUIManager::layoutBoundsFrames_data()
{
    QTest::addColumn<QVariantMap>("style");
    QTest::addColumn<QRect>("frame");
    const int max = QWIDGETSIZE_MAX;
    QTest::newRow("plain") << QVariantMap{{"left", 3}, {"top", 4}, {"width", 50}, {"height", 20}}
                           << QRect(3, 4, 50, 20);
    // QRect's right edge is left + width - 1, which for INT_MIN and width 0 would fall below the
    // int range. With left bounded to -16777215 the edge is -16777216.
    QTest::newRow("lowest int left, no width")
        << QVariantMap{{"left", INT_MIN}, {"top", 0}, {"width", 0}, {"height", 10}} << QRect(-max, 0, 0, 10);
    // 1e308 does not fit an int, and converting such a double is undefined in C++, so the bound
    // has to be applied before the conversion.
    QTest::newRow("huge left") << QVariantMap{{"left", 1e308}, {"top", 0}, {"width", 10}, {"height", 10}}
                               << QRect(max, 0, 10, 10);
    QTest::newRow("huge negative top") << QVariantMap{{"left", 0}, {"top", -1e308}, {"width", 10}, {"height", 10}}
                                       << QRect(0, -max, 10, 10);
    // Sizes stop at what the screens can hold (four times the desktop).
    const QSize bound = wexa_max_view_size();
    QVERIFY(bound.width() >= 4 * 1920 && bound.height() >= 4 * 1080 && bound.width() < max);
    QTest::newRow("highest int size") << QVariantMap{{"left", 1}, {"top", 1}, {"width", INT_MAX}, {"height", 1e300}}
                                      << QRect(QPoint(1, 1), bound);
    QTest::newRow("a million square") << QVariantMap{{"left", 0}, {"top", 0}, {"width", 1e6}, {"height", 1e6}}
                                      << QRect(QPoint(0, 0), bound);
    QTest::newRow("within the bound") << QVariantMap{{"left", 0}, {"top", 0}, {"width", 5000}, {"height", 3000}}
                                      << QRect(0, 0, 5000, 3000);
    QTest::newRow("negative size") << QVariantMap{{"left", 1}, {"top", 1}, {"width", -1e9}, {"height", -5}}
                                   << QRect(1, 1, 0, 0);
    // NaN compares false with every number, so a plain minimum and maximum cannot be relied on to
    // bound it; it becomes 0. Infinity ends at the maximum like any huge number.
    QTest::newRow("not a number") << QVariantMap{{"left", qQNaN()}, {"top", qInf()}, {"width", 7}, {"height", 8}}
                                  << QRect(0, max, 7, 8);
}

void tst_WexaUIManager::layoutBoundsFrames()
{
    QFETCH(QVariantMap, style);
    QFETCH(QRect, frame);
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    ProbeLabel *label = create(kit, 12, {{"style", style}});
    QVERIFY(label);
    // Qt bounds the size further by itself; the position is the frame's.
    QCOMPARE(label->pos(), frame.topLeft());
    QCOMPARE(label->width(), qMin(frame.width(), label->maximumWidth()));
    QCOMPARE(label->height(), qMin(frame.height(), label->maximumHeight()));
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
    // The list given is the complete new order, not an addition: 26 moves to the front, and 24,
    // left out, loses its superview but lives on.
    QVERIFY(ui->setChildren(20, {26, 22}));
    QCOMPARE(parent->reactSubviews(), (QList<WEXAView *>{c, a}));
    QVERIFY(!b->reactSuperview());
    QString error;
    QVERIFY(!ui->setChildren(20, {99}, &error));
    QVERIFY(!error.isEmpty());

    // Dropping the parent drops its subviews once each.
    ui->dropView(20);
    // The parent, c and a make three, which also shows that the refused call with 99 left the
    // children in place. b was no longer a child, so it is the one view left in the end.
    QCOMPARE(ProbeLabel::destroyedCount, 3);
    QVERIFY(!ui->findView(22));
    QVERIFY(ui->findView(24));
    ui->dropView(20); // unknown now: nothing happens
    QCOMPARE(ui->viewCount(), 1);
}

// A view as its own child or as the child of one of its descendants,
// directly or through a root view inside it: refused with an error, and
// the tree stays as it was.
void tst_WexaUIManager::childrenRefuseCycles_data()
{
    QTest::addColumn<int>("parent"); // 0: the root view
    QTest::addColumn<QList<int>>("children");
    // The tree: 50 > 52 > 54, and a root view inside 54's widget.
    QTest::newRow("itself") << 50 << QList<int>{50};
    QTest::newRow("its parent") << 52 << QList<int>{50};
    // 56 alone would be accepted and comes first, so a check made while children are being added
    // would leave it attached; the test expects it to have no parent.
    QTest::newRow("its grandparent") << 54 << QList<int>{56, 50};
    // No setChildren() call ties the root view to 54, it just sits in that widget. The cycle shows
    // only when the widget parents are followed up to 52.
    QTest::newRow("root view's ancestor") << 0 << QList<int>{56, 52};
}

void tst_WexaUIManager::childrenRefuseCycles()
{
    QFETCH(int, parent);
    QFETCH(QList<int>, children);
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    UIManager *ui = kit.bridge()->uiManager();
    ProbeLabel *a = create(kit, 50, {});
    ProbeLabel *b = create(kit, 52, {});
    ProbeLabel *c = create(kit, 54, {});
    ProbeLabel *d = create(kit, 56, {});
    QVERIFY(ui->setChildren(50, {52}));
    QVERIFY(ui->setChildren(52, {54}));
    auto *root = new WEXARootView(c, Qt::WindowFlags(), "TestRoot");
    root->setHostWidget(c);
    root->startApplication(kit.bridge(), QStringLiteral("demo"), QVariantMap());
    QVERIFY(ui->findRootView(root->rootTag()));
    QWidget *topOfA = a->parentWidget();

    QString error;
    QVERIFY(!ui->setChildren(parent ? parent : root->rootTag(), children, &error));
    // setChildren() fails for unknown tags too, so the text is checked to be sure the cycle was
    // the reason.
    QVERIFY2(error.contains(QLatin1String("cannot be a child")), qPrintable(error));
    // Nothing changed.
    QCOMPARE(a->reactSubviews(), QList<WEXAView *>{b});
    QCOMPARE(b->reactSubviews(), QList<WEXAView *>{c});
    QVERIFY(c->reactSubviews().isEmpty());
    QCOMPARE(a->parentWidget(), topOfA);
    QCOMPARE(b->parentWidget(), a);
    QCOMPARE(root->parentWidget(), c);
    QVERIFY(!d->parentWidget());
    // A sound change still goes through.
    QVERIFY(ui->setChildren(54, {56}));
    QCOMPARE(d->parentWidget(), c);
    // The root is a child widget of c, which goes when 50 is dropped, so its views are closed
    // while it still exists.
    root->closeViews();
    ui->dropView(50);
}

void tst_WexaUIManager::propTableChain()
{
    ProbeLabelManager manager;
    WEXAPropTableList list;
    QVERIFY(!manager.propConfig(QStringLiteral("nothing"), &list));
    // A name that is not found still leaves one table in the list. The list may be null when the
    // caller wants just the entry, as in the next lookup.
    QCOMPARE(list.size(), 1);
    const WEXAPropConfig *cfg = manager.propConfig(QStringLiteral("onValueEdited"), nullptr);
    QVERIFY(cfg);
    QCOMPARE(cfg->kind, 4);
    QVERIFY(!manager.propConfig(QStringLiteral("nothing"), nullptr));
    QCOMPARE(manager.getViewName(), QStringLiteral("ProbeLabel"));
}

void tst_WexaUIManager::unknownPropsWarnOnceWithDebug_data()
{
    QTest::addColumn<int>("debug");
    QTest::addColumn<int>("warnings");
    QTest::newRow("debug") << 1 << 1;
    QTest::newRow("no debug") << 0 << 0;
}

// A prop or event name the view's manager does not know is ignored; with
// the debug switch on it is named once per view kind and name.
void tst_WexaUIManager::unknownPropsWarnOnceWithDebug()
{
    QFETCH(int, debug);
    QFETCH(int, warnings);
    const int saved = wexa_enable_debug;
    wexa_enable_debug = debug;
    WexaTestKit kit;
    // The log is shared by all kits, not part of this one, so it is emptied before counting.
    WexaTestKit::clearLogs();
    kit.runtime()->addModule(new ProbeLabelManager);
    const QVariantMap props{{"labl", "typo"}, {"onPong", true}, {"label", "known"}, {"caption", "shadow's"},
                            {"style", QVariantMap{{"left", 1}}}};
    QVERIFY(create(kit, 2, props));
    // The same names come three times, in two creations and an update, over two tags; one warning
    // per name is expected all the same.
    QVERIFY(create(kit, 4, props));
    QVERIFY(kit.bridge()->uiManager()->updateView(2, QString(), props));
    // Put back before the comparisons: a failing QCOMPARE returns from the function and would
    // leave the switch changed for later tests.
    wexa_enable_debug = saved;
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("uimanager"),
                                   QStringLiteral("ProbeLabel: unknown prop or event \"labl\"; ignored")),
             warnings);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("uimanager"),
                                   QStringLiteral("ProbeLabel: unknown prop or event \"onPong\"; ignored")),
             warnings);
    // Known props, the shadow view's and the style are not named.
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("uimanager")), 2 * warnings);
}

void tst_WexaUIManager::rootViewRunsApplication()
{
    WexaTestKit kit;
    kit.runtime()->addModule(new ProbeLabelManager);
    UIManager *ui = kit.bridge()->uiManager();
    QWidget host;
    auto *root = new WEXARootView(&host, Qt::WindowFlags(), "TestRoot");
    root->setHostWidget(&host);
    // The spy is connected before the start so that no emission is missed. wait() counts emissions
    // from the moment it is called, so viewLoaded has to come through the event loop, after
    // startApplication() has returned.
    QSignalSpy loaded(root, &WEXARootView::viewLoaded);
    root->startApplication(kit.bridge(), QStringLiteral("demo"), QVariantMap{{"k", 1}});
    // The root tag is odd, so the even 30 given to the view below cannot clash with it.
    QVERIFY(root->rootTag() & 1);
    QVERIFY(loaded.wait(30000));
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
    // Closing drops the view inside, counted at once, while the stop of the application is looked
    // for after drain().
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
    // The event finds its view by the target in its body, and the plain name "event" arrives as
    // "onEvent".
    kit.bridge()->eventDispatcher()->sendInputEventWithName(QStringLiteral("event"),
                                                            QVariantMap{{"target", 40}, {"msg", 3}});
    kit.drain();
    const QList<WexaRecord> events = kit.records(WEXABridge::ViewEvent, QStringLiteral("onEvent"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().tag, 40);
    QCOMPARE(events.first().body.toMap().value("msg").toInt(), 3);
    // A name already in the on form stays as it is, and a leading top turns into on.
    QCOMPARE(ZUDNormalizeInputEventName(QStringLiteral("onEvent")), QStringLiteral("onEvent"));
    QCOMPARE(ZUDNormalizeInputEventName(QStringLiteral("topChange")), QStringLiteral("onChange"));
}

QTEST_MAIN(tst_WexaUIManager)
#include "tst_wexauimanager.moc"
