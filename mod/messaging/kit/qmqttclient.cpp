/*
 * Runs the client side of an MQTT 3.1 connection over one QSslSocket. connectToHost() opens the
 * socket, whose connected or encrypted signal sends CONNECT, and an accepting CONNACK allows
 * publishing and subscribing. Incoming bytes gather in readBuffer, onReadyRead() cuts them into
 * packets and handlePacket() acts on them, while ids of sent requests wait in tables for their
 * acknowledgements. Slots may delete the client or reconnect during a signal, so fail(),
 * onReadyRead() and the CONNACK branch check a QPointer and the generation counter before going
 * on.
 */
#include "messaging/kit/qmqttclient.h"
#include "messaging/kit/qmqttclient_p.h"
#include "messaging/kit/qmqttframe.h"

#include <wexalog.h>
#include <wexatext.h>

#include <QtNetwork/QSslError>

namespace QMQTT {

namespace {

const char *const kTag = "qmqtt";

// Folds the three TLS codes into one; a code not listed here, such as a proxy error, becomes
// UnknownError.
ClientError fromSocketError(QAbstractSocket::SocketError socketError)
{
    switch (socketError) {
    case QAbstractSocket::ConnectionRefusedError: return SocketConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return SocketRemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return SocketHostNotFoundError;
    case QAbstractSocket::SocketAccessError: return SocketAccessError;
    case QAbstractSocket::SocketResourceError: return SocketResourceError;
    case QAbstractSocket::SocketTimeoutError: return SocketTimeoutError;
    case QAbstractSocket::NetworkError: return SocketNetworkError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return SocketSslError;
    default: return UnknownError;
    }
}

} // namespace

ClientPrivate::ClientPrivate(Client *q) : q_ptr(q) {}

quint16 ClientPrivate::nextId()
{
    // Ids 1..65535, skipping those still in flight.
    for (int tries = 0; tries < 65535; ++tries) {
        // Wraps from 65535 to 1, because 0 means "no id" to the callers. Going on from the last
        // id, rather than from 1, delays the reuse of an id that was just freed.
        lastId = lastId == 65535 ? 1 : quint16(lastId + 1);
        if (!outgoing.contains(lastId) && !subscribing.contains(lastId) && !unsubscribing.contains(lastId))
            return lastId;
    }
    // Every id is in flight: publish() and sendTopicRequest() then send nothing.
    return 0;
}

// True means that the socket took the whole packet into its buffer, not that the broker received
// it.
bool ClientPrivate::write(const QByteArray &packet)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return socket->write(packet) == packet.size();
}

void ClientPrivate::sendConnect()
{
    const QByteArray user = username.toUtf8();
    const QByteArray pass = password.toUtf8();
    const bool hasUser = !user.isEmpty();
    const bool hasPass = hasUser && !pass.isEmpty(); // a password needs a user name
    const bool hasWill = !willTopic.isEmpty();

    // The flags tell the broker which fields follow. A clean session with a retained will of QoS 1
    // gives 0x02 | 0x04 | 0x08 | 0x20 = 0x2E; a user name and password add 0xC0, making 0xEE.
    quint8 flags = 0;
    if (cleanSession)
        flags |= 0x02;
    if (hasWill) {
        flags |= 0x04 | quint8(willQos << 3);
        if (willRetain)
            flags |= 0x20;
    }
    if (hasPass)
        flags |= 0x40;
    if (hasUser)
        flags |= 0x80;

    QByteArray body;
    bool ok = Frame::appendString(body, QByteArrayLiteral("MQIsdp"));
    body.append(char(3));
    body.append(char(flags));
    Frame::appendId(body, keepAlive);
    // The order is fixed by the protocol: client id, will topic, will message, user name,
    // password. After one failed append the && chain skips the remaining ones, and nothing is
    // written.
    ok = ok && Frame::appendString(body, clientId.toUtf8());
    if (hasWill) {
        ok = ok && Frame::appendString(body, willTopic.toUtf8());
        ok = ok && Frame::appendString(body, willMessage.toUtf8());
    }
    if (hasUser)
        ok = ok && Frame::appendString(body, user);
    if (hasPass)
        ok = ok && Frame::appendString(body, pass);
    if (!ok) {
        wexa_warning(kTag, "CONNECT field longer than 65535 bytes");
        fail(MqttProtocolViolationError);
        return;
    }
    write(Frame::packet(Frame::CONNECT << 4, body));
    // A broker that never answers the CONNECT must not hold the connection
    // for ever, also when keep-alive is off.
    keepAliveTimer.start(keepAlive > 0 ? int(keepAlive) * 1000 : qMax(1, connectTimeout));
}

