/*
 * Drives the MQTT 3.1 client against two kinds of peer. A real mosquitto process, started by the
 * tests that need one, shows that the client works with a full broker; MqttFakeBroker lets a test
 * write raw bytes and read back the exact packets the client sends. A test usually sets up the
 * client, attaches its QSignalSpy objects, calls connectToHost() and then lets the spies' waits
 * run the event loop. A spy records only what is emitted after it was made, so it has to exist
 * before the step it watches.
 */
#include "messaging/kit/qmqttclient.h"
#include "mqttfakebroker.h"
#include "mqtttestbroker.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

using QMQTT::Client;
using QMQTT::ClientError;
using QMQTT::Message;

namespace {

// Milliseconds allowed for one wait, not a delay: a wait ends as soon as its signal arrives, so
// only a failing test spends the full time.
const int kWait = 5000;

using MqttTest::freePort;
using MqttTest::runTool;
using MqttTest::waitForPort;

// A mosquitto broker of the test's own on 127.0.0.1, stopped when destroyed.
class Broker
{
public:
    // extra: more config lines; tlsPort: non-zero adds a TLS listener
    bool start(const QString &extra = QString(), bool anonymous = true)
    {
        // The port is chosen here and not by mosquitto, because the test must know it to build its
        // client.
        port = freePort();
        QFile conf(dir.filePath("mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        // With persistence off no retained message or session reaches the disk. The log goes to
        // stderr, which is forwarded below, so the broker's own complaints appear in the test
        // output.
        conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous %2\npersistence false\n"
                                  "log_dest stderr\n")
                       .arg(port)
                       .arg(anonymous ? "true" : "false")
                       .toUtf8());
        // Goes after the listener line, so another "listener" in extra opens a second one and the
        // options that follow it belong to that one.
        conf.write(extra.toUtf8());
        // Closing flushes the buffered text; mosquitto reads the file as soon as it starts.
        conf.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(MqttTest::mosquittoProgram(), {QStringLiteral("-c"), conf.fileName()});
        // A started process is not yet a listening one, so the ports are probed as well. A client
        // that connected earlier could be refused and fail a test for the wrong reason.
        return process.waitForStarted(kWait) && waitForPort(port)
            && (tlsPort == 0 || waitForPort(tlsPort));
    }
    ~Broker()
    {
        // Nothing of the broker is worth saving, so it is killed outright. Waiting afterwards lets
        // the process end before the QProcess object goes away.
        process.kill();
        process.waitForFinished(kWait);
    }
    // Declared before process and therefore destroyed after it: the directory is removed only when
    // the broker that uses its files is gone.
    QTemporaryDir dir;
    QProcess process;
    // Zero until start() has picked a port, so clients are made after start().
    quint16 port = 0;
    // Set by the test before start(). It only tells start() to wait for this port too; the
    // listener itself must be described in extra.
    quint16 tlsPort = 0;
};

} // namespace

class tst_QMqttClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signalsConnectBySignature();
    void connectDisconnectReconnect();
    void publishSubscribe_data();
    void publishSubscribe();
    void interoperatesWithMosquittoTools();
    void credentials_data();
    void credentials();
    void connectionRefused();
    void keepAlivePings();
    void connectPacket();
    void badPackets_data();
    void badPackets();
    void brokerCloses();
    void silentBrokerWithoutKeepAlive();
    void keepAliveTimeout();
    void incomingQos2DeliveredOnce();
    void acknowledgedWhenAsked();
    void deletedInSlot();
    void tls();

private:
    // The id is made from the object's address, so two clients alive at once in this process
    // cannot share one, which would make a broker drop the older connection. Sixty seconds of
    // keep-alive is longer than any single wait here, so pings do not mix with the packets a test
    // expects. The parent owns the client; with a null parent the caller must delete it.
    static Client *newClient(quint16 port, QObject *parent)
    {
        auto *client = new Client(QStringLiteral("127.0.0.1"), port, false, parent);
        client->setClientId(QStringLiteral("tst-%1").arg(qintptr(client)));
        client->setKeepAlive(60);
        return client;
    }
};

// Slots with the parameter types that users of the kit declare.
class SignatureReceiver : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // The bodies are empty because only the making of the connections is tested; no signal is
    // emitted.
    void onConnected(int) {}
    void onDisconnected() {}
    void onError(QMQTT::ClientError) {}
    void onSubscribed(QString, uchar) {}
    void onUnsubscribed(QString) {}
    void onPublished(ushort, uchar) {}
    void onReceived(QMQTT::Message) {}
    void onPingresp() {}
};

