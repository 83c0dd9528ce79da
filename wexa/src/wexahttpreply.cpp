#include "wexahttp_p.h"
#include "wexahttprequest_p.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace {

// What curl takes from the socket in one read: fewer callbacks than its
// default 16 KiB for large bodies.
constexpr long ReceiveBufferSize = 128 * 1024;

// The transfer's connection, made close-on-exec as Qt's sockets are
// (curl makes it without): a program started meanwhile does not hold it.
// curl's own socket pairs have no such option; the starts mark every
// descriptor in the child instead (WEXADescendants::closeOnExec()).
curl_socket_t openSocket(void *, curlsocktype, struct curl_sockaddr *address)
{
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

} // namespace

WEXAHttpReply::WEXAHttpReply(WEXAHttpClient *client)
    : QIODevice(client)
    , d_ptr(new WEXAHttpReplyPrivate(this))
{
    d_ptr->client = client;
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

WEXAHttpReply::~WEXAHttpReply()
{
    Q_D(WEXAHttpReply);
    d->detach();
    if (d->client)
        d->client->d_func()->live.removeOne(this);
}

WEXAHttpReplyPrivate::~WEXAHttpReplyPrivate()
{
    if (easy)
        c->easy_cleanup(easy);
    if (headerList)
        c->slist_free_all(headerList);
}

QUrl WEXAHttpReply::url() const { return d_func()->url; }
int WEXAHttpReply::httpStatus() const { return d_func()->headersDone ? d_func()->status : 0; }
QNetworkReply::NetworkError WEXAHttpReply::error() const { return d_func()->error; }
bool WEXAHttpReply::isFinished() const { return d_func()->finishedSaid; }
qint64 WEXAHttpReply::readBufferSize() const { return d_func()->readBufferSize; }
void WEXAHttpReply::setReadBufferSize(qint64 size) { d_func()->readBufferSize = qMax<qint64>(0, size); }

QByteArray WEXAHttpReply::rawHeader(const QByteArray &name) const
{
    for (const auto &h : d_func()->headers) {
        if (qstricmp(h.first.constData(), name.constData()) == 0)
            return h.second;
    }
    return QByteArray();
}

bool WEXAHttpReply::hasRawHeader(const QByteArray &name) const
{
    for (const auto &h : d_func()->headers) {
        if (qstricmp(h.first.constData(), name.constData()) == 0)
            return true;
    }
    return false;
}

qint64 WEXAHttpReply::contentLength() const
{
    return qMax<qint64>(-1, WEXAHttpReplyPrivate::contentLengthOf(d_func()->headers));
}

qint64 WEXAHttpReplyPrivate::contentLengthOf(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // Each value a decimal number, all of them one number; 18 digits at
    // most (a qint64). curl reads the first number of a value, and the last
    // of several values: where they differ, its length is a guess.
    qint64 length = -1;
    for (const auto &h : headers) {
        if (qstricmp(h.first.constData(), "Content-Length") != 0)
            continue;
        for (const QByteArray &part : h.second.split(',')) {
            const QByteArray digits = part.trimmed();
            if (digits.isEmpty() || digits.size() > 18)
                return InvalidLength;
            for (const char ch : digits) {
                if (ch < '0' || ch > '9')
                    return InvalidLength;
            }
            const qint64 value = digits.toLongLong();
            if (length >= 0 && value != length)
                return InvalidLength;
            length = value;
        }
    }
    return length;
}

void WEXAHttpReply::setMaxBodySize(qint64 size)
{
    // A length above it is refused as the headers come.
    d_func()->maxBodySize = size;
}

qint64 WEXAHttpReply::bytesAvailable() const
{
    Q_D(const WEXAHttpReply);
    return d->buffer.size() - d->readPos + QIODevice::bytesAvailable();
}

qint64 WEXAHttpReply::readData(char *data, qint64 maxSize)
{
    Q_D(WEXAHttpReply);
    const qint64 n = qMin<qint64>(maxSize, d->buffer.size() - d->readPos);
    if (n <= 0)
        return d->finishedSaid || d->done ? -1 : 0;
    std::memcpy(data, d->buffer.constData() + d->readPos, size_t(n));
    d->readPos += n;
    if (d->readPos == d->buffer.size()) {
        d->buffer.clear();
        d->readPos = 0;
    } else if (d->readPos > (1 << 20) && d->readPos * 2 > d->buffer.size()) {
        d->buffer.remove(0, int(d->readPos));
        d->readPos = 0;
    }
    // A paused transfer goes on once what is held is below the bound, on
    // the next turn of the event loop: curl hands over what it kept at
    // once, and the reader is still reading.
    if (d->paused && !d->resumeQueued && d->buffer.size() - d->readPos < d->readBufferSize) {
        d->resumeQueued = true;
        QPointer<WEXAHttpReply> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (!self)
                return;
            WEXAHttpReplyPrivate *p = self->d_func();
            p->resumeQueued = false;
            if (!p->paused || !p->attached || !p->client)
                return;
            p->paused = false;
            // curl hands over what it kept inside this call. Where that
            // fails (the piece passes the body's bound) the transfer ends
            // here: curl leaves it for a later event on its socket, which
            // need not come.
            const CURLcode result = p->c->easy_pause(p->easy, CURLPAUSE_CONT);
            if (result != CURLE_OK) {
                p->transferDone(result);
                return;
            }
            p->client->d_func()->dispatchSoon();
        }, Qt::QueuedConnection);
    }
    return n;
}