// Ends the connection from this side, reporting the error before disconnected(). The flag is set
// before the emit so that an error raised meanwhile is not reported a second time.
void ClientPrivate::fail(ClientError clientError)
{
    Q_Q(Client);
    const quint64 gen = generation;
    if (!errorReported) {
        errorReported = true;
        QPointer<Client> guard(q);
        emit q->error(clientError);
        // A slot that called connectToHost() has already started a new connection, which the lines
        // below would otherwise abort.
        if (!guard || gen != generation)
            return;
    }
    keepAliveTimer.stop();
    state = STATE_DISCONNECTED;
    if (socket)
        socket->abort(); // gives disconnected() when the socket was connected
}

void ClientPrivate::onSocketError(QAbstractSocket::SocketError socketError)
{
    Q_Q(Client);
    // After a local close the broker closing its end is the expected outcome, not an error.
    if (closing && socketError == QAbstractSocket::RemoteHostClosedError)
        return;
    if (errorReported)
        return;
    errorReported = true;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        keepAliveTimer.stop();
        state = STATE_DISCONNECTED; // never connected: no disconnected() follows
    }
    // The emit stays last, since a slot may delete the client and nothing here checks for that.
    emit q->error(fromSocketError(socketError));
}

// Drops everything tied to the ended connection. Messages still in outgoing are forgotten without
// published(), so a publisher should take disconnected() as the end of every id it is waiting for.
void ClientPrivate::onSocketDisconnected()
{
    Q_Q(Client);
    keepAliveTimer.stop();
    state = STATE_DISCONNECTED;
    readBuffer.clear();
    outgoing.clear();
    awaitingPubcomp.clear();
    incomingQos2.clear();
    unacknowledged.clear();
    subscribing.clear();
    unsubscribing.clear();
    pingPending = false;
    // Raised before the signal, so that an onReadyRead() loop further up the stack stops even when
    // the slot opens a new connection.
    ++generation;
    emit q->disconnected();
}

// One timer serves two waits. While connecting, a tick means that the CONNACK is overdue. Once
// connected, each tick sends a ping and the next one expects its answer: with a keep-alive of 30,
// a ping sent at 30 s and unanswered at 60 s ends the connection. Only PINGRESP clears
// pingPending; other traffic does not.
void ClientPrivate::onKeepAliveTick()
{
    if (state == STATE_CONNECTING || pingPending) {
        wexa_warning(kTag, "no answer from the broker within the keep-alive interval");
        fail(MqttKeepAliveTimeoutError);
        return;
    }
    if (state == STATE_CONNECTED) {
        pingPending = true;
        write(Frame::packet(Frame::PINGREQ << 4, QByteArray()));
    }
}

void ClientPrivate::onReadyRead()
{
    if (!socket)
        return;
    const quint64 gen = generation;
    const QPointer<Client> guard(q_ptr);
    // One read may bring several packets or only part of one. The loop handles the complete ones
    // and leaves the remainder in the buffer for the next call.
    readBuffer.append(socket->readAll());
    for (;;) {
        quint8 header = 0;
        int offset = 0;
        int length = 0;
        const Frame::Parse parse = Frame::peek(readBuffer, Client::maximumPacketSize(), &header, &offset, &length);
        if (parse == Frame::Parse::Incomplete)
            return;
        if (parse != Frame::Parse::Complete) {
            wexa_warning(kTag, parse == Frame::Parse::TooLarge ? "packet from the broker too large"
                                                               : "malformed packet length from the broker");
            fail(parse == Frame::Parse::TooLarge ? MqttPacketTooLargeError : MqttProtocolViolationError);
            return;
        }
        const QByteArray body = readBuffer.mid(offset, length);
        // The packet leaves the buffer before it is handled, because a slot may reconnect and
        // clear the buffer. An offset of 2 and a length of 5 remove 7 bytes.
        readBuffer.remove(0, offset + length);
        const bool ok = handlePacket(header, body);
        if (!guard || gen != generation)
            return; // deleted, or the connection ended in a slot
        if (!ok) {
            wexa_warning(kTag, "protocol violation by the broker (packet type %d)", int(header >> 4));
            fail(MqttProtocolViolationError);
            return;
        }
    }
}

