#include "wexaapplication.h"
#include "wexalog.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>

class WEXAApplicationPrivate
{
public:
    QScopedPointer<QLockFile> lock;
    QLocalServer *server = nullptr;
    bool running = false;
    qint64 runningPid = 0;
};

namespace {

// A user-private folder: the runtime folder is 0700 by definition.
QString privateDir()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::home().filePath(QStringLiteral(".wexa-run"));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return dir;
}

QByteArray frame(const QByteArray &payload)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << payload;
    return out;
}

} // namespace

WEXAApplication::WEXAApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , d_ptr(new WEXAApplicationPrivate)
{
}

WEXAApplication::~WEXAApplication() = default;

bool WEXAApplication::setUniqueKey(const QString &key)
{
    Q_D(WEXAApplication);
    const QString id = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString base = QDir(privateDir()).filePath(QStringLiteral("wexa-%1").arg(id));
    d->lock.reset(new QLockFile(base + QStringLiteral(".lock")));
    d->lock->setStaleLockTime(0);
    errno = 0;
    if (d->lock->tryLock(0)) {
        QLocalServer::removeServer(base);
        d->server = new QLocalServer(this);
        d->server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!d->server->listen(base))
            wexa_warning("app", "single-instance server: %s", d->server->errorString().toUtf8().constData());
        connect(d->server, &QLocalServer::newConnection, this, [this, d] {
            while (QLocalSocket *socket = d->server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    QDataStream in(socket);
                    in.startTransaction();
                    QByteArray payload;
                    in >> payload;
                    if (!in.commitTransaction())
                        return;
                    QStringList args;
                    QDataStream argStream(payload);
                    argStream >> args;
                    socket->write(frame(QByteArray::number(QCoreApplication::applicationPid())));
                    socket->flush();
                    Q_EMIT runApp(args);
                });
            }
        });
        d->running = false;
        return true;
    }
    if (d->lock->error() != QLockFile::LockFailedError) {
        // Not another instance's lock: none could be made (the lock file's
        // write failed, or the folder takes no file). errno is that of the
        // call that failed.
        const QString reason = d->lock->error() == QLockFile::PermissionError ? qt_error_string(EACCES)
                                                                              : qt_error_string(errno);
        wexa_warning("app", "single-instance lock %s.lock: %s", QFile::encodeName(base).constData(),
                     reason.toUtf8().constData());
        d->lock.reset();
        d->running = false;
        return false;
    }
    d->running = true;
    QLocalSocket socket;
    socket.connectToServer(base);
    if (socket.waitForConnected(2000)) {
        QByteArray payload;
        QDataStream argStream(&payload, QIODevice::WriteOnly);
        argStream << arguments();
        socket.write(frame(payload));
        socket.flush();
        QDataStream in(&socket);
        for (int i = 0; i < 20; ++i) {
            if (!socket.waitForReadyRead(100) && socket.bytesAvailable() == 0)
                continue;
            in.startTransaction();
            QByteArray pid;
            in >> pid;
            if (in.commitTransaction()) {
                d->runningPid = pid.toLongLong();
                break;
            }
        }
    }
    if (!d->runningPid) {
        qint64 pid = 0;
        QString host, app;
        if (d->lock->getLockInfo(&pid, &host, &app))
            d->runningPid = pid;
    }
    return false;
}

bool WEXAApplication::isRunning() const { return d_func()->running; }
qint64 WEXAApplication::runningPid() const { return d_func()->runningPid; }

WEXADialog::WEXADialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

WEXADialog::~WEXADialog() = default;

WEXAProfileClient *WEXAProfileClient::instance()
{
    static WEXAProfileClient client;
    return &client;
}

QVariantMap WEXAProfileClient::profile() const { return m_profile; }

void WEXAProfileClient::setProfile(const QVariantMap &profile)
{
    m_profile = profile;
    Q_EMIT profileChanged();
}
