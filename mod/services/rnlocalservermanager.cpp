/*
 * Lets the scripts open and close listening local sockets under ids they choose. A server has to
 * be created under an id before listen can find it; close keeps the table entry, so the same id
 * can listen again, while removeServer deletes the server. Accepted connections do not pass
 * through here: each server hands them to the socket module itself.
 */
#include "services/rnlocalservermanager.h"

#include "services/rnlocalserver.h"
#include "common/rnmodulecommon.h"

#include <wexalog.h>


class RNLocalServerManagerPrivate
{
public:
    explicit RNLocalServerManagerPrivate(RNLocalServerManager *q) : q_ptr(q) {}

    RNLocalServerManager *q_ptr;
    // Deleting a server stops its listening.
    RNObjectTable<RNLocalServer> servers{RNTag::LocServMgr, "server"};
};

RNLocalServerManager::RNLocalServerManager()
    : WEXAModule("RNLocalServerManager")
    , d_ptr(new RNLocalServerManagerPrivate(this))
{
}

RNLocalServerManager::~RNLocalServerManager()
{
    d_func()->servers.release("%d pending local server!!!");
    // Servers replaced under a reused id go with the module's children.
}

void RNLocalServerManager::setBridge(WEXABridge *bridge)
{
    WEXAModule::setBridge(bridge);
}

QVariant RNLocalServerManager::getConstants()
{
    return QVariant(QVariantMap());
}

void RNLocalServerManager::invalidate()
{
    d_func()->servers.release();
}

RNLocalServer *RNLocalServerManager::findServer(int id) const
{
    return d_func()->servers.value(id);
}

void RNLocalServerManager::createServer(const QVariant &serverId)
{
    const int id = rnObjectId(serverId);
    // A server already under the id stays a child of the module.
    d_func()->servers.insert(id, new RNLocalServer(id, this, this));
}

void RNLocalServerManager::removeServer(const QVariant &serverId)
{
    // Leaves the table before it is deleted, so no later call finds a dead server under the id.
    delete d_func()->servers.take(rnObjectId(serverId));
}

void RNLocalServerManager::listen(const QVariant &serverId, const QVariant &name, const QVariant &callback)
{
    const int id = rnObjectId(serverId);
    // The callback gets the result of the attempt; with no server under the id it is not called at
    // all.
    if (RNLocalServer *server = d_func()->servers.find(id, "listen"))
        rnAnswer(bridge(), callback, QVariantList{server->listenTakingStale(name.toString())});
}

void RNLocalServerManager::close(const QVariant &serverId)
{
    const int id = rnObjectId(serverId);
    // Connections accepted earlier belong to the socket module and are not closed with the server.
    if (RNLocalServer *server = d_func()->servers.find(id, "close"))
        server->close();
}
