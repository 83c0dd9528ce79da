#include "testmodules.h"
#include <wexatestkit.h>

#include <QtTest/QtTest>

#include <atomic>
#include <memory>

int ProbeLabel::destroyedCount = 0;

class tst_WexaBridge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void methodForms_data();
    void methodForms();
    void promiseRejects();
    void firstAnswerWins();
    void onlyRuntimeIdsAnswer_data();
    void onlyRuntimeIdsAnswer();
    void answerFromWorkerThread();
    void wrongArgumentCount();
    void untaggedMethodsAreHidden();
    void deliveriesKeepOrder();
    void eventRowsKeepOrder();
    void guiCallsKeepOrder();
    void guiCallsKeepOrderAmongOtherEvents();
    void guiCallsRunInsideNestedLoop();
    void gatheredGuiCallsKeepOrder();
    void heldCallsGoOverInAWhile();
    void moduleCallsAreNotHeld();
    void coalescing_data();
    void coalescing();
    void listenerCountDrivesObserving();
    void findModule();
    void shutdownOrder();
};

void tst_WexaBridge::methodForms_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QVariantList>("answer");
    QTest::addColumn<bool>("onJsThread");

    QTest::newRow("METHOD_UI") << "echoUi" << QVariantList{7} << QVariantList{7} << false;
    QTest::newRow("METHOD_JS") << "echoJs" << QVariantList{QStringLiteral("x")}
                               << QVariantList{QStringLiteral("x"), QStringLiteral("js")} << true;
    QTest::newRow("SYNC_UI") << "addUi" << QVariantList{2, 3} << QVariantList{5} << false;
    QTest::newRow("SYNC_JS") << "addJs" << QVariantList{4, 5} << QVariantList{9} << true;
    QTest::newRow("PROMISE_JS") << "divide" << QVariantList{9, 3} << QVariantList{3} << true;
}

void tst_WexaBridge::methodForms()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QVariantList, answer);
    QFETCH(bool, onJsThread);

    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);

    // From the GUI thread, as tests call...
    WexaCall call = kit.call(probe, method.toLatin1().constData(), args);
    QVERIFY2(call.ok, qPrintable(call.error));
    if (call.kind == WEXAMethodKind::Sync) {
        QCOMPARE(QVariantList{call.result}, answer);
    } else {
        const WexaAnswer a = kit.waitAnswer(call);
        QVERIFY(a.answered);
        QCOMPARE(a.index, 0);
        QCOMPARE(a.args, answer);
    }
    QCOMPARE(probe->lastThread == kit.runtime()->jsThread(), onJsThread);

    // ...and from the script thread, as the script host calls.
    probe->lastThread = nullptr;
    WexaCall fromJs;
    kit.runtime()->runOnJsThreadAndWait([&] { fromJs = kit.call(probe, method.toLatin1().constData(), args); });
    QVERIFY2(fromJs.ok, qPrintable(fromJs.error));
    if (fromJs.kind == WEXAMethodKind::Sync) {
        QCOMPARE(QVariantList{fromJs.result}, answer);
    } else {
        const WexaAnswer a = kit.waitAnswer(fromJs);
        QVERIFY(a.answered);
        QCOMPARE(a.args, answer);
    }
    QVERIFY(probe->lastThread);
    QCOMPARE(probe->lastThread == kit.runtime()->jsThread(), onJsThread);
}

void tst_WexaBridge::promiseRejects()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    const WexaAnswer a = kit.callAndWait(probe, "divide", {1, 0});
    QVERIFY(a.answered);
    QCOMPARE(a.index, 1);
    QCOMPARE(a.args, QVariantList{QStringLiteral("division by zero")});
}

void tst_WexaBridge::firstAnswerWins()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    WexaTestKit::clearLogs();
    const WexaCall call = kit.call(probe, "twoCallbacks", {true});
    QCOMPARE(call.ids.size(), 2);
    const WexaAnswer a = kit.waitAnswer(call);
    QCOMPARE(a.index, 0);
    kit.drain();
    QCOMPARE(kit.answersOf(call).size(), 1);
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("bridge"), QStringLiteral("already answered")), 1);
}