// String-based connections are resolved at run time: a changed parameter type still compiles, and
// connect() merely returns false. Each signal is therefore tied to a slot written with the types a
// user may declare, such as uchar for quint8 or ushort for quint16.
void tst_QMqttClient::signalsConnectBySignature()
{
    // connectToHost() is not called, so nothing needs to listen on this port.
    Client client(QStringLiteral("127.0.0.1"), 1883, false);
    SignatureReceiver r;
    QVERIFY(connect(&client, SIGNAL(connected(int)), &r, SLOT(onConnected(int))));
    QVERIFY(connect(&client, SIGNAL(disconnected()), &r, SLOT(onDisconnected())));
    QVERIFY(connect(&client, SIGNAL(error(const QMQTT::ClientError)), &r, SLOT(onError(QMQTT::ClientError))));
    QVERIFY(connect(&client, SIGNAL(subscribed(const QString &, const quint8)), &r,
                    SLOT(onSubscribed(QString, uchar))));
    QVERIFY(connect(&client, SIGNAL(unsubscribed(const QString &)), &r, SLOT(onUnsubscribed(QString))));
    QVERIFY(connect(&client, SIGNAL(published(const quint16, const quint8)), &r,
                    SLOT(onPublished(ushort, uchar))));
    QVERIFY(connect(&client, SIGNAL(received(const QMQTT::Message &)), &r, SLOT(onReceived(QMQTT::Message))));
    QVERIFY(connect(&client, SIGNAL(pingresp()), &r, SLOT(onPingresp())));
}

// Takes one client object through two full rounds, to show that a disconnect leaves nothing behind
// that stops the next connection.
void tst_QMqttClient::connectDisconnectReconnect()
{
    Broker broker;
    QVERIFY(broker.start());
    QObject owner;
    Client *client = newClient(broker.port, &owner);
    // a long id of the kind the messaging module builds is accepted under 3.1
    client->setClientId(QStringLiteral("z{\"p\":\"mac\",\"ip\":\"\",\"id\":\"0123456789abcdef0123456789abcdef\","
                                       "\"v\":\"1.2.3\"}"));
    QSignalSpy connected(client, &Client::connected);
    QSignalSpy disconnected(client, &Client::disconnected);
    QSignalSpy errors(client, &Client::error);
    QCOMPARE(client->connectionState(), QMQTT::STATE_INIT);
    // Zero is the failure value of subscribe() and publish(); MQTT packet ids start at 1, so it
    // cannot be mistaken for one.
    QCOMPARE(client->subscribe(QStringLiteral("a"), 0), quint16(0)); // not connected yet

    for (int round = 1; round <= 2; ++round) {
        client->connectToHost();
        QVERIFY(connected.wait(kWait));
        // The spies are not cleared between rounds, so the total equals the round: 1 after the
        // first, 2 after the second. A signal emitted twice in one round would show here.
        QCOMPARE(connected.count(), round);
        QCOMPARE(connected.last().at(0).toInt(), 0);
        QVERIFY(client->isConnectedToHost());
        QCOMPARE(client->connectionState(), QMQTT::STATE_CONNECTED);
        client->disconnectFromHost();
        // The signal may already have come while disconnectFromHost() ran. QSignalSpy::wait() sees
        // only later emissions and would then time out, so the count is looked at first; the same
        // pattern returns in other tests.
        QVERIFY(disconnected.count() == round || disconnected.wait(kWait));
        QCOMPARE(client->connectionState(), QMQTT::STATE_DISCONNECTED);
    }
    // A disconnect the caller asked for is no error, unlike the one in brokerCloses().
    QCOMPARE(errors.count(), 0);
}

void tst_QMqttClient::publishSubscribe_data()
{
    QTest::addColumn<int>("qos");
    QTest::addColumn<int>("size");
    // The rows vary the size of the length field too. The topic takes 2 + 11 bytes and QoS 1 or 2
    // adds a 2-byte id, so 10 bytes at QoS 0 give a remaining length of 23, one length byte; 127
    // and 128 bytes give 142 and 143, two bytes; 300000 gives 300015, three.
    QTest::newRow("qos0") << 0 << 10;
    QTest::newRow("qos1") << 1 << 127;
    QTest::newRow("qos2") << 2 << 128;
    QTest::newRow("qos1-300k") << 1 << 300000; // three length bytes, many reads
    QTest::newRow("qos2-empty") << 2 << 0;
}

