#include "wexaapplication.h"
#include "wexalog.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>

class WEXAApplicationPrivate
{
public:
    // Reads what a later start sent on socket; called on each readyRead.
    void receive(QLocalSocket *socket);
    void accept();

    WEXAApplication *q = nullptr;
    QScopedPointer<QLockFile> lock;
    QLocalServer *server = nullptr;
    bool running = false;
    qint64 runningPid = 0;
};

namespace {

// The single-instance channel. A later start sends one frame (a 32-bit
// big-endian size, then that many bytes) holding its arguments as
// QDataStream writes a QStringList; the first instance answers with one
// frame holding its process id in decimal digits and closes the
// connection. Any process of the user may connect, so the first instance
// reads what it is sent as hostile: every size and count against the bytes
// that can hold it, and nothing a peer does holds it beyond these bounds.
//
// A message is a command line: far below this.
const quint32 kMaxMessage = 1024 * 1024;
// An answer is a process id.
const quint32 kMaxAnswer = 20;
// A later start sends its message as soon as it has connected and waits
// about 2 s for the answer: a connection that has not brought its message
// whole by then is closed.
const int kConnectionMs = 5000;
// Connections served at once; one more is closed as it comes.
const int kMaxConnections = 8;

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

enum class Frame { Incomplete, Whole, Refused };

// Takes one frame of at most max bytes from the front of what socket has
// received. The socket's read buffer is limited to hold such a frame: a
// larger size is refused as soon as its four bytes are there, never
// waited for.
Frame takeFrame(QLocalSocket *socket, quint32 max, QByteArray *payload)
{
    uchar head[4];
    if (socket->peek(reinterpret_cast<char *>(head), 4) < 4)
        return Frame::Incomplete;
    const quint32 size = qFromBigEndian<quint32>(head);
    if (size > max) // a null array (0xffffffff) too: a message is never one
        return Frame::Refused;
    if (socket->bytesAvailable() < qint64(4 + size))
        return Frame::Incomplete;
    socket->skip(4);
    *payload = socket->read(size);
    return payload->size() == int(size) ? Frame::Whole : Frame::Refused;
}

// The arguments in payload, a QStringList as QDataStream writes it: a
// count, then each text's size in bytes (0xffffffff for a null text) and
// its UTF-16 units, big-endian. A count or a size larger than the bytes
// left could hold is refused before anything is made for it (QDataStream
// itself reserves the count a list declares), as is a payload with bytes
// left over.
bool readArguments(const QByteArray &payload, QStringList *args)
{
    const uchar *at = reinterpret_cast<const uchar *>(payload.constData());
    quint32 left = quint32(payload.size());
    const auto take32 = [&](quint32 *value) {
        if (left < 4)
            return false;
        *value = qFromBigEndian<quint32>(at);
        at += 4;
        left -= 4;
        return true;
    };
    quint32 count = 0;
    // Each text takes 4 bytes at least, its size.
    if (!take32(&count) || count > left / 4)
        return false;
    args->reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        quint32 size = 0;
        if (!take32(&size))
            return false;
        if (size == 0xffffffff) {
            args->append(QString());
            continue;
        }
        if (size > left || size % 2 != 0)
            return false;
        QString text(int(size / 2), Qt::Uninitialized);
        QChar *unit = text.data();
        for (quint32 k = 0; k < size; k += 2)
            *unit++ = QChar(qFromBigEndian<quint16>(at + k));
        at += size;
        left -= size;
        args->append(text);
    }
    return left == 0;
}

void refuse(QLocalSocket *socket, const char *why)
{
    wexa_warning("app", "single-instance server: %s; the connection is closed", why);
    socket->abort();
    socket->deleteLater();
}

} // namespace

// On the GUI thread, as the server and its connections.
void WEXAApplicationPrivate::accept()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        // The connections of the server are its children until they go.
        if (server->findChildren<QLocalSocket *>(QString(), Qt::FindDirectChildrenOnly).size() > kMaxConnections) {
            refuse(socket, "too many later starts at once");
            continue;
        }
        // Room for one message whole, no more: a peer that sends on is not
        // read further.
        socket->setReadBufferSize(4 + kMaxMessage);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { receive(socket); });
        QTimer::singleShot(kConnectionMs, socket, [socket] {
            // An answered connection is gone by then, unless its peer
            // does not take the answer.
            if (socket->state() == QLocalSocket::ClosingState) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            refuse(socket, "no message whole in time");
        });
        // What came with the connection.
        if (socket->bytesAvailable() > 0)
            receive(socket);
    }
}

void WEXAApplicationPrivate::receive(QLocalSocket *socket)
{
    QByteArray payload;
    switch (takeFrame(socket, kMaxMessage, &payload)) {
    case Frame::Incomplete:
        return;
    case Frame::Refused:
        refuse(socket, "a message larger than a command line");
        return;
    case Frame::Whole:
        break;
    }
    QStringList args;
    if (!readArguments(payload, &args)) {
        refuse(socket, "a message that holds no list of arguments");
        return;
    }
    // One message a connection: the answer, then the end, once written.
    QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
    socket->write(frame(QByteArray::number(QCoreApplication::applicationPid())));
    socket->disconnectFromServer();
    Q_EMIT q->runApp(args);
}

WEXAApplication::WEXAApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , d_ptr(new WEXAApplicationPrivate)
{
    d_ptr->q = this;
}

WEXAApplication::~WEXAApplication()
{
    // The server and its connections go before the state they call on.
    delete d_ptr->server;
}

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
        delete d->server;
        d->server = new QLocalServer(this);
        d->server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!d->server->listen(base))
            wexa_warning("app", "single-instance server: %s", d->server->errorString().toUtf8().constData());
        connect(d->server, &QLocalServer::newConnection, d->server, [d] { d->accept(); });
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
    // The first instance is another process as well: its answer is read
    // with the same bounds, for at most about 2 s.
    QLocalSocket socket;
    socket.setReadBufferSize(4 + kMaxAnswer);
    socket.connectToServer(base);
    if (socket.waitForConnected(2000)) {
        QByteArray payload;
        QDataStream argStream(&payload, QIODevice::WriteOnly);
        argStream << arguments();
        socket.write(frame(payload));
        socket.flush();
        for (int i = 0; i < 20; ++i) {
            if (!socket.waitForReadyRead(100) && socket.bytesAvailable() == 0)
                continue;
            QByteArray pid;
            const Frame answer = takeFrame(&socket, kMaxAnswer, &pid);
            if (answer == Frame::Incomplete)
                continue;
            bool number = false;
            const qint64 value = pid.toLongLong(&number);
            if (answer == Frame::Whole && number && value > 0)
                d->runningPid = value;
            break;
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
