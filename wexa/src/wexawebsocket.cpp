#include "wexanetworking.h"
#include "wexalog.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>
#include <QtWebSockets/QWebSocket>

namespace {

constexpr char Tag[] = "websocket";
// A connection that has not opened by then fails; a closing one that the
// server has not answered by then is cut.
constexpr int OpenTimeoutMs = 30000;
constexpr int CloseTimeoutMs = 5000;
// The longest close reason a close frame carries, in UTF-8 bytes.
constexpr int MaxReasonBytes = 123;

QString describeSslErrors(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &e : errors) {
        QString text = e.errorString();
        const QStringList names = e.certificate().subjectInfo(QSslCertificate::CommonName);
        if (!names.isEmpty())
            text += QStringLiteral(" (certificate of \"%1\")").arg(names.first());
        if (!texts.contains(text))
            texts.append(text);
    }
    return QStringLiteral("certificate refused: %1").arg(texts.join(QStringLiteral("; ")));
}

// Close codes a script may send: 1000, or 3000 to 4999 (the rest are the
// protocol's own); anything else closes normally.
// A script's close code as a number: the application codes 3000-4999 lie
// outside the values QWebSocketProtocol::CloseCode names, so it becomes one
// only where it is handed to Qt.
int closeCodeOf(const QVariant &code)
{
    bool ok = false;
    const double value = code.toDouble(&ok);
    if (ok && value >= 3000 && value <= 4999 && value == double(int(value)))
        return int(value);
    return QWebSocketProtocol::CloseCodeNormal;
}

QString closeReasonOf(const QVariant &reason)
{
    QByteArray bytes = reason.toString().toUtf8();
    if (bytes.size() <= MaxReasonBytes)
        return QString::fromUtf8(bytes);
    // Cut on a character boundary.
    int n = MaxReasonBytes;
    while (n > 0 && (uchar(bytes.at(n)) & 0xc0) == 0x80)
        --n;
    return QString::fromUtf8(bytes.left(n));
}

} // namespace

// One script socket. Lives on the thread that opened it; the module's map
// holds it by id from connect() until its end event.
class WebSocketConnection : public QObject
{
public:
    WebSocketConnection(WebSocketModule *module, int id);
    void open(const QUrl &url, const QStringList &protocols, const QVariantMap &headers);
    void sendText(const QString &text);
    void sendBinary(const QByteArray &data);
    void closeByScript(int code, const QString &reason);
    // At the end of the owning thread: a close frame out now, no waiting.
    void closeNow();
    // The end event "websocketFailed"; the connection goes.
    void fail(const QString &message);

private:
    void closed(int code, const QString &reason);
    void end();

    QPointer<WebSocketModule> m_module;
    const int m_id;
    QWebSocket m_socket;
    QTimer m_timer;
    QString m_sslError;
    bool m_open = false;
    bool m_closing = false;
    bool m_ended = false;
};

class WebSocketModulePrivate
{
public:
    void warnNotOpen(int id);
    template<typename Call>
    bool withSocket(int id, Call call);
    void watchThread(QThread *thread);
    void closeAllOf(QThread *thread);

    WebSocketModule *q = nullptr;
    mutable QMutex mutex; // guards the three below
    QMap<int, QPointer<WebSocketConnection>> sockets;
    QSet<int> warned;
    QHash<QThread *, QMetaObject::Connection> threadEnds;
};

void WebSocketModulePrivate::warnNotOpen(int id)
{
    {
        QMutexLocker lock(&mutex);
        if (warned.contains(id))
            return;
        warned.insert(id);
    }
    wexa_warning(Tag, "no open web socket %d: messages to it are dropped", id);
}

// Runs call with the socket under id on the socket's own thread: at once when
// that is this one, else queued. A socket leaves the map under the lock
// before it is deleted, so one found here is alive while the call is posted,
// and a posted call still waiting when it goes is dropped with it. Answers
// false when no socket has the id.
template<typename Call>
bool WebSocketModulePrivate::withSocket(int id, Call call)
{
    QMutexLocker lock(&mutex);
    WebSocketConnection *c = sockets.value(id);
    if (!c)
        return false;
    if (c->thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(c, [c, call] { call(c); }, Qt::QueuedConnection);
        return true;
    }
    // Only this thread deletes it; the call may take the lock itself.
    lock.unlock();
    call(c);
    return true;
}

void WebSocketModulePrivate::watchThread(QThread *thread)
{
    QMutexLocker lock(&mutex);
    if (threadEnds.contains(thread))
        return;
    threadEnds.insert(thread, QObject::connect(thread, &QThread::finished, q,
                                               [this, thread] { closeAllOf(thread); }, Qt::DirectConnection));
}

