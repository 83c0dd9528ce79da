#include "wexanetworking.h"
#include "wexaimage.h"
#include "wexalog.h"
#include "wexautils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <mutex>

namespace {

QMutex g_namMutex;
QHash<QThread *, QNetworkAccessManager *> g_managers;

} // namespace

NetworkTaskHandler::NetworkTaskHandler(QObject *parent)
    : QObject(parent)
    , WEXASharedObject("NetworkTaskHandler")
{
}

NetworkTaskHandler::~NetworkTaskHandler() = default;

Networking::Networking()
    : WEXAModule("Networking")
{
}

void Networking::skipBearerPlugins()
{
    // Every QNetworkAccessManager of Qt 5 shares one network configuration
    // manager, made with the first of them: it looks for bearer plugins
    // (connman, NetworkManager, generic) in the "bearer" folder of each
    // library path, loads each one found (D-Bus with them), and the generic
    // one polls the network interfaces on a thread of its own. Nothing here
    // asks for a network session or configuration. The plugins are looked
    // for only as that manager is made, and only where the library paths
    // lead at that moment: a first manager made while there are none finds
    // none, and the paths are put back at once (its loader then reads the
    // plugins' descriptions, loading none). Qt keeps the manager's thread,
    // which then has nothing to do.
    if (!QCoreApplication::instance())
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths(QStringList());
        delete new QNetworkAccessManager;
        QCoreApplication::setLibraryPaths(paths);
    });
}

Networking::~Networking()
{
    // Managers of threads that ended are gone already; the caller's own one
    // goes now, others at their thread's end.
    QMutexLocker lock(&g_namMutex);
    if (QNetworkAccessManager *nam = g_managers.take(QThread::currentThread()))
        delete nam;
}

QNetworkAccessManager *Networking::networkAccessManager()
{
    QThread *thread = QThread::currentThread();
    QMutexLocker lock(&g_namMutex);
    if (QNetworkAccessManager *nam = g_managers.value(thread))
        return nam;
    skipBearerPlugins();
    auto *nam = new QNetworkAccessManager;
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    g_managers.insert(thread, nam);
    QObject::connect(thread, &QThread::finished, [thread] {
        QMutexLocker l(&g_namMutex);
        delete g_managers.take(thread);
    });
    return nam;
}

void Networking::loadDataWithURLRequest(const WEXAURLRequest &request, NetworkTaskHandler *handler)
{
    if (!handler)
        return;
    handler->addRef();
    const QUrl url = request.URL();
    auto finish = [handler](int error, const QString &text, const QByteArray &data) {
        handler->m_data = data;
        handler->m_error = error;
        Q_EMIT handler->dataLoaderCompletion(error, text);
        handler->release();
    };
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        QNetworkRequest req(url);
        const QVariantMap headers = request.headers();
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            req.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
        QNetworkReply *reply = networkAccessManager()->sendCustomRequest(req, request.method(), request.body());
        QObject::connect(reply, &QNetworkReply::downloadProgress, handler, &NetworkTaskHandler::dataLoaderProgress);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finish] {
            reply->deleteLater();
            int error = reply->error();
            QString text = reply->errorString();
            QByteArray data = error ? QByteArray() : reply->readAll();
            if (!error) {
                error = Networking::replyCheckError(Networking::checkFinishedReply(reply, data.size(), &text));
            }
            finish(error, error ? text : QString(), error ? QByteArray() : data);
        });
        return;
    }
    int error = 0;
    QString text;
    QByteArray data;
    if (scheme == QLatin1String("data")) {
        const QByteArray whole = url.toEncoded(QUrl::RemoveScheme);
        const int comma = whole.indexOf(',');
        if (comma < 0) {
            error = QNetworkReply::ProtocolFailure;
            text = QStringLiteral("bad data URL");
        } else {
            const QByteArray meta = whole.left(comma);
            const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
            data = meta.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
        }
    } else {
        QString path;
        if (scheme == QLatin1String("qrc"))
            path = QLatin1Char(':') + url.path();
        else if (url.isLocalFile())
            path = url.toLocalFile();
        else if (scheme.isEmpty())
            path = url.path();
        QFile file(path);
        // A file of the machine is read only when it is a regular one: a
        // FIFO would hold the loading thread for good, /dev/zero never ends.
        // (A resource, ":/...", is Qt's own.)
        const bool resource = path.startsWith(QLatin1Char(':'));
        if (path.isEmpty()) {
            error = QNetworkReply::ProtocolUnknownError;
            text = QStringLiteral("unsupported URL: %1").arg(url.toString());
        } else if (resource ? !file.open(QIODevice::ReadOnly)
                            : !wexa_open_regular_file(&file, path, QIODevice::ReadOnly, &text)) {
            error = QNetworkReply::ContentNotFoundError;
            if (resource)
                text = file.errorString();
        } else if (!wexa_read_whole(&file, &data, &text)) {
            // One buffer holds it, or the load fails ("file too large").
            error = QNetworkReply::UnknownContentError;
            data.clear();
        }
    }
    QTimer::singleShot(0, handler, [finish, error, text, data] { finish(error, text, data); });
}

Networking::ReplyCheck Networking::checkFinishedReply(const QNetworkReply *reply, qint64 bodyBytes,
                                                     QString *errorString)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        if (errorString)
            *errorString = QStringLiteral("HTTP status %1").arg(status.toInt());
        return ReplyBadStatus;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // With a content coding the length counts the coded bytes.
    if (bodyBytes >= 0 && length.isValid() && !reply->hasRawHeader("Content-Encoding")
        && bodyBytes != length.toLongLong()) {
        if (errorString)
            *errorString = QStringLiteral("body cut short: %1 of %2 bytes").arg(bodyBytes).arg(length.toLongLong());
        return ReplyShortBody;
    }
    return ReplyOk;
}

void Networking::updateUrlVars(const QVariantMap &vars)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        m_vars.insert(it.key(), it.value());
}

QVariantMap Networking::urlVars() const
{
    QMutexLocker lock(&m_mutex);
    return m_vars;
}

QString Networking::makeDownloadUrl(const QString &fileId) const
{
    QMutexLocker lock(&m_mutex);
    const QString base = m_vars.value(QStringLiteral("file_server"), QStringLiteral("http://127.0.0.1")).toString();
    return QStringLiteral("%1/download/%2").arg(base, QString::fromLatin1(QUrl::toPercentEncoding(fileId)));
}

QString Networking::makeUploadUrl(const QString &fileId, const QString &kind, const QString &owner) const
{
    QMutexLocker lock(&m_mutex);
    const QString base = m_vars.value(QStringLiteral("file_server"), QStringLiteral("http://127.0.0.1")).toString();
    return QStringLiteral("%1/upload?fileid=%2&kind=%3&owner=%4")
        .arg(base, QString::fromLatin1(QUrl::toPercentEncoding(fileId)),
             QString::fromLatin1(QUrl::toPercentEncoding(kind)), QString::fromLatin1(QUrl::toPercentEncoding(owner)));
}

QAbstractNetworkCache *ZUDCreateDiskCache()
{
    auto *cache = new QNetworkDiskCache;
    cache->setCacheDirectory(ZUDDataDir(QStringLiteral("netcache")).absolutePath());
    return cache;
}
