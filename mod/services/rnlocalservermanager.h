#ifndef RNLOCALSERVERMANAGER_H
#define RNLOCALSERVERMANAGER_H

#include "vomodglobal.h"

#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class RNLocalServer;
class RNLocalServerManagerPrivate;

// Local servers for the scripts: each an RNLocalServer under the script's id.
// Accepted connections belong to the local socket module.
//
// Created by wexa_load_module on the GUI thread; owned by the runtime. Its
// methods run on the GUI thread, which owns the servers; nothing is locked.
class RNLocalServerManager : public WEXAModule
{
    Q_OBJECT
public:
    RNLocalServerManager();
    ~RNLocalServerManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;
    void invalidate() override;

    RNLocalServer *findServer(int id) const;

    Q_INVOKABLE WEXA_METHOD_UI void createServer(const QVariant &serverId);
    Q_INVOKABLE WEXA_METHOD_UI void removeServer(const QVariant &serverId);
    Q_INVOKABLE WEXA_METHOD_UI void listen(const QVariant &serverId, const QVariant &name, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void close(const QVariant &serverId);

private:
    Q_DECLARE_PRIVATE(RNLocalServerManager)
    QScopedPointer<RNLocalServerManagerPrivate> d_ptr;
};

#endif // RNLOCALSERVERMANAGER_H
