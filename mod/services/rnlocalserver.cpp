#include "services/rnlocalserver.h"

#include "services/rnlocalservermanager.h"
#include "services/rnlocalsocket.h"
#include "services/rnlocalsocketmanager.h"
#include "common/rnmodulecommon.h"

#include <wexabridge.h>
#include <wexaeventdispatcher.h>
#include <wexalog.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtNetwork/QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a probe may wait for a listener whose queue is full.
constexpr int ProbeTimeoutMs = 1000;

// The file a local socket name stands for, as QLocalServer resolves it.
QString socketPath(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}

// The kernel's own list of Unix sockets: whether a socket listens on path.
// Answers false with *known false when the list cannot be read.
bool kernelHasListener(const QString &path, bool *known)
{
    // Flag of a socket that accepts connections (__SO_ACCEPTCON).
    constexpr quint32 Listening = 0x00010000;
    QFile list(QStringLiteral("/proc/net/unix"));
    *known = list.open(QIODevice::ReadOnly);
    if (!*known)
        return false;
    const QByteArray wanted = QFile::encodeName(path);
    // "Num: RefCount Protocol Flags Type St Inode Path", the path last.
    for (QByteArray line = list.readLine(); !line.isEmpty(); line = list.readLine()) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        QList<QByteArray> parts;
        for (const QByteArray &field : fields) {
            if (!field.isEmpty())
                parts.append(field);
        }
        if (parts.size() < 8)
            continue;
        bool ok = false;
        const quint32 flags = parts.at(3).toUInt(&ok, 16);
        if (ok && (flags & Listening) && line.trimmed().endsWith(" " + wanted))
            return true;
    }
    return false;
}

// True when the name is a socket file with no listener behind it: what a
// server that ended without closing leaves. Anything else under the name
// (a live server, a plain file) is not ours to remove.
bool isStaleSocketFile(const QString &name)
{
    const QString path = socketPath(name);
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    // The kernel knows who listens: asking it leaves a live server (perhaps
    // one of this module) without a connection it would have to report.
    bool known = false;
    const bool listening = kernelHasListener(path, &known);
    if (known)
        return !listening;
    // Without the kernel's list, a connection attempt tells.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(ProbeTimeoutMs)) {
        probe.abort();
        return false;
    }
    return probe.error() == QLocalSocket::ConnectionRefusedError;
}

} // namespace

RNLocalServer::RNLocalServer(int id, RNLocalServerManager *manager, QObject *parent)
    : QLocalServer(parent)
    , WEXAObject("RNLocalServer")
    , m_id(id)
    , m_manager(manager)
{
}

RNLocalServer::~RNLocalServer() = default;

bool RNLocalServer::listenTakingStale(const QString &name)
{
    if (listen(name))
        return true;
    if (serverError() != QAbstractSocket::AddressInUseError || !isStaleSocketFile(name))
        return false;
    QLocalServer::removeServer(name);
    return listen(name);
}

void RNLocalServer::incomingConnection(quintptr socketDescriptor)
{
    WEXABridge *bridge = m_manager ? m_manager->bridge() : nullptr;
    auto *sockets = bridge ? qobject_cast<RNLocalSocketManager *>(
                                 bridge->findModule(&RNLocalSocketManager::staticMetaObject))
                           : nullptr;
    if (!sockets) {
        // Nobody could talk over it: refuse the connection.
        wexa_warning(RNTag::LocServMgr, "no socket module for server: %d", m_id);
        ::close(int(socketDescriptor));
        return;
    }
    RNLocalSocket *socket = sockets->addSocket(socketDescriptor);
    QVariantMap body = rnEventBody("new_connection", RNOwnerKey::ServerId, m_id);
    body.insert(QString::fromLatin1(RNOwnerKey::SocketId), socket->id());
    rnSendDeviceEvent(bridge->eventDispatcher(), RNChannel::Server, body);
}
