#ifndef WEXAHTTP_H
#define WEXAHTTP_H

#include "wexaglobal.h"

#include <QtCore/QIODevice>
#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

class WEXAHttpClient;
class WEXAHttpClientPrivate;
class WEXAHttpReplyPrivate;

// The answer to one HTTP(S) request of a WEXAHttpClient, read as a
// sequential device once readyRead() says bytes are there. It ends once,
// with finished(); a failure emits errorOccurred() just before it.
//
// What counts as a failure (error(), a QNetworkReply::NetworkError value,
// errorString() Qt's text for it):
// - an answer that ends before its headers do, a body that ends before its
//   end (its Content-Length, its last chunk, or the end of its gzip or
//   deflate coding where the close is its only end, a coded body without a
//   byte too), or a connection reset in the middle of one:
//   RemoteHostClosedError, "Connection closed"; a 204 that announces a
//   length: the same, "body cut short: 0 of N bytes";
// - a body framed or coded badly (a chunk size that is no number; a coded
//   body that does not decode, goes on after its end, or whose coding has
//   not ended, or not begun, where its length or its last chunk ended it; a
//   coding other than gzip and deflate, the ones asked for; a transfer
//   coding other than chunked; chunks beside a Content-Length, "both
//   Transfer-Encoding and Content-Length frame the body", refused as the
//   headers end), a Content-Length that is no number or not one number, and
//   answer headers past libcurl's bounds (100 KiB for one line, 300 KiB in
//   all, 1xx answers included): ProtocolFailure, "Data corrupted: REASON";
// - more body bytes than setMaxBodySize() allows: UnknownContentError,
//   "body too large: more than N bytes" (at once when the length says so);
// - an HTTP status outside 200-299 of the last answer: Qt's values (404
//   ContentNotFoundError...), "HTTP status N" (ProtocolFailure) for a 3xx
//   that is not followed and for a 101 (no answer of HTTP), "redirect
//   without a Location (HTTP status N)" (ProtocolUnknownError) for a
//   redirect that names no place;
// - a TLS peer that is not trusted or not the host: SslHandshakeFailedError;
// - a request that cannot go on the wire as given (a method or a header
//   name that is no token of HTTP, a header value holding CR, LF or NUL):
//   ProtocolInvalidOperationError, "invalid header name \"NAME\"",
//   "invalid value of header \"NAME\": it holds CR, LF or NUL" or "invalid
//   method \"METHOD\": a token is required", before anything is sent; an
//   invalid URL (see WEXAHttpClient::urlFromText), of the request or of a
//   redirect: ProtocolUnknownError, "invalid URL: REASON" (Qt's reason).
//   A Content-Length and a Transfer-Encoding of the request's are not sent:
//   the client frames a body itself.
// An 1xx answer (but 101) is a step before the answer, never the answer.
// A redirect is followed as its headers end: its body is never read. The
// trailers of a chunked body are not headers of the answer. A body without
// a length ends with its connection, over TLS too when the peer closes it
// without TLS's close (as curl takes it): only its coding, where it has
// one, tells a cut one.
//
// Thread: the client's; every signal comes from that thread's event loop,
// never from within a call of the reply's.
class WEXA_EXPORT WEXAHttpReply : public QIODevice
{
    Q_OBJECT
public:
    ~WEXAHttpReply() override;

    QUrl url() const;
    // The status of the answer (0 until its headers came).
    int httpStatus() const;
    QByteArray rawHeader(const QByteArray &name) const;
    bool hasRawHeader(const QByteArray &name) const;
    // The answer's Content-Length, -1 without one.
    qint64 contentLength() const;

    QNetworkReply::NetworkError error() const;
    bool isFinished() const;

    // Body bytes held for reading beyond which the transfer pauses until
    // they are read (a coded body passes it by what one piece from the
    // connection, 16 KiB, decodes to); 0 (the default) holds all.
    void setReadBufferSize(qint64 size);
    qint64 readBufferSize() const;
    // The most body bytes the transfer takes (counted as they arrive, read
    // or not); -1 (the default) takes any. Set before the answer comes.
    void setMaxBodySize(qint64 size);

    // Ends the transfer now: errorOccurred(OperationCanceledError) and
    // finished() are emitted before it returns (not again later).
    void abort();

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

Q_SIGNALS:
    // The headers of the answer came (not those of a redirect or an 1xx).
    void metaDataChanged();
    // bytesTotal is -1 where the server gave no length.
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void errorOccurred(QNetworkReply::NetworkError code);
    void finished();
    // Bytes arrived on the connection (a header line's part, a TLS record, a
    // redirect's body...): for a timer of a transfer that hears nothing.
    void bytesArrived();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    friend class WEXAHttpClient;
    friend class WEXAHttpClientPrivate;
    explicit WEXAHttpReply(WEXAHttpClient *client);
    Q_DECLARE_PRIVATE(WEXAHttpReply)
    QScopedPointer<WEXAHttpReplyPrivate> d_ptr;
};

// HTTP/1.1 and HTTPS transfers on libcurl, which reads each answer's framing
// (its length, its chunks) itself; a content coding is decoded here, with
// zlib, which tells where it ends. libcurl is loaded with the first
// transfer. No proxy is used. TLS peers are verified against the
// certificates of Qt's default SSL configuration (the system's when it names
// none). Redirects are followed as Qt's NoLessSafeRedirectPolicy follows them
// (set ManualRedirectPolicy on the request to take a 3xx as the answer): up
// to 50, never from https to another scheme (InsecureRedirectError), nor to
// a scheme other than http or https (ProtocolUnknownError); a POST
// redirected by 301, 302 or 303 goes on as a GET without its body. Bodies
// in gzip or deflate are decoded ("Accept-Encoding: gzip, deflate", unless
// the request names its own: its bodies then come as sent).
//
// Thread: one client serves the thread it was made on (its event loop runs
// the transfers); its replies are its children and go with it.
class WEXA_EXPORT WEXAHttpClient : public QObject
{
    Q_OBJECT
public:
    explicit WEXAHttpClient(QObject *parent = nullptr);
    ~WEXAHttpClient() override;

    WEXAHttpReply *get(const QNetworkRequest &request);
    // body: open and seekable (a file, a buffer), read from its start on
    // this thread until the reply is gone; ContentTypeHeader as set on the
    // request.
    WEXAHttpReply *post(const QNetworkRequest &request, QIODevice *body);
    // Any method; a non-empty body is sent with it.
    WEXAHttpReply *sendCustomRequest(const QNetworkRequest &request, const QByteArray &method,
                                     const QByteArray &body = QByteArray());

    // The URL of a text given to the caller (a script's, a server's): Qt's
    // tolerant reading of it (a blank in a path is taken as %20), but for a
    // text that holds a control character (U+0000 to U+001F, U+007F): that
    // reading drops the character or reads past it, and would fetch another
    // URL than the one given (a host "127.0.0.1\0INJ: 1" as 127.0.0.1). Such
    // a text gives an invalid URL, which the client refuses.
    static QUrl urlFromText(const QString &text);

private:
    friend class WEXAHttpReply;
    friend class WEXAHttpReplyPrivate;
    Q_DECLARE_PRIVATE(WEXAHttpClient)
    QScopedPointer<WEXAHttpClientPrivate> d_ptr;
};

#endif // WEXAHTTP_H
