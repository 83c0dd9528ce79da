#ifndef WEXAHTTP_P_H
#define WEXAHTTP_P_H

#include "wexahttp.h"
#include "wexahttpcurl_p.h"

#include <QtCore/QBuffer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtNetwork/QSslCertificate>

class QSocketNotifier;
class QTimer;

// The reply's transfer: one easy handle, re-used for each redirect. curl's
// callbacks (write, header, progress, read, seek) only record what came and
// mark the reply pending; its client emits the signals once curl returned.
class WEXAHttpReplyPrivate
{
    Q_DECLARE_PUBLIC(WEXAHttpReply)
public:
    explicit WEXAHttpReplyPrivate(WEXAHttpReply *q) : q_ptr(q) {}
    ~WEXAHttpReplyPrivate();

    // Sets the transfer up and hands it to the multi handle; false (and
    // the failure recorded, its signals pending) when it cannot start.
    bool start(const QNetworkRequest &request, const QByteArray &method, QIODevice *body);
    // curl ended the transfer with result: a redirect to follow starts the
    // next request; anything else ends the reply (its signals pending).
    void transferDone(CURLcode result);
    // (Re)starts the request at url, its body from its start.
    bool restart();
    void setHeaders();
    // The failure curl's result names.
    void failWith(CURLcode result);
    // Emits what is pending, in Qt's order; false when the reply went
    // meanwhile (a slot deleted it).
    void emitPending();
    // The transfer leaves the multi handle; the easy handle stays for a
    // redirect.
    void detach();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void markPending();

    static size_t onWrite(char *data, size_t size, size_t count, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
    static size_t onRead(char *data, size_t size, size_t count, void *self);
    static int onSeek(void *self, curl_off_t offset, int origin);

    WEXAHttpReply *q_ptr;
    QPointer<WEXAHttpClient> client;
    const WEXACurl *c = nullptr;
    CURL *easy = nullptr;
    bool attached = false; // in the multi handle
    curl_slist *headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The request.
    QNetworkRequest request;
    QUrl url;
    QByteArray method;
    QPointer<QIODevice> body; // the caller's, or ownBody
    QBuffer ownBody;
    qint64 bodyStart = 0;
    qint64 bodySize = 0;
    bool followRedirects = true;
    int redirectsLeft = 50;

    // The answer being read: its status and headers (reset by each new
    // status line: an 1xx, a redirect).
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool headersDone = false;
    bool discardBody = false; // a redirect's body, which goes nowhere
    QByteArray buffer;
    qint64 readPos = 0;
    qint64 received = 0; // body bytes taken, read or not
    qint64 readBufferSize = 0;
    qint64 maxBodySize = -1;
    bool paused = false;
    bool resumeQueued = false;
    bool bodyTooLarge = false;

    // What the signals have to say.
    bool queued = false; // in the client's pending list
    bool pendingMeta = false;
    bool pendingRead = false;
    bool pendingHeard = false;
    qint64 dlNow = 0, dlTotal = 0, ulNow = 0, ulTotal = 0;
    qint64 dlSaid = 0, ulSaid = 0;
    bool done = false;
    bool finishedSaid = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

class WEXAHttpClientPrivate
{
    Q_DECLARE_PUBLIC(WEXAHttpClient)
public:
    explicit WEXAHttpClientPrivate(WEXAHttpClient *q) : q_ptr(q) {}

    // The multi handle, made with the first transfer; null (with *error)
    // when libcurl cannot be loaded.
    CURLM *multi(const WEXACurl **c, QByteArray *error);
    WEXAHttpReply *request(const QNetworkRequest &request, const QByteArray &method, QIODevice *body,
                           const QByteArray &ownBody);
    void socketAction(curl_socket_t fd, int events);
    // Ends the transfers curl has finished.
    void takeDone();
    // Emits the pending signals; a slot may start or end transfers.
    void dispatch();
    void dispatchSoon();
    void markPending(WEXAHttpReply *reply);

    static int onSocket(CURL *easy, curl_socket_t fd, int what, void *self, void *socketData);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);

    // One socket curl watches, with the transfer it serves.
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        CURL *easy = nullptr;
    };

    WEXAHttpClient *q_ptr;
    const WEXACurl *c = nullptr;
    CURLM *handle = nullptr;
    QTimer *timer = nullptr;
    QHash<curl_socket_t, Watch> watches;
    QList<QPointer<WEXAHttpReply>> pending;
    QList<WEXAHttpReply *> live;
    bool dispatchQueued = false;
    // The certificates of Qt's default SSL configuration in PEM, and the
    // list they were made from.
    QByteArray caPem;
    QList<QSslCertificate> caList;
    bool caListRead = false;
};

#endif // WEXAHTTP_P_H