// Runs on the ending thread itself: its sockets can still be used there.
void WebSocketModulePrivate::closeAllOf(QThread *thread)
{
    QList<QPointer<WebSocketConnection>> mine;
    {
        QMutexLocker lock(&mutex);
        QObject::disconnect(threadEnds.take(thread));
        for (auto it = sockets.begin(); it != sockets.end();) {
            if (it.value() && it.value()->thread() == thread) {
                mine.append(it.value());
                it = sockets.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const QPointer<WebSocketConnection> &c : qAsConst(mine)) {
        if (c) {
            c->closeNow();
            delete c.data();
        }
    }
}

WebSocketConnection::WebSocketConnection(WebSocketModule *module, int id)
    : m_module(module)
    , m_id(id)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_open && !m_closing)
            fail(QStringLiteral("no answer from the server within %1 s").arg(OpenTimeoutMs / 1000));
        else
            m_socket.abort(); // the server did not answer the close
    });
    QObject::connect(&m_socket, &QWebSocket::connected, this, [this] {
        m_timer.stop();
        m_open = true;
        if (m_module) {
            {
                QMutexLocker lock(&m_module->d_func()->mutex);
                m_module->d_func()->warned.remove(m_id);
            }
            m_module->sendEventWithName(QStringLiteral("websocketOpen"),
                                        QVariantMap{{QStringLiteral("id"), m_id}, {QStringLiteral("protocol"), QString()}});
        }
    });
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (m_module)
            m_module->sendEventWithName(QStringLiteral("websocketMessage"),
                                        QVariantMap{{QStringLiteral("id"), m_id},
                                                    {QStringLiteral("type"), QStringLiteral("text")},
                                                    {QStringLiteral("data"), text}});
    });
    QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
        if (m_module)
            m_module->sendEventWithName(QStringLiteral("websocketMessage"),
                                        QVariantMap{{QStringLiteral("id"), m_id},
                                                    {QStringLiteral("type"), QStringLiteral("binary")},
                                                    {QStringLiteral("data"), data}});
    });
    QObject::connect(&m_socket, QOverload<const QList<QSslError> &>::of(&QWebSocket::sslErrors), this,
                     [this](const QList<QSslError> &errors) { m_sslError = describeSslErrors(errors); });
    QObject::connect(&m_socket, &QWebSocket::aboutToClose, this, [this] {
        m_closing = true;
        m_timer.start(CloseTimeoutMs);
    });
    QObject::connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [this](QAbstractSocket::SocketError) {
                         if (!m_open)
                             fail(m_sslError.isEmpty() ? m_socket.errorString() : m_sslError);
                     });
    QObject::connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        if (!m_open) {
            fail(m_sslError.isEmpty() ? m_socket.errorString() : m_sslError);
        } else if (m_closing) {
            closed(m_socket.closeCode(), m_socket.closeReason());
        } else {
            // Cut without a close frame.
            const QString text = m_socket.errorString().isEmpty() ? QStringLiteral("connection lost")
                                                                  : m_socket.errorString();
            if (m_module)
                m_module->sendEventWithName(QStringLiteral("websocketFailed"),
                                            QVariantMap{{QStringLiteral("id"), m_id}, {QStringLiteral("message"), text}});
            m_ended = true;
            closed(QWebSocketProtocol::CloseCodeAbnormalDisconnection, text);
        }
    });
}

void WebSocketConnection::open(const QUrl &url, const QStringList &protocols, const QVariantMap &headers)
{
    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
    if (!protocols.isEmpty())
        request.setRawHeader("Sec-WebSocket-Protocol", protocols.join(QStringLiteral(", ")).toUtf8());
    m_timer.start(OpenTimeoutMs);
    m_socket.open(request);
}

void WebSocketConnection::sendText(const QString &text)
{
    if (m_open && !m_closing && m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.sendTextMessage(text);
    else if (m_module)
        m_module->d_func()->warnNotOpen(m_id);
}

void WebSocketConnection::sendBinary(const QByteArray &data)
{
    if (m_open && !m_closing && m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.sendBinaryMessage(data);
    else if (m_module)
        m_module->d_func()->warnNotOpen(m_id);
}

void WebSocketConnection::closeByScript(int code, const QString &reason)
{
    if (m_ended || m_closing)
        return;
    if (!m_open) {
        fail(QStringLiteral("closed before the connection opened"));
        return;
    }
    m_socket.close(QWebSocketProtocol::CloseCode(code), reason);
}

void WebSocketConnection::closeNow()
{
    m_module = nullptr; // no one listens any more
    m_ended = true;
    m_timer.stop();
    if (m_open && !m_closing)
        m_socket.close(QWebSocketProtocol::CloseCodeGoingAway, QString());
    m_socket.flush();
    m_socket.abort();
}

void WebSocketConnection::fail(const QString &message)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_module)
        m_module->sendEventWithName(QStringLiteral("websocketFailed"),
                                    QVariantMap{{QStringLiteral("id"), m_id}, {QStringLiteral("message"), message}});
    end();
}

