#include <wexa.h>
#include <wexatestkit.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <atomic>

// A module whose GUI-thread calls note themselves and whose script-thread
// calls tell how many notes they find: a call that runs on the script
// thread after notes were asked for must find them all.
class OrderModule : public WEXAModule
{
    Q_OBJECT
public:
    OrderModule() : WEXAModule("OrderModule") {}

    Q_INVOKABLE WEXA_METHOD_UI void noteUi(const QVariant &)
    {
        // Slower than the script thread's turn: the GUI thread lags.
        QThread::usleep(50);
        notes.fetch_add(1);
        if (loopsOpen.load() > 0)
            notesInLoop.fetch_add(1);
    }
    Q_INVOKABLE WEXA_SYNC_JS QVariant countJs() { return notes.load(); }
    Q_INVOKABLE WEXA_METHOD_JS void countLater(const QVariant &cb)
    {
        bridge()->enqueueCallback(cb, QVariant(QVariantList{notes.load()}));
    }
    Q_INVOKABLE WEXA_PROMISE_JS void countPromise(const QVariant &resolve, const QVariant &)
    {
        bridge()->enqueueCallback(resolve, QVariant(QVariantList{notes.load()}));
    }
    Q_INVOKABLE WEXA_SYNC_UI QVariant countUi() { return notes.load(); }

    // Runs an event loop of its own until quitUi() ends it (at most 20 s),
    // as a message box's exec() does.
    Q_INVOKABLE WEXA_METHOD_UI void loopUi()
    {
        QEventLoop loop;
        nested = &loop;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loopsOpen.fetch_add(1);
        loop.exec();
        loopsOpen.fetch_sub(1);
        nested = nullptr;
    }
    Q_INVOKABLE WEXA_METHOD_UI void quitUi()
    {
        if (nested)
            nested->quit();
    }
    // Calls back into the script thread and waits for it there, as a GUI
    // call that asks a script-thread method for an answer does.
    Q_INVOKABLE WEXA_METHOD_UI void askScriptUi()
    {
        QVariant answer;
        for (const WEXAMethodInfo &info : WEXABridge::methodsOf(this)) {
            if (info.name == "countJs")
                bridge()->invokeMethod(this, info, QVariantList(), &answer, nullptr);
        }
        asked.store(answer.isValid());
    }

    std::atomic<int> notes{0};
    std::atomic<int> notesInLoop{0};
    static std::atomic<int> loopsOpen;
    std::atomic<bool> asked{false};
    QEventLoop *nested = nullptr;
};

std::atomic<int> OrderModule::loopsOpen{0};

class tst_WexaCallOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scriptCallsFollowGuiCalls_data();
    void scriptCallsFollowGuiCalls();
    void guiCallWaitingOnScript();
    void runEndsWhileCallsWait();
};

void tst_WexaCallOrder::scriptCallsFollowGuiCalls_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("loop"); // whose loop is open on the GUI thread

    for (const char *method : {"countJs", "countLater", "countPromise", "countUi"}) {
        for (const char *loop : {"none", "other module", "same module"})
            QTest::addRow("%s, loop of %s", method, loop) << QByteArray(method) << QString::fromLatin1(loop);
    }
}

