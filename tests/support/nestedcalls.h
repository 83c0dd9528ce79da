#ifndef NESTEDCALLS_H
#define NESTEDCALLS_H

#include "wexatestkit.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>

// Script calls that run a nested event loop (message boxes, context menus)
// do not return before the user closes what they opened. A test therefore
// makes them from a timer, with callback ids of its own, acts on what they
// opened from timers too (a wait in the test's own frame would not run
// before the inner loops end), and reads their answers from the recorded
// deliveries. Whatever is still open after the time limit is closed, so a
// failing test ends instead of hanging.
struct NestedCalls
{
    WexaTestKit &kit;
    explicit NestedCalls(WexaTestKit &k, int limitMs = 15000)
        : kit(k)
    {
        auto *failsafe = new QTimer(&m_context);
        QObject::connect(failsafe, &QTimer::timeout, &m_context, [failsafe, limitMs, started = elapsed()] {
            if (started.elapsed() < limitMs)
                return;
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            else if (QWidget *modal = QApplication::activeModalWidget())
                modal->hide();
            else
                failsafe->stop();
        });
        failsafe->start(100);
    }

    // Runs fn once pred holds, polled from a timer (it runs in any event
    // loop, nested ones included).
    void when(std::function<bool()> pred, std::function<void()> fn)
    {
        auto *poll = new QTimer(&m_context);
        QObject::connect(poll, &QTimer::timeout, &m_context, [poll, pred, fn] {
            if (!pred())
                return;
            poll->stop();
            poll->deleteLater();
            fn();
        });
        poll->start(5);
    }

    // Calls method after msecs with args and a fresh callback id appended;
    // returns that id.
    QVariant callLater(QObject *module, const char *method, QVariantList args, int msecs = 0)
    {
        const QVariant id = kit.bridge()->allocateCallbacks(1).value(0);
        args.append(id);
        QPointer<QObject> guard(module);
        WexaTestKit *k = &kit;
        QTimer::singleShot(msecs, [k, guard, method, args] {
            if (guard)
                k->call(guard, method, args);
        });
        return id;
    }

    // Callback ids in the order their answers were delivered.
    QVariantList answeredIds()
    {
        kit.drain();
        QVariantList ids;
        const QList<WexaRecord> records = kit.records(WEXABridge::Callback);
        for (const WexaRecord &r : records)
            ids.append(r.id);
        return ids;
    }

    bool answered(const QVariant &id) { return answeredIds().contains(id); }

    // The answer list of the callback id (empty when none yet).
    QVariantList answer(const QVariant &id)
    {
        kit.drain();
        const QList<WexaRecord> records = kit.records(WEXABridge::Callback);
        for (const WexaRecord &r : records) {
            if (r.id == id)
                return r.args;
        }
        return QVariantList();
    }

    // Waits until every id has been answered.
    bool waitAnswers(const QVariantList &ids, int timeoutMs = 10000)
    {
        return WexaTestKit::waitFor([&] {
            const QVariantList done = answeredIds();
            for (const QVariant &id : ids) {
                if (!done.contains(id))
                    return false;
            }
            return true;
        }, timeoutMs);
    }

    // The number of answers delivered for id (exactly one is expected).
    int answerCount(const QVariant &id)
    {
        kit.drain();
        int n = 0;
        const QList<WexaRecord> records = kit.records(WEXABridge::Callback);
        for (const WexaRecord &r : records)
            n += r.id == id ? 1 : 0;
        return n;
    }

private:
    static QElapsedTimer elapsed()
    {
        QElapsedTimer t;
        t.start();
        return t;
    }
    QObject m_context;
};

#endif // NESTEDCALLS_H
