#ifndef WINFIXTURE_H
#define WINFIXTURE_H

#include <QtCore/QSemaphore>
#include <QtGui/QScreen>
#include <QtTest/QtTest>

#include <memory>

#include <wexatestkit.h>

#include "core/windows/rctqpopup.h"
#include "core/windows/rctqwindow.h"
#include "core/windows/rctqwinmanager.h"
#include "core/windows/rctqwinmanager_p.h"

// Lets every delivery queued so far reach the script side. Runs a step on
// the script thread and polls a shared flag: nothing on this stack is
// touched from the script thread, however the two threads interleave.
inline bool runOnScriptThread(WexaTestKit &kit, std::function<void()> fn)
{
    QCoreApplication::processEvents();
    auto done = std::make_shared<QAtomicInt>(0);
    kit.runtime()->runOnJsThread([fn = std::move(fn), done] {
        fn();
        done->storeRelease(1);
    });
    const bool ok = WexaTestKit::waitFor([done] { return done->loadAcquire() != 0; });
    QCoreApplication::processEvents();
    return ok;
}

inline bool drainDeliveries(WexaTestKit &kit)
{
    WEXABridge *bridge = kit.bridge();
    return runOnScriptThread(kit, [bridge] { bridge->flushDeliveries(); });
}

// Delivers what was sent until now without running this thread's events,
// where a running animation, say, would send more.
inline bool flushSentSoFar(WexaTestKit &kit)
{
    WEXABridge *bridge = kit.bridge();
    auto done = std::make_shared<QAtomicInt>(0);
    kit.runtime()->runOnJsThread([bridge, done] {
        bridge->flushDeliveries();
        done->storeRelease(1);
    });
    QElapsedTimer waited;
    waited.start();
    while (!done->loadAcquire() && waited.elapsed() < 10000)
        QThread::usleep(200);
    return done->loadAcquire() != 0;
}

// A runtime with a window module whose script side records everything, and
// helpers to make registered windows. Windows are deleted by the module when
// the runtime shuts down.
struct WinFixture
{
    WexaTestKit kit;
    RCTQWinManager *manager;

    explicit WinFixture(int listeners = 1)
        : manager(new RCTQWinManager)
    {
        kit.runtime()->addModule(manager);
        manager->setListenerCount(listeners);
        WexaTestKit::clearLogs();
    }

    RCTQWinManagerPrivate *d() const { return RCTQWinManagerPrivate::get(manager); }

    template<class W>
    W *add(W *window)
    {
        RCTQWinBase *base = window;
        d()->registerWindow(base->winId, base);
        return window;
    }
    RCTQWindow *window(int winId, QWidget *parent = nullptr, int titleHeight = 0)
    {
        return add(new RCTQWindow(manager, winId, parent, parent ? Qt::Window : Qt::WindowFlags(), titleHeight, true));
    }
    RCTQDialog *dialog(int winId)
    {
        return add(new RCTQDialog(manager, winId, nullptr, Qt::Dialog, 0, true));
    }
    RCTQPopup *popup(int winId, int border = 1)
    {
        return add(new RCTQPopup(manager, winId, nullptr, Qt::WindowFlags(), border));
    }

    // Creates a window ("createWindow") or popup ("createPopup") through the
    // script method and waits for its answer.
    WexaAnswer create(int winId, const QVariantMap &props, const char *method = "createWindow")
    {
        return kit.callAndWait(manager, method, {winId, props});
    }
    // The widget registered under winId, or null.
    QWidget *widget(int winId) const
    {
        RCTQWinBase *base = manager->findWindow(winId);
        return base ? base->window() : nullptr;
    }
    // Calls a window operation; true when the call was made.
    bool op(const char *method, const QVariantList &args) { return kit.call(manager, method, args).ok; }

    // Bodies of the window module's events of one name delivered so far.
    QList<QVariantMap> events(const QString &name)
    {
        drainDeliveries(kit);
        QList<QVariantMap> out;
        const QList<WexaRecord> records = kit.records(WEXABridge::ModuleEvent, name);
        for (const WexaRecord &r : records) {
            if (r.module == QLatin1String("RCTQWinManager"))
                out.append(r.body.toMap());
        }
        return out;
    }
    int eventCount() { return kit.records(WEXABridge::ModuleEvent).size(); }
    // Window ids of the events of one name.
    QList<int> winIds(const QString &name)
    {
        QList<int> ids;
        const QList<QVariantMap> bodies = events(name);
        for (const QVariantMap &b : bodies)
            ids.append(b.value(QStringLiteral("winId")).toInt());
        return ids;
    }
    // Forgets what was delivered. What was sent while the deliveries were
    // drained goes too: the last flush runs no events of this thread.
    void clear()
    {
        if (drainDeliveries(kit))
            flushSentSoFar(kit);
        kit.clearRecords();
    }
};

// Holds the script thread while it lives, so that deliveries queue up and
// coalesce as they would during a busy script; releases it when it goes.
struct ScriptThreadHold
{
    WexaTestKit &kit;
    QSemaphore gate;
    QSemaphore started;
    explicit ScriptThreadHold(WexaTestKit &k)
        : kit(k)
    {
        drainDeliveries(kit);
        kit.runtime()->runOnJsThread([this] {
            started.release();
            gate.acquire();
        });
        started.acquire();
    }
    ~ScriptThreadHold()
    {
        gate.release();
        runOnScriptThread(kit, [] {});
    }
};

// Rows of a test that runs with and without script listeners.
inline void addListenerRows()
{
    QTest::addColumn<int>("listeners");
    QTest::newRow("listening") << 1;
    QTest::newRow("nobody listens") << 0;
}

// Shows each window and waits until it is exposed.
inline bool showAll(std::initializer_list<QWidget *> windows)
{
    for (QWidget *w : windows) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
    }
    return true;
}

// Script rectangles and sizes, in pixels unless a unit is given.
inline QVariantMap scriptRect(int x, int y, int w, int h, int unit = 0)
{
    QVariantMap r{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("width"), w},
                  {QStringLiteral("height"), h}};
    if (unit)
        r.insert(QStringLiteral("unit"), unit);
    return r;
}

inline QVariantMap scriptSize(int w, int h, int unit = 0)
{
    QVariantMap s{{QStringLiteral("width"), w}, {QStringLiteral("height"), h}};
    if (unit)
        s.insert(QStringLiteral("unit"), unit);
    return s;
}

// Where the runtime's centring puts a window of that size (its frame, when
// it has none yet) on the primary screen's available area.
inline QPoint centredPos(const QSize &size)
{
    QRect centred(QPoint(), size);
    centred.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    return centred.topLeft();
}

inline bool isFixedSize(const QWidget *w)
{
    return w->minimumSize() == w->size() && w->maximumSize() == w->size();
}

inline QVariantMap winBody(int winId, const char *key = nullptr, const QVariant &value = QVariant())
{
    QVariantMap body{{QStringLiteral("winId"), winId}};
    if (key)
        body.insert(QString::fromLatin1(key), value);
    return body;
}

#endif // WINFIXTURE_H
