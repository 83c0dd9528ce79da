#include "wexahttp_p.h"

#include <QtCore/QCoreApplication>

#include <cerrno>

// The reply's side of curl: its callbacks, which only record what came, and
// the end of a transfer, which follows a redirect or judges the answer.

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

// Qt's value for an HTTP status outside 200-299 (QNetworkReplyHttpImpl's).
QNetworkReply::NetworkError statusError(int status)
{
    switch (status) {
    case 400: case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: break;
    }
    if (status >= 400 && status <= 499)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::UnknownServerError;
}

QString qtText(const char *text) { return QCoreApplication::translate("QHttpNetworkConnection", text); }

// The most one buffer holds (a QByteArray of Qt 5).
constexpr qint64 MaxBuffer = 2147483622;

} // namespace

size_t WEXAHttpReplyPrivate::onWrite(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<WEXAHttpReplyPrivate *>(self);
    const size_t n = size * count;
    d->pendingHeard = true;
    d->markPending();
    if (d->discardBody)
        return n;
    const qint64 held = d->buffer.size() - d->readPos;
    if (d->readBufferSize > 0 && held >= d->readBufferSize) {
        // curl keeps these bytes and hands them over again once resumed.
        d->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if ((d->maxBodySize >= 0 && d->received + qint64(n) > d->maxBodySize) || held + qint64(n) > MaxBuffer) {
        d->bodyTooLarge = true;
        return 0; // curl ends the transfer
    }
    if (d->readPos > 0 && qint64(d->buffer.size()) + qint64(n) > MaxBuffer) {
        d->buffer.remove(0, int(d->readPos));
        d->readPos = 0;
    }
    d->buffer.append(data, int(n));
    d->received += qint64(n);
    d->pendingRead = true;
    return n;
}

size_t WEXAHttpReplyPrivate::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<WEXAHttpReplyPrivate *>(self);
    const size_t n = size * count;
    d->pendingHeard = true;
    d->markPending();
    QByteArray line(data, int(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new answer: an 1xx before the answer, or the answer to a
        // redirected request.
        const QList<QByteArray> parts = line.split(' ');
        d->status = parts.value(1).toInt();
        const int space = line.indexOf(' ', line.indexOf(' ') + 1);
        d->reason = space < 0 ? QByteArray() : line.mid(space + 1);
        d->headers.clear();
        d->headersDone = false;
        d->discardBody = false;
        return n;
    }
    if (line.isEmpty()) {
        // An 1xx is a step before the answer: curl reads on.
        if (d->status >= 100 && d->status < 200)
            return n;
        d->headersDone = true;
        d->discardBody = d->followRedirects && isRedirect(d->status) && d->q_func()->hasRawHeader("Location");
        d->pendingMeta = !d->discardBody;
        return n;
    }
    if ((line.startsWith(' ') || line.startsWith('\t')) && !d->headers.isEmpty()) {
        d->headers.last().second += ' ' + line.trimmed();
        return n;
    }
    const int colon = line.indexOf(':');
    if (colon > 0)
        d->headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    return n;
}

int WEXAHttpReplyPrivate::onProgress(void *self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                     curl_off_t ulNow)
{
    auto *d = static_cast<WEXAHttpReplyPrivate *>(self);
    if (dlNow != d->dlNow || dlTotal != d->dlTotal || ulNow != d->ulNow || ulTotal != d->ulTotal) {
        d->dlNow = dlNow;
        d->dlTotal = dlTotal;
        d->ulNow = ulNow;
        d->ulTotal = ulTotal;
        d->markPending();
    }
    return 0;
}

size_t WEXAHttpReplyPrivate::onRead(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<WEXAHttpReplyPrivate *>(self);
    if (!d->body)
        return CURL_READFUNC_ABORT;
    const qint64 n = d->body->read(data, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int WEXAHttpReplyPrivate::onSeek(void *self, curl_off_t offset, int origin)
{
    // curl sends the body again on a new connection when a kept one had
    // been closed by the server.
    auto *d = static_cast<WEXAHttpReplyPrivate *>(self);
    if (origin != SEEK_SET || !d->body)
        return CURL_SEEKFUNC_CANTSEEK;
    return d->body->seek(d->bodyStart + offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

void WEXAHttpReplyPrivate::transferDone(CURLcode result)
{
    Q_Q(WEXAHttpReply);
    detach();
    if (done)
        return;
    if (bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        fail(QNetworkReply::UnknownContentError,
             QStringLiteral("body too large: more than %1 bytes").arg(maxBodySize >= 0 ? maxBodySize : MaxBuffer));
        return;
    }
    if (result != CURLE_OK) {
        failWith(result);
        return;
    }
    if (followRedirects && isRedirect(status)) {
        char *location = nullptr;
        c->easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
        if (!q->hasRawHeader("Location") || !location || !*location) {
            fail(QNetworkReply::ProtocolUnknownError,
                 QStringLiteral("redirect without a Location (HTTP status %1)").arg(status));
            return;
        }
        const QUrl next = QUrl::fromEncoded(location);
        const QString from = url.scheme().toLower();
        const QString to = next.scheme().toLower();
        if (--redirectsLeft < 0) {
            fail(QNetworkReply::TooManyRedirectsError, qtText("Too many redirects"));
        } else if (from == QLatin1String("https") && to != QLatin1String("https")) {
            fail(QNetworkReply::InsecureRedirectError, qtText("Insecure redirect"));
        } else if (to != QLatin1String("http") && to != QLatin1String("https")) {
            fail(QNetworkReply::ProtocolUnknownError, qtText("Unknown protocol specified"));
        } else {
            // As Qt: a POST answered by 301, 302 or 303 goes on as a GET.
            if (method == "POST" && (status == 301 || status == 302 || status == 303)) {
                method = QByteArrayLiteral("GET");
                body = nullptr;
                bodySize = 0;
                setHeaders();
            }
            url = next;
            restart();
        }
        return;
    }
    if (status < 200 || status > 299) {
        if (status >= 300 && status <= 399)
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("HTTP status %1").arg(status));
        else if (status < 200)
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("HTTP status %1").arg(status));
        else
            fail(statusError(status), QCoreApplication::translate("QNetworkReply", "Error transferring %1 - server replied: %2")
                                          .arg(url.toString(), QString::fromLatin1(reason)));
        return;
    }
    // curl ends a body at its length, its last chunk or its coded end; a
    // 204 has no body to read, whatever its headers say.
    const qint64 length = q->contentLength();
    const bool coded = q->hasRawHeader("Content-Encoding") && !request.hasRawHeader("Accept-Encoding");
    if (length >= 0 && method != "HEAD" && (status == 204 ? length > 0 : (!coded && received != length))) {
        fail(QNetworkReply::RemoteHostClosedError,
             QStringLiteral("body cut short: %1 of %2 bytes").arg(status == 204 ? 0 : received).arg(length));
        return;
    }
    // The last counts, said before the end.
    curl_off_t now = 0, total = -1, sent = 0;
    c->easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &now);
    c->easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    c->easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    dlNow = now;
    dlTotal = total;
    ulNow = sent;
    done = true;
    markPending();
}

void WEXAHttpReplyPrivate::failWith(CURLcode result)
{
    long osError = 0;
    c->easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : c->easy_strerror(result));
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        fail(QNetworkReply::HostNotFoundError, qtText("Host %1 not found").arg(url.host()));
        return;
    case CURLE_COULDNT_CONNECT:
        if (osError == ECONNREFUSED)
            fail(QNetworkReply::ConnectionRefusedError, qtText("Connection refused"));
        else if (osError == ETIMEDOUT)
            fail(QNetworkReply::TimeoutError, qtText("Socket operation timed out"));
        else
            fail(QNetworkReply::UnknownNetworkError, detail);
        return;
    case CURLE_OPERATION_TIMEDOUT:
        fail(QNetworkReply::TimeoutError, qtText("Socket operation timed out"));
        return;
    case CURLE_PARTIAL_FILE: // closed before its length or its last chunk
    case CURLE_GOT_NOTHING:  // closed before an answer
    case CURLE_SEND_ERROR:
        fail(QNetworkReply::RemoteHostClosedError, qtText("Connection closed"));
        return;
    case CURLE_RECV_ERROR:
        // A reset names its errno; a framing error (a chunk size that is
        // no number) or headers past curl's bound name none.
        if (osError)
            fail(QNetworkReply::RemoteHostClosedError, qtText("Connection closed"));
        else
            fail(QNetworkReply::ProtocolFailure, qtText("Data corrupted") + QStringLiteral(": ") + detail);
        return;
    case CURLE_OUT_OF_MEMORY:
        // What this version of curl answers to a header line past its
        // bound (CURL_MAX_HTTP_HEADER, 100 KiB), before the headers ended.
        if (!headersDone)
            fail(QNetworkReply::ProtocolFailure,
                 qtText("Data corrupted") + QStringLiteral(": a header line longer than %1 bytes").arg(CURL_MAX_HTTP_HEADER));
        else
            fail(QNetworkReply::UnknownNetworkError, detail);
        return;
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        fail(QNetworkReply::ProtocolFailure, qtText("Data corrupted") + QStringLiteral(": ") + detail);
        return;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        fail(QNetworkReply::SslHandshakeFailedError, qtText("SSL handshake failed") + QStringLiteral(": ") + detail);
        return;
    case CURLE_TOO_MANY_REDIRECTS:
        fail(QNetworkReply::TooManyRedirectsError, qtText("Too many redirects"));
        return;
    case CURLE_URL_MALFORMAT:
        fail(QNetworkReply::ProtocolUnknownError, detail);
        return;
    case CURLE_ABORTED_BY_CALLBACK:
        fail(QNetworkReply::OperationCanceledError, QCoreApplication::translate("QNetworkReply", "Operation canceled"));
        return;
    default:
        fail(QNetworkReply::UnknownNetworkError, detail);
        return;
    }
}

