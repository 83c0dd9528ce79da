/*
 * Loads the content of a URL for a NetworkTaskHandler and builds file server addresses from a set
 * of named variables. Each calling thread has its own HTTP client, kept in a table under a global
 * mutex. An http or https request goes out through that client and ends with the reply's finished
 * signal, while data URLs, resources and local files are read at once on the calling thread. Both
 * ways end in the same lambda, which fills the handler, emits its completion signal and drops the
 * reference taken at the start.
 */
#include "wexanetworking.h"
#include "wexahttp.h"
#include "wexaimage.h"
#include "wexalog.h"
#include "wexautils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

QMutex g_clientMutex;
QHash<QThread *, WEXAHttpClient *> g_clients;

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

Networking::~Networking()
{
    // Clients of threads that ended are gone already; the caller's own one
    // goes now, others at their thread's end.
    QMutexLocker lock(&g_clientMutex);
    // The entry leaves the table with the client, so the lambda run at this thread's end finds
    // null, and deleting null does nothing.
    if (WEXAHttpClient *client = g_clients.take(QThread::currentThread()))
        delete client;
}

WEXAHttpClient *Networking::httpClient()
{
    QThread *thread = QThread::currentThread();
    QMutexLocker lock(&g_clientMutex);
    if (WEXAHttpClient *client = g_clients.value(thread))
        return client;
    // Made on the calling thread, so the client belongs to the thread that will use it.
    auto *client = new WEXAHttpClient;
    g_clients.insert(thread, client);
    // Direct: the client goes on its own thread, as its last signal ends.
    QObject::connect(thread, &QThread::finished, [thread] {
        QMutexLocker l(&g_clientMutex);
        // Taking the entry out matters as much as the delete: a later QThread may get the same
        // address and would find the dead client.
        delete g_clients.take(thread);
    });
    return client;
}

void Networking::loadDataWithURLRequest(const WEXAURLRequest &request, NetworkTaskHandler *handler)
{
    if (!handler)
        return;
    // Keeps the handler alive while the load is pending; the release in finish is the counterpart.
    handler->addRef();
    const QUrl url = request.URL();
    auto finish = [handler](int error, const QString &text, const QByteArray &data) {
        // Data and error are stored before the signal so that its receivers can read them from the
        // handler. The release comes last because it may delete the handler.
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
        WEXAHttpReply *reply = httpClient()->sendCustomRequest(req, request.method(), request.body());
        // The body is held whole: bounded.
        reply->setMaxBodySize(MaxLoadBytes);
        QObject::connect(reply, &WEXAHttpReply::downloadProgress, handler, &NetworkTaskHandler::dataLoaderProgress);
        QObject::connect(reply, &WEXAHttpReply::finished, reply, [reply, finish] {
            // The reply is still emitting its own signal here, so it is deleted later. A failed
            // load delivers no partial body, only the error and its text.
            reply->deleteLater();
            const int error = reply->error();
            finish(error, error ? reply->errorString() : QString(), error ? QByteArray() : reply->readAll());
        });
        return;
    }
    int error = 0;
    QString text;
    QByteArray data;
    if (scheme == QLatin1String("data")) {
        // For "data:text/plain;base64,SGk=" this leaves "text/plain;base64,SGk=". The comma is at
        // 17, the part before it ends in ";base64", and "SGk=" decodes to "Hi". The text stays
        // percent-encoded until it is split, so an escaped comma is not taken for the separator.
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
        // Stays empty for a scheme that none of the branches takes, which ends as "unsupported
        // URL" below. "qrc:/a.png" becomes ":/a.png", the form QFile knows resources by.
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
    // Even a result that is ready is delivered from the event loop, after this call has returned,
    // so the caller can still connect to the handler's signals.
    QTimer::singleShot(0, handler, [finish, error, text, data] { finish(error, text, data); });
}

void Networking::updateUrlVars(const QVariantMap &vars)
{
    QMutexLocker lock(&m_mutex);
    // Merges: a name already there gets the new value, and names not in vars keep theirs.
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
    // The id "a/b c" gives ".../download/a%2Fb%20c". Both values are filled in by one arg call,
    // because a second call could take a "%2" from the encoded id for a place marker.
    return QStringLiteral("%1/download/%2").arg(base, QString::fromLatin1(QUrl::toPercentEncoding(fileId)));
}

QString Networking::makeUploadUrl(const QString &fileId, const QString &kind, const QString &owner) const
{
    QMutexLocker lock(&m_mutex);
    const QString base = m_vars.value(QStringLiteral("file_server"), QStringLiteral("http://127.0.0.1")).toString();
    // Encoding turns "&" and "=" inside a value into escapes, so a value cannot end early or add a
    // parameter to the query.
    return QStringLiteral("%1/upload?fileid=%2&kind=%3&owner=%4")
        .arg(base, QString::fromLatin1(QUrl::toPercentEncoding(fileId)),
             QString::fromLatin1(QUrl::toPercentEncoding(kind)), QString::fromLatin1(QUrl::toPercentEncoding(owner)));
}