// Takes a PUBLISH apart, acknowledges or records it, then delivers it. False means a malformed
// packet, for which onReadyRead() closes the connection.
bool ClientPrivate::handlePublish(quint8 header, const QByteArray &body)
{
    Q_Q(Client);
    // A header of 0x3B carries the dup bit 0x08, QoS 1 in bits 1 and 2, and the retain bit 0x01.
    // The two bits can also hold 3, which is no valid QoS.
    const quint8 qos = (header >> 1) & 0x03;
    quint16 topicLength = 0;
    if (qos > 2 || !Frame::readId(body, 0, &topicLength))
        return false;
    // The topic follows its two length bytes. For "a/b" pos is 5, where the id stands when the QoS
    // is above 0; the payload then starts at 7.
    int pos = 2 + topicLength;
    quint16 id = 0;
    // Rejects a topic length that reaches past the packet before the topic bytes are read.
    if (pos > body.size() || (qos > 0 && (!Frame::readId(body, pos, &id) || id == 0)))
        return false;
    // The topic as the sender wrote it: a leading U+FEFF is part of it.
    const QString topic = wexa_text_from_utf8(body.constData() + 2, topicLength);
    if (qos > 0)
        pos += 2;
    const Message message(id, topic, body.mid(pos), qos, header & 0x01, header & 0x08);
    if (qos > 0) {
        if (unacknowledged.contains(id))
            return true; // repeated before it was acknowledged: it is being handled
        if (qos == 2 && incomingQos2.contains(id)) {
            // The broker repeats the message when it has seen no PUBREC, so the answer is sent
            // again without a second delivery.
            write(Frame::idPacket(Frame::PUBREC << 4, id));
            return true; // repeated before PUBREL: delivered already
        }
        // Either step must precede received(): a slot may call acknowledge() right away, and that
        // looks the id up in unacknowledged.
        if (autoAcknowledge)
            acknowledge(id, qos);
        else
            unacknowledged.insert(id, qos);
    }
    emit q->received(message);
    return true;
}

// Shared by automatic and explicit acknowledgement. PUBACK completes a QoS 1 message, whereas a
// QoS 2 id stays in incomingQos2 until its PUBREL so that repeats are recognised.
void ClientPrivate::acknowledge(quint16 id, quint8 qos)
{
    if (qos == 1) {
        write(Frame::idPacket(Frame::PUBACK << 4, id));
    } else {
        write(Frame::idPacket(Frame::PUBREC << 4, id));
        incomingQos2.insert(id);
    }
}

