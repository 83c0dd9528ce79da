/*
 * Turns each kind of event send into a single call of the bridge's deliver(), varying the event
 * kind, the key and the optional callback. Input events also get their name brought to the "on"
 * form and pass the number found under "target" in their body. The bridge pointer is the only
 * state, and it must stay valid as long as events are sent.
 */
#include "wexaeventdispatcher.h"
#include "wexabridge.h"

EventDispatcher::EventDispatcher(WEXABridge *bridge)
    : QObject(nullptr)
    , m_bridge(bridge)
{
}

EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::sendDeviceEventWithName(const QString &name, const QVariant &body)
{
    m_bridge->deliver(WEXABridge::DeviceEvent, QString(), name, body);
}

void EventDispatcher::sendDeviceEventWithName(const QString &name, const QVariant &body,
                                              std::function<void()> delivered)
{
    m_bridge->deliver(WEXABridge::DeviceEvent, QString(), name, body, QString(), 0, std::move(delivered));
}

void EventDispatcher::sendDeviceEvents(const QString &name, const WEXAEventRows &rows,
                                       std::function<void()> delivered)
{
    // An empty batch sends nothing, and delivered is then never called.
    if (rows.isEmpty())
        return;
    m_bridge->deliver(WEXABridge::DeviceEventRows, QString(), name, QVariant::fromValue(rows), QString(), 0,
                      std::move(delivered));
}

void EventDispatcher::sendCoalesceDeviceEvent(const QString &name, const QVariant &body, const QString &key)
{
    // The plain sends leave the key empty, so an empty one becomes "-" to stay distinct from them.
    m_bridge->deliver(WEXABridge::DeviceEvent, QString(), name, body, key.isEmpty() ? QStringLiteral("-") : key);
}

void EventDispatcher::sendAppEventWithName(const QString &name, const QVariant &body)
{
    m_bridge->deliver(WEXABridge::AppEvent, QString(), name, body);
}

void EventDispatcher::sendInputEventWithName(const QString &name, const QVariantMap &body)
{
    // The target is resolved on the script side at delivery: a view dropped
    // meanwhile simply has no handler any more.
    m_bridge->deliver(WEXABridge::ViewEvent, QStringLiteral("input"), ZUDNormalizeInputEventName(name),
                      QVariant(body), QString(), body.value(QStringLiteral("target")).toInt());
}

void EventDispatcher::sendCoalesceInputEvent(const QString &name, const QVariantMap &body, const QString &key)
{
    // A body without a numeric "target" gives 0 here.
    m_bridge->deliver(WEXABridge::ViewEvent, QStringLiteral("input"), ZUDNormalizeInputEventName(name),
                      QVariant(body), key.isEmpty() ? QStringLiteral("-") : key,
                      body.value(QStringLiteral("target")).toInt());
}

QString ZUDNormalizeInputEventName(const QString &name)
{
    // at(0) below needs at least one character.
    if (name.isEmpty())
        return name;
    // The capital is required: "onPress" stays, but "once" becomes "onOnce".
    if (name.startsWith(QLatin1String("on")) && name.size() > 2 && name.at(2).isUpper())
        return name;
    // "topChange" becomes "onChange"; a bare "top" falls through to "onTop".
    if (name.startsWith(QLatin1String("top")) && name.size() > 3)
        return QLatin1String("on") + name.mid(3);
    return QLatin1String("on") + name.at(0).toUpper() + name.mid(1);
}
