#include "wexahttp_p.h"
#include "wexahttprequest_p.h"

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

// The reason of a status line: what follows its code.
QByteArray statusReason(const QByteArray &line)
{
    int i = line.indexOf(' ');
    if (i < 0)
        return QByteArray();
    while (i < line.size() && line.at(i) == ' ')
        ++i;
    while (i < line.size() && line.at(i) >= '0' && line.at(i) <= '9')
        ++i;
    return line.mid(i).trimmed();
}

// The codings the headers named (every field of that name, each a list),
// lower case, without "identity".
QList<QByteArray> codingsIn(const QList<QPair<QByteArray, QByteArray>> &headers, const char *field)
{
    QList<QByteArray> codings;
    for (const auto &h : headers) {
        if (qstricmp(h.first.constData(), field) != 0)
            continue;
        for (const QByteArray &part : h.second.split(',')) {
            const QByteArray name = part.trimmed().toLower();
            if (!name.isEmpty() && name != "identity")
                codings.append(name);
        }
    }
    return codings;
}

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
    d->rawReceived += qint64(n);
    if (!d->decoder)
        return d->take(data, n) ? n : 0;
    // One piece from curl (16 KiB at most) decodes to at most a thousand
    // times its size: what is held passes the read buffer's bound by that
    // much at most before the transfer pauses.
    const WEXAHttpDecoder::Result result
        = d->decoder->write(data, n, [d](const char *out, size_t size) { return d->take(out, size); });
    if (result == WEXAHttpDecoder::Bad)
        d->decodeError = d->decoder->error();
    return result == WEXAHttpDecoder::Ok ? n : 0; // else curl ends the transfer
}

bool WEXAHttpReplyPrivate::take(const char *data, size_t size)
{
    const qint64 n = qint64(size);
    const qint64 held = buffer.size() - readPos;
    if ((maxBodySize >= 0 && received + n > maxBodySize) || held + n > MaxBuffer) {
        bodyTooLarge = true;
        return false;
    }
    if (readPos > 0 && qint64(buffer.size()) + n > MaxBuffer) {
        buffer.remove(0, int(readPos));
        readPos = 0;
    }
    buffer.append(data, int(n));
    received += n;
    pendingRead = true;
    return true;
}

