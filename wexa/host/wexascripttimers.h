#ifndef WEXASCRIPTTIMERS_H
#define WEXASCRIPTTIMERS_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtQml/QJSValue>

#include <functional>

// The script timers (setTimeout, setInterval). One precise Qt timer waits
// for the earliest entry; entries run in the order of their due time, and
// those due at the same millisecond in the order they were set. An entry
// set while others run waits for the next round, so timers never starve the
// event loop. Lives on the script thread.
class WEXAScriptTimers : public QObject
{
    Q_OBJECT
public:
    using Runner = std::function<void(const QJSValue &function, const QJSValue &args)>;

    explicit WEXAScriptTimers(Runner runner, QObject *parent = nullptr);
    ~WEXAScriptTimers() override;

    // Returns the id of the new entry (counting up from 1).
    int add(const QJSValue &function, const QJSValue &args, double delayMs, bool repeat);
    void remove(int id);
    // Drops every entry; later add() calls are ignored.
    void stop();

private:
    struct Entry
    {
        QJSValue function;
        QJSValue args;
        qint64 interval = 0;
        bool repeat = false;
        qint64 due = 0;
        quint64 order = 0;
    };
    using Key = QPair<qint64, quint64>; // due time, order

    void schedule(int id, Entry &entry, qint64 now);
    void arm();
    void fire();

    Runner m_runner;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QHash<int, Entry> m_entries;
    QMap<Key, int> m_queue;
    int m_nextId = 1;
    quint64 m_nextOrder = 0;
    bool m_stopped = false;
};

#endif // WEXASCRIPTTIMERS_H