// The client subscribes to the topic it publishes on, so one connection covers both directions:
// the message goes out with its acknowledgements and the broker sends it back.
void tst_QMqttClient::publishSubscribe()
{
    QFETCH(int, qos);
    QFETCH(int, size);
    Broker broker;
    QVERIFY(broker.start());
    QObject owner;
    Client *client = newClient(broker.port, &owner);
    QSignalSpy connected(client, &Client::connected);
    QSignalSpy subscribed(client, &Client::subscribed);
    QSignalSpy unsubscribed(client, &Client::unsubscribed);
    QSignalSpy published(client, &Client::published);
    QSignalSpy received(client, &Client::received);
    QSignalSpy errors(client, &Client::error);
    client->connectToHost();
    QVERIFY(connected.wait(kWait));

    // Ten characters but eleven bytes in UTF-8. A length prefix that counted characters would cut
    // the topic short and shift everything behind it.
    const QString topic = QStringLiteral("/im/test/ü");
    QVERIFY(client->subscribe(topic, quint8(qos)) != 0);
    QVERIFY(subscribed.wait(kWait));
    QCOMPARE(subscribed.at(0).at(0).toString(), topic);
    // The second argument is the QoS the broker granted; mosquitto grants what was asked.
    QCOMPARE(subscribed.at(0).at(1).value<quint8>(), quint8(qos));

    QByteArray payload(size, '\0');
    // Seven is odd, so the values i * 7 modulo 256 do not repeat within 256 bytes, and the long
    // payload holds every byte value. The first byte is zero, so code that took the payload for a
    // C string would lose all of it.
    for (int i = 0; i < size; ++i)
        payload[i] = char(i * 7);
    const quint16 id = client->publish(Message(0, topic, payload, quint8(qos), false, false));
    // A QoS 0 message carries no packet id, so 0 is the right result for it and a failure for the
    // other two levels.
    QCOMPARE(id == 0, qos == 0);
    // At QoS 0 there is no acknowledgement to wait for, so the signal may be emitted before
    // publish() returns.
    QVERIFY(published.count() == 1 || published.wait(kWait));
    QCOMPARE(published.at(0).at(0).value<quint16>(), id);
    QCOMPARE(published.at(0).at(1).value<quint8>(), quint8(qos));
    // The broker may send the message back before or after it finishes acknowledging the outgoing
    // one, so its arrival may already be recorded.
    QVERIFY(received.count() == 1 || received.wait(kWait));
    const Message message = received.at(0).at(0).value<Message>();
    QCOMPARE(message.topic(), topic);
    QCOMPARE(message.payload(), payload);
    QCOMPARE(int(message.qos()), qos);
    // The broker numbers its own deliveries independently of the client, so the id is compared
    // with zero and not with the one publish() returned.
    QCOMPARE(message.id() != 0, qos > 0);

    QVERIFY(client->unsubscribe(topic) != 0);
    QVERIFY(unsubscribed.wait(kWait));
    QCOMPARE(unsubscribed.at(0).at(0).toString(), topic);
    QCOMPARE(errors.count(), 0);
    // QoS above 2 is refused
    QCOMPARE(client->publish(Message(0, topic, "x", 3)), quint16(0));
    // No disconnect was asked for and no error was seen, so the zero comes from the QoS and not
    // from a missing connection.
    QCOMPARE(client->subscribe(topic, 3), quint16(0));
}

