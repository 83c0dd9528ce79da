#ifndef WEXAMODULE_H
#define WEXAMODULE_H

#include "wexaglobal.h"
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QPointer>

#include "wexabridge.h"

// A native module. Its name is its class name; scripts see it under that
// name. The runtime owns it: setBridge(), getConstants(), tagged methods,
// invalidate(), then deletion.
class WEXA_EXPORT WEXAModule : public QObject
{
    Q_OBJECT
public:
    explicit WEXAModule(const char *moduleName, QObject *parent = nullptr);
    ~WEXAModule() override;

    const char *moduleName() const { return m_name; }

    virtual void setBridge(WEXABridge *bridge);
    virtual QVariant getConstants();
    virtual void partialBatchDidFlush();
    virtual void batchDidComplete();
    virtual void invalidate();

    WEXABridge *bridge() const { return m_bridge; }

private:
    const char *m_name;
    QPointer<WEXABridge> m_bridge;
};

// A module with events of its own. The runtime counts the script listeners;
// the first starts observing, the last stops it.
class WEXA_EXPORT EventEmitter : public WEXAModule
{
    Q_OBJECT
public:
    explicit EventEmitter(const char *moduleName, QObject *parent = nullptr);
    ~EventEmitter() override;

    virtual void startObserving();
    virtual void stopObserving();
    virtual QStringList supportedEvents();

    // Thread-safe; the event reaches the scripts queued.
    void sendEventWithName(const QString &name, const QVariant &body);
    // May replace a pending event of the same name and key.
    void sendCoalesceEvent(const QString &name, const QVariant &body, const QString &key);

    int listenerCount() const;

    // Runtime side: a script listener was added or removed.
    void addListener(const QString &eventName);
    void removeListeners(int count);
    // Test hook: sets the count without calling the observing hooks.
    void setListenerCount(int count);

private:
    QAtomicInt m_listeners;
};

typedef void (*wexa_load_module_func)(QList<WEXAModule *> *modules);

#endif // WEXAMODULE_H
