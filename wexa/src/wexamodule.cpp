/*
 * Gives modules do-nothing defaults to override, and lets emitters send named events through the
 * bridge, dropping them when there is none. An atomic listener count drives observation: leaving
 * zero through addListener calls startObserving, and returning to zero through removeListeners
 * calls stopObserving.
 */
#include "wexamodule.h"
#include "wexabridge.h"
#include "wexaeventdispatcher.h"

WEXAModule::WEXAModule(const char *moduleName, QObject *parent)
    : QObject(parent)
    , m_name(moduleName)
{
    setObjectName(QString::fromLatin1(moduleName));
}

WEXAModule::~WEXAModule() = default;

void WEXAModule::setBridge(WEXABridge *bridge) { m_bridge = bridge; }
QVariant WEXAModule::getConstants() { return QVariant(QVariantMap()); }
void WEXAModule::partialBatchDidFlush() {}
void WEXAModule::batchDidComplete() {}
void WEXAModule::invalidate() {}

EventEmitter::EventEmitter(const char *moduleName, QObject *parent)
    : WEXAModule(moduleName, parent)
{
}

EventEmitter::~EventEmitter() = default;

void EventEmitter::startObserving() {}
void EventEmitter::stopObserving() {}
QStringList EventEmitter::supportedEvents() { return QStringList(); }

void EventEmitter::sendEventWithName(const QString &name, const QVariant &body)
{
    if (WEXABridge *b = bridge())
        b->deliver(WEXABridge::ModuleEvent, QString::fromLatin1(moduleName()), name, body);
}

void EventEmitter::sendCoalesceEvent(const QString &name, const QVariant &body, const QString &key)
{
    // An empty key is replaced by "-", so deliver still gets a non-empty key here, while
    // sendEventWithName passes none.
    if (WEXABridge *b = bridge())
        b->deliver(WEXABridge::ModuleEvent, QString::fromLatin1(moduleName()), name, body,
                   key.isEmpty() ? QStringLiteral("-") : key);
}

int EventEmitter::listenerCount() const { return m_listeners.loadAcquire(); }

void EventEmitter::addListener(const QString &eventName)
{
    Q_UNUSED(eventName);
    // The add returns the old count, so of several threads adding at once, the one that saw 0
    // starts observing.
    if (m_listeners.fetchAndAddOrdered(1) == 0)
        startObserving();
}

void EventEmitter::removeListeners(int count)
{
    // Never below zero; whoever takes the count to zero stops observing.
    int cur = m_listeners.loadAcquire();
    int next;
    do {
        // With cur 2 and count 5, next is 0; a negative count changes nothing and returns early.
        next = qMax(0, cur - qMax(0, count));
        if (next == cur)
            return;
    } while (!m_listeners.testAndSetOrdered(cur, next, cur));
    if (next == 0)
        stopObserving();
}

// Overwrites the count without starting or stopping observation.
void EventEmitter::setListenerCount(int count) { m_listeners.storeRelease(qMax(0, count)); }
