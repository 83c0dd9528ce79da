#ifndef WEXABRIDGE_P_H
#define WEXABRIDGE_P_H

#include "wexabridge.h"
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

#include <functional>
#include <deque>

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
    qint64 callbackId = 0; // of a Callback: the id it answers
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
    std::deque<WEXADelivery> pending;
    bool flushScheduled = false;
    WEXAScriptSink *sink = nullptr;

    QMutex callbackMutex;
    qint64 nextCallbackId = 1;
    // The ids of one call are consecutive: each live id maps to the first
    // id of its call and their number. Answering one releases them all.
    struct CallbackGroup
    {
        qint64 first;
        int count;
    };
    QHash<qint64, CallbackGroup> liveCallbacks;

    bool debug = false;

    // Under deliveryMutex: has flushDeliveries() run on the script thread
    // unless it is already on its way.
    void scheduleFlush(WEXABridge *q);
};

#endif // WEXABRIDGE_P_H