void WEXAHttpReplyPrivate::emitPending()
{
    Q_Q(WEXAHttpReply);
    QPointer<WEXAHttpReply> self(q);
    const auto gone = [&self, this] { return !self || finishedSaid; };
    if (finishedSaid)
        return;
    if (pendingHeard) {
        pendingHeard = false;
        Q_EMIT q->bytesArrived();
        if (gone())
            return;
    }
    if (pendingMeta) {
        pendingMeta = false;
        Q_EMIT q->metaDataChanged();
        if (gone())
            return;
    }
    if (pendingRead) {
        pendingRead = false;
        if (buffer.size() > readPos)
            Q_EMIT q->readyRead();
        if (gone())
            return;
    }
    if (headersDone && !discardBody && dlNow != dlSaid) {
        dlSaid = dlNow;
        Q_EMIT q->downloadProgress(dlNow, dlTotal > 0 ? qint64(dlTotal) : qint64(-1));
        if (gone())
            return;
    }
    if (ulTotal > 0 && ulNow != ulSaid) {
        ulSaid = ulNow;
        Q_EMIT q->uploadProgress(ulNow, ulTotal);
        if (gone())
            return;
    }
    if (done) {
        finishedSaid = true;
        if (error != QNetworkReply::NoError) {
            Q_EMIT q->errorOccurred(error);
            if (!self)
                return;
        }
        Q_EMIT q->finished();
    }
}
