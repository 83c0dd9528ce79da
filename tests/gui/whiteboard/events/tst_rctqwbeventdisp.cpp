// The view's event dispatcher on the runtime's real script thread: what it
// queues and merges, what an overflow drops, and what one flush delivers
// (input events before frames, frames a JSON reader parses back whole).
#include "support/peerharness.h"
#include "votestlog.h"

#include <QtTest/QtTest>

class tst_RCTQWBEventDisp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void merge_data();
    void merge();
    void mergeKeepsEveryKey();
    void overflow_data();
    void overflow();
    void changesBounded();
    void disabledDropsAll();
    void flushDelivers();
    void framesParseBack_data();
    void framesParseBack();
};

struct Sent
{
    int wid;
    int msg;
    QVariantMap data;
    bool coalescable = true;
};

static QVariantMap ids(int uid, int oid, QVariantMap extra = {})
{
    extra.insert("uid", uid);
    extra.insert("oid", oid);
    return extra;
}

static QVariantMap body(const QVariantList &items = {}, int uid = 12)
{
    QVariantMap data{ { "uid", uid } };
    if (!items.isEmpty())
        data.insert("item", items);
    return data;
}

// A dispatcher on the kit's script thread whose flushes wait until release().
struct HeldDisp
{
    explicit HeldDisp(WexaTestKit &kit, bool coalesce = true)
        : disp(new RCTQWBEventDisp(kit.bridge(), 42, QStringLiteral("event")))
    {
        disp->setEnabled(true);
        disp->setEnableCoalesce(coalesce);
        disp->moveToThread(kit.bridge()->jsThread());
        QSemaphore *g = &gate;
        QMetaObject::invokeMethod(disp, [g] { g->acquire(); }, Qt::QueuedConnection);
    }
    ~HeldDisp()
    {
        release();
        RCTQWBEventDisp *d = disp;
        QMetaObject::invokeMethod(d, [d] { delete d; }, Qt::BlockingQueuedConnection);
    }
    void release()
    {
        if (!released)
            gate.release();
        released = true;
    }
    void barrier() { QMetaObject::invokeMethod(disp, [] {}, Qt::BlockingQueuedConnection); }

    RCTQWBEventDisp *disp;
    QSemaphore gate;
    bool released = false;
};

void tst_RCTQWBEventDisp::merge_data()
{
    QTest::addColumn<QList<int>>("wids");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<int>>("oids"); // 0: no item
    QTest::addColumn<QList<bool>>("coalescable");
    QTest::addColumn<QList<int>>("queued"); // index of the message whose body each event ends with

    QTest::newRow("three tracings, one event")
        << QList<int>{ 7, 7, 7 } << QList<int>{ 1, 1, 1 } << QList<int>{ 0, 0, 0 }
        << QList<bool>{ true, true, true } << QList<int>{ 2 };
    QTest::newRow("pencil steps never merge")
        << QList<int>{ 7, 7, 7 } << QList<int>{ 2, 2, 2 } << QList<int>{ 3, 3, 3 }
        << QList<bool>{ false, false, false } << QList<int>{ 0, 1, 2 };
    QTest::newRow("two edits of one item") << QList<int>{ 7, 7 } << QList<int>{ 5, 5 } << QList<int>{ 3, 3 }
                                           << QList<bool>{ true, true } << QList<int>{ 1 };
    QTest::newRow("edits of two items") << QList<int>{ 7, 7 } << QList<int>{ 5, 5 } << QList<int>{ 3, 4 }
                                        << QList<bool>{ true, true } << QList<int>{ 0, 1 };
    QTest::newRow("tracing, add, tracing") << QList<int>{ 7, 7, 7 } << QList<int>{ 1, 3, 1 } << QList<int>{ 0, 3, 0 }
                                           << QList<bool>{ true, true, true } << QList<int>{ 0, 1, 2 };
    QTest::newRow("tracings of two whiteboards") << QList<int>{ 7, 8 } << QList<int>{ 1, 1 } << QList<int>{ 0, 0 }
                                                 << QList<bool>{ true, true } << QList<int>{ 0, 1 };
    QTest::newRow("adds never merge") << QList<int>{ 7, 7 } << QList<int>{ 3, 3 } << QList<int>{ 3, 3 }
                                      << QList<bool>{ true, true } << QList<int>{ 0, 1 };
}