// Puts another MQTT implementation at the far end in both directions, so a mistake that the client
// makes alike in writing and in reading cannot cancel itself out.
void tst_QMqttClient::interoperatesWithMosquittoTools()
{
    Broker broker;
    QVERIFY(broker.start());
    QObject owner;
    Client *client = newClient(broker.port, &owner);
    QSignalSpy connected(client, &Client::connected);
    QSignalSpy subscribed(client, &Client::subscribed);
    QSignalSpy received(client, &Client::received);
    client->connectToHost();
    QVERIFY(connected.wait(kWait));
    // The filter does not cover "out/one", so the client does not hear its own message and the
    // first one received must be the tool's.
    client->subscribe(QStringLiteral("in/#"), 2);
    QVERIFY(subscribed.wait(kWait));

    // A retained QoS 1 message for a mosquitto_sub that starts afterwards.
    QSignalSpy published(client, &Client::published);
    client->publish(Message(0, QStringLiteral("out/one"), "hello 3.1", 1, true));
    // At QoS 1 this signal waits for the broker's PUBACK. Only then is it certain that the
    // retained message is there for the tool started next.
    QVERIFY(published.wait(kWait));
    QProcess sub;
    // "-C 1" ends the tool after one message and "-W 5" after five seconds without one. The wait
    // below is a second longer, so the tool's own limit strikes first.
    sub.start(QStringLiteral("mosquitto_sub"),
              {"-V", "mqttv31", "-p", QString::number(broker.port), "-h", "127.0.0.1", "-t", "out/one",
               "-C", "1", "-q", "1", "-W", "5"});
    QVERIFY(sub.waitForFinished(kWait + 1000));
    QCOMPARE(sub.readAllStandardOutput().trimmed(), QByteArray("hello 3.1"));

    QVERIFY(runTool(QStringLiteral("mosquitto_pub"),
                    {"-V", "mqttv31", "-p", QString::number(broker.port), "-h", "127.0.0.1", "-t", "in/two",
                     "-q", "2", "-m", "from the tool"},
                    broker.dir.path()));
    QVERIFY(received.count() == 1 || received.wait(kWait));
    const Message message = received.at(0).at(0).value<Message>();
    QCOMPARE(message.topic(), QStringLiteral("in/two"));
    QCOMPARE(message.payload(), QByteArray("from the tool"));
    QCOMPARE(int(message.qos()), 2);
    // Published without the retain option and delivered to a subscription that already stood, so
    // the flag must be clear.
    QVERIFY(!message.retain());
}

void tst_QMqttClient::credentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    // Code 5 is MQTT's "not authorized". A client without a name and one with a wrong password get
    // the same answer here.
    QTest::newRow("anonymous") << QString() << QString() << 5;
    QTest::newRow("wrong password") << "alice" << "wrong" << 5;
    QTest::newRow("right password") << "alice" << "s3cret pass" << 0;
}

void tst_QMqttClient::credentials()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, code);
    Broker broker;
    const QString passwordFile = broker.dir.filePath("passwd");
    // The broker's directory exists from construction on, so the password file can be written
    // before start(); mosquitto reads it when it starts.
    QVERIFY(runTool(QStringLiteral("mosquitto_passwd"), {"-b", "-c", passwordFile, "alice", "s3cret pass"},
                    broker.dir.path()));
    // Started as root, mosquitto switches to another account unless told to stay, and that account
    // could not read a directory that QTemporaryDir opens to its owner alone. For an ordinary user
    // the line has no effect.
    QVERIFY(broker.start(QStringLiteral("user root\npassword_file %1\n").arg(passwordFile), false));
    QObject owner;
    Client *client = newClient(broker.port, &owner);
    client->setUsername(user);
    client->setPassword(password);
    QSignalSpy connected(client, &Client::connected);
    QSignalSpy disconnected(client, &Client::disconnected);
    QSignalSpy errors(client, &Client::error);
    client->connectToHost();
    // The signal means that a CONNACK came, not that it was favourable: a refusal emits it too,
    // with the broker's code as argument. isConnectedToHost() tells the two apart.
    QVERIFY(connected.wait(kWait));
    QCOMPARE(connected.at(0).at(0).toInt(), code);
    QCOMPARE(client->isConnectedToHost(), code == 0);
    if (code != 0) {
        // a refused CONNACK ends the connection without an error
        QVERIFY(disconnected.count() == 1 || disconnected.wait(kWait));
        QCOMPARE(errors.count(), 0);
    }
}

void tst_QMqttClient::connectionRefused()
{
    QObject owner;
    // Nothing listens on a port just reported free, so the system refuses the connection at once.
    Client *client = newClient(freePort(), &owner);
    QSignalSpy connected(client, &Client::connected);
    QSignalSpy disconnected(client, &Client::disconnected);
    QSignalSpy errors(client, &Client::error);
    client->connectToHost();
    QVERIFY(errors.wait(kWait));
    QCOMPARE(errors.at(0).at(0).value<ClientError>(), QMQTT::SocketConnectionRefusedError);
    QCOMPARE(client->connectionState(), QMQTT::STATE_DISCONNECTED);
    QCOMPARE(connected.count(), 0);
    // disconnected() belongs to a connection that was established. A failed attempt reports
    // exactly one error and neither of the other two signals.
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(errors.count(), 1);
}

void tst_QMqttClient::keepAlivePings()
{
    Broker broker;
    QVERIFY(broker.start());
    QObject owner;
    Client *client = newClient(broker.port, &owner);
    client->setKeepAlive(1);
    QSignalSpy connected(client, &Client::connected);
    QSignalSpy pings(client, &Client::pingresp);
    QSignalSpy disconnected(client, &Client::disconnected);
    client->connectToHost();
    QVERIFY(connected.wait(kWait));
    QVERIFY(pings.wait(kWait));
    // The second answer shows that the client goes on pinging after the first. One PINGREQ alone
    // would not prove a repeating interval.
    QVERIFY(pings.count() >= 2 || pings.wait(kWait));
    QVERIFY(client->isConnectedToHost());
    QCOMPARE(disconnected.count(), 0);
}

