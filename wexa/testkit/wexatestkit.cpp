/*
 * Drives a real runtime whose script side is a recorder, so that a test can call tagged methods
 * and look at what comes back. A call goes through the bridge with freshly allocated callback ids
 * appended to its arguments; deliveries come back through the sink, which stores them as records
 * under a mutex. The waiting helpers poll copies of those records while they handle the thread's
 * events, and match answers to a call by its ids. Log lines take a separate path into one list
 * shared by the whole process.
 */
#include "wexatestkit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <cstdio>

namespace {

QMutex g_logMutex;
QList<WexaLogLine> g_logs;
bool g_echo = qEnvironmentVariableIsSet("WEXA_TEST_ECHO_LOG");

int captureLog(int level, const char *tag, const char *msg)
{
    // Held through the echo as well, so echoed lines come out in the same order as the list.
    QMutexLocker lock(&g_logMutex);
    g_logs.append(WexaLogLine{level, QString::fromUtf8(tag), QString::fromUtf8(msg)});
    // The level picks a letter of the string: 2 gives W, 7 is clamped to 4 and gives D, 0 or less
    // gives the question mark.
    if (g_echo)
        fprintf(stderr, "%c/%s: %s\n", "?EWID"[qBound(0, level, 4)], tag, msg);
    return 0;
}

} // namespace

WexaRecordingSink::WexaRecordingSink(WEXABridge *bridge)
    : m_bridge(bridge)
{
}

void WexaRecordingSink::add(const WexaRecord &r)
{
    QMutexLocker lock(&m_mutex);
    m_records.append(r);
}

void WexaRecordingSink::invokeCallback(const QVariant &id, const QVariantList &args)
{
    WexaRecord r{WEXABridge::Callback, id, args, {}, {}, {}, 0};
    add(r);
}

void WexaRecordingSink::moduleEvent(const QString &module, const QString &name, const QVariant &body)
{
    add(WexaRecord{WEXABridge::ModuleEvent, {}, {}, module, name, body, 0});
}

void WexaRecordingSink::deviceEvent(const QString &name, const QVariant &body)
{
    add(WexaRecord{WEXABridge::DeviceEvent, {}, {}, {}, name, body, 0});
}

void WexaRecordingSink::appEvent(const QString &name, const QVariant &body)
{
    add(WexaRecord{WEXABridge::AppEvent, {}, {}, {}, name, body, 0});
}

void WexaRecordingSink::viewEvent(int tag, const QString &name, const QVariantMap &body)
{
    add(WexaRecord{WEXABridge::ViewEvent, {}, {}, {}, name, QVariant(body), tag});
}

void WexaRecordingSink::startApplication(int rootTag, const QString &appName, const QVariant &props)
{
    add(WexaRecord{WEXABridge::StartApp, {}, {}, {}, appName, props, rootTag});
    // The start is recorded before the load is reported, so it stands ahead of whatever the load
    // sets off. add() has released the mutex by now; a delivery made from inside
    // applicationLoaded() can therefore be recorded without a deadlock.
    if (m_autoLoad && m_bridge && m_bridge->uiManager())
        m_bridge->uiManager()->applicationLoaded(rootTag);
}

void WexaRecordingSink::stopApplication(int rootTag)
{
    add(WexaRecord{WEXABridge::StopApp, {}, {}, {}, {}, {}, rootTag});
}

QList<WexaRecord> WexaRecordingSink::records() const
{
    // The caller gets a copy made under the lock and can walk through it while new deliveries are
    // appended.
    QMutexLocker lock(&m_mutex);
    return m_records;
}

void WexaRecordingSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

WexaTestKit::WexaTestKit()
{
    // Installed before the runtime exists, so that what it logs while being built is captured too.
    wexa_setlogfunc(&captureLog);
    m_runtime = new WEXARuntime;
    // The sink needs the runtime's bridge and the runtime needs the sink, hence this order:
    // runtime, sink, then the link between them.
    m_sink = new WexaRecordingSink(m_runtime->bridge());
    m_runtime->setScriptSink(m_sink);
}

WexaTestKit::~WexaTestKit()
{
    // The sink goes last because the runtime was given a plain pointer to it and may still deliver
    // while it shuts down.
    m_runtime->shutdown();
    delete m_runtime;
    delete m_sink;
}

QString WexaTestKit::libraryPath(const QString &name)
{
#ifdef WEXA_TEST_LIB_DIR
    const QString dir = QStringLiteral(WEXA_TEST_LIB_DIR);
#else
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../lib");
#endif
    // Without WEXA_TEST_LIB_DIR, the name foo gives ../lib/libfoo.so relative to the application's
    // folder.
    return dir + QStringLiteral("/lib") + name + QStringLiteral(".so");
}

bool WexaTestKit::loadLibrary(const QString &name, QString *error)
{
    return m_runtime->loadLibrary(libraryPath(name), error);
}

bool WexaTestKit::loadModules(void (*entry)(QList<WEXAModule *> *))
{
    if (!entry)
        return false;
    QList<WEXAModule *> list;
    entry(&list);
    // Modules are added in the order in which entry appended them.
    for (WEXAModule *m : qAsConst(list))
        m_runtime->addModule(m);
    return true;
}

WEXAModule *WexaTestKit::module(const QString &name) const { return bridge()->findModule(name); }