// Acts on one complete packet. False stands for a protocol violation and makes the caller close
// the connection; a well-formed acknowledgement of an unknown id is ignored and gives true.
bool ClientPrivate::handlePacket(quint8 header, const QByteArray &body)
{
    Q_Q(Client);
    const quint8 type = header >> 4;
    quint16 id = 0;
    if (type == Frame::PUBLISH)
        return state == STATE_CONNECTED && handlePublish(header, body);
    if (type == Frame::CONNACK) {
        // A CONNACK is valid once, as the answer to CONNECT; a second one is a violation.
        if (state != STATE_CONNECTING || body.size() != 2)
            return false;
        const int code = quint8(body.at(1));
        state = code == 0 ? STATE_CONNECTED : STATE_DISCONNECTED;
        // On acceptance with keep-alive on, the timer that was waiting for the CONNACK runs on and
        // paces the pings.
        if (code != 0 || keepAlive == 0)
            keepAliveTimer.stop();
        const quint64 gen = generation;
        QPointer<Client> guard(q);
        emit q->connected(code);
        // The slot may have reconnected, and closeSocket() would then hit the new socket. As the
        // state is already disconnected, a refused connection is closed without a DISCONNECT
        // packet.
        if (guard && gen == generation && code != 0)
            closeSocket(); // refused: the broker closes too
        return true;
    }
    if (state != STATE_CONNECTED)
        return false;
    switch (type) {
    case Frame::PINGRESP:
        if (!body.isEmpty())
            return false;
        pingPending = false;
        emit q->pingresp();
        return true;
    case Frame::PUBACK:
        if (body.size() != 2 || !Frame::readId(body, 0, &id))
            return false;
        // value() gives 0 for an unknown id, so both that and an id sent with QoS 2 are passed
        // over.
        if (outgoing.value(id) == 1) {
            // Removed before the signal, so a slot that publishes again finds the id free.
            outgoing.remove(id);
            emit q->published(id, 1);
        }
        return true;
    case Frame::PUBREC:
        if (body.size() != 2 || !Frame::readId(body, 0, &id))
            return false;
        // The id stays in outgoing until PUBCOMP, which keeps nextId() from handing it out. A
        // repeated PUBREC just sends PUBREL again.
        if (outgoing.value(id) == 2) {
            awaitingPubcomp.insert(id);
            // The protocol requires the 0x02 flag on PUBREL, which makes its first byte 0x62.
            write(Frame::idPacket(Frame::PUBREL << 4 | 0x02, id));
        }
        return true;
    case Frame::PUBCOMP:
        if (body.size() != 2 || !Frame::readId(body, 0, &id))
            return false;
        // Counts only after a PUBREC for the same id; otherwise the message remains in flight.
        if (awaitingPubcomp.remove(id)) {
            outgoing.remove(id);
            emit q->published(id, 2);
        }
        return true;
    case Frame::PUBREL:
        if (body.size() != 2 || !Frame::readId(body, 0, &id))
            return false;
        // From here on the broker may use the id for a new message. PUBCOMP is sent even for an id
        // not in the set, so that the broker can finish its side.
        incomingQos2.remove(id);
        write(Frame::idPacket(Frame::PUBCOMP << 4, id));
        return true;
    case Frame::SUBACK: {
        if (body.size() < 3 || !Frame::readId(body, 0, &id))
            return false;
        // take() runs before the signal is emitted, so the id is free in the slot. Each SUBSCRIBE
        // carries one topic, hence the single result byte at index 2.
        if (subscribing.contains(id))
            emit q->subscribed(subscribing.take(id), quint8(body.at(2)));
        return true;
    }
    case Frame::UNSUBACK:
        if (body.size() != 2 || !Frame::readId(body, 0, &id))
            return false;
        if (unsubscribing.contains(id))
            emit q->unsubscribed(unsubscribing.take(id));
        return true;
    default:
        return false; // packets only a client sends, or reserved types
    }
}

void ClientPrivate::closeSocket()
{
    if (!socket)
        return;
    keepAliveTimer.stop();
    // Set before the socket is touched, so that onSocketError() keeps quiet about the broker
    // closing in response.
    closing = true;
    if (socket->state() == QAbstractSocket::ConnectedState) {
        if (state == STATE_CONNECTED)
            write(Frame::packet(Frame::DISCONNECT << 4, QByteArray()));
        state = STATE_DISCONNECTED;
        // Unlike abort(), this lets the socket send its buffered bytes first, among them the
        // DISCONNECT.
        socket->disconnectFromHost();
    } else {
        state = STATE_DISCONNECTED;
        socket->abort();
    }
}

Client::Client(const QString &host, quint16 port, bool ssl, QObject *parent)
    : QObject(parent), d_ptr(new ClientPrivate(this))
{
    Q_D(Client);
    // Registration lets these types travel through queued connections.
    qRegisterMetaType<QMQTT::Message>();
    qRegisterMetaType<QMQTT::ClientError>();
    d->host = host;
    d->port = port;
    d->ssl = ssl;
    d->sslConfiguration = QSslConfiguration::defaultConfiguration();
    d->keepAliveTimer.setTimerType(Qt::CoarseTimer);
    connect(&d->keepAliveTimer, &QTimer::timeout, this, [d]() { d->onKeepAliveTick(); });
}

Client::~Client()
{
    Q_D(Client);
    d->keepAliveTimer.stop();
    if (d->socket) {
        // No signal of the socket may reach this half-destroyed client.
        d->socket->disconnect(this);
        if (d->socket->state() == QAbstractSocket::ConnectedState && d->state == STATE_CONNECTED) {
            // flush() hands the packet to the system now, because the abort() below discards
            // whatever is still buffered.
            d->socket->write(Frame::packet(Frame::DISCONNECT << 4, QByteArray()));
            d->socket->flush();
        }
        d->socket->abort();
        // The socket may be in the middle of emitting a signal that led here.
        d->socket->setParent(nullptr);
        d->socket->deleteLater();
    }
}