qint64 WEXAHttpReply::writeData(const char *, qint64) { return -1; }

void WEXAHttpReply::abort()
{
    Q_D(WEXAHttpReply);
    if (d->finishedSaid)
        return;
    d->detach();
    d->done = true;
    d->finishedSaid = true;
    d->error = QNetworkReply::OperationCanceledError;
    d->errorText = QCoreApplication::translate("QNetworkReply", "Operation canceled");
    setErrorString(d->errorText);
    close();
    QPointer<WEXAHttpReply> self(this);
    Q_EMIT errorOccurred(d->error);
    if (self)
        Q_EMIT finished();
}

void WEXAHttpReplyPrivate::detach()
{
    if (attached && client && client->d_func()->handle)
        c->multi_remove_handle(client->d_func()->handle, easy);
    attached = false;
}

void WEXAHttpReplyPrivate::markPending()
{
    if (client)
        client->d_func()->markPending(q_func());
}

void WEXAHttpReplyPrivate::fail(QNetworkReply::NetworkError code, const QString &text)
{
    detach();
    error = code;
    errorText = text;
    done = true;
    q_func()->setErrorString(text);
    markPending();
    if (client)
        client->d_func()->dispatchSoon();
}

bool WEXAHttpReplyPrivate::start(const QNetworkRequest &request, const QByteArray &verb, QIODevice *source)
{
    url = request.url();
    method = verb;
    body = source;
    bodyStart = source ? source->pos() : 0;
    bodySize = source ? source->size() - bodyStart : 0;
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    followRedirects = !policy.isValid() || policy.toInt() != QNetworkRequest::ManualRedirectPolicy;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(QNetworkReply::ProtocolUnknownError,
             QCoreApplication::translate("QNetworkAccessManager", "Protocol \"%1\" is unknown").arg(scheme));
        return false;
    }
    easy = c->easy_init();
    if (!easy) {
        fail(QNetworkReply::UnknownNetworkError, QStringLiteral("curl_easy_init failed"));
        return false;
    }
    c->easy_setopt(easy, CURLOPT_PRIVATE, this);
    c->easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    c->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    c->easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    c->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Qt used no proxy; curl would take one from the environment.
    c->easy_setopt(easy, CURLOPT_PROXY, "");
    c->easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    c->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    c->easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    c->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WEXAHttpReplyPrivate::onWrite);
    c->easy_setopt(easy, CURLOPT_WRITEDATA, this);
    c->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WEXAHttpReplyPrivate::onHeader);
    c->easy_setopt(easy, CURLOPT_HEADERDATA, this);
    c->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WEXAHttpReplyPrivate::onProgress);
    c->easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    c->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Bodies come as they are sent; a coded one is decoded here.
    c->easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);

    this->request = request;
    setHeaders();
    return restart();
}