size_t WEXAHttpReplyPrivate::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<WEXAHttpReplyPrivate *>(self);
    const size_t n = size * count;
    d->pendingHeard = true;
    d->markPending();
    // After the answer's headers come only the trailers of a chunked body:
    // they neither replace its headers nor start an answer.
    if (d->headersDone)
        return n;
    QByteArray line(data, int(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (d->statusLineNext) {
        // A new answer: an 1xx before the answer, or the answer to a
        // redirected request. Its status as curl read it (a line of another
        // form than "HTTP/x.y NNN reason" is curl's to refuse).
        d->statusLineNext = false;
        long code = 0;
        d->c->easy_getinfo(d->easy, CURLINFO_RESPONSE_CODE, &code);
        d->status = int(code);
        d->reason = statusReason(line);
        d->headers.clear();
        d->discardBody = false;
        return n;
    }
    if (line.isEmpty())
        return d->headersEnded() ? n : 0; // 0: curl ends the transfer
    if ((line.startsWith(' ') || line.startsWith('\t')) && !d->headers.isEmpty()) {
        d->headers.last().second += ' ' + line.trimmed();
        return n;
    }
    // A name with blanks before its colon is no header field (curl reads
    // none of its own there either: no length, no Location).
    const int colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (!name.isEmpty() && !name.contains(' ') && !name.contains('\t'))
        d->headers.append(qMakePair(name, line.mid(colon + 1).trimmed()));
    return n;
}

bool WEXAHttpReplyPrivate::headersEnded()
{
    Q_Q(WEXAHttpReply);
    // An 1xx is a step before the answer: curl reads on (a 101 not asked
    // for is no answer of HTTP: curl would take what follows as its body).
    if (status >= 100 && status < 200 && status != 101) {
        statusLineNext = true;
        return true;
    }
    headersDone = true;
    if (status == 101) {
        endAtHeaders(QNetworkReply::ProtocolFailure, QStringLiteral("HTTP status %1").arg(status));
        return false;
    }
    // A redirect is followed as its headers end: its body goes nowhere, and
    // may never end (Qt's channel read it to its end first).
    if (followRedirects && isRedirect(status)) {
        discardBody = true;
        if (q->rawHeader("Location").trimmed().isEmpty())
            endAtHeaders(QNetworkReply::ProtocolUnknownError,
                         QStringLiteral("redirect without a Location (HTTP status %1)").arg(status));
        else
            endAtHeaders(QNetworkReply::NoError, QString());
        return false;
    }
    const bool noBody = status == 204 || status == 304 || method == "HEAD";
    const qint64 length = contentLengthOf(headers);
    if (length == InvalidLength) {
        endAtHeaders(QNetworkReply::ProtocolFailure, qtText("Data corrupted") + QStringLiteral(": invalid Content-Length"));
        return false;
    }
    // Of the transfer codings, only chunked: no other was asked for (no TE),
    // and curl would decode gzip there without asking where it ends. Chunks
    // beside a length: curl reads the chunks, a peer on the way may have
    // read the length (RFC 9112, 6.3): which body the server meant, no one
    // can tell.
    framed = length >= 0;
    for (const QByteArray &name : codingsIn(headers, "Transfer-Encoding")) {
        if (name != "chunked") {
            endAtHeaders(QNetworkReply::ProtocolFailure,
                         qtText("Data corrupted")
                             + QStringLiteral(": transfer coding not asked for: %1").arg(QString::fromLatin1(name)));
            return false;
        }
        if (length >= 0 && !noBody) {
            endAtHeaders(QNetworkReply::ProtocolFailure,
                         qtText("Data corrupted")
                             + QStringLiteral(": both Transfer-Encoding and Content-Length frame the body"));
            return false;
        }
        framed = true;
    }
    if (maxBodySize >= 0 && length > maxBodySize && !noBody) {
        endAtHeaders(QNetworkReply::UnknownContentError, QStringLiteral("body too large: more than %1 bytes").arg(maxBodySize));
        return false;
    }
    // The body of a 2xx in a coding: decoded here, in gzip or deflate (the
    // codings asked for); a coding not asked for is no body to take.
    if (decodeBodies && !noBody && status >= 200 && status <= 299) {
        const QList<QByteArray> codings = codingsIn(headers, "Content-Encoding");
        const QByteArray coding = codings.size() == 1 ? codings.first() : QByteArray();
        if (coding == "gzip" || coding == "x-gzip") {
            decoder.reset(new WEXAHttpDecoder(WEXAHttpDecoder::Gzip));
        } else if (coding == "deflate") {
            decoder.reset(new WEXAHttpDecoder(WEXAHttpDecoder::Deflate));
        } else if (!codings.isEmpty()) {
            const QByteArray named = codings.join(", ");
            endAtHeaders(QNetworkReply::ProtocolFailure, qtText("Data corrupted")
                             + QStringLiteral(": content coding not asked for: %1").arg(QString::fromLatin1(named)));
            return false;
        }
    }
    pendingMeta = true;
    return true;
}

void WEXAHttpReplyPrivate::endAtHeaders(QNetworkReply::NetworkError code, const QString &text)
{
    endedAtHeaders = true;
    endError = code;
    endText = text;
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
    // The headers decided (curl answers the 0 of the header callback with
    // CURLE_WRITE_ERROR).
    if (endedAtHeaders) {
        if (endError == QNetworkReply::NoError)
            follow();
        else
            fail(endError, endText);
        return;
    }
    if (bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        fail(QNetworkReply::UnknownContentError,
             QStringLiteral("body too large: more than %1 bytes").arg(maxBodySize >= 0 ? maxBodySize : MaxBuffer));
        return;
    }
    if (!decodeError.isEmpty()) {
        fail(QNetworkReply::ProtocolFailure, qtText("Data corrupted") + QStringLiteral(": ") + decodeError);
        return;
    }
    if (result != CURLE_OK) {
        failWith(result);
        return;
    }
    // curl ends a transfer whose connection closed amid the answer's headers
    // (after a status line) as a whole one: an answer without its blank
    // line is cut, whatever its headers said so far.
    if (!headersDone) {
        fail(QNetworkReply::RemoteHostClosedError, qtText("Connection closed"));
        return;
    }
    if (status < 200 || status > 299) {
        if (status < 400)
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("HTTP status %1").arg(status));
        else
            fail(statusError(status), QCoreApplication::translate("QNetworkReply", "Error transferring %1 - server replied: %2")
                                          .arg(url.toString(), QString::fromLatin1(reason)));
        return;
    }
    // curl ends a body at its length or its last chunk (the bytes as they
    // came: curl decodes nothing here); a 204 has no body to read, whatever
    // its headers say.
    const qint64 length = q->contentLength();
    if (length >= 0 && method != "HEAD" && (status == 204 ? length > 0 : rawReceived != length)) {
        fail(QNetworkReply::RemoteHostClosedError,
             QStringLiteral("body cut short: %1 of %2 bytes").arg(status == 204 ? 0 : rawReceived).arg(length));
        return;
    }
    // A coded body ends where its coding does: one whose framing ended first
    // is cut (by the close, where the close is its only end) or bad; one
    // without a coded byte too (no coding makes nothing of nothing: even
    // an empty gzip body has its header and check).
    if (decoder && !decoder->ended()) {
        if (framed)
            fail(QNetworkReply::ProtocolFailure,
                 qtText("Data corrupted") + QStringLiteral(": the coded body ends before its end"));
        else
            fail(QNetworkReply::RemoteHostClosedError, qtText("Connection closed"));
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

void WEXAHttpReplyPrivate::follow()
{
    Q_Q(WEXAHttpReply);
    // As Qt reads a Location: its bytes as a URL (UTF-8, as
    // QUrl::fromEncoded reads them), resolved against the address that
    // answered; one with a control character is refused, as a caller's is.
    QUrl next = WEXAHttpClient::urlFromText(QString::fromUtf8(q->rawHeader("Location").trimmed()));
    if (next.isValid() && next.isRelative())
        next = url.resolved(next);
    const QString from = url.scheme().toLower();
    const QString to = next.isValid() ? next.scheme().toLower() : QString();
    const QString invalid = WexaHttpRequest::urlProblem(next);
    if (--redirectsLeft < 0) {
        fail(QNetworkReply::TooManyRedirectsError, qtText("Too many redirects"));
    } else if (!invalid.isEmpty()) {
        fail(QNetworkReply::ProtocolUnknownError, invalid);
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
