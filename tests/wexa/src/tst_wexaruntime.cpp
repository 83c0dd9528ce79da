/*
 * Checks that a runtime takes in module libraries whole or not at all, and that work crosses
 * correctly between the calling thread and its script thread. Each test builds its own
 * WexaTestKit, so the module counts are compared with one taken at its start. The thread tests
 * share locals with the script thread by reference, and a wait, a semaphore or the shutdown orders
 * each access.
 */
#include "testmodules.h"
#include <wexatestkit.h>

#include <QtTest/QtTest>

int ProbeLabel::destroyedCount = 0;

class tst_WexaRuntime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsModuleLibrary();
    void refusesBadLibraries_data();
    void refusesBadLibraries();
    void runsOnScriptThread();
    void waitEndsWhenScriptThreadGoesOn();
    void guiThreadServesScriptWaitsDuringShutdown();
};

void tst_WexaRuntime::loadsModuleLibrary()
{
    WexaTestKit kit;
    // The new modules are expected behind those already there: with 3 before, the library's two
    // sit at 3 and 4.
    const int before = kit.runtime()->modules().size();
    wexa_enable_debug = 1;
    // Emptied just before the load, so that the count of 1 below belongs to this load alone.
    WexaTestKit::clearLogs();
    QString error;
    QVERIFY2(kit.loadLibrary(QStringLiteral("wexaprobelib"), &error), qPrintable(error));
    wexa_enable_debug = 0;
    const QList<WEXAModule *> modules = kit.runtime()->modules();
    QCOMPARE(modules.size(), before + 2);
    QCOMPARE(QLatin1String(modules.at(before)->moduleName()), QLatin1String("ProbeModule"));
    QCOMPARE(modules.at(before)->bridge(), kit.bridge());
    QCOMPARE(modules.at(before)->thread(), QThread::currentThread());
    QCOMPARE(WexaTestKit::logCount(4, QStringLiteral("module"), QStringLiteral("begin load: ProbeModule")), 1);
    QCOMPARE(kit.runtime()->loadedLibraries().size(), 1);
    // The manager's views can be made by name.
    QVERIFY(kit.bridge()->uiManager()->createView(2, QStringLiteral("ProbeLabel"), 0, {}));
}

void tst_WexaRuntime::refusesBadLibraries_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/libnothing.so") << QString();
    QTest::newRow("no entry") << WexaTestKit::libraryPath(QStringLiteral("wexa")) << QStringLiteral("wexa_load_module");
}

void tst_WexaRuntime::refusesBadLibraries()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    WexaTestKit kit;
    const int before = kit.runtime()->modules().size();
    QString error;
    QVERIFY(!kit.runtime()->loadLibrary(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(message), qPrintable(error));
    // A refused library must not leave some of its modules registered.
    QCOMPARE(kit.runtime()->modules().size(), before);
}

void tst_WexaRuntime::runsOnScriptThread()
{
    WexaTestKit kit;
    QThread *ran = nullptr;
    // Writing to a local through the reference is sound because the call returns only after the
    // function has run.
    kit.runtime()->runOnJsThreadAndWait([&ran] { ran = QThread::currentThread(); });
    QCOMPARE(ran, kit.runtime()->jsThread());
    QCOMPARE(kit.bridge()->jsThread(), kit.runtime()->jsThread());
    QVERIFY(kit.runtime()->jsThread() != QThread::currentThread());
}

// The wait ends at the call of goOn; the rest of the function runs on the
// script thread after the caller has gone on. Without the call the wait ends
// with the function.
void tst_WexaRuntime::waitEndsWhenScriptThreadGoesOn()
{
    WexaTestKit kit;
    QSemaphore callerOn;
    QSemaphore restRan;
    QThread *ran = nullptr;
    bool callerWasOn = false;
    kit.runtime()->runOnJsThreadAndWaitFor([&](const std::function<void()> &goOn) {
        ran = QThread::currentThread();
        goOn();
        // A wait for the whole function would hold the caller here.
        callerWasOn = callerOn.tryAcquire(1, 10000);
        // Last use of the captured locals: the test waits for this before it reads callerWasOn and
        // lets them go out of scope.
        restRan.release();
    });
    QCOMPARE(ran, kit.runtime()->jsThread());
    callerOn.release();
    // Outlasts the 10 seconds above, so a caller held too long shows up as a false callerWasOn,
    // not as a hang.
    QVERIFY(restRan.tryAcquire(1, 60000));
    QVERIFY(callerWasOn);

    bool ended = false;
    kit.runtime()->runOnJsThreadAndWaitFor([&](const std::function<void()> &) { ended = true; });
    QVERIFY(ended);
}

void tst_WexaRuntime::guiThreadServesScriptWaitsDuringShutdown()
{
    // The script thread sits in a synchronous GUI call when shutdown starts:
    // shutdown must still join it.
    WexaTestKit kit;
    auto *probe = new ProbeModule;
    kit.runtime()->addModule(probe);
    QSemaphore started;
    QVariant result;
    kit.runtime()->runOnJsThread([&] {
        started.release();
        WexaCall c = kit.call(probe, "addUi", {20, 22});
        result = c.result;
    });
    // Shutdown must not begin before the function runs, or the call to addUi might never be made.
    started.acquire();
    // This thread is the one addUi waits for: a plain join here would leave both threads waiting
    // for each other.
    kit.runtime()->shutdown();
    QCOMPARE(result.toInt(), 42);
}

QTEST_MAIN(tst_WexaRuntime)
#include "tst_wexaruntime.moc"