void tst_QMqttClient::connectPacket()
{
    MqttFakeBroker fake;
    QObject owner;
    // newClient() is not used because its id changes from run to run, while this packet is
    // compared byte for byte.
    auto *client = new Client(QStringLiteral("127.0.0.1"), fake.server.serverPort(), false, &owner);
    client->setClientId(QStringLiteral("cid"));
    client->setKeepAlive(300);
    client->setCleanSession(false);
    client->setUsername(QStringLiteral("u"));
    client->setPassword(QStringLiteral("pw"));
    client->setWillTopic(QStringLiteral("w/t"));
    client->setWillMessage(QStringLiteral("gone"));
    client->setWillQos(5); // taken as 2
    client->setWillRetain(true);
    client->connectToHost();
    const QByteArray connect = fake.acceptConnect();
    // Remaining length 35: protocol name 8, version 1, flags 1, keep-alive 2, then with their
    // 2-byte prefixes the id 5, will topic 5, will message 6, user 3 and password 4. The flags are
    // user name, password, will retain, will QoS 2 (2 << 3 = 0x10) and will present; 0x02 stays
    // clear because clean session is off. 0x012c is 300 seconds.
    const QByteArray expected = QByteArray::fromHex("10") + char(35)
        + QByteArray::fromHex("0006") + "MQIsdp" + char(3) + char(0x80 | 0x40 | 0x20 | 0x10 | 0x04)
        + QByteArray::fromHex("012c") + QByteArray::fromHex("0003") + "cid" + QByteArray::fromHex("0003")
        + "w/t" + QByteArray::fromHex("0004") + "gone" + QByteArray::fromHex("0001") + "u"
        + QByteArray::fromHex("0002") + "pw";
    // Compared as hex so that a mismatch prints readable bytes.
    QCOMPARE(connect.toHex(), expected.toHex());

    // disconnecting after CONNACK sends DISCONNECT
    QSignalSpy connected(client, &Client::connected);
    // acceptConnect() leaves the CONNECT unanswered, so the test sends the CONNACK itself, after
    // the spy is in place.
    fake.peer()->write(MqttFakeBroker::connack());
    QVERIFY(connected.wait(kWait));
    client->disconnectFromHost();
    // Packet type 14 with an empty body. It must go out before the socket closes, or the broker
    // takes the end for a failure and publishes the will.
    QCOMPARE(fake.next().toHex(), QByteArray("e000"));
}

void tst_QMqttClient::badPackets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error");
    // Put in front of most rows so that the client is connected when it meets the bad packet; the
    // rows without it test the wait for the CONNACK itself.
    const QByteArray connack = MqttFakeBroker::connack();
    // MQTT allows four length bytes. The fourth here still has its continuation bit set, which is
    // wrong whatever follows.
    QTest::newRow("five length bytes") << connack + QByteArray::fromHex("30ffffffff01")
                                       << int(QMQTT::MqttProtocolViolationError);
    // A valid encoding of 268435455, the largest length MQTT can express. No body follows, so the
    // client has to refuse on the header alone instead of waiting for the rest.
    QTest::newRow("above the size limit") << connack + QByteArray::fromHex("30ffffff7f")
                                          << int(QMQTT::MqttPacketTooLargeError);
    // A well-formed QoS 0 message, topic "a" and payload "bc"; only its place before the CONNACK
    // is wrong.
    QTest::newRow("publish before connack") << QByteArray::fromHex("3005000161") + "bc"
                                            << int(QMQTT::MqttProtocolViolationError);
    // A CONNACK body has exactly two bytes; this one announces and carries three.
    QTest::newRow("long connack") << QByteArray::fromHex("2003000000") << int(QMQTT::MqttProtocolViolationError);
    // The topic claims 255 bytes where one is left in the packet. fromHex() skips the blanks,
    // which only group the digits.
    QTest::newRow("topic past the end") << connack + QByteArray::fromHex("3003 00ff61")
                                        << int(QMQTT::MqttProtocolViolationError);
    // Both QoS bits are set in the first byte, 0x36; the rest would be a valid message with id 1.
    QTest::newRow("qos 3") << connack + QByteArray::fromHex("3605000161 0001")
                           << int(QMQTT::MqttProtocolViolationError);
    QTest::newRow("qos 1 id 0") << connack + QByteArray::fromHex("3205000161 0000")
                                << int(QMQTT::MqttProtocolViolationError);
    // CONNECT travels only from client to broker, so receiving one is a violation even with a
    // known type number.
    QTest::newRow("connect from broker") << connack + QByteArray::fromHex("1000")
                                         << int(QMQTT::MqttProtocolViolationError);
}

