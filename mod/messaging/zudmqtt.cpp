/*
 * Carries out script calls on MQTT clients and on their message stores. A call names its client by
 * reference, which is looked up first: connection calls warn when nothing is found, while store
 * calls go on quietly with an empty result and still answer their callback. The shared client is
 * held apart from the created ones, which sit in a table under references from 10 up. Clients die
 * when removed or replaced, when the thread that made the first of them ends, or at the latest
 * with the module.
 */
#include "messaging/zudmqtt.h"
#include "messaging/mqttclient.h"
#include "messaging/mqttdatabase.h"

#include "common/rnmodulecommon.h"

#include <wexalog.h>

#include <QtCore/QThread>

#include <limits>

namespace {

// Keeps created references clear of the shared client's 1, even after the counter starts over.
const int FirstCreatedRef = 10;
// A threshold for a warning, not a limit: the 31st client open at once is logged but still
// created.
const int ManyClients = 30;

} // namespace

// The clients of the module and their references. Lives on the script
// thread with the clients (the destructor runs after it has ended).
class ZUDMqttPrivate
{
    Q_DECLARE_PUBLIC(ZUDMqtt)
public:
    explicit ZUDMqttPrivate(ZUDMqtt *q) : q_ptr(q) {}
    ~ZUDMqttPrivate();

    // The client of a reference (1: the shared one), or null.
    MqttClient *getClient(int ref) const;
    // The client of a reference, or null after the "invalid client"
    // warning of operation.
    MqttClient *findClient(int ref, const char *operation) const;
    // A new created client under the next free reference.
    MqttClient *addClient(const QVariantMap &options);
    // Deletes a created client; false when the reference names none.
    bool removeClient(int ref);
    // Replaces the shared client by a new one, not connected.
    MqttClient *resetSharedClient(const QVariantMap &options);
    // The message store of the client of a reference, or null.
    MqttDatabase *storeOf(const QVariant &ref) const;

    // Deletes every client, with the "pending" warning for created ones.
    void releaseAll();
    // The clients belong to the thread that made them; they go with it, on
    // it, when it ends (their sockets, timers and SQL connections cannot
    // be released from another thread).
    void watchOwnerThread();
    // Static so that it can also be handed to the table as its deleter; null is accepted.
    static void destroy(MqttClient *client);

    ZUDMqtt *q_ptr;
    // The reference given out last; 0 until the first client is created.
    int lastRef = 0;
    // Owned here and never put in the table; null until the first sharedConnect and again after
    // releaseAll.
    MqttClient *sharedClient = nullptr;
    RNObjectTable<MqttClient> clients{RNTag::Mqtt, "client"};
    QMetaObject::Connection ownerThreadEnd;
};

ZUDMqttPrivate::~ZUDMqttPrivate()
{
    // The handler captures this object, so it has to be gone before the members are; a thread
    // ending later would otherwise call into freed memory.
    QObject::disconnect(ownerThreadEnd);
    releaseAll();
}

void ZUDMqttPrivate::watchOwnerThread()
{
    Q_Q(ZUDMqtt);
    // The handle tests true once connected, so later clients add no second handler.
    if (ownerThreadEnd)
        return;
    // A direct connection runs the handler on the ending thread itself, where finished is emitted;
    // a queued one would run on the module's thread, if at all.
    ownerThreadEnd = QObject::connect(QThread::currentThread(), &QThread::finished, q,
                                      [this] { releaseAll(); }, Qt::DirectConnection);
}

void ZUDMqttPrivate::releaseAll()
{
    destroy(sharedClient);
    // Cleared because this runs at the thread's end and again from the destructor; the second pass
    // must not delete the same client twice.
    sharedClient = nullptr;
    clients.release("pending mqtt clients: %d", &ZUDMqttPrivate::destroy);
}

void ZUDMqttPrivate::destroy(MqttClient *client)
{
    if (!client)
        return;
    // Marked before the delete, so the mark is already in place while the client's destructor
    // runs.
    client->setDestroyed(true);
    delete client;
}

MqttClient *ZUDMqttPrivate::getClient(int ref) const
{
    if (ref == MqttClient::SharedRef)
        return sharedClient;
    return clients.value(ref);
}

MqttClient *ZUDMqttPrivate::findClient(int ref, const char *operation) const
{
    // With no shared client, reference 1 falls through to the table, which never holds it, and so
    // ends in the warning.
    if (ref == MqttClient::SharedRef && sharedClient)
        return sharedClient;
    return clients.find(ref, operation);
}

