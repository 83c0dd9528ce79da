#ifndef WEXASCRIPTHOST_P_H
#define WEXASCRIPTHOST_P_H

#include "wexascripthost.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QVector>
#include <QtQml/QJSEngine>
#include <QtQml/QJSValue>

#include <deque>

namespace QV4 {
struct FunctionObject;
struct Value;
}

class WEXAHostApi;
class WEXAScriptTimers;
class WEXAScriptArrayWriter;
class WEXAScriptValues;

// Script thread, with its host.
class WEXAScriptHostPrivate
{
    Q_DECLARE_PUBLIC(WEXAScriptHost)
public:
    WEXAScriptHost *q_ptr = nullptr;
    WEXABridge *bridge = nullptr;
    QList<WEXAHostModule> modules;
    QStringList scriptArgs;
    QString scriptDir;
    QString scriptFile;
    QStringList libraries; // the module libraries loaded, by name

    // Modules the script looked up in NativeModules that are not loaded:
    // each name once, with the place of its first lookup. The report of an
    // error they probably caused names them.
    struct MissingModule
    {
        QString name;
        QString place;
    };
    QVector<MissingModule> missingModules;

    QMutex engineMutex; // guards engine against interrupt() from other threads
    QJSEngine *engine = nullptr;
    WEXAScriptValues *values = nullptr;
    WEXAHostApi *api = nullptr;
    WEXAScriptTimers *timers = nullptr;
    QJSValue dispatch; // the delivery functions of the host's own script
    // The delivery function of events and answers, looked up once.
    QJSValue deviceEventsFunction;
    // The delivery function of module events, looked up once, and the
    // script strings of the last module and event name: a stream of one
    // module's events (a web socket's messages) passes the same strings
    // again, without a new pair per event.
    QJSValue moduleEventFunction;
    QString lastModuleName;
    QJSValue lastModuleNameValue;
    QString lastModuleEventName;
    QJSValue lastModuleEventNameValue;
    // Device and app events and callback answers of this round not yet
    // handed to the script. One call hands them all over (see
    // flushEvents()).
    struct PendingEvent
    {
        QString name;
        QVariant body; // an answer's values: a QVariantList; rows: a WEXAEventRows
        QJSValue function; // the callback an answer calls; undefined for an event
        int row = -1; // of an event of rows: its row
        bool isCallback() const { return !function.isUndefined(); }
    };
    // A deque: a round of many answers grows without moving the earlier.
    std::deque<PendingEvent> pendingEvents;
    // Script values made once and shared by the events of a stream: the
    // last event name, the shapes of map bodies and short texts. Script
    // strings cannot change, so sharing them is safe; it spares the engine
    // a new string (and its collection) per key and per event.
    QString lastEventName;
    QJSValue lastEventNameValue;
    // Per key list of bodies: an empty object with exactly these members,
    // in this order, whose shape new bodies take; undefined when the keys
    // make no such object (an index).
    QHash<QStringList, QJSValue> bodyShapes;
    QStringList lastBodyKeys; // those of the last body, and their shape
    QJSValue lastBodyShape;
    bool lastBodyShapeKnown = false;
    QHash<QString, QJSValue> shortTexts;
    // The last one found, and its text.
    const QJSValue *lastShortText = nullptr;
    QString lastShortTextKey;

    // A call's callback ids: answering one of them releases the others.
    // The bridge gives a call's ids in a row: first, first + 1, ...
    struct Callback
    {
        QJSValue function;
        qint64 first;
        int count;
    };
    QHash<qint64, Callback> callbacks;

    // The script methods of each module by name, in the order the script
    // learns them (WEXAHostApi::module()): the indexes of their overloads
    // in the module's method list.
    struct MethodName
    {
        QString name;
        QVector<int> overloads;
        // Of each overload: wexaCallbackPlaces().
        QVector<int> callbackPlaces;
        // The number of arguments a script gives its shortest overload (a
        // promise method's resolver and rejecter are not the script's).
        int length = 0;
    };
    QVector<QVector<MethodName>> methodNames;

    QAtomicInt stopped;
    bool exitRequested = false;

    // A run of script code: the calls it makes for the GUI thread are
    // handed over together (WEXABridge::beginGuiCalls()).
    class GuiCallRound
    {
    public:
        explicit GuiCallRound(WEXABridge *bridge) : m_bridge(bridge) { m_bridge->beginGuiCalls(); }
        ~GuiCallRound() { m_bridge->endGuiCalls(); }

    private:
        Q_DISABLE_COPY(GuiCallRound)
        WEXABridge *m_bridge;
    };