void tst_RCTQWBEventDisp::merge()
{
    QFETCH(QList<int>, wids);
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, oids);
    QFETCH(QList<bool>, coalescable);
    QFETCH(QList<int>, queued);

    WexaTestKit kit;
    QList<QVariantMap> bodies;
    {
        HeldDisp held(kit);
        for (int i = 0; i < types.size(); ++i) {
            QVariantMap data = body(oids[i] ? QVariantList{ ids(12, oids[i], { { "x", double(i) } }) } : QVariantList());
            data.insert("cur", QVariantList{ double(i), 0.0 });
            bodies.append(data);
            held.disp->dispatchEvent(wids[i], types[i], data, coalescable[i]);
        }
        const QList<QVariantMap> events = held.disp->pendingEvents();
        QCOMPARE(events.size(), queued.size());
        for (int i = 0; i < queued.size(); ++i) {
            QCOMPARE(events[i].value("target").toInt(), 42);
            QCOMPARE(events[i].value("wid").toInt(), wids[queued[i]]);
            QCOMPARE(events[i].value("data").toMap(), bodies[queued[i]]);
        }
    }
    // Off: every message is its own event.
    HeldDisp plain(kit, false);
    for (int i = 0; i < types.size(); ++i)
        plain.disp->dispatchEvent(wids[i], types[i], bodies[i], coalescable[i]);
    QCOMPARE(plain.disp->pendingEvents().size(), types.size());
}

// A restyle and a move of one item merged into one event keep both.
void tst_RCTQWBEventDisp::mergeKeepsEveryKey()
{
    WexaTestKit kit;
    HeldDisp held(kit);
    held.disp->dispatchEvent(3, 5, body({ ids(12, 3, { { "pw", 4 } }), ids(12, 4, { { "text", "a" } }) }), true);
    held.disp->dispatchEvent(3, 5, body({ ids(12, 3, { { "x", 5.0 } }), ids(12, 4, { { "text", "ab" } }) }), true);
    const QList<QVariantMap> events = held.disp->pendingEvents();
    QCOMPARE(events.size(), 1);
    const QVariantList items = events[0].value("data").toMap().value("item").toList();
    QCOMPARE(items[0].toMap(), ids(12, 3, { { "pw", 4 }, { "x", 5.0 } }));
    QCOMPARE(items[1].toMap(), ids(12, 4, { { "text", "ab" } }));
}

void tst_RCTQWBEventDisp::overflow_data()
{
    QTest::addColumn<int>("fillType");     // what fills the queue
    QTest::addColumn<int>("firstKept");    // the first queued event's "x" after the 1001st
    QTest::addColumn<int>("size");

    // Pointer positions and drawing steps make room, oldest first.
    QTest::newRow("tracings") << 1 << 1 << 1000;
    QTest::newRow("drawing steps") << 2 << 1 << 1000;
    // Adds, deletes and edits are never dropped: the queue grows instead.
    QTest::newRow("adds") << 3 << 0 << 1001;
    QTest::newRow("deletes") << 4 << 0 << 1001;
    QTest::newRow("edits") << 5 << 0 << 1001;
}

