#ifndef RNLOCALSERVER_H
#define RNLOCALSERVER_H

#include "vomodglobal.h"

#include <wexaobject.h>

#include <QtNetwork/QLocalServer>

class RNLocalServerManager;

// One listening local socket name of the scripts. It keeps no connections:
// each accepted one goes at once to the local socket module, and the scripts
// learn both ids from a "server_events" "new_connection" event.
//
// Thread: created by the server module on the GUI thread, where Qt reports
// its connections; the module is its Qt parent and owner.
class RNLocalServer : public QLocalServer, public WEXAObject
{
    Q_OBJECT
public:
    RNLocalServer(int id, RNLocalServerManager *manager, QObject *parent);
    ~RNLocalServer() override;

    int id() const { return m_id; }

    // Listens on name. A name held by a socket file that nobody listens on
    // any more is freed and taken; a name another server still listens on is
    // left to it and gives false. The kernel's list of listening sockets
    // tells them apart, so a live server sees no connection; only where that
    // list cannot be read does one connection attempt tell (waiting at most a
    // second, for a listener whose queue is full).
    bool listenTakingStale(const QString &name);

protected:
    void incomingConnection(quintptr socketDescriptor) override;

private:
    const int m_id;
    // The owner is the Qt parent and outlives the server.
    RNLocalServerManager *const m_manager;
};

#endif // RNLOCALSERVER_H
