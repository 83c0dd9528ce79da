#ifndef WEXANETWORKING_H
#define WEXANETWORKING_H

#include "wexaglobal.h"
#include "wexamodule.h"
#include "wexaobject.h"
#include <QtCore/QMutex>
#include <QtCore/QScopedPointer>
#include <QtNetwork/QNetworkReply>

class QNetworkAccessManager;
class QNetworkReply;
class QAbstractNetworkCache;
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

// Networking of the runtime: one network access manager per thread that asks
// for it (a manager is only usable on its own thread), data loads, and the
// upload and download addresses of the file server.
class WEXA_EXPORT Networking : public WEXAModule
{
    Q_OBJECT
public:
    Networking();
    ~Networking() override;

    // Makes Qt's network configuration manager, which every
    // QNetworkAccessManager of the process shares, without its bearer
    // plugins (connman, NetworkManager, generic: D-Bus, a thread polling
    // the interfaces), which nothing here uses and which the first manager
    // would load at once. Call before each QNetworkAccessManager is made,
    // on its thread, once the application object exists: the first call
    // does the work, later ones and calls before the application object
    // exists do nothing. Qt's library paths are empty while it works: a
    // plugin loader that another thread makes in that moment (a first
    // plugin of its kind) finds its plugins once they are back, not in it.
    // Made with the first manager and not at the start, so that a run that
    // uses no network pays nothing (the manager's thread, its memory).
    static void skipBearerPlugins();

    // The calling thread's manager; made on first use, freed with the
    // thread; skips the bearer plugins first (above).
    QNetworkAccessManager *networkAccessManager();
    // Loads file:, qrc:, data: and http(s): URLs. Completion arrives queued on
    // the calling thread: error 0, else a QNetworkReply::NetworkError value
    // (an HTTP status outside 200-299 counts as an error).
    void loadDataWithURLRequest(const WEXAURLRequest &request, NetworkTaskHandler *handler);

    // How a reply that Qt reports without error really ended: an HTTP
    // status outside 200-299, or (bodyBytes >= 0) fewer body bytes than its
    // Content-Length (without a content coding; Qt at times reports a
    // connection closed early as no error). Sets *errorString when not Ok.
    enum ReplyCheck { ReplyOk, ReplyBadStatus, ReplyShortBody };
    static ReplyCheck checkFinishedReply(const QNetworkReply *reply, qint64 bodyBytes, QString *errorString);
    // The QNetworkReply::NetworkError value reported for a check, the same
    // for data loads, transfers and the updater's downloads. A bad status is
    // QNetworkReply::ProtocolFailure: the server answered, but not with the
    // body that was asked for (a 3xx not followed, a 4xx or 5xx without a
    // code of its own in Qt). A short body is RemoteHostClosedError, as Qt
    // reports a connection closed early when it notices. ReplyOk is 0.
    static int replyCheckError(ReplyCheck check)
    {
        switch (check) {
        case ReplyOk: return 0;
        case ReplyBadStatus: return QNetworkReply::ProtocolFailure;
        case ReplyShortBody: return QNetworkReply::RemoteHostClosedError;
        }
        return 0;
    }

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

WEXA_EXPORT QAbstractNetworkCache *ZUDCreateDiskCache();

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