// The script thread makes a GUI call, then a call of the same module that
// runs on the script thread (or that it waits for): the second sees the
// first done, every time, while the calls are gathered as the script host
// gathers them, and while another call's event loop runs on the GUI thread.
void tst_WexaCallOrder::scriptCallsFollowGuiCalls()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, loop);

    WexaTestKit kit;
    auto *order = new OrderModule;
    auto *other = new OrderModule;
    kit.runtime()->addModule(order);
    kit.runtime()->addModule(other);
    OrderModule *looper = loop == QLatin1String("same module") ? order : other;
    const bool looping = loop != QLatin1String("none");

    constexpr int rounds = 300;
    std::atomic<bool> finished{false};
    QVector<WexaCall> calls;
    QVector<int> seen;
    kit.runtime()->runOnJsThread([&] {
        // The loop's call goes first: every later GUI call runs inside it
        // (and so does this thread's wait below, on the GUI thread).
        if (looping)
            kit.call(looper, "loopUi");
        for (int n = 0; n < rounds; ++n) {
            kit.bridge()->beginGuiCalls();
            for (int k = 0; k <= n % 3; ++k)
                kit.call(order, "noteUi", {n});
            // Of another module: no order with these.
            kit.call(other, "noteUi", {n});
            const WexaCall call = kit.call(order, method.constData());
            calls.append(call);
            if (call.kind == WEXAMethodKind::Sync)
                seen.append(call.ok ? call.result.toInt() : -1);
            kit.bridge()->endGuiCalls();
        }
        if (looping)
            kit.call(looper, "quitUi");
        finished.store(true);
    });
    QVERIFY(WexaTestKit::waitFor([&] { return finished.load() && !OrderModule::loopsOpen.load(); }, 120000));
    int expected = 0;
    for (int n = 0; n < rounds; ++n) {
        expected += n % 3 + 1;
        const WexaCall &call = calls.at(n);
        QVERIFY2(call.ok, qPrintable(call.error));
        int count = 0;
        if (call.kind == WEXAMethodKind::Sync) {
            count = seen.at(n);
        } else {
            const WexaAnswer answer = kit.waitAnswer(call, 20000);
            QVERIFY(answer.answered);
            QCOMPARE(answer.index, 0);
            count = answer.args.value(0).toInt();
        }
        QVERIFY2(count == expected, qPrintable(QStringLiteral("round %1: %2 notes, expected %3").arg(n).arg(count).arg(expected)));
    }
    // Every note of either module ran inside the loop, when one was open.
    QCOMPARE(order->notesInLoop.load(), looping ? expected : 0);
    QCOMPARE(other->notesInLoop.load(), looping ? rounds : 0);
}

// A GUI call that waits for the script thread, followed by a call of its
// module on the script thread: the GUI thread's wait runs its loop, where
// the call counts as run, so neither thread waits on the other for good.
void tst_WexaCallOrder::guiCallWaitingOnScript()
{
    WexaTestKit kit;
    auto *order = new OrderModule;
    kit.runtime()->addModule(order);
    // One turn of the script thread each: the GUI thread's wait is served
    // between them.
    for (int n = 0; n < 50; ++n) {
        std::atomic<bool> finished{false};
        int seen = -1;
        kit.runtime()->runOnJsThread([&] {
            kit.bridge()->beginGuiCalls();
            kit.call(order, "askScriptUi");
            kit.call(order, "noteUi", {n});
            seen = kit.call(order, "countJs").result.toInt();
            kit.bridge()->endGuiCalls();
            finished.store(true);
        });
        QVERIFY(WexaTestKit::waitFor([&] { return finished.load(); }, 60000));
        QCOMPARE(seen, n + 1);
    }
    QVERIFY(WexaTestKit::waitFor([&] { return order->asked.load(); }, 20000));
}

// The run ends while a script call waits for GUI calls that will never run:
// the call is refused and the script thread ends.
void tst_WexaCallOrder::runEndsWhileCallsWait()
{
    WexaTestKit kit;
    auto *order = new OrderModule;
    kit.runtime()->addModule(order);
    std::atomic<bool> calling{false};
    WexaCall answer;
    kit.runtime()->runOnJsThread([&] {
        kit.call(order, "noteUi", {1});
        calling.store(true);
        answer = kit.call(order, "countJs");
    });
    // This thread runs no events from here: the note stays queued.
    QElapsedTimer waited;
    waited.start();
    while (!calling.load() && waited.elapsed() < 20000)
        QThread::msleep(1);
    QVERIFY(calling.load());
    kit.runtime()->shutdown();
    QVERIFY(!answer.ok);
    QVERIFY2(answer.error.contains(QLatin1String("the run has ended")), qPrintable(answer.error));
}

QTEST_MAIN(tst_WexaCallOrder)
#include "tst_wexacallorder.moc"