void tst_QMqttClient::badPackets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    MqttFakeBroker fake;
    QObject owner;
    Client *client = newClient(fake.server.serverPort(), &owner);
    QSignalSpy errors(client, &Client::error);
    QSignalSpy disconnected(client, &Client::disconnected);
    QSignalSpy received(client, &Client::received);
    client->connectToHost();
    // Reading the CONNECT first makes sure that the client has sent its request and is waiting for
    // an answer.
    QVERIFY(!fake.acceptConnect().isEmpty());
    fake.peer()->write(bytes);
    QVERIFY(disconnected.wait(kWait));
    // By the time disconnected() is seen the error must have been reported, and only once,
    // although the bad packet and the closing of the socket could each give rise to one.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(int(errors.at(0).at(0).value<ClientError>()), error);
    QCOMPARE(received.count(), 0);
    QCOMPARE(client->connectionState(), QMQTT::STATE_DISCONNECTED);
}

// A close that the client did not ask for gives both signals once: an error that names the cause,
// then disconnected().
void tst_QMqttClient::brokerCloses()
{
    MqttFakeBroker fake;
    QObject owner;
    Client *client = newClient(fake.server.serverPort(), &owner);
    QSignalSpy connected(client, &Client::connected);
    QSignalSpy errors(client, &Client::error);
    QSignalSpy disconnected(client, &Client::disconnected);
    client->connectToHost();
    QVERIFY(fake.handshake());
    QVERIFY(connected.wait(kWait));
    fake.peer()->close();
    QVERIFY(disconnected.wait(kWait));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<ClientError>(), QMQTT::SocketRemoteHostClosedError);
    QCOMPARE(disconnected.count(), 1);
}

void tst_QMqttClient::silentBrokerWithoutKeepAlive()
{
    // Keep-alive off: a broker that never sends the CONNACK still ends the
    // connection after the connect bound; one that does keeps it.
    MqttFakeBroker fake;
    QObject owner;
    Client *client = newClient(fake.server.serverPort(), &owner);
    client->setKeepAlive(0);
    // A short bound in milliseconds. With keep-alive off it is the only limit on the wait for the
    // CONNACK.
    client->setConnectTimeout(300);
    QSignalSpy errors(client, &Client::error);
    QSignalSpy disconnected(client, &Client::disconnected);
    client->connectToHost();
    QVERIFY(!fake.acceptConnect().isEmpty());
    QVERIFY(disconnected.wait(kWait));
    QCOMPARE(errors.count(), 1);
    // The connect bound reports the same error code as an unanswered ping, even though keep-alive
    // is off.
    QCOMPARE(errors.at(0).at(0).value<ClientError>(), QMQTT::MqttKeepAliveTimeoutError);
    QCOMPARE(client->connectionState(), QMQTT::STATE_DISCONNECTED);

    QSignalSpy connected(client, &Client::connected);
    // The same object is used again, so a state or timer left over from the failed attempt would
    // show in this second one.
    client->connectToHost();
    QVERIFY(fake.handshake());
    QVERIFY(connected.wait(kWait));
    // Twice the connect bound: a timer that the CONNACK had not stopped would have ended the
    // connection by now.
    QTest::qWait(600);
    QVERIFY(client->isConnectedToHost());
    // Still the one error of the first attempt.
    QCOMPARE(errors.count(), 1);
}

void tst_QMqttClient::keepAliveTimeout()
{
    // A broker that accepts the connection and then stops answering: the
    // client pings once per interval and gives up when a ping goes
    // unanswered for a whole interval.
    MqttFakeBroker fake;
    QObject owner;
    Client *client = newClient(fake.server.serverPort(), &owner);
    client->setKeepAlive(1);
    QSignalSpy connected(client, &Client::connected);
    QSignalSpy errors(client, &Client::error);
    QSignalSpy disconnected(client, &Client::disconnected);
    client->connectToHost();
    QVERIFY(fake.handshake());
    QVERIFY(connected.wait(kWait));
    QCOMPARE(fake.next(), QByteArray::fromHex("c000")); // PINGREQ, left unanswered
    // No PINGRESP is written, so the disconnect must come from the client's own timer.
    QVERIFY(disconnected.wait(kWait));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<ClientError>(), QMQTT::MqttKeepAliveTimeoutError);
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(client->connectionState(), QMQTT::STATE_DISCONNECTED);
    // The broker's side of the connection ends too.
    QVERIFY(fake.peer()->state() == QAbstractSocket::UnconnectedState
            || fake.peer()->waitForDisconnected(kWait));
}

