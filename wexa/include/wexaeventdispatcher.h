#ifndef WEXAEVENTDISPATCHER_H
#define WEXAEVENTDISPATCHER_H

#include "wexaglobal.h"
#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <functional>

class WEXABridge;
class WEXAEventRows;

// Device, app and input events to the scripts. Thread-safe; delivery is
// always queued to the script thread, never synchronous.
class WEXA_EXPORT EventDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit EventDispatcher(WEXABridge *bridge);
    ~EventDispatcher() override;

    void sendDeviceEventWithName(const QString &name, const QVariant &body);
    // As above; delivered runs on the script thread once the scripts have
    // been handed the event (or it was dropped): a sender that holds back
    // data until the scripts take it learns here that they did.
    void sendDeviceEventWithName(const QString &name, const QVariant &body, std::function<void()> delivered);
    // One event per row of rows, in order, as one delivery; delivered as
    // above, once for them all. Nothing is sent for no rows.
    void sendDeviceEvents(const QString &name, const WEXAEventRows &rows, std::function<void()> delivered);
    // Pending events of the same name and key may be merged: only the newest
    // is delivered.
    void sendCoalesceDeviceEvent(const QString &name, const QVariant &body, const QString &key);
    void sendAppEventWithName(const QString &name, const QVariant &body);
    // An input event for the view whose tag is body["target"]; it reaches the
    // view's prop function of that name. A target that is gone is ignored.
    void sendInputEventWithName(const QString &name, const QVariantMap &body);
    void sendCoalesceInputEvent(const QString &name, const QVariantMap &body, const QString &key);

private:
    WEXABridge *m_bridge;
};

// The name under which an input event reaches a view ("onEvent" style).
WEXA_EXPORT QString ZUDNormalizeInputEventName(const QString &name);

#endif // WEXAEVENTDISPATCHER_H