void WEXAHttpReplyPrivate::setHeaders()
{
    // The request's headers as given (less its body's type once it has
    // none), but its framing: curl counts a body's length itself (a
    // Transfer-Encoding of the request's would make it send the body in
    // chunks, or a request without a body say that one follows) and sends no
    // "Expect: 100-continue" (Qt never did). Without an Accept-Encoding of
    // the request's, gzip and deflate are asked for and decoded here.
    if (headerList)
        c->slist_free_all(headerList);
    headerList = c->slist_append(nullptr, "Expect:");
    bool ownCoding = false;
    bool ownAgent = false;
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names) {
        if (WexaHttpRequest::isFramingHeader(name)
            || (!body && qstricmp(name.constData(), "Content-Type") == 0 && method == "GET"))
            continue;
        ownCoding = ownCoding || qstricmp(name.constData(), "Accept-Encoding") == 0;
        ownAgent = ownAgent || qstricmp(name.constData(), "User-Agent") == 0;
        const QByteArray value = request.rawHeader(name);
        // "Name;" sends a header with an empty value ("Name:" drops it).
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        headerList = c->slist_append(headerList, line.constData());
    }
    decodeBodies = !ownCoding;
    if (decodeBodies)
        headerList = c->slist_append(headerList, "Accept-Encoding: gzip, deflate");
    c->easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    if (!ownAgent)
        c->easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
}

// Trust what Qt's default SSL configuration trusts: the certificates it
// names, or where it names none (it then loads the system's on demand),
// the system's, which curl reads by default.
static void setTrust(const WEXACurl *c, CURL *easy, WEXAHttpClientPrivate *client)
{
    const QList<QSslCertificate> list = QSslConfiguration::defaultConfiguration().caCertificates();
    if (!client->caListRead || list != client->caList) {
        client->caList = list;
        client->caListRead = true;
        client->caPem.clear();
        for (const QSslCertificate &cert : list)
            client->caPem += cert.toPem();
    }
    if (client->caPem.isEmpty())
        return;
    curl_blob blob;
    blob.data = client->caPem.data();
    blob.len = size_t(client->caPem.size());
    blob.flags = CURL_BLOB_COPY;
    c->easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    c->easy_setopt(easy, CURLOPT_CAPATH, static_cast<char *>(nullptr));
}

bool WEXAHttpReplyPrivate::restart()
{
    status = 0;
    reason.clear();
    headers.clear();
    statusLineNext = true;
    headersDone = false;
    discardBody = false;
    endedAtHeaders = false;
    endError = QNetworkReply::NoError;
    endText.clear();
    framed = false;
    decoder.reset();
    decodeError.clear();
    rawReceived = 0;
    bodyTooLarge = false;
    dlNow = dlTotal = ulNow = ulTotal = 0;
    dlSaid = ulSaid = 0;
    errorBuffer[0] = 0;
    const QByteArray encoded = url.toEncoded(QUrl::RemoveFragment);
    c->easy_setopt(easy, CURLOPT_URL, encoded.constData());
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && client)
        setTrust(c, easy, client->d_func());
    if (body && !body->seek(bodyStart)) {
        fail(QNetworkReply::UnknownNetworkError, QStringLiteral("the body cannot be sent again"));
        return false;
    }
    const bool get = method == "GET";
    c->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char *>(nullptr));
    c->easy_setopt(easy, CURLOPT_NOBODY, 0L);
    if (get && !body) {
        c->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        c->easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (body) {
        c->easy_setopt(easy, CURLOPT_POST, 1L);
        c->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize));
        c->easy_setopt(easy, CURLOPT_READFUNCTION, &WEXAHttpReplyPrivate::onRead);
        c->easy_setopt(easy, CURLOPT_READDATA, this);
        c->easy_setopt(easy, CURLOPT_SEEKFUNCTION, &WEXAHttpReplyPrivate::onSeek);
        c->easy_setopt(easy, CURLOPT_SEEKDATA, this);
        if (method != "POST")
            c->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    } else {
        c->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (!get)
            c->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    if (!client || c->multi_add_handle(client->d_func()->handle, easy) != CURLM_OK) {
        fail(QNetworkReply::UnknownNetworkError, QStringLiteral("curl_multi_add_handle failed"));
        return false;
    }
    attached = true;
    return true;
}
