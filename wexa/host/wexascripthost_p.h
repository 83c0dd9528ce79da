#ifndef WEXASCRIPTHOST_P_H
#define WEXASCRIPTHOST_P_H

#include "wexascripthost.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QVector>
#include <QtQml/QJSValue>

class QJSEngine;
class WEXAHostApi;
class WEXAScriptTimers;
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

    QMutex engineMutex; // guards engine against interrupt() from other threads
    QJSEngine *engine = nullptr;
    WEXAScriptValues *values = nullptr;
    WEXAHostApi *api = nullptr;
    WEXAScriptTimers *timers = nullptr;
    QJSValue dispatch; // the delivery functions of the host's own script
    // The delivery functions, looked up once.
    QJSValue invokeFunction;
    QJSValue deviceEventsFunction;
    // Device and app events of this round not yet handed to the script.
    // One call hands them all over (see flushEvents()).
    struct PendingEvent
    {
        QString name;
        QVariant body;
    };
    QVector<PendingEvent> pendingEvents;
    // Script values made once and shared by the events of a stream: the
    // last event name, the key lists of map bodies and short texts. Script
    // strings cannot change, so sharing them is safe; it spares the engine
    // a new string (and its collection) per key and per event.
    QString lastEventName;
    QJSValue lastEventNameValue;
    QHash<QStringList, QJSValue> bodyKeys;
    QHash<QString, QJSValue> shortTexts;
    // Bytes handed to the script as ArrayBuffers since the last collection:
    // the engine does not count them towards its next collection, so a
    // stream of large packets would pile up as garbage.
    qint64 bytesSinceCollection = 0;

    // A call's callback ids: answering one of them releases the others.
    struct Callback
    {
        QJSValue function;
        QList<qint64> group;
    };
    QHash<qint64, Callback> callbacks;

    QAtomicInt stopped;
    bool exitRequested = false;

    bool isStopped() const { return stopped.loadAcquire() != 0; }
    void stop();
    // Calls a delivery function of the host's own script; events gathered
    // before go first.
    void deliver(const char *function, const QJSValueList &args);
    void deliver(const QJSValue &function, const QJSValueList &args);
    // Calls a function of the host's own script now.
    void call(const QJSValue &function, const QJSValueList &args);
    // Hands the pending events to the script as one array: per event its
    // name, then the shared key list of a map body followed by its values in
    // key order, or null followed by the whole body.
    void flushEvents();
    // The values one event takes in that array.
    static quint32 eventValueCount(const QVariant &body);
    // Appends an event's values to events from index *at.
    void eventToScript(const PendingEvent &event, QJSValue *events, quint32 *at);
    QJSValue shortText(const QString &text);
    void requestExit(int code);
    void reportUncaught(const QJSValue &error);
    QString describeError(const QJSValue &error) const;
    void addCallbacks(const QVariantList &ids, const QJSValueList &functions);
    void removeCallbacks(const QVariantList &ids);
};

// The native functions of the host's own script; it hands them to no one.
// Script thread.
class WEXAHostApi : public QObject
{
    Q_OBJECT
public:
    WEXAHostApi(WEXAScriptHostPrivate *host, QObject *parent);

    Q_INVOKABLE QJSValue modules() const;
    Q_INVOKABLE QJSValue args() const;
    Q_INVOKABLE QString scriptDir() const;
    // args: the script's arguments object, of argc values.
    Q_INVOKABLE QJSValue invoke(int module, const QString &method, const QJSValue &args, int argc);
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

private:
    QJSValue fail(int errorType, const QString &message);
    bool propsFromScript(const char *what, int tag, const QJSValue &props, QVariantMap *out);
    const WEXAHostModule *moduleAt(int index) const;

    WEXAScriptHostPrivate *d;
};

#endif // WEXASCRIPTHOST_P_H
