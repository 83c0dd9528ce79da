#ifndef WEXAHTTP_P_H
#define WEXAHTTP_P_H

#include "wexahttp.h"
#include "wexahttpcurl_p.h"

#include <QtCore/QBuffer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtNetwork/QSslCertificate>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

// A body in a content coding (gzip, deflate in its zlib or raw form),
// decoded as it comes, with zlib, which checks the coded stream's end (and a
// gzip body's length and CRC): a coded body that stops before its end is
// told from a whole one, whatever the framing said. Thread: its reply's.
class WEXAHttpDecoder
{
public:
    enum Coding { Gzip, Deflate };
    enum Result { Ok, Stopped, Bad };
    explicit WEXAHttpDecoder(Coding coding);
    ~WEXAHttpDecoder();

    // Decodes the next coded bytes, handing each decoded piece (at most
    // 64 KiB) to out, which returns false to stop (Stopped). Bad: the coded
    // data is not valid, or more came after its end (error() says which).
    Result write(const char *data, size_t size, const std::function<bool(const char *, size_t)> &out);
    // Coded bytes came.
    bool started() const { return m_started; }
    // The coded stream's end came, checked.
    bool ended() const { return m_ended; }
    QString error() const { return m_error; }

private:
    Q_DISABLE_COPY(WEXAHttpDecoder)
    bool begin(const char *head, size_t size);
    Result inflateAll(const char *data, size_t size, const std::function<bool(const char *, size_t)> &out);

    Coding m_coding;
    struct Stream;
    std::unique_ptr<Stream> m_z;
    QByteArray m_out;
    QByteArray m_head; // a deflate body's first byte, until its form is known
    bool m_ready = false;
    bool m_started = false;
    bool m_ended = false;
    QString m_error;
};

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
    // The end of an answer's headers: true when curl reads on (an 1xx, an
    // answer whose body is taken); false ends the transfer here (a redirect
    // to follow, an answer refused by its headers: endError says why).
    bool headersEnded();
    void endAtHeaders(QNetworkReply::NetworkError code, const QString &text);
    // Follows the redirect whose headers came.
    void follow();
    // Body bytes taken for the reader, decoded; false (the transfer ends)
    // past the bound.
    bool take(const char *data, size_t size);
    // Emits what is pending, in Qt's order; false when the reply went
    // meanwhile (a slot deleted it).
    void emitPending();
    // The transfer leaves the multi handle; the easy handle stays for a
    // redirect.
    void detach();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void markPending();

    // The Content-Length of headers: -1 without one, InvalidLength when it
    // is no decimal number or its values differ ("10, 10" is 10).
    static constexpr qint64 InvalidLength = -2;
    static qint64 contentLengthOf(const QList<QPair<QByteArray, QByteArray>> &headers);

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
    // Bodies in gzip or deflate are asked for and decoded here (not when
    // the request names its own Accept-Encoding: its bytes as they come).
    bool decodeBodies = true;

    // The answer being read: its status and headers (reset by each new
    // status line: an 1xx, a redirect).
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool statusLineNext = true; // the next header line starts an answer
    bool headersDone = false;   // of the answer (not an 1xx)
    bool discardBody = false;   // a redirect's: it goes nowhere
    // The transfer ended as the answer's headers did: a redirect to follow
    // (endError NoError), or a failure they show.
    bool endedAtHeaders = false;
    QNetworkReply::NetworkError endError = QNetworkReply::NoError;
    QString endText;
    bool framed = false; // the body has a length or chunks, not the close
    std::unique_ptr<WEXAHttpDecoder> decoder;
    QString decodeError;
    QByteArray buffer;
    qint64 readPos = 0;
    qint64 received = 0;    // body bytes taken (decoded), read or not
    qint64 rawReceived = 0; // body bytes as they came (coded)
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