    bool isStopped() const { return stopped.loadAcquire() != 0; }
    void stop();
    // Calls a delivery function of the host's own script; events gathered
    // before go first.
    void deliver(const char *function, const QJSValueList &args);
    void deliver(const QJSValue &function, const QJSValueList &args);
    // Calls a function of the host's own script now.
    void call(const QJSValue &function, const QJSValueList &args);
    // Hands the pending events and answers to the script as one array: per
    // event its name and its body; per answer the callback, the number of
    // its values, then the values.
    void flushEvents();
    // Has the engine collect once the native bytes handed to the script as
    // ArrayBuffers since the last collection pass their bound
    // (WEXAHostMemory): the engine does not count them itself, so a stream
    // of large packets would pile up as garbage. Only where no conversion
    // is under way.
    void collectIfDue();
    // The values one event or answer takes in that array.
    static quint32 eventValueCount(const PendingEvent &event);
    // Appends an event's values to events; answers how many.
    quint32 eventToScript(const PendingEvent &event, WEXAScriptArrayWriter *events);
    // Appends the body of the keys and their values (a map's, a row's).
    void bodyToScript(const QString *const *keys, const QVariant *const *items, int count,
                      WEXAScriptArrayWriter *events);
    // The script's text of a short text, kept for the next events; null
    // for a longer one.
    const QJSValue *shortText(const QString &text);
    // The shape of bodies of these keys (shared by the bodies of a stream).
    const QJSValue &bodyShape(const QString *const *keys, int count);
    // A body's value as the engine's (QV4::ReturnedValue).
    quint64 bodyValue(const QVariant &value);
    void requestExit(int code);
    // An exception no script code caught, or a promise rejection no script
    // code handled in its turn: printed, and the run ends with code 1.
    enum class Uncaught { Exception, Rejection };
    void reportUncaught(const QJSValue &error, Uncaught kind = Uncaught::Exception);
    QString describeError(const QJSValue &error, Uncaught kind = Uncaught::Exception) const;
    // Lines naming the missing modules behind error (a TypeError about
    // undefined) raised at place; empty when there are none.
    QString missingModuleNotes(const QJSValue &error, const QString &place) const;
    // "file:line" of the innermost frame of the script (not the host's own
    // script) that is running.
    QString scriptPlace() const;
    // One function of the callback group first .. first + count - 1.
    void addCallback(qint64 id, qint64 first, int count, QJSValue function);
    void removeCallbacks(qint64 first, int count);
};

// The host's engine: its native functions find their host through it.
class WEXAHostEngine : public QJSEngine
{
public:
    WEXAHostApi *api = nullptr;
};

// The native functions of the host's own script; it hands them to no one.
// Script thread.
class WEXAHostApi : public QObject
{
    Q_OBJECT
public:
    WEXAHostApi(WEXAScriptHostPrivate *host, QObject *parent);

    // The modules' names, in the runtime's order; module(index) what the
    // script's object of one of them is made of: its constants, its method
    // names and their argument counts.
    Q_INVOKABLE QJSValue moduleNames() const;
    Q_INVOKABLE QJSValue module(int index) const;
    Q_INVOKABLE QJSValue args() const;
    Q_INVOKABLE QString scriptDir() const;
    // Registers a binary Qt resource file (made by rcc --binary), so that
    // the modules find the application's pictures under ":/"; a relative
    // path is taken from the script's folder.
    Q_INVOKABLE bool registerResource(const QString &path) const;
    // callModule(module, name, ...args): calls the module's method of that
    // name (indexes as moduleNames() and module() give them) with the script's arguments.
    // A native function of the engine, without a Qt meta call or an
    // arguments object on the way; the script binds one per method.
    static quint64 callModule(const QV4::FunctionObject *function, const QV4::Value *thisObject,
                              const QV4::Value *argv, int argc);
    Q_INVOKABLE void addListener(int module, const QString &eventName);
    Q_INVOKABLE void removeListeners(int module, int count);

    Q_INVOKABLE int allocateTag();
    Q_INVOKABLE void createView(int tag, const QString &viewName, int rootTag, const QJSValue &props);
    Q_INVOKABLE void updateView(int tag, const QString &viewName, const QJSValue &props);
    Q_INVOKABLE void setChildren(int tag, const QJSValue &childTags);
    Q_INVOKABLE void dropView(int tag);
    Q_INVOKABLE void applicationLoaded(int rootTag);

    Q_INVOKABLE int setTimer(const QJSValue &function, double delay, bool repeat, const QJSValue &args);
    Q_INVOKABLE void clearTimer(int id);

    Q_INVOKABLE void print(int stream, const QString &text);
    Q_INVOKABLE void warning(const QString &text);
    Q_INVOKABLE void exit(int code);
    Q_INVOKABLE void uncaught(const QJSValue &error);
    Q_INVOKABLE void unhandledRejection(const QJSValue &reason);
    // The script read NativeModules.<name>, which is not loaded.
    Q_INVOKABLE void missingModule(const QString &name);

private:
    quint64 invoke(int moduleIndex, int nameIndex, const QV4::Value *argv, int argc);
    QJSValue fail(int errorType, const QString &message);
    bool propsFromScript(const char *what, int tag, const QJSValue &props, QVariantMap *out);
    const WEXAHostModule *moduleAt(int index) const;

    WEXAScriptHostPrivate *d;
};

#endif // WEXASCRIPTHOST_P_H