void tst_WexaBridge::onlyRuntimeIdsAnswer_data()
{
    // What a module may pass back from a script's callback place.
    QTest::addColumn<QVariant>("forged");
    QTest::addColumn<int>("warnings");
    QTest::newRow("int") << QVariant(1) << 1;
    QTest::newRow("qlonglong") << QVariant(qlonglong(1)) << 1;
    QTest::newRow("double") << QVariant(1.0) << 1;
    QTest::newRow("string") << QVariant(QStringLiteral("1")) << 1;
    QTest::newRow("none") << QVariant() << 0;
}

// A value that only looks like a pending call's id answers nothing; the
// call's own id still does.
void tst_WexaBridge::onlyRuntimeIdsAnswer()
{
    QFETCH(QVariant, forged);
    QFETCH(int, warnings);
    WexaTestKit kit;
    WexaTestKit::clearLogs();
    const QVariantList ids = kit.bridge()->allocateCallbacks(2);
    QCOMPARE(ids.size(), 2);
    QCOMPARE(ids.first().value<WEXACallbackId>().value, 1);
    kit.bridge()->enqueueCallback(forged, QVariant(QVariantList{QStringLiteral("forged")}));
    kit.bridge()->enqueueCallback(ids.at(1), QVariant(QVariantList{QStringLiteral("real")}));
    kit.drain();
    const QList<WexaRecord> answers = kit.records(WEXABridge::Callback);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().id, ids.at(1));
    QCOMPARE(answers.first().args, QVariantList{QStringLiteral("real")});
    QCOMPARE(WexaTestKit::logCount(2, QStringLiteral("bridge"), QStringLiteral("not a callback id")), warnings);
}

void tst_WexaBridge::answerFromWorkerThread()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    const WexaAnswer a = kit.callAndWait(probe, "fromWorker", {QStringLiteral("w")});
    QVERIFY(a.answered);
    QCOMPARE(a.args, QVariantList{QStringLiteral("w")});
}

void tst_WexaBridge::wrongArgumentCount()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    const QList<WEXAMethodInfo> methods = WEXABridge::methodsOf(probe);
    auto it = std::find_if(methods.cbegin(), methods.cend(), [](const WEXAMethodInfo &m) { return m.name == "addUi"; });
    QVERIFY(it != methods.cend());
    QString error;
    QVERIFY(!kit.bridge()->invokeMethod(probe, *it, {1}, nullptr, &error));
    QVERIFY(error.contains(QLatin1String("expected 2")));
}

void tst_WexaBridge::untaggedMethodsAreHidden()
{
    ProbeModule probe;
    const QList<WEXAMethodInfo> methods = WEXABridge::methodsOf(&probe);
    QStringList names;
    for (const WEXAMethodInfo &m : methods)
        names.append(QString::fromLatin1(m.name));
    names.sort();
    QCOMPARE(names, (QStringList{"addJs", "addUi", "awaitUiJs", "divide", "echoJs", "echoUi", "fromWorker", "markUi",
                                 "nestUi", "noteUi", "releaseUi", "twoCallbacks"}));
}

void tst_WexaBridge::deliveriesKeepOrder()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    EventDispatcher *ed = kit.bridge()->eventDispatcher();
    for (int i = 0; i < 50; ++i) {
        ed->sendDeviceEventWithName(QStringLiteral("seq"), QVariantMap{{QStringLiteral("i"), i}});
        probe->sendEventWithName(QStringLiteral("mod"), i);
    }
    kit.drain();
    const QList<WexaRecord> all = kit.sink()->records();
    QCOMPARE(all.size(), 100);
    for (int i = 0; i < 50; ++i) {
        QCOMPARE(all.at(2 * i).body.toMap().value(QStringLiteral("i")).toInt(), i);
        QCOMPARE(all.at(2 * i + 1).body.toInt(), i);
        QCOMPARE(all.at(2 * i + 1).module, QStringLiteral("ProbeModule"));
    }
}