MqttClient *ZUDMqttPrivate::addClient(const QVariantMap &options)
{
    Q_Q(ZUDMqtt);
    // References are not reused while the counter climbs; past the largest
    // int it starts again at 10 and skips those still in use.
    int next = lastRef;
    do {
        // From 0 this gives 10, from 10 it gives 11. The largest int goes back to 10, tested
        // before adding since a signed overflow is undefined; if 10 is still in use, the loop
        // moves on to 11.
        next = next >= std::numeric_limits<int>::max() || next < FirstCreatedRef - 1 ? FirstCreatedRef : next + 1;
    } while (clients.contains(next));
    // Kept when a client is removed: after creating and removing 10, the next one is 11, so a
    // stale reference does not reach a new client.
    lastRef = next;
    watchOwnerThread();
    auto *client = new MqttClient(q->bridge(), options, next);
    clients.insert(next, client);
    if (clients.size() > ManyClients)
        wexa_warning(RNTag::Mqtt, "too many open client: %d", clients.size());
    return client;
}

bool ZUDMqttPrivate::removeClient(int ref)
{
    // Taken out of the table before it is destroyed, so no lookup can find a half-deleted client.
    // Reference 1 is not in the table, so the shared client cannot be removed this way.
    MqttClient *client = clients.take(ref);
    if (!client)
        return false;
    destroy(client);
    return true;
}

MqttClient *ZUDMqttPrivate::resetSharedClient(const QVariantMap &options)
{
    Q_Q(ZUDMqtt);
    // The old client goes before the new one is built, so two shared clients never exist side by
    // side.
    destroy(sharedClient);
    watchOwnerThread();
    sharedClient = new MqttClient(q->bridge(), options, MqttClient::SharedRef);
    return sharedClient;
}

MqttDatabase *ZUDMqttPrivate::storeOf(const QVariant &ref) const
{
    MqttClient *client = getClient(rnObjectId(ref));
    return client ? client->store() : nullptr;
}

ZUDMqtt::ZUDMqtt()
    : WEXAModule("ZUDMqtt")
    , d_ptr(new ZUDMqttPrivate(this))
{
}

ZUDMqtt::~ZUDMqtt() = default;

bool ZUDMqtt::autoLogin() { return false; }

void ZUDMqtt::createClient(const QVariant &options, const QVariant &resolve, const QVariant &reject)
{
    Q_D(ZUDMqtt);
    Q_UNUSED(reject);
    MqttClient *client = d->addClient(options.toMap());
    rnAnswer(bridge(), resolve, {client->clientRef()});
}

void ZUDMqtt::removeClient(const QVariant &clientRef)
{
    Q_D(ZUDMqtt);
    const int ref = rnObjectId(clientRef);
    if (!d->removeClient(ref))
        rnWarnInvalid(RNTag::Mqtt, "removeClient", "client", ref);
}

void ZUDMqtt::connect(const QVariant &clientRef)
{
    if (MqttClient *client = d_func()->findClient(rnObjectId(clientRef), "connect"))
        client->connectToHost();
}

void ZUDMqtt::disconnect(const QVariant &clientRef)
{
    if (MqttClient *client = d_func()->findClient(rnObjectId(clientRef), "disconnect"))
        client->disconnectFromHost();
}

void ZUDMqtt::subscribe(const QVariant &clientRef, const QVariant &topic, const QVariant &qos)
{
    if (MqttClient *client = d_func()->findClient(rnObjectId(clientRef), "subscribe"))
        client->subscribe(topic.toString(), qos.toInt());
}

// A qos that does not convert to a number counts as 0.
void ZUDMqtt::publish(const QVariant &clientRef, const QVariant &topic, const QVariant &data, const QVariant &qos,
                      const QVariant &retain)
{
    MqttClient *client = d_func()->findClient(rnObjectId(clientRef), "publish");
    if (!client)
        return;
    // A string goes as its UTF-8 bytes.
    const QByteArray payload = data.userType() == QMetaType::QString ? data.toString().toUtf8() : data.toByteArray();
    client->publish(topic.toString(), payload, qos.toInt(), retain.toBool());
}

void ZUDMqtt::puback(const QVariant &clientRef, const QVariant &mid)
{
    if (MqttClient *client = d_func()->findClient(rnObjectId(clientRef), "puback"))
        client->puback(mid.toInt());
}

