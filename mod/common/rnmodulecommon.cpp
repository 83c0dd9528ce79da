/*
 * Wraps the runtime's dispatcher, bridge and log so that modules can pass plain C strings and Qt
 * values. A sender takes a body from rnEventBody(), adds its own values and hands it to one of the
 * two send functions, while answers and rejections both leave through rnAnswer(). With a null
 * dispatcher or bridge a call does nothing.
 */
#include "common/rnmodulecommon.h"
#include "common/rnappvars.h"

#include <wexabridge.h>
#include <wexaeventdispatcher.h>
#include <wexalog.h>
#include <wexamodule.h>

QVariantMap rnEventBody(const char *event, const char *ownerKey, int id)
{
    QVariantMap body;
    body.insert(QStringLiteral("event"), QString::fromLatin1(event));
    body.insert(QString::fromLatin1(ownerKey), id);
    return body;
}

void rnSendDeviceEvent(EventDispatcher *dispatcher, const char *channel, const QVariantMap &body)
{
    if (dispatcher)
        dispatcher->sendDeviceEventWithName(QString::fromLatin1(channel), QVariant(body));
}

void rnSendCoalesceDeviceEvent(EventDispatcher *dispatcher, const char *channel, const QVariantMap &body,
                               const QString &key)
{
    if (dispatcher)
        dispatcher->sendCoalesceDeviceEvent(QString::fromLatin1(channel), QVariant(body), key);
}

void rnAnswer(WEXABridge *bridge, const QVariant &callback, const QVariantList &values)
{
    if (bridge)
        bridge->enqueueCallback(callback, QVariant(values));
}

void rnReject(WEXABridge *bridge, const QVariant &rejecter, const QString &error)
{
    rnAnswer(bridge, rejecter, QVariantList{error});
}

void rnWarnInvalid(const char *tag, const char *operation, const char *kind, int id)
{
    wexa_warning(tag, "%s invalid %s: %d", operation, kind, id);
}

void rnWarnPending(const char *tag, const char *format, int count)
{
    if (count > 0)
        wexa_warning(tag, format, count);
}

void rnWarnId(const char *tag, const char *format, int id)
{
    wexa_warning(tag, format, id);
}

RNAppVars *RNAppVars::find(WEXABridge *bridge)
{
    // The cast gives null both when no module has this name and when the one found does not
    // implement RNAppVars, so callers need a single check.
    return bridge ? dynamic_cast<RNAppVars *>(bridge->findModule(QStringLiteral("RNAppUtils"))) : nullptr;
}