// Rows of events are one delivery: each row reaches the scripts as an event
// of its own, a map of the keys, in order among the events sent around
// them; whoever waits for them hears once, after the round.
void tst_WexaBridge::eventRowsKeepOrder()
{
    WexaTestKit kit;
    EventDispatcher *ed = kit.bridge()->eventDispatcher();
    const QStringList keys{QStringLiteral("data"), QStringLiteral("event"), QStringLiteral("id")};
    auto heard = std::make_shared<std::atomic<int>>(0);
    auto sinkHad = std::make_shared<std::atomic<int>>(-1);
    // The script thread is held while the events queue.
    QSemaphore hold;
    kit.runtime()->runOnJsThread([&hold] { hold.acquire(); });
    QStringList expected;
    for (int round = 0; round < 3; ++round) {
        ed->sendDeviceEventWithName(QStringLiteral("ch"), QVariantMap{{QStringLiteral("event"), QStringLiteral("plain")},
                                                                       {QStringLiteral("id"), round}});
        expected.append(QStringLiteral("plain %1").arg(round));
        WEXAEventRows rows(keys);
        for (int r = 0; r < round + 1; ++r) {
            rows.append(QVariant(QByteArray::number(r)));
            rows.append(QVariant(QStringLiteral("data")));
            rows.append(QVariant(round));
            expected.append(QStringLiteral("data %1 %2").arg(round).arg(r));
        }
        QCOMPARE(rows.rowCount(), round + 1);
        ed->sendDeviceEvents(QStringLiteral("ch"), rows, [heard, sinkHad, &kit] {
            sinkHad->store(kit.sink()->records().size());
            ++*heard;
        });
    }
    // No rows, no event.
    ed->sendDeviceEvents(QStringLiteral("ch"), WEXAEventRows(keys), [heard] { *heard += 100; });
    hold.release();
    kit.drain();
    QCOMPARE(heard->load(), 3);
    QCOMPARE(sinkHad->load(), expected.size());
    QStringList got;
    const QList<QVariantMap> events = kit.deviceEvents(QStringLiteral("ch"));
    for (const QVariantMap &e : events) {
        const QString event = e.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("plain")) {
            QCOMPARE(e.keys(), (QStringList{"event", "id"}));
            got.append(QStringLiteral("plain %1").arg(e.value(QStringLiteral("id")).toInt()));
        } else {
            QCOMPARE(e.keys(), keys);
            QCOMPARE(e.value(QStringLiteral("data")).userType(), int(QMetaType::QByteArray));
            got.append(QStringLiteral("%1 %2 %3").arg(event).arg(e.value(QStringLiteral("id")).toInt())
                           .arg(QString::fromLatin1(e.value(QStringLiteral("data")).toByteArray())));
        }
    }
    QCOMPARE(got, expected);
}

// Calls for the GUI thread from the script thread run there in the order
// made, a waiting (SYNC) call among them after those before it.
void tst_WexaBridge::guiCallsKeepOrder()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    const int count = 400;
    QVariant sum;
    int answeredBeforeSum = -1;
    kit.runtime()->runOnJsThreadAndWait([&] {
        for (int i = 0; i < count; ++i) {
            QVERIFY(kit.call(probe, "echoUi", {i}).ok);
            if (i == count / 2 - 1) {
                sum = kit.call(probe, "addUi", {2, 3}).result;
                answeredBeforeSum = kit.bridge()->pendingDeliveries();
            }
        }
    });
    QCOMPARE(sum.toInt(), 5);
    QCOMPARE(answeredBeforeSum, count / 2);
    QVERIFY(WexaTestKit::waitFor([&] { return kit.records(WEXABridge::Callback).size() >= count; }, 5000));
    const QList<WexaRecord> answers = kit.records(WEXABridge::Callback);
    QCOMPARE(answers.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(answers.at(i).args, QVariantList{i});
}

// Calls of _UI methods made one after the other share one posted event; an
// event posted to the GUI thread by anyone else in between must still run
// between them. The script thread here mixes bridge calls with its own
// queued functions in runs of different lengths.
void tst_WexaBridge::guiCallsKeepOrderAmongOtherEvents()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    QStringList expected;
    kit.runtime()->runOnJsThreadAndWait([&] {
        int n = 0;
        for (int round = 0; round < 60; ++round) {
            for (int c = 0; c < round % 4; ++c) {
                QVERIFY(kit.call(probe, "noteUi", {n}).ok);
                expected.append(QStringLiteral("call %1").arg(n++));
            }
            for (int p = 0; p < round % 3; ++p) {
                const QString text = QStringLiteral("post %1").arg(n++);
                QMetaObject::invokeMethod(probe, [probe, text] { probe->log->append(text); }, Qt::QueuedConnection);
                expected.append(text);
            }
        }
        // A blocking call waits behind everything queued before it.
        QCOMPARE(kit.call(probe, "addUi", {1, 1}).result.toInt(), 2);
    });
    QCOMPARE(*probe->log, expected);
}