QString Client::host() const { return d_func()->host; }
quint16 Client::port() const { return d_func()->port; }
bool Client::isSsl() const { return d_func()->ssl; }
quint16 Client::keepAlive() const { return d_func()->keepAlive; }
// Stored only: a running timer keeps its interval until the next CONNECT starts it anew.
void Client::setKeepAlive(quint16 seconds) { d_func()->keepAlive = seconds; }
int Client::connectTimeout() const { return d_func()->connectTimeout; }
void Client::setConnectTimeout(int msecs) { d_func()->connectTimeout = msecs; }
QString Client::clientId() const { return d_func()->clientId; }
void Client::setClientId(const QString &clientId) { d_func()->clientId = clientId; }
bool Client::cleanSession() const { return d_func()->cleanSession; }
void Client::setCleanSession(bool clean) { d_func()->cleanSession = clean; }
QString Client::username() const { return d_func()->username; }
void Client::setUsername(const QString &username) { d_func()->username = username; }
QString Client::password() const { return d_func()->password; }
void Client::setPassword(const QString &password) { d_func()->password = password; }
QString Client::willTopic() const { return d_func()->willTopic; }
void Client::setWillTopic(const QString &topic) { d_func()->willTopic = topic; }
QString Client::willMessage() const { return d_func()->willMessage; }
void Client::setWillMessage(const QString &message) { d_func()->willMessage = message; }
quint8 Client::willQos() const { return d_func()->willQos; }
// The limit protects the CONNECT flags: a QoS of 4 shifted by 3 would be 0x20, the will-retain
// bit.
void Client::setWillQos(quint8 qos) { d_func()->willQos = qMin<quint8>(qos, 2); }
bool Client::willRetain() const { return d_func()->willRetain; }
void Client::setWillRetain(bool retain) { d_func()->willRetain = retain; }
QSslConfiguration Client::sslConfiguration() const { return d_func()->sslConfiguration; }
void Client::setSslConfiguration(const QSslConfiguration &configuration)
{
    d_func()->sslConfiguration = configuration;
}
bool Client::autoAcknowledge() const { return d_func()->autoAcknowledge; }
// Read for each incoming message, so a change applies from the next one. Messages already held
// back still need acknowledge().
void Client::setAutoAcknowledge(bool on) { d_func()->autoAcknowledge = on; }

bool Client::acknowledge(const Message &message)
{
    Q_D(Client);
    // The id must be waiting and the QoS must match the one recorded for it. The entry is erased
    // below, so a second call for the same message gives false.
    const auto it = d->unacknowledged.constFind(message.id());
    if (message.qos() == 0 || d->state != STATE_CONNECTED || it == d->unacknowledged.constEnd()
        || *it != message.qos())
        return false;
    d->unacknowledged.erase(it);
    d->acknowledge(message.id(), message.qos());
    return true;
}

ConnectionState Client::connectionState() const { return d_func()->state; }
bool Client::isConnectedToHost() const { return d_func()->state == STATE_CONNECTED; }

void Client::connectToHost()
{
    Q_D(Client);
    const QPointer<Client> guard(this);
    if (d->socket) {
        QSslSocket *old = d->socket;
        // Keeps errors caused by dropping the old connection from looking like a close by the
        // broker.
        d->closing = true;
        old->abort(); // an open connection reports disconnected() here
        if (!guard)
            return;
        // Cut off only after abort(), so that onSocketDisconnected() could still clear the tables.
        // Deletion is deferred because this call may come from a slot of that very socket.
        old->disconnect(this);
        old->deleteLater();
    }
    // An old socket that never connected gives no disconnected(), so the counter is raised here as
    // well.
    ++d->generation;
    d->state = STATE_CONNECTING;
    d->readBuffer.clear();
    d->unacknowledged.clear();
    d->errorReported = false;
    d->closing = false;
    d->pingPending = false;

    QSslSocket *socket = new QSslSocket(this);
    d->socket = socket;
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [d](QAbstractSocket::SocketError e) { d->onSocketError(e); });
    connect(socket, &QAbstractSocket::disconnected, this, [d]() { d->onSocketDisconnected(); });
    connect(socket, &QIODevice::readyRead, this, [d]() { d->onReadyRead(); });
    if (d->ssl) {
        QSslConfiguration configuration = d->sslConfiguration;
        // Set on the copy after the caller's settings, so that they cannot turn verification off.
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(configuration);
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                [](const QList<QSslError> &errors) {
                    // Never ignored: the handshake fails and error() follows.
                    for (const QSslError &e : errors)
                        wexa_warning(kTag, "TLS: %s", e.errorString().toUtf8().constData());
                });
        // With TLS the CONNECT, which may hold the password, waits for the finished handshake
        // rather than for the TCP connection.
        connect(socket, &QSslSocket::encrypted, this, [d]() { d->sendConnect(); });
        socket->connectToHostEncrypted(d->host, d->port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, [d]() { d->sendConnect(); });
        socket->connectToHost(d->host, d->port);
    }
}

