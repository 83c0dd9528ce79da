#ifndef WEXATESTKIT_H
#define WEXATESTKIT_H

#include <wexa.h>

#include <QtCore/QMutex>
#include <functional>

// Test kit of the runtime: a real runtime whose script side records what
// reaches it, a log capture, and helpers to call tagged methods the way the
// script host does. Create one per test (or per test case) on the GUI thread.

struct WexaRecord
{
    WEXABridge::DeliveryKind kind;
    QVariant id;          // callbacks
    QVariantList args;    // callbacks
    QString module;       // module events
    QString name;         // events, applications
    QVariant body;        // events, application props
    int tag = 0;          // view events, applications
};

struct WexaLogLine
{
    int level; // 1 error, 2 warning, 3 info, 4 debug
    QString tag;
    QString text;
};

class WexaRecordingSink : public WEXAScriptSink
{
public:
    explicit WexaRecordingSink(WEXABridge *bridge);

    void invokeCallback(const QVariant &id, const QVariantList &args) override;
    void moduleEvent(const QString &module, const QString &name, const QVariant &body) override;
    void deviceEvent(const QString &name, const QVariant &body) override;
    void appEvent(const QString &name, const QVariant &body) override;
    void viewEvent(int tag, const QString &name, const QVariantMap &body) override;
    void startApplication(int rootTag, const QString &appName, const QVariant &props) override;
    void stopApplication(int rootTag) override;

    QList<WexaRecord> records() const;
    void clear();
    // When set (default), a started application reports itself loaded.
    void setAutoLoadApplications(bool on) { m_autoLoad = on; }

private:
    void add(const WexaRecord &r);
    WEXABridge *m_bridge;
    mutable QMutex m_mutex;
    QList<WexaRecord> m_records;
    bool m_autoLoad = true;
};

// The outcome of one call through the kit.
struct WexaCall
{
    bool ok = false;
    QString error;
    WEXAMethodKind kind = WEXAMethodKind::None;
    QVariantList ids;    // callback ids, or resolver and rejecter
    QVariant result;     // SYNC answers
};

struct WexaAnswer
{
    bool answered = false;
    int index = -1;      // which id of the call was answered (promise: 0 resolved, 1 rejected)
    QVariantList args;
};

class WexaTestKit
{
public:
    // How long the waits below give a state that must come, unless told.
    // They return as soon as it is there; the bound only ends a test that
    // would hang, also on a machine loaded with twice as many test jobs as
    // cores under the sanitizers.
    static constexpr int DefaultTimeout = 30000;

    WexaTestKit();
    ~WexaTestKit();

    WEXARuntime *runtime() const { return m_runtime; }
    WEXABridge *bridge() const { return m_runtime->bridge(); }
    WexaRecordingSink *sink() const { return m_sink; }

    // Loads lib<name>.so from the build's library folder.
    bool loadLibrary(const QString &name, QString *error = nullptr);
    // Adopts the modules that entry appends, as loadLibrary() does with a
    // library's wexa_load_module. For tests that link a module library's
    // static archive: the process then holds one copy of the library, and
    // never loads the shared one beside it. False for a null entry.
    bool loadModules(void (*entry)(QList<WEXAModule *> *));
    static QString libraryPath(const QString &name);
    WEXAModule *module(const QString &name) const;
    template<class T> T *module() const { return qobject_cast<T *>(bridge()->findModule(&T::staticMetaObject)); }

    // Calls a tagged method as a script would. Missing trailing callback ids
    // are filled in (METHOD: every parameter after args; PROMISE: resolver
    // and rejecter). _JS methods run on the script thread.
    WexaCall call(QObject *module, const char *method, const QVariantList &args = QVariantList());
    WexaAnswer waitAnswer(const WexaCall &call, int timeoutMs = DefaultTimeout);
    // call() then waitAnswer(); convenient for one-shot answers.
    WexaAnswer callAndWait(QObject *module, const char *method, const QVariantList &args = QVariantList(),
                           int timeoutMs = DefaultTimeout);
    // Answers delivered for the call so far (to find double answers).
    QList<WexaRecord> answersOf(const WexaCall &call) const;

    // Records of one kind and name (empty name: all of that kind).
    QList<WexaRecord> records(WEXABridge::DeliveryKind kind, const QString &name = QString()) const;
    QList<QVariantMap> deviceEvents(const QString &channel) const;
    void clearRecords() { m_sink->clear(); }

    // Handles events until pred holds or the time is up.
    static bool waitFor(const std::function<bool()> &pred, int timeoutMs = DefaultTimeout);
    // Lets every pending delivery reach the script side.
    void drain();

    // Log capture (every kit in the process shares it).
    static QList<WexaLogLine> logs();
    static int logCount(int level, const QString &tag, const QString &contains = QString());
    static void clearLogs();
    static void setEchoLogs(bool on);

private:
    WEXARuntime *m_runtime;
    WexaRecordingSink *m_sink;
};

#endif // WEXATESTKIT_H