// A call that runs an event loop of its own (a modal overlay) does not
// hold the calls made right after it: they run inside its loop, as when
// each call was an event of its own.
void tst_WexaBridge::guiCallsRunInsideNestedLoop()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    WexaCall nest;
    bool queued = false;
    // The GUI thread takes no event while the script thread makes the
    // calls, so that all three wait in one event.
    QSemaphore made;
    kit.runtime()->runOnJsThread([&] {
        nest = kit.call(probe, "nestUi", {});
        queued = nest.ok && kit.call(probe, "noteUi", {1}).ok && kit.call(probe, "releaseUi", {}).ok;
        made.release();
    });
    made.acquire();
    QVERIFY(queued);
    const WexaAnswer answer = kit.waitAnswer(nest, 10000);
    QVERIFY(answer.answered);
    QCOMPARE(answer.args, QVariantList{true});
    QCOMPARE(*probe->log, QStringList{QStringLiteral("call 1")});
}

// While the script thread gathers its calls for the GUI thread, they still
// run in the order made: after the calls before a waiting call, before what
// the thread posts once it has handed them over, and across handovers made
// because many were held.
// A long run of script code that keeps calling does not hold its first
// call until it ends: the calls go over once the first has waited a few
// milliseconds, long before 128 of them are held.
void tst_WexaBridge::heldCallsGoOverInAWhile()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    std::atomic<bool> seen{false};
    std::atomic<bool> gathering{true};
    std::atomic<bool> seenWhileGathering{false};
    std::atomic<bool> finished{false};
    kit.runtime()->runOnJsThread([&] {
        kit.bridge()->beginGuiCalls();
        for (int n = 0; n < 50 && !seen.load(); ++n) {
            kit.call(probe, "noteUi", {n});
            QThread::msleep(20);
        }
        gathering.store(false);
        kit.bridge()->endGuiCalls();
        finished.store(true);
    });
    QVERIFY(WexaTestKit::waitFor([&] {
        if (!seen.load() && !probe->log->isEmpty()) {
            seenWhileGathering.store(gathering.load());
            seen.store(true);
        }
        return finished.load();
    }, 10000));
    QVERIFY(seen.load() || WexaTestKit::waitFor([&] { return !probe->log->isEmpty(); }, 5000));
    QVERIFY(seenWhileGathering.load());
    QCOMPARE(probe->log->first(), QStringLiteral("call 0"));
}

void tst_WexaBridge::gatheredGuiCallsKeepOrder()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    QStringList expected;
    int sum = 0;
    kit.runtime()->runOnJsThreadAndWait([&] {
        int n = 0;
        kit.bridge()->beginGuiCalls();
        for (int round = 0; round < 40; ++round) {
            // Nested gatherings hand over only when the outermost ends.
            kit.bridge()->beginGuiCalls();
            for (int c = 0; c < round * 3 % 17; ++c) {
                QVERIFY(kit.call(probe, "noteUi", {n}).ok);
                expected.append(QStringLiteral("call %1").arg(n++));
            }
            kit.bridge()->endGuiCalls();
            if (round % 5 == 1) {
                kit.bridge()->flushGuiCalls();
                const QString text = QStringLiteral("post %1").arg(n++);
                QMetaObject::invokeMethod(probe, [probe, text] { probe->log->append(text); }, Qt::QueuedConnection);
                expected.append(text);
            }
            if (round % 7 == 3) {
                // A waiting call goes after the calls held before it, and
                // so does what the thread posts after it.
                sum += kit.call(probe, "addUi", {1, 1}).result.toInt();
                QMetaObject::invokeMethod(probe, [probe, n] { probe->log->append(QStringLiteral("sync %1").arg(n)); },
                                          Qt::BlockingQueuedConnection);
                expected.append(QStringLiteral("sync %1").arg(n));
            }
        }
        kit.bridge()->endGuiCalls();
    });
    QCOMPARE(sum, 2 * 6);
    QVERIFY(WexaTestKit::waitFor([&] { return probe->log->size() >= expected.size(); }, 5000));
    QCOMPARE(*probe->log, expected);
}