void tst_RCTQWBEventDisp::overflow()
{
    QFETCH(int, fillType);
    QFETCH(int, firstKept);
    QFETCH(int, size);
    VoTestLog log;
    WexaTestKit kit;
    {
    HeldDisp held(kit, false);
    for (int i = 0; i < 1000; ++i)
        held.disp->dispatchEvent(1, fillType, body({ ids(12, i + 1, { { "x", double(i) } }) }), fillType != 2);
    QCOMPARE(VoTestLog::count(2, "wbevdisp"), 0);
    // The 1001st is an add: it always stays, last.
    held.disp->dispatchEvent(1, 3, body({ ids(12, 5000) }), true);
    QCOMPARE(VoTestLog::count(2, "wbevdisp", "too many pending events: 1001"), 1);
    const QList<QVariantMap> events = held.disp->pendingEvents();
    QCOMPARE(events.size(), size);
    QCOMPARE(events.first().value("data").toMap().value("item").toList().first().toMap().value("x").toInt(),
             firstKept);
    QCOMPARE(events.last().value("msg").toInt(), 3);
    }

    // A mixed queue drops its oldest tracing, not the add before it.
    HeldDisp mixed(kit, false);
    mixed.disp->dispatchEvent(1, 3, body({ ids(12, 1) }), true);
    for (int i = 0; i < 1000; ++i)
        mixed.disp->dispatchEvent(1, i % 2 ? 5 : 1, body({ ids(12, 1, { { "x", double(i) } }) }), true);
    const QList<QVariantMap> kept = mixed.disp->pendingEvents();
    QCOMPARE(kept.size(), 1000);
    QCOMPARE(kept[0].value("msg").toInt(), 3);
    QCOMPARE(kept[1].value("data").toMap().value("item").toList().first().toMap().value("x").toInt(), 1);
}

// Changes alone fill the queue up to its bound and keep their order; past
// it a change is refused with one warning and one overflowed(), and after
// a flush the queue takes changes again.
void tst_RCTQWBEventDisp::changesBounded()
{
    VoTestLog log;
    WexaTestKit kit;
    HeldDisp held(kit, false);
    QSignalSpy overflowed(held.disp, &RCTQWBEventDisp::overflowed);
    const int bound = RCTQWBEventDisp::MaxQueuedEvents;
    for (int i = 0; i < bound; ++i)
        held.disp->dispatchEvent(1, 3 + i % 3, body({ ids(12, i % 999999 + 1) }), true);
    QCOMPARE(overflowed.count(), 0);
    QCOMPARE(held.disp->pendingEvents().size(), bound);
    // Past the bound: the next changes and pointer events are refused.
    for (int i = 0; i < 5; ++i) {
        held.disp->dispatchEvent(1, 5, body({ ids(12, 1) }), true);
        held.disp->dispatchEvent(1, 1, body(), true);
    }
    QCOMPARE(overflowed.count(), 1);
    QCOMPARE(VoTestLog::count(2, "wbevdisp", "too many pending events: "), 1);
    QCOMPARE(VoTestLog::count(2, "wbevdisp", "event queue full: "), 1);
    const QList<QVariantMap> events = held.disp->pendingEvents();
    QCOMPARE(events.size(), bound);
    for (int i = 0; i < bound; ++i) {
        QCOMPARE(events.at(i).value("msg").toInt(), 3 + i % 3);
        QCOMPARE(events.at(i).value("data").toMap().value("item").toList().first().toMap().value("oid").toInt(),
                 i % 999999 + 1);
    }

    // A flush empties the queue: changes are taken, and a new overflow is
    // reported again.
    held.release();
    held.barrier();
    QVERIFY(held.disp->pendingEvents().isEmpty());
    // The script thread is held again, so that its flush cannot take the
    // new change before it is counted.
    QSemaphore gate;
    QMetaObject::invokeMethod(held.disp, [&gate] { gate.acquire(); }, Qt::QueuedConnection);
    const auto unhold = qScopeGuard([&gate] { gate.release(); });
    held.disp->dispatchEvent(1, 4, body({ ids(12, 7) }), true);
    QCOMPARE(held.disp->pendingEvents().size(), 1);
}

void tst_RCTQWBEventDisp::disabledDropsAll()
{
    WexaTestKit kit;
    QSignalSpy sent(kit.module<WebSocketModule>(), &WebSocketModule::textMessageSent);
    auto *disp = new RCTQWBEventDisp(kit.bridge(), 42, QStringLiteral("onEvent"));
    disp->moveToThread(kit.bridge()->jsThread());
    disp->setSocketId(1);
    disp->dispatchEvent(1, 3, body({ ids(12, 1) }), true);
    QVERIFY(disp->pendingEvents().isEmpty());
    QVERIFY(!disp->isFlushPending());
    QMetaObject::invokeMethod(disp, [disp] { delete disp; }, Qt::BlockingQueuedConnection);
    kit.drain();
    QVERIFY(kit.records(WEXABridge::ViewEvent).isEmpty());
    QVERIFY(sent.isEmpty());
}

