#ifndef WEXANETWORKING_H
#define WEXANETWORKING_H

#include "wexaglobal.h"
#include "wexamodule.h"
#include "wexaobject.h"
#include <QtCore/QMutex>
#include <QtCore/QScopedPointer>
#include <QtNetwork/QNetworkReply>

class WEXAHttpClient;
class WEXAURLRequest;

// The result of one data load.
class WEXA_EXPORT NetworkTaskHandler : public QObject, public WEXASharedObject
{
    Q_OBJECT
public:
    explicit NetworkTaskHandler(QObject *parent = nullptr);
    ~NetworkTaskHandler() override;
    QByteArray data() const { return m_data; }
    int error() const { return m_error; }

Q_SIGNALS:
    void dataLoaderProgress(qint64 received, qint64 total);
    void dataLoaderCompletion(int error, const QString &errorString);

private:
    friend class Networking;
    QByteArray m_data;
    int m_error = 0;
};

// Networking of the runtime: one HTTP client per thread that asks for it (a
// client serves only its own thread), data loads, and the upload and
// download addresses of the file server.
class WEXA_EXPORT Networking : public WEXAModule
{
    Q_OBJECT
public:
    Networking();
    ~Networking() override;

    // The most bytes a data load over HTTP(S) takes into memory: the largest
    // picture Qt's image reader decodes (its allocation limit) is that
    // large, and no style sheet comes near it. A Content-Length above it is
    // refused at once, a body without one fails as it passes it.
    static constexpr qint64 MaxLoadBytes = qint64(128) << 20;

    // The calling thread's HTTP client; made on first use (libcurl is
    // loaded with its first transfer), freed with the thread.
    WEXAHttpClient *httpClient();
    // Loads file:, qrc:, data: and http(s): URLs. Completion arrives queued on
    // the calling thread: error 0, else a QNetworkReply::NetworkError value
    // (see WEXAHttpReply: an HTTP status outside 200-299, a body cut short,
    // framed or coded badly, or larger than MaxLoadBytes count as errors).
    void loadDataWithURLRequest(const WEXAURLRequest &request, NetworkTaskHandler *handler);

    // Merges script URL variables ("file_server" is the base of the
    // upload and download addresses).
    void updateUrlVars(const QVariantMap &vars);
    QVariantMap urlVars() const;
    QString makeDownloadUrl(const QString &fileId) const;
    QString makeUploadUrl(const QString &fileId, const QString &kind, const QString &owner) const;

private:
    mutable QMutex m_mutex;
    QVariantMap m_vars;
};

class WebSocketModulePrivate;

// The runtime's web sockets (Qt WebSockets). Scripts open them by an id of
// their choosing (the host's global WebSocket class), natives send text on
// them by that id. A socket belongs to the thread that opened it (the script
// thread) and is closed, in id order, when that thread ends.
// Events: "websocketOpen" {id, protocol}, "websocketMessage" {id, type
// ("text" or "binary"), data (a string or bytes)}, "websocketFailed" {id,
// message}, "websocketClosed" {id, code, reason}. Each socket ends with
// exactly one of the last two.
class WEXA_EXPORT WebSocketModule : public EventEmitter
{
    Q_OBJECT
public:
    WebSocketModule();
    ~WebSocketModule() override;
    QStringList supportedEvents() override;

    // options: {"headers": {name: value}}.
    Q_INVOKABLE WEXA_METHOD_JS void connect(const QVariant &url, const QVariant &protocols, const QVariant &options,
                                            const QVariant &socketId);
    Q_INVOKABLE WEXA_METHOD_JS void send(const QVariant &message, const QVariant &socketId);
    // data: bytes, or their base64 text.
    Q_INVOKABLE WEXA_METHOD_JS void sendBinary(const QVariant &data, const QVariant &socketId);
    Q_INVOKABLE WEXA_METHOD_JS void close(const QVariant &code, const QVariant &reason, const QVariant &socketId);

    // Sends one text message on the open socket under socketId; from any
    // thread. On a socket that is unknown or not open the message is
    // dropped, with one warning per id. Nothing is kept.
    void sendTextMessage(const QString &text, int socketId);
    // The ids of the sockets opened and not yet ended, in order.
    QList<int> socketIds() const;

Q_SIGNALS:
    // Every message handed to sendTextMessage, sent or dropped (for
    // observers on the sending thread).
    void textMessageSent(int socketId, const QString &text);

private:
    friend class WebSocketConnection;
    Q_DECLARE_PRIVATE(WebSocketModule)
    QScopedPointer<WebSocketModulePrivate> d_ptr;
};

#endif // WEXANETWORKING_H
