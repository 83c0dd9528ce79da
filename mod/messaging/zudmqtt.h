#ifndef ZUDMQTT_H
#define ZUDMQTT_H

#include "vomodglobal.h"

#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class ZUDMqttPrivate;

// MQTT chat clients for the scripts. Each client is named by a reference:
// 1 is the shared client (made and replaced by sharedConnect), created
// clients are numbered from 10 upward. The module forwards the scripts'
// calls to the client and to its message store; the clients send the events
// on "mqtt_events" themselves. Failures are "mqtt" warnings; nothing is
// rejected.
//
// Created by wexa_load_module on the GUI thread and owned by the runtime.
// Every script method runs on the script thread, which owns the clients,
// their connections and their stores; the module is deleted after that
// thread has ended. No lock is taken.
class ZUDMqtt : public WEXAModule
{
    Q_OBJECT
public:
    ZUDMqtt();
    ~ZUDMqtt() override;

    // The shared client logs in only by the server's command.
    bool autoLogin();

    Q_INVOKABLE WEXA_PROMISE_JS void createClient(const QVariant &options, const QVariant &resolve,
                                                  const QVariant &reject);
    Q_INVOKABLE WEXA_METHOD_JS void removeClient(const QVariant &clientRef);
    Q_INVOKABLE WEXA_METHOD_JS void connect(const QVariant &clientRef);
    Q_INVOKABLE WEXA_METHOD_JS void disconnect(const QVariant &clientRef);
    Q_INVOKABLE WEXA_METHOD_JS void subscribe(const QVariant &clientRef, const QVariant &topic, const QVariant &qos);
    Q_INVOKABLE WEXA_METHOD_JS void publish(const QVariant &clientRef, const QVariant &topic, const QVariant &data,
                                            const QVariant &qos, const QVariant &retain);
    Q_INVOKABLE WEXA_METHOD_JS void puback(const QVariant &clientRef, const QVariant &mid);
    // password is not used: credentials travel in the options.
    Q_INVOKABLE WEXA_METHOD_JS void sharedConnect(const QVariant &options, const QVariant &password);
    Q_INVOKABLE WEXA_METHOD_JS void sharedDisconnect();
    Q_INVOKABLE WEXA_METHOD_JS void clearPassword(const QVariant &clientRef);
    Q_INVOKABLE WEXA_METHOD_JS void sharedAutoLogin(const QVariant &callback);
    // 0 no shared client, 4 logged in, 2 connected, else 0.
    Q_INVOKABLE WEXA_METHOD_JS void getSharedState(const QVariant &callback);

    Q_INVOKABLE WEXA_METHOD_JS void getUnreadCount(const QVariant &clientRef, const QVariant &types,
                                                   const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void clearUnread(const QVariant &clientRef, const QVariant &type,
                                                const QVariant &target, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void getConversations(const QVariant &clientRef, const QVariant &types,
                                                     const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void removeConversation(const QVariant &clientRef, const QVariant &type,
                                                       const QVariant &target, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void getMessages(const QVariant &clientRef, const QVariant &type,
                                                const QVariant &target, const QVariant &offset,
                                                const QVariant &count, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void updateMessage(const QVariant &clientRef, const QVariant &type,
                                                  const QVariant &target, const QVariant &msgid,
                                                  const QVariant &data, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void removeMessage(const QVariant &clientRef, const QVariant &type,
                                                  const QVariant &target, const QVariant &msgid,
                                                  const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void clearMessages(const QVariant &clientRef, const QVariant &type,
                                                  const QVariant &target, const QVariant &callback);

private:
    Q_DECLARE_PRIVATE(ZUDMqtt)
    QScopedPointer<ZUDMqttPrivate> d_ptr;
};

#endif // ZUDMQTT_H