// One flush: each event reaches the view's input handler, with "target",
// before its frame leaves without it; frames only once a socket id is set,
// socket id 0 included.
void tst_RCTQWBEventDisp::flushDelivers()
{
    WexaTestKit kit;
    WebSocketModule *socket = kit.module<WebSocketModule>();
    QVERIFY(socket);
    // Recorded on the script thread, as the frames leave.
    QSignalSpy sent(socket, &WebSocketModule::textMessageSent);
    HeldDisp held(kit, false);
    held.disp->dispatchEvent(4, 1, QVariantMap{ { "uid", 12 }, { "cur", QVariantList{ 1.0, 2.0 } } }, true);
    held.release();
    held.barrier();
    QVERIFY(kit.waitFor([&] { return kit.records(WEXABridge::ViewEvent, "onEvent").size() == 1; }));
    QVERIFY(sent.isEmpty());
    const WexaRecord input = kit.records(WEXABridge::ViewEvent, "onEvent").first();
    QCOMPARE(input.tag, 42);
    QCOMPARE(input.body.toMap().value("target").toInt(), 42);
    QCOMPARE(input.body.toMap().value("wid").toInt(), 4);

    held.disp->setSocketId(0);
    held.disp->dispatchEvent(4, 6, QVariantMap{ { "uid", 12 } }, true);
    held.disp->dispatchEvent(4, 4, body({ ids(12, 3) }), true);
    held.barrier();
    QVERIFY(kit.waitFor([&] { return kit.records(WEXABridge::ViewEvent, "onEvent").size() == 3; }));
    QList<QPair<int, QString>> frames;
    for (const QList<QVariant> &args : qAsConst(sent))
        frames.append(qMakePair(args.at(0).toInt(), args.at(1).toString()));
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].first, 0);
    QCOMPARE(frames[0].second, QStringLiteral("42[\"wbmsg\", {\"data\":{\"uid\":12},\"msg\":6,\"wid\":4}]"));
    const QVariantMap del = parseWbmsgFrame(frames[1].second);
    QCOMPARE(del, (QVariantMap{ { "wid", 4 }, { "msg", 4 }, { "data", body({ ids(12, 3) }) } }));
}

void tst_RCTQWBEventDisp::framesParseBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\"");
    QTest::newRow("backslash") << QStringLiteral("a\\b\\\"");
    QTest::newRow("newline") << QStringLiteral("line\nnext\r\t");
    QTest::newRow("bracket") << QStringLiteral("x\"]], [\"evil\", {}]");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2029c");
    QTest::newRow("control") << QString(QChar(1)) + QStringLiteral("\x1f");
    QTest::newRow("non-BMP") << QString::fromUtf8("\xf0\x9f\x98\x80 \xe4\xb8\xad");
}

// A text item carries the user's text: whatever it holds, the frame is one
// event whose message reads back unchanged.
void tst_RCTQWBEventDisp::framesParseBack()
{
    QFETCH(QString, text);
    const QVariantMap message{ { "wid", 3 }, { "msg", 5 },
                               { "data", body({ ids(12, 3, { { "text", text } }) }) } };
    const QString frame = RCTQWBEventDisp::frameText(message);
    QVERIFY(frame.startsWith(QStringLiteral("42[\"wbmsg\", {")));
    QVERIFY(!frame.contains(QLatin1Char('\n')));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(frame.mid(2).toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.array().size(), 2);
    const QVariantMap back = parseWbmsgFrame(frame);
    QCOMPARE(back.value("data").toMap().value("item").toList().first().toMap().value("text").toString(), text);
    QCOMPARE(back.value("msg").toInt(), 5);
}

QTEST_MAIN(tst_RCTQWBEventDisp)
#include "tst_rctqwbeventdisp.moc"
