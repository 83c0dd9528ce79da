#include "rnlocalservermanager.h"

#include "rnlocalserver.h"
#include "rnmodulecommon.h"

#include <wexalog.h>

#include <QtCore/QMap>

#include <utility>

class RNLocalServerManagerPrivate
{
public:
    explicit RNLocalServerManagerPrivate(RNLocalServerManager *q) : q_ptr(q) {}

    RNLocalServer *findServer(int id) const { return servers.value(id); }
    // Deletes every server of the map (which stops its listening) and
    // empties it.
    void releaseServers();

    RNLocalServerManager *q_ptr;
    QMap<int, RNLocalServer *> servers;
};

void RNLocalServerManagerPrivate::releaseServers()
{
    const QMap<int, RNLocalServer *> gone = std::exchange(servers, {});
    qDeleteAll(gone);
}

RNLocalServerManager::RNLocalServerManager()
    : WEXAModule("RNLocalServerManager")
    , d_ptr(new RNLocalServerManagerPrivate(this))
{
}

RNLocalServerManager::~RNLocalServerManager()
{
    Q_D(RNLocalServerManager);
    rnWarnPending(RNTag::LocServMgr, "%d pending local server!!!", d->servers.size());
    d->releaseServers();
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
    d_func()->releaseServers();
}

RNLocalServer *RNLocalServerManager::findServer(int id) const
{
    return d_func()->findServer(id);
}

void RNLocalServerManager::createServer(const QVariant &serverId)
{
    const int id = rnObjectId(serverId);
    // A server already under the id stays a child of the module.
    d_func()->servers.insert(id, new RNLocalServer(id, this, this));
}

void RNLocalServerManager::removeServer(const QVariant &serverId)
{
    delete d_func()->servers.take(rnObjectId(serverId));
}

void RNLocalServerManager::listen(const QVariant &serverId, const QVariant &name, const QVariant &callback)
{
    const int id = rnObjectId(serverId);
    if (RNLocalServer *server = rnFindObject(d_func()->servers, id, RNTag::LocServMgr, "listen", "server"))
        rnAnswer(bridge(), callback, QVariantList{server->listenTakingStale(name.toString())});
}

void RNLocalServerManager::close(const QVariant &serverId)
{
    const int id = rnObjectId(serverId);
    if (RNLocalServer *server = rnFindObject(d_func()->servers, id, RNTag::LocServMgr, "close", "server"))
        server->close();
}
