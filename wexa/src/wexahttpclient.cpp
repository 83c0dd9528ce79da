#include "wexahttp_p.h"
#include "wexahttprequest_p.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

// The client drives libcurl's multi interface from its thread's event loop:
// curl says which sockets to watch (onSocket) and when to call it back
// (onTimer); a socket notifier or the timer then lets curl work
// (socketAction). Nothing of the client's users runs inside curl: its
// callbacks only record, and the signals go out once curl returned
// (dispatch), so a slot may end or start transfers.

WEXAHttpClient::WEXAHttpClient(QObject *parent)
    : QObject(parent)
    , d_ptr(new WEXAHttpClientPrivate(this))
{
}

WEXAHttpClient::~WEXAHttpClient()
{
    Q_D(WEXAHttpClient);
    // The transfers end without a word; the replies go with their parent.
    const QList<WEXAHttpReply *> live = d->live;
    for (WEXAHttpReply *reply : live) {
        reply->d_func()->detach();
        reply->d_func()->client = nullptr;
    }
    d->live.clear();
    for (auto it = d->watches.begin(); it != d->watches.end(); ++it) {
        delete it->read;
        delete it->write;
    }
    d->watches.clear();
    if (d->handle)
        d->c->multi_cleanup(d->handle);
    d->handle = nullptr;
}

WEXAHttpReply *WEXAHttpClient::get(const QNetworkRequest &request)
{
    return d_func()->request(request, QByteArrayLiteral("GET"), nullptr, QByteArray());
}

WEXAHttpReply *WEXAHttpClient::post(const QNetworkRequest &request, QIODevice *body)
{
    return d_func()->request(request, QByteArrayLiteral("POST"), body, QByteArray());
}

WEXAHttpReply *WEXAHttpClient::sendCustomRequest(const QNetworkRequest &request, const QByteArray &method,
                                                 const QByteArray &body)
{
    return d_func()->request(request, method.isEmpty() ? QByteArrayLiteral("GET") : method, nullptr, body);
}

QUrl WEXAHttpClient::urlFromText(const QString &text)
{
    // Qt's tolerant reading drops a control character or reads past it (a
    // host "127.0.0.1\0INJ: 1" is read as 127.0.0.1, a tab in a host goes);
    // its strict reading refuses every one, wherever it stands, and says
    // where.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QUrl(text, QUrl::StrictMode);
    }
    return QUrl(text, QUrl::TolerantMode);
}

