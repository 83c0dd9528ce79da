/*
 * Runs script functions after a delay, once or repeatedly, with a single Qt timer behind them all.
 * Entries are found by id, while a queue sorted by due time and then by order of scheduling says
 * which runs next. Each change to one must reach the other, and the timer is then armed again for
 * the earliest entry.
 */
#include "wexascripttimers.h"

#include <cmath>
#include <limits>

WEXAScriptTimers::WEXAScriptTimers(Runner runner, QObject *parent)
    : QObject(parent)
    , m_runner(std::move(runner))
    , m_timer(this)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WEXAScriptTimers::fire);
    m_clock.start();
}

WEXAScriptTimers::~WEXAScriptTimers() = default;

int WEXAScriptTimers::add(const QJSValue &function, const QJSValue &args, double delayMs, bool repeat)
{
    if (m_stopped)
        return 0;
    // Like browsers: a delay that is not a positive number is 0; very long
    // ones are cut to what a Qt timer can wait.
    qint64 delay = 0;
    // Infinity fails isfinite() too, so it gives 0 and not the longest wait.
    if (std::isfinite(delayMs) && delayMs > 0)
        delay = qint64(qMin(delayMs, double(std::numeric_limits<int>::max())));
    const int id = m_nextId++;
    Entry &entry = m_entries[id];
    entry.function = function;
    entry.args = args;
    entry.interval = delay;
    entry.repeat = repeat;
    schedule(id, entry, m_clock.elapsed());
    arm();
    return id;
}

void WEXAScriptTimers::remove(int id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // The queue key is read from the entry, so this must come before the erase.
    m_queue.remove(Key(it->due, it->order));
    m_entries.erase(it);
    arm();
}

void WEXAScriptTimers::stop()
{
    m_stopped = true;
    m_timer.stop();
    m_queue.clear();
    m_entries.clear();
}

void WEXAScriptTimers::schedule(int id, Entry &entry, qint64 now)
{
    entry.due = now + entry.interval;
    entry.order = m_nextOrder++;
    m_queue.insert(Key(entry.due, entry.order), id);
}

void WEXAScriptTimers::arm()
{
    if (m_stopped || m_queue.isEmpty()) {
        m_timer.stop();
        return;
    }
    const qint64 wait = m_queue.firstKey().first - m_clock.elapsed();
    // An overdue entry gives a negative wait, which becomes 0.
    m_timer.start(int(qBound<qint64>(0, wait, std::numeric_limits<int>::max())));
}

void WEXAScriptTimers::fire()
{
    const qint64 now = m_clock.elapsed();
    const quint64 roundEnd = m_nextOrder; // entries set from here on wait for the next round
    while (!m_stopped && !m_queue.isEmpty()) {
        const auto first = m_queue.begin();
        // Without the order check, a repeating entry with interval 0 would keep this loop running
        // forever.
        if (first.key().first > now || first.key().second >= roundEnd)
            break;
        const int id = first.value();
        m_queue.erase(first);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            continue;
        // Copies, because the entry may be gone before the call ends.
        const QJSValue function = it->function;
        const QJSValue args = it->args;
        if (it->repeat)
            schedule(id, *it, now);
        else
            m_entries.erase(it);
        m_runner(function, args); // may add and remove entries
    }
    arm();
}
