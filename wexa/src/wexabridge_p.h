#ifndef WEXABRIDGE_P_H
#define WEXABRIDGE_P_H

#include "wexabridge.h"
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

#include <functional>

struct WEXADelivery
{
    WEXABridge::DeliveryKind kind;
    QString target;
    QString name;
    QVariant payload;
    QString key;
    int tag;
    // Called on the script thread once the delivery has been handed to the
    // scripts, or when it is dropped.
    std::function<void()> delivered;
};

class WEXABridgePrivate
{
public:
    WEXARuntime *runtime = nullptr;
    UIManager *uiManager = nullptr;
    EventDispatcher *dispatcher = nullptr;
    Networking *networking = nullptr;
    ImageLoader *imageLoader = nullptr;
    QThread *jsThread = nullptr;
    QPointer<QObject> jsContext; // lives on the script thread

    mutable QMutex deliveryMutex;
    QList<WEXADelivery> pending;
    bool flushScheduled = false;
    WEXAScriptSink *sink = nullptr;

    QMutex callbackMutex;
    qint64 nextCallbackId = 1;
    QHash<qint64, qint64> liveCallbacks; // id -> group (first id of the call)
    QHash<qint64, QList<qint64>> callbackGroups;

    bool debug = false;
};

#endif // WEXABRIDGE_P_H