void tst_QMqttClient::incomingQos2DeliveredOnce()
{
    MqttFakeBroker fake;
    QObject owner;
    Client *client = newClient(fake.server.serverPort(), &owner);
    QSignalSpy received(client, &Client::received);
    client->connectToHost();
    // 0x35 is PUBLISH with QoS 2 and retain; the six bytes after the length are topic "t", id 7
    // and "x". The copy sent below is identical and has no duplicate flag, so the client can
    // recognise it only by its id.
    const QByteArray publish2 = QByteArray::fromHex("3506000174 0007") + "x";
    const QByteArray publish1 = QByteArray::fromHex("3306000174 0009") + "y";
    QVERIFY(fake.handshake(publish2 + publish2 + publish1));
    QCOMPARE(fake.next().toHex(), QByteArray("50020007")); // PUBREC
    // A repeated QoS 2 message must be answered again even though it is not delivered again: the
    // sender repeats because it may have missed the first PUBREC, and without another it would
    // keep repeating.
    QCOMPARE(fake.next().toHex(), QByteArray("50020007")); // PUBREC again
    QCOMPARE(fake.next().toHex(), QByteArray("40020009")); // PUBACK
    // Releases id 7. Until then the client has to remember the id; afterwards the broker may use
    // it for a new message.
    fake.peer()->write(QByteArray::fromHex("62020007"));                      // PUBREL
    QCOMPARE(fake.next().toHex(), QByteArray("70020007")); // PUBCOMP
    // Three messages were written and two count: "x" once and "y" once, in order of arrival.
    // Polling also works when both came during the reads above.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kWait);
    const Message first = received.at(0).at(0).value<Message>();
    QCOMPARE(first.id(), quint16(7));
    QCOMPARE(first.payload(), QByteArray("x"));
    QCOMPARE(int(first.qos()), 2);
    QVERIFY(first.retain());
    const Message second = received.at(1).at(0).value<Message>();
    QCOMPARE(second.id(), quint16(9));
    QCOMPARE(int(second.qos()), 1);
    QVERIFY(second.retain());
}

// With automatic acknowledgement off, a received message is acknowledged
// only when the receiver asks, and only on its own connection; one that
// comes again before that is not delivered again.
void tst_QMqttClient::acknowledgedWhenAsked()
{
    MqttFakeBroker fake;
    QObject owner;
    Client *client = newClient(fake.server.serverPort(), &owner);
    // Acknowledging by itself is the default, so receivers that know nothing of acknowledge()
    // still answer the broker.
    QVERIFY(client->autoAcknowledge());
    client->setAutoAcknowledge(false);
    QSignalSpy received(client, &Client::received);
    client->connectToHost();
    const QByteArray publish1 = QByteArray::fromHex("3206000174 0009") + "y";
    const QByteArray publish2 = QByteArray::fromHex("3406000174 0007") + "x";
    // The QoS 1 message comes twice with no acknowledgement in between, so its second copy counts
    // as a repeat and two deliveries remain.
    QVERIFY(fake.handshake(publish1 + publish2 + publish1));
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kWait);
    const Message first = received.at(0).at(0).value<Message>();
    const Message second = received.at(1).at(0).value<Message>();
    QCOMPARE(first.id(), quint16(9));
    QCOMPARE(second.id(), quint16(7));

    // The second first: nothing went out for the first before.
    QVERIFY(client->acknowledge(second));
    QCOMPARE(fake.next().toHex(), QByteArray("50020007")); // PUBREC
    QVERIFY(client->acknowledge(first));
    QCOMPARE(fake.next().toHex(), QByteArray("40020009")); // PUBACK
    // The first acknowledgement used up the pending entry for id 9; false means that nothing is
    // waiting under this id.
    QVERIFY(!client->acknowledge(first));
    // No message with id 8 ever arrived, so one built by hand cannot be acknowledged.
    QVERIFY(!client->acknowledge(Message(8, QStringLiteral("t"), QByteArray("z"), 1)));
    fake.peer()->write(QByteArray::fromHex("62020007")); // PUBREL
    QCOMPARE(fake.next().toHex(), QByteArray("70020007")); // PUBCOMP
    QCOMPARE(received.count(), 2);

    // Not acknowledged when the connection ends: the next one knows it not.
    fake.peer()->write(publish1);
    // The same bytes as before, but id 9 has been acknowledged since, so this counts as a new
    // message and is delivered.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 3, kWait);
    // Called while still connected: the client gives up the current connection and opens a new
    // one, and id 9 stays unanswered.
    client->connectToHost();
    QVERIFY(fake.handshake());
    QTRY_VERIFY_WITH_TIMEOUT(client->isConnectedToHost(), kWait);
    // Packet ids mean something only within their connection. An acknowledgement for the old id 9
    // could otherwise confirm an unrelated message that carries the same number.
    QVERIFY(!client->acknowledge(received.at(2).at(0).value<Message>()));
}

