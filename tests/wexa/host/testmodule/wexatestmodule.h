#ifndef WEXATESTMODULE_H
#define WEXATESTMODULE_H

#include <wexa.h>

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

#include <thread>
#include <vector>

// A module for the host's end-to-end tests: one method per tag, answers
// from the GUI, script and worker threads, a double answer, module, device
// and app events, and roots and views to inspect. Lives on the GUI thread.
// Log tag "wtest".
class WexaTestModule : public EventEmitter
{
    Q_OBJECT
public:
    WexaTestModule();
    ~WexaTestModule() override;

    QVariant getConstants() override;
    void invalidate() override;
    void startObserving() override;
    void stopObserving() override;

    // Each answers [value, thread] ("gui", "js" or "worker").
    Q_INVOKABLE WEXA_METHOD_UI void echoUI(const QVariant &value, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void echoJS(const QVariant &value, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void echoWorker(const QVariant &value, const QVariant &callback);
    // {value, thread}
    Q_INVOKABLE WEXA_SYNC_UI QVariant syncUI(const QVariant &value);
    Q_INVOKABLE WEXA_SYNC_JS QVariant syncJS(const QVariant &value);
    // Resolves with value when ok, else rejects with [value as text].
    Q_INVOKABLE WEXA_PROMISE_UI void settleUI(const QVariant &ok, const QVariant &value, const QVariant &resolve,
                                              const QVariant &reject);
    Q_INVOKABLE WEXA_PROMISE_JS void settleJS(const QVariant &ok, const QVariant &value, const QVariant &resolve,
                                              const QVariant &reject);
    Q_INVOKABLE WEXA_PROMISE_JS void settleWorker(const QVariant &ok, const QVariant &value,
                                                  const QVariant &resolve, const QVariant &reject);
    // Rejects with [code, text].
    Q_INVOKABLE WEXA_PROMISE_JS void rejectWithCode(const QVariant &code, const QVariant &text,
                                                    const QVariant &resolve, const QVariant &reject);
    // Answers the callback twice.
    Q_INVOKABLE WEXA_METHOD_JS void answerTwice(const QVariant &value, const QVariant &callback);
    // Answers first (which 1) or second, then tries the other one too.
    Q_INVOKABLE WEXA_METHOD_UI void choose(const QVariant &which, const QVariant &firstCallback, const QVariant &secondCallback);
    // A method without an answer, and the values it was given.
    Q_INVOKABLE WEXA_METHOD_UI void remember(const QVariant &value);
    Q_INVOKABLE WEXA_SYNC_UI QVariant recall();
    // {type, value, items}: the native type of value (and of its items).
    Q_INVOKABLE WEXA_SYNC_JS QVariant describe(const QVariant &value);
    // The items of a list or the members of a map, without the value back.
    Q_INVOKABLE WEXA_SYNC_JS QVariant count(const QVariant &value);
    Q_INVOKABLE WEXA_SYNC_JS QVariant overload(const QVariant &a);
    Q_INVOKABLE WEXA_SYNC_JS QVariant overload(const QVariant &a, const QVariant &b);

    Q_INVOKABLE WEXA_METHOD_UI void emitEvent(const QVariant &name, const QVariant &body);
    Q_INVOKABLE WEXA_METHOD_JS void emitDevice(const QVariant &name, const QVariant &body);
    Q_INVOKABLE WEXA_METHOD_UI void emitApp(const QVariant &name, const QVariant &body);
    // Device events of one name as rows (WEXAEventRows): keys in ascending
    // order, rows a list of lists of values.
    Q_INVOKABLE WEXA_METHOD_JS void emitDeviceRows(const QVariant &name, const QVariant &keys, const QVariant &rows);
    // Logs "note <text>".
    Q_INVOKABLE WEXA_METHOD_UI void note(const QVariant &text);
    // {listeners, observing, starts, stops}
    Q_INVOKABLE WEXA_SYNC_UI QVariant observing();

    // A top-level root view that starts the application appName; answers
    // [rootTag] once the application reports it is loaded.
    Q_INVOKABLE WEXA_METHOD_UI void openRoot(const QVariant &appName, const QVariant &props, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void updateRoot(const QVariant &rootTag, const QVariant &props);
    Q_INVOKABLE WEXA_METHOD_UI void closeRoot(const QVariant &rootTag);
    // What a view shows: {exists, view, x, y, width, height, hintWidth,
    // hintHeight, parent, text, placeholderText, toolTip, eventCount}.
    Q_INVOKABLE WEXA_SYNC_UI QVariant viewInfo(const QVariant &tag);
    // Changes the text of a WexaTestEdit as a user would.
    Q_INVOKABLE WEXA_METHOD_UI void userEdit(const QVariant &tag, const QVariant &text);
    // Makes a WexaTestEdit send its own event "onPoke" {value}.
    Q_INVOKABLE WEXA_METHOD_UI void poke(const QVariant &tag, const QVariant &value);
    // An input event for the view tag.
    Q_INVOKABLE WEXA_METHOD_UI void sendInput(const QVariant &tag, const QVariant &name, const QVariant &body);

    // A stuck module: blocks the GUI thread, or the script thread, for the
    // given seconds.
    Q_INVOKABLE WEXA_METHOD_UI void blockUI(const QVariant &seconds);
    Q_INVOKABLE WEXA_SYNC_JS QVariant blockJS(const QVariant &seconds);
    // An end that hangs: invalidate() blocks the GUI thread for the given
    // seconds.
    Q_INVOKABLE WEXA_METHOD_UI void holdEnd(const QVariant &seconds);

    // A message through Qt's logging, as Qt and libraries give them: kind
    // "debug", "info", "warning" or "critical" with the text, in category
    // (the default one when empty); "connect" has Qt refuse a connection to
    // a signal the module lacks (Qt's own warning).
    Q_INVOKABLE WEXA_METHOD_UI void qtMessage(const QVariant &kind, const QVariant &category, const QVariant &text);

private:
    QString threadName() const;
    void answerFromWorker(const QVariant &id, const QVariantList &args);
    void settle(bool ok, const QVariant &value, const QVariant &resolve, const QVariant &reject);

    QMutex m_workersMutex; // answers come from the GUI and the script thread
    std::vector<std::thread> m_workers;
    QMap<int, QPointer<WEXARootView>> m_roots;
    QVariantList m_remembered;
    bool m_observing = false;
    int m_starts = 0;
    unsigned m_holdEnd = 0; // seconds
    int m_stops = 0;
};

#endif // WEXATESTMODULE_H