// What a method running on the script thread calls for the GUI thread goes
// there at once, even while the script's calls are held: the method may
// wait for it.
void tst_WexaBridge::moduleCallsAreNotHeld()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    QVariant ran;
    kit.runtime()->runOnJsThreadAndWait([&] {
        kit.bridge()->beginGuiCalls();
        ran = kit.call(probe, "awaitUiJs", {}).result;
        kit.bridge()->endGuiCalls();
    });
    QCOMPARE(ran, QVariant(true));
}

void tst_WexaBridge::coalescing_data()
{
    // Each step: 'p<key><n>' coalesced progress of key with value n, 'f<key>' a plain event.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("delivered");
    QTest::newRow("merge one key") << QStringList{"pA1", "pA2", "pA3"} << QStringList{"pA3"};
    QTest::newRow("keys apart") << QStringList{"pA1", "pB1", "pA2"} << QStringList{"pB1", "pA2"};
    QTest::newRow("plain event keeps order") << QStringList{"pA1", "fA", "pA2"} << QStringList{"pA1", "fA", "pA2"};
    QTest::newRow("plain never merged") << QStringList{"fA", "fA"} << QStringList{"fA", "fA"};
    // 'r<key>' rows of plain events of the channel.
    QTest::newRow("rows keep order") << QStringList{"pA1", "rA", "pA2"} << QStringList{"pA1", "rA", "pA2"};
}

void tst_WexaBridge::coalescing()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, delivered);
    WexaTestKit kit;
    // Hold deliveries back while queueing: the script thread is kept busy.
    QSemaphore hold;
    kit.runtime()->runOnJsThread([&hold] { hold.acquire(); });
    EventDispatcher *ed = kit.bridge()->eventDispatcher();
    for (const QString &s : qAsConst(steps)) {
        const QVariantMap body{{QStringLiteral("s"), s}};
        if (s.startsWith(QLatin1Char('p'))) {
            ed->sendCoalesceDeviceEvent(QStringLiteral("ch"), body, s.mid(1, 1));
        } else if (s.startsWith(QLatin1Char('r'))) {
            WEXAEventRows rows(QStringList{QStringLiteral("s")});
            rows.append(s);
            ed->sendDeviceEvents(QStringLiteral("ch"), rows, {});
        } else {
            ed->sendDeviceEventWithName(QStringLiteral("ch"), body);
        }
    }
    hold.release();
    kit.drain();
    QStringList got;
    const QList<QVariantMap> events = kit.deviceEvents(QStringLiteral("ch"));
    for (const QVariantMap &e : events)
        got.append(e.value(QStringLiteral("s")).toString());
    QCOMPARE(got, delivered);
}

void tst_WexaBridge::listenerCountDrivesObserving()
{
    ProbeModule probe;
    probe.addListener(QStringLiteral("a"));
    probe.addListener(QStringLiteral("b"));
    QCOMPARE(probe.listenerCount(), 2);
    probe.removeListeners(1);
    probe.removeListeners(5);
    QCOMPARE(probe.listenerCount(), 0);
    QCOMPARE(probe.ownLog, (QStringList{"start", "stop"}));
}

void tst_WexaBridge::findModule()
{
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    QCOMPARE(kit.bridge()->findModule(&ProbeModule::staticMetaObject), probe);
    QCOMPARE(kit.bridge()->findModule(QStringLiteral("ProbeModule")), probe);
    QVERIFY(kit.bridge()->findModule(&Networking::staticMetaObject));
    QVERIFY(!kit.bridge()->findModule(&QLabel::staticMetaObject));
    QVERIFY(!kit.bridge()->findModule(nullptr));
    QCOMPARE(probe->bridge(), kit.bridge());
}

void tst_WexaBridge::shutdownOrder()
{
    QStringList log;
    QPointer<QThread> js;
    {
        WexaTestKit kit;
        auto *probe = new ProbeModule;
        probe->log = &log;
        kit.runtime()->addModule(probe);
        js = kit.runtime()->jsThread();
        connect(js.data(), &QThread::finished, this, [&log] { log.append(QStringLiteral("js stopped")); },
                Qt::DirectConnection);
        kit.runtime()->shutdown();
        QVERIFY(kit.runtime()->isShutDown());
    }
    QCOMPARE(log, (QStringList{"invalidate", "js stopped", "deleted"}));
}

QTEST_MAIN(tst_WexaBridge)
#include "tst_wexabridge.moc"