void Client::disconnectFromHost()
{
    d_func()->closeSocket();
}

// SUBSCRIBE or UNSUBSCRIBE of one topic (qos < 0: none in the packet);
// the id is remembered in pending until its acknowledgement. 0 on failure.
quint16 ClientPrivate::sendTopicRequest(int type, const QString &topic, int qos, QHash<quint16, QString> *pending)
{
    // A broker accepts requests only after its CONNACK, so an open socket alone is not enough.
    if (state != STATE_CONNECTED)
        return 0;
    const quint16 id = nextId();
    QByteArray body;
    Frame::appendId(body, id);
    if (id == 0 || !Frame::appendString(body, topic.toUtf8()))
        return 0;
    if (qos >= 0)
        body.append(char(qos));
    // The protocol requires the 0x02 flag on both requests: 0x82 for SUBSCRIBE, 0xA2 for
    // UNSUBSCRIBE.
    if (!write(Frame::packet(quint8(type << 4 | 0x02), body)))
        return 0;
    // Recorded only after a successful write, so a failed request leaves no id occupied. The
    // answer cannot overtake this, as it is read later on the same thread.
    pending->insert(id, topic);
    return id;
}

quint16 Client::subscribe(const QString &topic, quint8 qos)
{
    Q_D(Client);
    if (qos > 2)
        return 0;
    return d->sendTopicRequest(Frame::SUBSCRIBE, topic, char(qos), &d->subscribing);
}

quint16 Client::unsubscribe(const QString &topic)
{
    Q_D(Client);
    // The negative QoS leaves out the QoS byte, which UNSUBSCRIBE does not have.
    return d->sendTopicRequest(Frame::UNSUBSCRIBE, topic, -1, &d->unsubscribing);
}

// Sends one message and, above QoS 0, tracks its id until the broker confirms it. Since 0 is
// returned both for a failure and for a sent QoS 0 message, only published(0, 0) tells the two
// apart.
quint16 Client::publish(const Message &message)
{
    Q_D(Client);
    const quint8 qos = message.qos();
    if (d->state != STATE_CONNECTED || qos > 2) {
        wexa_warning(kTag, "publish dropped: %s", qos > 2 ? "QoS above 2" : "not connected");
        return 0;
    }
    const quint16 id = qos > 0 ? d->nextId() : 0;
    QByteArray body;
    if ((qos > 0 && id == 0) || !Frame::appendString(body, message.topic().toUtf8()))
        return 0;
    if (qos > 0)
        Frame::appendId(body, id);
    // Added in 64 bits so that the sum cannot overflow before it is compared.
    if (qint64(body.size()) + message.payload().size() > Frame::MaxRemainingLength) {
        wexa_warning(kTag, "publish dropped: payload too large");
        return 0;
    }
    body.append(message.payload());
    // A retained QoS 1 message gives 0x30 | 0x02 | 0x01 = 0x33.
    quint8 header = quint8(Frame::PUBLISH << 4 | qos << 1);
    if (message.retain())
        header |= 0x01;
    if (message.dup())
        header |= 0x08;
    if (!d->write(Frame::packet(header, body)))
        return 0;
    // No acknowledgement exists for QoS 0, so the message counts as published once the socket has
    // taken it.
    if (qos == 0) {
        emit published(0, 0);
        return 0;
    }
    // The stored QoS decides which answer completes the message: PUBACK for 1, PUBREC and then
    // PUBCOMP for 2.
    d->outgoing.insert(id, qos);
    return id;
}

} // namespace QMQTT