CURLM *WEXAHttpClientPrivate::multi(const WEXACurl **curl, QByteArray *error)
{
    Q_Q(WEXAHttpClient);
    if (!handle) {
        c = wexaCurl(error);
        if (!c)
            return nullptr;
        handle = c->multi_init();
        if (!handle) {
            *error = "curl_multi_init failed";
            return nullptr;
        }
        c->multi_setopt(handle, CURLMOPT_SOCKETFUNCTION, &WEXAHttpClientPrivate::onSocket);
        c->multi_setopt(handle, CURLMOPT_SOCKETDATA, this);
        c->multi_setopt(handle, CURLMOPT_TIMERFUNCTION, &WEXAHttpClientPrivate::onTimer);
        c->multi_setopt(handle, CURLMOPT_TIMERDATA, this);
        timer = new QTimer(q);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, q, [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
    }
    *curl = c;
    return handle;
}

// Why the request cannot go on the wire as it is given (its method, a
// header), or an empty text.
static QString requestProblem(const QNetworkRequest &request, const QByteArray &method)
{
    QString problem = WexaHttpRequest::methodProblem(method);
    const QList<QByteArray> names = request.rawHeaderList();
    for (int i = 0; problem.isEmpty() && i < names.size(); ++i)
        problem = WexaHttpRequest::headerProblem(names.at(i), request.rawHeader(names.at(i)));
    return problem;
}

WEXAHttpReply *WEXAHttpClientPrivate::request(const QNetworkRequest &request, const QByteArray &method,
                                              QIODevice *body, const QByteArray &ownBody)
{
    Q_Q(WEXAHttpClient);
    auto *reply = new WEXAHttpReply(q);
    WEXAHttpReplyPrivate *r = reply->d_func();
    // A URL Qt could not read, a method or a header that would end its line
    // where the caller chose fails the request before anything is made or
    // sent.
    const QString urlProblem = WexaHttpRequest::urlProblem(request.url());
    if (!urlProblem.isEmpty()) {
        r->url = request.url();
        r->fail(QNetworkReply::ProtocolUnknownError, urlProblem);
        return reply;
    }
    const QString problem = requestProblem(request, method);
    if (!problem.isEmpty()) {
        r->url = request.url();
        r->fail(QNetworkReply::ProtocolInvalidOperationError, problem);
        return reply;
    }
    if (!body && !ownBody.isEmpty()) {
        r->ownBody.setData(ownBody);
        r->ownBody.open(QIODevice::ReadOnly);
        body = &r->ownBody;
    }
    QByteArray error;
    if (!multi(&r->c, &error)) {
        r->url = request.url();
        r->fail(QNetworkReply::UnknownNetworkError, QString::fromUtf8(error));
        return reply;
    }
    live.append(reply);
    if (r->start(request, method, body))
        return reply;
    live.removeOne(reply);
    return reply;
}

int WEXAHttpClientPrivate::onSocket(CURL *easy, curl_socket_t fd, int what, void *self, void *)
{
    auto *d = static_cast<WEXAHttpClientPrivate *>(self);
    if (what == CURL_POLL_REMOVE) {
        const auto it = d->watches.find(fd);
        if (it == d->watches.end())
            return 0;
        // The notifier may be the one whose signal brought us here.
        for (QSocketNotifier *n : {it->read, it->write}) {
            if (n) {
                n->setEnabled(false);
                n->deleteLater();
            }
        }
        d->watches.erase(it);
        return 0;
    }
    Watch &watch = d->watches[fd];
    watch.easy = easy;
    const auto want = [d, fd](QSocketNotifier *&n, QSocketNotifier::Type type, bool on) {
        if (!n && !on)
            return;
        if (!n) {
            n = new QSocketNotifier(fd, type, d->q_func());
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(n, &QSocketNotifier::activated, d->q_func(),
                             [d, fd, events] { d->socketAction(fd, events); });
        }
        n->setEnabled(on);
    };
    want(watch.read, QSocketNotifier::Read, what & CURL_POLL_IN);
    want(watch.write, QSocketNotifier::Write, what & CURL_POLL_OUT);
    return 0;
}

int WEXAHttpClientPrivate::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *d = static_cast<WEXAHttpClientPrivate *>(self);
    if (timeoutMs < 0)
        d->timer->stop();
    else
        d->timer->start(int(qMin<long>(timeoutMs, 24 * 3600 * 1000)));
    return 0;
}

void WEXAHttpClientPrivate::socketAction(curl_socket_t fd, int events)
{
    if (!handle)
        return;
    // Bytes (or the end) came for the transfer on this socket.
    if (events & CURL_CSELECT_IN) {
        const auto it = watches.constFind(fd);
        if (it != watches.cend()) {
            for (WEXAHttpReply *reply : qAsConst(live)) {
                if (reply->d_func()->easy == it->easy) {
                    reply->d_func()->pendingHeard = true;
                    markPending(reply);
                    break;
                }
            }
        }
    }
    int running = 0;
    c->multi_socket_action(handle, fd, events, &running);
    takeDone();
    dispatch();
}

void WEXAHttpClientPrivate::takeDone()
{
    int left = 0;
    while (CURLMsg *msg = c->multi_info_read(handle, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        WEXAHttpReply *reply = nullptr;
        for (WEXAHttpReply *r : qAsConst(live)) {
            if (r->d_func()->easy == msg->easy_handle) {
                reply = r;
                break;
            }
        }
        if (reply)
            reply->d_func()->transferDone(msg->data.result);
    }
}

void WEXAHttpClientPrivate::markPending(WEXAHttpReply *reply)
{
    WEXAHttpReplyPrivate *r = reply->d_func();
    if (r->queued)
        return;
    r->queued = true;
    pending.append(reply);
}

void WEXAHttpClientPrivate::dispatch()
{
    // A slot may add to the list, start a nested event loop that dispatches
    // too, or delete a reply: each one is taken off before it speaks.
    while (!pending.isEmpty()) {
        QPointer<WEXAHttpReply> reply = pending.takeFirst();
        if (!reply)
            continue;
        reply->d_func()->queued = false;
        reply->d_func()->emitPending();
    }
}

void WEXAHttpClientPrivate::dispatchSoon()
{
    if (dispatchQueued)
        return;
    dispatchQueued = true;
    QMetaObject::invokeMethod(q_func(), [this] {
        dispatchQueued = false;
        if (handle)
            takeDone();
        dispatch();
    }, Qt::QueuedConnection);
}