void ZUDMqtt::sharedConnect(const QVariant &options, const QVariant &password)
{
    Q_UNUSED(password);
    // Each call drops the present shared client, connected or not, and starts over with a new one.
    d_func()->resetSharedClient(options.toMap())->connectToHost();
}

void ZUDMqtt::sharedDisconnect()
{
    Q_D(ZUDMqtt);
    if (!d->sharedClient) {
        wexa_warning(RNTag::Mqtt, "sharedDisconnect no client!!!");
        return;
    }
    d->sharedClient->disconnectFromHost();
}

void ZUDMqtt::clearPassword(const QVariant &clientRef) { Q_UNUSED(clientRef); }

void ZUDMqtt::sharedAutoLogin(const QVariant &callback) { rnAnswer(bridge(), callback, {autoLogin()}); }

// Answers 4 when logged in, 2 when only connected, and 0 otherwise, also without a shared client.
// Login is tested first, so a client that is both gives 4.
void ZUDMqtt::getSharedState(const QVariant &callback)
{
    Q_D(ZUDMqtt);
    int state = 0;
    if (d->sharedClient && d->sharedClient->isLogined())
        state = 4;
    else if (d->sharedClient && d->sharedClient->isConnected())
        state = 2;
    rnAnswer(bridge(), callback, {state});
}

void ZUDMqtt::getUnreadCount(const QVariant &clientRef, const QVariant &types, const QVariant &callback)
{
    MqttDatabase *store = d_func()->storeOf(clientRef);
    rnAnswer(bridge(), callback, {store ? store->getUnreadCount(types.toList()) : 0});
}

void ZUDMqtt::clearUnread(const QVariant &clientRef, const QVariant &type, const QVariant &target,
                          const QVariant &callback)
{
    if (MqttDatabase *store = d_func()->storeOf(clientRef))
        store->clearUnread(type.toString(), target.toString());
    // Answered with no arguments whether or not a store was found, so the script cannot tell the
    // two apart.
    rnAnswer(bridge(), callback, {});
}

void ZUDMqtt::getConversations(const QVariant &clientRef, const QVariant &types, const QVariant &callback)
{
    MqttDatabase *store = d_func()->storeOf(clientRef);
    const QVariantList conversations = store ? store->getConversations(types.toList()) : QVariantList();
    // Wrapped in a QVariant to arrive as one argument; bare in the braces, the list could be taken
    // for the argument list itself.
    rnAnswer(bridge(), callback, {QVariant(conversations)});
}

void ZUDMqtt::removeConversation(const QVariant &clientRef, const QVariant &type, const QVariant &target,
                                 const QVariant &callback)
{
    if (MqttDatabase *store = d_func()->storeOf(clientRef))
        store->removeConversation(type.toString(), target.toString());
    rnAnswer(bridge(), callback, {});
}

void ZUDMqtt::getMessages(const QVariant &clientRef, const QVariant &type, const QVariant &target,
                          const QVariant &offset, const QVariant &count, const QVariant &callback)
{
    MqttDatabase *store = d_func()->storeOf(clientRef);
    const QVariantList messages =
        store ? store->getMessages(type.toString(), target.toString(), offset.toInt(), count.toInt()) : QVariantList();
    rnAnswer(bridge(), callback, {QVariant(messages)});
}

// The msgid is read as 64 bits, the width of an SQLite row key; an int would cut off larger ones.
void ZUDMqtt::updateMessage(const QVariant &clientRef, const QVariant &type, const QVariant &target,
                            const QVariant &msgid, const QVariant &data, const QVariant &callback)
{
    if (MqttDatabase *store = d_func()->storeOf(clientRef))
        store->updateMessage(type.toString(), target.toString(), msgid.toLongLong(), data.toMap());
    rnAnswer(bridge(), callback, {});
}

void ZUDMqtt::removeMessage(const QVariant &clientRef, const QVariant &type, const QVariant &target,
                            const QVariant &msgid, const QVariant &callback)
{
    if (MqttDatabase *store = d_func()->storeOf(clientRef))
        store->removeMessage(type.toString(), target.toString(), msgid.toLongLong());
    rnAnswer(bridge(), callback, {});
}

void ZUDMqtt::clearMessages(const QVariant &clientRef, const QVariant &type, const QVariant &target,
                            const QVariant &callback)
{
    if (MqttDatabase *store = d_func()->storeOf(clientRef))
        store->clearMessages(type.toString(), target.toString());
    rnAnswer(bridge(), callback, {});
}