WexaCall WexaTestKit::call(QObject *module, const char *method, const QVariantList &args)
{
    WexaCall c;
    auto *m = qobject_cast<WEXAModule *>(module);
    if (!m) {
        c.error = QStringLiteral("not a module");
        return c;
    }
    const QList<WEXAMethodInfo> methods = WEXABridge::methodsOf(m);
    WEXAMethodInfo info;
    // The first fitting candidate in the order of methodsOf() wins, so an overload with spare
    // parameters is taken ahead of an exact one listed after it.
    for (const WEXAMethodInfo &candidate : methods) {
        if (candidate.name != method)
            continue;
        const int needed = candidate.kind == WEXAMethodKind::Promise ? args.size() + 2 : args.size();
        // A METHOD may have parameters left over, which become callbacks: with 2 arguments, one of
        // 4 parameters fits and gets 2 ids. A PROMISE must have exactly 4 then, and the remaining
        // kinds exactly 2.
        if (candidate.kind == WEXAMethodKind::Method ? candidate.parameterCount >= args.size()
                                                      : candidate.parameterCount == needed) {
            info = candidate;
            break;
        }
    }
    if (!info.isValid()) {
        c.error = QStringLiteral("no tagged method %1 taking %2 arguments").arg(QLatin1String(method)).arg(args.size());
        return c;
    }
    c.kind = info.kind;
    QVariantList full = args;
    if (info.kind == WEXAMethodKind::Method)
        c.ids = bridge()->allocateCallbacks(info.parameterCount - args.size());
    else if (info.kind == WEXAMethodKind::Promise)
        c.ids = bridge()->allocateCallbacks(2);
    // Callback parameters come last in a tagged method, so the ids follow the caller's arguments.
    // c.ids keeps them for matching the answers later.
    full += c.ids;
    c.ok = bridge()->invokeMethod(m, info, full, &c.result, &c.error);
    return c;
}

QList<WexaRecord> WexaTestKit::answersOf(const WexaCall &call) const
{
    QList<WexaRecord> out;
    const QList<WexaRecord> all = m_sink->records();
    for (const WexaRecord &r : all) {
        if (r.kind == WEXABridge::Callback && call.ids.contains(r.id))
            out.append(r);
    }
    return out;
}

WexaAnswer WexaTestKit::waitAnswer(const WexaCall &call, int timeoutMs)
{
    WexaAnswer answer;
    // A failed call, or one without ids, can never be answered; returning here saves waiting out
    // the whole timeout.
    if (!call.ok || call.ids.isEmpty())
        return answer;
    waitFor([&] {
        const QList<WexaRecord> got = answersOf(call);
        if (got.isEmpty())
            return false;
        answer.answered = true;
        // The earliest delivery counts. With ids 7 and 8 and a first record for 8, the index is 1,
        // which for a promise means rejected.
        answer.index = call.ids.indexOf(got.first().id);
        answer.args = got.first().args;
        return true;
    }, timeoutMs);
    return answer;
}

WexaAnswer WexaTestKit::callAndWait(QObject *module, const char *method, const QVariantList &args, int timeoutMs)
{
    return waitAnswer(call(module, method, args), timeoutMs);
}

QList<WexaRecord> WexaTestKit::records(WEXABridge::DeliveryKind kind, const QString &name) const
{
    QList<WexaRecord> out;
    const QList<WexaRecord> all = m_sink->records();
    for (const WexaRecord &r : all) {
        if (r.kind == kind && (name.isEmpty() || r.name == name))
            out.append(r);
    }
    return out;
}

QList<QVariantMap> WexaTestKit::deviceEvents(const QString &channel) const
{
    QList<QVariantMap> out;
    const QList<WexaRecord> recs = records(WEXABridge::DeviceEvent, channel);
    // A body that is not a map gives an empty map, so the list still has one entry for each event.
    for (const WexaRecord &r : recs)
        out.append(r.body.toMap());
    return out;
}

bool WexaTestKit::waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // pred runs at least once, even with a timeout of 0, and usually many times, so it must bear
    // being repeated.
    while (!pred()) {
        // One last look when the time is up, for a state that came during the final round.
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() alone can leave objects given to deleteLater() waiting when no outer
        // event loop runs, so their deletion is asked for by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Gives other threads room to work instead of spinning on pred.
        QThread::msleep(1);
    }
    return true;
}

void WexaTestKit::drain()
{
    // A round trip through the script thread after the GUI thread has run
    // its queue: everything queued before now has been delivered.
    QCoreApplication::processEvents();
    // Blocks until the script thread has flushed; the pass after it handles what those deliveries
    // posted back to this thread.
    m_runtime->runOnJsThreadAndWait([this] { bridge()->flushDeliveries(); });
    QCoreApplication::processEvents();
}

QList<WexaLogLine> WexaTestKit::logs()
{
    QMutexLocker lock(&g_logMutex);
    return g_logs;
}

int WexaTestKit::logCount(int level, const QString &tag, const QString &contains)
{
    QMutexLocker lock(&g_logMutex);
    int n = 0;
    for (const WexaLogLine &l : qAsConst(g_logs)) {
        // Level and tag must match exactly: asking for level 2 does not count errors. An empty
        // contains accepts each text.
        if (l.level == level && l.tag == tag && (contains.isEmpty() || l.text.contains(contains)))
            ++n;
    }
    return n;
}

void WexaTestKit::clearLogs()
{
    // Creating or destroying a kit does not empty the list, so a test that counts lines should
    // clear it first or it also counts those of earlier tests.
    QMutexLocker lock(&g_logMutex);
    g_logs.clear();
}

void WexaTestKit::setEchoLogs(bool on) { g_echo = on; }