void WebSocketConnection::closed(int code, const QString &reason)
{
    if (m_module)
        m_module->sendEventWithName(QStringLiteral("websocketClosed"),
                                    QVariantMap{{QStringLiteral("id"), m_id},
                                                {QStringLiteral("code"), code},
                                                {QStringLiteral("reason"), reason}});
    m_ended = true;
    end();
}

// Out of the module's map; deleted once Qt has left the socket's signal.
void WebSocketConnection::end()
{
    m_timer.stop();
    if (m_module) {
        QMutexLocker lock(&m_module->d_func()->mutex);
        auto &sockets = m_module->d_func()->sockets;
        if (sockets.value(m_id) == this)
            sockets.remove(m_id);
    }
    m_module = nullptr;
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
    deleteLater();
}

WebSocketModule::WebSocketModule()
    : EventEmitter("WebSocketModule")
    , d_ptr(new WebSocketModulePrivate)
{
    d_ptr->q = this;
}

WebSocketModule::~WebSocketModule()
{
    Q_D(WebSocketModule);
    QList<QPointer<WebSocketConnection>> left;
    {
        QMutexLocker lock(&d->mutex);
        for (const QMetaObject::Connection &c : qAsConst(d->threadEnds))
            QObject::disconnect(c);
        d->threadEnds.clear();
        left = d->sockets.values();
        d->sockets.clear();
    }
    for (const QPointer<WebSocketConnection> &c : qAsConst(left)) {
        if (!c)
            continue;
        if (c->thread() == QThread::currentThread()) {
            c->closeNow();
            delete c.data();
        } else {
            WebSocketConnection *raw = c.data();
            QMetaObject::invokeMethod(raw, [raw] { raw->closeNow(); delete raw; }, Qt::QueuedConnection);
        }
    }
}

QStringList WebSocketModule::supportedEvents()
{
    return {QStringLiteral("websocketOpen"), QStringLiteral("websocketMessage"), QStringLiteral("websocketFailed"),
            QStringLiteral("websocketClosed")};
}

void WebSocketModule::connect(const QVariant &url, const QVariant &protocols, const QVariant &options,
                              const QVariant &socketId)
{
    Q_D(WebSocketModule);
    const int id = socketId.toInt();
    {
        QMutexLocker lock(&d->mutex);
        if (d->sockets.value(id)) {
            lock.unlock();
            wexa_warning(Tag, "web socket id %d is in use", id);
            return;
        }
    }
    auto *c = new WebSocketConnection(this, id);
    {
        QMutexLocker lock(&d->mutex);
        d->sockets.insert(id, c);
    }
    d->watchThread(QThread::currentThread());
    const QString text = url.toString();
    const QUrl u(text, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        c->fail(QStringLiteral("invalid web socket URL \"%1\": ws:// or wss:// and a host are required").arg(text));
        return;
    }
    QStringList list;
    if (protocols.canConvert<QVariantList>()) {
        for (const QVariant &p : protocols.toList()) {
            if (!p.toString().isEmpty())
                list.append(p.toString());
        }
    }
    c->open(u, list, options.toMap().value(QStringLiteral("headers")).toMap());
}

void WebSocketModule::send(const QVariant &message, const QVariant &socketId)
{
    sendTextMessage(message.toString(), socketId.toInt());
}

void WebSocketModule::sendBinary(const QVariant &data, const QVariant &socketId)
{
    Q_D(WebSocketModule);
    const int id = socketId.toInt();
    const QByteArray bytes = data.userType() == QMetaType::QByteArray ? data.toByteArray()
                                                                      : QByteArray::fromBase64(data.toString().toLatin1());
    if (!d->withSocket(id, [bytes](WebSocketConnection *c) { c->sendBinary(bytes); }))
        d->warnNotOpen(id);
}

void WebSocketModule::close(const QVariant &code, const QVariant &reason, const QVariant &socketId)
{
    Q_D(WebSocketModule);
    const int closeCode = closeCodeOf(code);
    const QString closeReason = closeReasonOf(reason);
    d->withSocket(socketId.toInt(),
                  [closeCode, closeReason](WebSocketConnection *c) { c->closeByScript(closeCode, closeReason); });
}

void WebSocketModule::sendTextMessage(const QString &text, int socketId)
{
    Q_D(WebSocketModule);
    Q_EMIT textMessageSent(socketId, text);
    if (!d->withSocket(socketId, [text](WebSocketConnection *c) { c->sendText(text); }))
        d->warnNotOpen(socketId);
}

QList<int> WebSocketModule::socketIds() const
{
    Q_D(const WebSocketModule);
    QMutexLocker lock(&d->mutex);
    return d->sockets.keys();
}