void tst_QMqttClient::deletedInSlot()
{
    MqttFakeBroker fake;
    // No parent, since the slot deletes the client. The QPointer turns null at that moment, which
    // the test waits for.
    QPointer<Client> client = newClient(fake.server.serverPort(), nullptr);
    int deliveries = 0;
    // Deletes the sender in the middle of its own signal. Once the emission returns, the client
    // must not touch its members or go on with its read loop, as the object no longer exists.
    QObject::connect(client.data(), &Client::received, client.data(), [&]() {
        ++deliveries;
        delete client.data();
    });
    client->connectToHost();
    const QByteArray publish = QByteArray::fromHex("3003000174") + "z";
    QVERIFY(fake.handshake(publish + publish));
    QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), kWait);
    QTest::qWait(50); // deferred deletion of the socket
    QCOMPARE(deliveries, 1);
}

// Makes a certificate authority and a server certificate of its own, then connects twice: without
// knowing the authority, which must fail, and with it, which must succeed.
void tst_QMqttClient::tls()
{
    Broker broker;
    const QString dir = broker.dir.path();
    const QString ext = broker.dir.filePath("san.ext");
    QFile extFile(ext);
    QVERIFY(extFile.open(QIODevice::WriteOnly));
    // The host name is checked against this list; the client connects to "localhost", so that name
    // has to be in it.
    extFile.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    extFile.close();
    const QString openssl = QStringLiteral("openssl");
    // "-nodes" leaves the key unencrypted and "-subj" supplies the name, so neither openssl nor
    // the broker stops to ask for input.
    QVERIFY(runTool(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
                              "-keyout", "ca.key", "-out", "ca.crt"},
                    dir));
    QVERIFY(runTool(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                              "server.key", "-out", "server.csr"},
                    dir));
    // Signing a request does not by itself carry extensions into the certificate, hence the
    // separate file with the alternative names.
    QVERIFY(runTool(openssl, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                              "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", "server.crt"},
                    dir));
    // Must be set before start(), which waits for this port only when it is not zero.
    broker.tlsPort = freePort();
    // The first arg() fills %1 with the port and the second fills all three %2 with the directory.
    QVERIFY(broker.start(QStringLiteral("user root\nlistener %1 127.0.0.1\ncafile %2/ca.crt\n"
                                        "certfile %2/server.crt\nkeyfile %2/server.key\n")
                             .arg(broker.tlsPort)
                             .arg(dir)));

    const QList<QSslCertificate> ca = QSslCertificate::fromPath(broker.dir.filePath("ca.crt"));
    QCOMPARE(ca.size(), 1);
    for (const bool trusted : {false, true}) {
        QObject owner;
        auto *client = new Client(QStringLiteral("localhost"), broker.tlsPort, true, &owner);
        client->setClientId(QStringLiteral("tls-client"));
        if (trusted) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setCaCertificates(ca);
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // verification stays on anyway
            client->setSslConfiguration(configuration);
        }
        QSignalSpy connected(client, &Client::connected);
        QSignalSpy errors(client, &Client::error);
        client->connectToHost();
        if (trusted) {
            QVERIFY(connected.wait(kWait));
            QCOMPARE(connected.at(0).at(0).toInt(), 0);
            QCOMPARE(errors.count(), 0);
        } else {
            QVERIFY(errors.wait(kWait));
            // The server's certificate comes from an authority unknown to the default
            // configuration, so the handshake fails and no CONNECT gets an answer.
            QCOMPARE(errors.at(0).at(0).value<ClientError>(), QMQTT::SocketSslError);
            QCOMPARE(connected.count(), 0);
        }
    }
}

// The client needs an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_QMqttClient)
#include "tst_qmqttclient.moc"
