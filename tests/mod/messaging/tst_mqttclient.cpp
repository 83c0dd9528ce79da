/*
 * Drives the MQTT client as scripts do and checks both ends: the events that come back to the
 * script side and what a real broker or subscriber sees. Network tests start a broker first, then
 * an MqttFixture, create a client known by its number, call "connect" and wait for an event,
 * because the calls do not return the outcome. options() and clientId() need no network: they
 * build an MqttClient directly and read its settings back. Process-wide state such as the unique
 * id, the debug switch and the default TLS configuration is set again or restored around the tests
 * that change it.
 */
#include "mqtttestbroker.h"
#include "mqtttestkit.h"

#include "messaging/mqttclient.h"

#include <wexalog.h>
#include <wexatext.h>
#include <wexautils.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

using namespace MqttTest;

// The MQTT client as the scripts drive it: options, client id, packing and
// its connection events against a real mosquitto.
class tst_MqttClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void options_data();
    void options();
    void clientId_data();
    void clientId();
    void roundTrip_data();
    void roundTrip();
    void largePayloadGoesPacked();
    void unpackingStopsAtTheCap();
    void badPassword();
    void passwordNeverLogged();
    void refusedPort();
    void tls_data();
    void tls();
    void willOnCutConnection();
    void deletedClientSendsNothing();
};

// QtTest runs this before each test function and each data row. clientId() sets a unique id of its
// own per row, so without this reset a later row would start with the id of an earlier one.
void tst_MqttClient::init()
{
    ZUDSetClientUniqueId(QStringLiteral("0123456789abcdef"));
    ZUDSetAppVersion(QStringLiteral("1.2.3"));
}

// Each "expected" map begins as a copy of the defaults, so a row spells out what differs from them
// while options() still compares all eleven settings.
void tst_MqttClient::options_data()
{
    QTest::addColumn<QVariantMap>("given");
    QTest::addColumn<QVariantMap>("expected"); // kit settings: host port tls keepalive clean user pass will...

    const QVariantMap defaults{{"host", "localhost"}, {"port", 1883}, {"tls", false}, {"keepalive", 60},
                               {"clean", true}, {"user", ""}, {"pass", ""}, {"willtopic", ""},
                               {"willMsg", ""}, {"willQos", 0}, {"willRetain", false}};
    QTest::newRow("defaults") << QVariantMap() << defaults;
    QVariantMap hostOnly = defaults;
    hostOnly.insert("host", "broker.example");
    QTest::newRow("host alone") << QVariantMap{{"host", "broker.example"}} << hostOnly;
    // Credentials without "auth" must not reach the connection: the expected user and password are
    // the empty ones of the defaults.
    QTest::newRow("auth off keeps credentials out")
        << QVariantMap{{"auth", false}, {"user", "u"}, {"pass", "p"}} << defaults;
    QVariantMap auth = defaults;
    auth.insert("user", "u");
    auth.insert("pass", "p");
    QTest::newRow("auth") << QVariantMap{{"auth", true}, {"user", "u"}, {"pass", "p"}} << auth;
    // The script's key for the retain flag is "willRetainFlag"; "willRetain" in the expected maps
    // is the name this table uses for what the connection reports.
    const QVariantMap willGiven{{"willtopic", "w"}, {"willMsg", "bye"}, {"willQos", 1}, {"willRetainFlag", true}};
    QTest::newRow("will off ignores the will") << willGiven << defaults;
    // The same four will options plus the switch, so this row and the one before differ in nothing
    // but "will".
    QVariantMap willOn = willGiven;
    willOn.insert("will", true);
    QVariantMap will = defaults;
    will.insert("willtopic", "w");
    will.insert("willMsg", "bye");
    will.insert("willQos", 1);
    will.insert("willRetain", true);
    QTest::newRow("will") << willOn << will;
    QVariantMap other = defaults;
    // 65534 does not fit a signed 16-bit number, so a port that passed through one would come back
    // as -2.
    other.insert("port", 65534);
    other.insert("tls", true);
    other.insert("keepalive", 5);
    other.insert("clean", false);
    QTest::newRow("port, tls, keep-alive, clean")
        << QVariantMap{{"port", 65534}, {"tls", true}, {"keepalive", 5}, {"clean", false}, {"unknown", 1}} << other;
}

// Builds the client without connecting it and reads each setting from the QMQTT connection it
// prepared, so what is checked is the translation from script options to connection settings.
void tst_MqttClient::options()
{
    QFETCH(QVariantMap, given);
    QFETCH(QVariantMap, expected);
    MqttFixture f;
    QVERIFY(f.ok);
    MqttClient client(f.kit.bridge(), given, 10);
    const QMQTT::Client *c = client.connection();
    QCOMPARE(c->host(), expected.value("host").toString());
    QCOMPARE(int(c->port()), expected.value("port").toInt());
    QCOMPARE(c->isSsl(), expected.value("tls").toBool());
    QCOMPARE(int(c->keepAlive()), expected.value("keepalive").toInt());
    QCOMPARE(c->cleanSession(), expected.value("clean").toBool());
    QCOMPARE(c->username(), expected.value("user").toString());
    QCOMPARE(c->password(), expected.value("pass").toString());
    QCOMPARE(c->willTopic(), expected.value("willtopic").toString());
    QCOMPARE(c->willMessage(), expected.value("willMsg").toString());
    QCOMPARE(int(c->willQos()), expected.value("willQos").toInt());
    QCOMPARE(c->willRetain(), expected.value("willRetain").toBool());
    // Options outside the table stay in the map; the unread ones keep their defaults.
    QCOMPARE(client.options().value("protcol"), QVariant("tcp"));
    QCOMPARE(client.options().value("protocolLevel"), QVariant(4));
    // An option the client does not know must stay readable in its map although it changes no
    // setting.
    if (given.contains("unknown"))
        QCOMPARE(client.options().value("unknown"), QVariant(1));
    // Building a client must not connect it or log it in; that takes a call of its own.
    QVERIFY(!client.isConnected());
    QVERIFY(!client.isLogined());
}

// The expected id is compared as a whole string: a "z", then a JSON object with p, ip, id and v in
// this order. A change in member order or spacing therefore fails too.
void tst_MqttClient::clientId_data()
{
    QTest::addColumn<QVariant>("ip");
    QTest::addColumn<QString>("uniqueId");
    QTest::addColumn<QString>("expected");
    // An invalid QVariant makes clientId() leave the "ip" variable unset, which has to give an
    // empty string in the id, not a missing member.
    QTest::newRow("no ip") << QVariant() << "0123456789abcdef"
                           << R"(z{"p":"mac","ip":"","id":"0123456789abcdef","v":"1.2.3"})";
    QTest::newRow("ip") << QVariant("10.0.0.7") << "0123456789abcdef"
                        << R"(z{"p":"mac","ip":"10.0.0.7","id":"0123456789abcdef","v":"1.2.3"})";
    // Values are escaped: they cannot add members or break the object.
    QTest::newRow("escaped") << QVariant(R"(1","p":"x)") << R"(a\b%3)"
                             << R"(z{"p":"mac","ip":"1\",\"p\":\"x","id":"a\\b%3","v":"1.2.3"})";
    // A value that begins with U+FEFF keeps it.
    const QString mark(1, QChar(0xfeff));
    QTest::newRow("leading marks") << QVariant(mark + "10.0.0.7") << mark + "0123"
                                   << "z{\"p\":\"mac\",\"ip\":\"" + mark + "10.0.0.7\",\"id\":\"" + mark
                                          + "0123\",\"v\":\"1.2.3\"}";
}

void tst_MqttClient::clientId()
{
    QFETCH(QVariant, ip);
    QFETCH(QString, uniqueId);
    QFETCH(QString, expected);
    MqttFixture f;
    QVERIFY(f.ok);
    if (ip.isValid())
        f.kit.module<RNAppUtils>()->updateVars({{"ip", ip}});
    // Has to come before the client is built, as the id is expected in the connection right after
    // construction. It replaces the value set by init().
    ZUDSetClientUniqueId(uniqueId);
    MqttClient client(f.kit.bridge(), QVariantMap(), 10);
    QCOMPARE(client.connection()->clientId(), expected);
    // expected was just found equal to the client id, so this parses the real one. mid(1) drops
    // the "z" before the JSON. The leading marks are escaped first because Qt's parser drops a
    // U+FEFF that begins a string, and the row with the marks would then fail below.
    const QJsonObject parsed =
        QJsonDocument::fromJson(wexa_json_escape_leading_marks(expected.mid(1).toUtf8())).object();
    // A value that broke out of its string with a new member name would raise this count. One that
    // repeats a name, as the "escaped" row tries with "p", would show in the ip comparison
    // instead.
    QCOMPARE(parsed.keys().size(), 4);
    QCOMPARE(parsed.value("ip").toString(), ip.toString());
    QCOMPARE(parsed.value("id").toString(), uniqueId);
    // A client id of the options wins.
    MqttClient own(f.kit.bridge(), {{"clientId", "mine"}}, 11);
    // The id given by the script is used as it is, without the "z" and the JSON.
    QCOMPARE(own.connection()->clientId(), QStringLiteral("mine"));
}

void tst_MqttClient::roundTrip_data()
{
    QTest::addColumn<int>("qos");
    QTest::newRow("qos0") << 0;
    QTest::newRow("qos1") << 1;
    QTest::newRow("qos2") << 2;
}

// One session from creation to a second connect, run once for each QoS. The subscriber is started
// before anything is published, and its two messages are read before "rt/in" is used, because its
// filter "rt/#" would match that topic as well.
void tst_MqttClient::roundTrip()
{
    QFETCH(int, qos);
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    Subscriber sub;
    QVERIFY(sub.start(broker.port, "rt/#"));

    const int ref = f.createClient(f.options(broker.port));
    // A fresh module numbers its first client 10; badPassword() relies on the same count for its
    // second one, 11.
    QCOMPARE(ref, 10);
    f.settle(200);
    QVERIFY(f.events().isEmpty()); // not connected until asked
    f.call("connect", {ref});
    QVERIFY(f.waitEvents("connect", ref));
    QCOMPARE(f.events("connect", ref).first().value("message"), QVariant("connected"));
    f.call("subscribe", {ref, "rt/in", qos});
    // The broker's answer to a subscribe is not awaited here, so time is given for it to take
    // effect. A message published to "rt/in" before that would not be delivered to the client.
    f.settle();

    // Ours to mosquitto_sub; a string goes as UTF-8, bytes as they are.
    f.call("publish", {ref, "rt/out", QString::fromUtf8("grüße"), qos, false});
    // The payload begins with a zero byte and is built with an explicit length, so treating it as
    // a C string anywhere on the way would lose it.
    f.call("publish", {ref, "rt/bin", QByteArray("\x00\x01z", 3), qos, true});
    const QList<Received> got = sub.messages(2);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).topic, QStringLiteral("rt/out"));
    QCOMPARE(got.at(0).payload, QString::fromUtf8("grüße").toUtf8());
    QCOMPARE(got.at(0).qos, qos);
    QCOMPARE(got.at(1).payload, QByteArray("\x00\x01z", 3));

    // mosquitto_pub to ours: a created client files nothing, so only QoS 0
    // reaches the scripts; QoS 1 and 2 are dropped with its closed store.
    QVERIFY(publish(broker.port, "rt/in", "hello", qos));
    if (qos == 0) {
        QVERIFY(f.waitEvents("message", ref));
        const QVariantMap m = f.events("message", ref).first().value("message").toMap();
        QCOMPARE(m.value("topic"), QVariant("rt/in"));
        QCOMPARE(m.value("data").toByteArray(), QByteArray("hello"));
        QCOMPARE(m.value("qos"), QVariant(0));
        // The three ids are 0 because the message was handed on without being filed: there is no
        // store row it could name.
        QCOMPARE(m.value("msgid"), QVariant(qint64(0)));
        QCOMPARE(m.value("mid"), QVariant(0));
        QCOMPARE(m.value("uid"), QVariant(0));
        QCOMPARE(m.value("retain"), QVariant(false));
    } else {
        // The test is that nothing arrives, and there is no event to wait for, so it allows half a
        // second and then counts.
        f.settle(500);
        QCOMPARE(f.events("message", ref).size(), 0);
    }

    f.call("disconnect", {ref});
    QVERIFY(f.waitEvents("closed", ref));
    // A disconnect that was asked for ends in "closed" without an error event.
    QCOMPARE(f.events("error").size(), 0);
    // The same client connects again.
    f.call("connect", {ref});
    // Waits for two events since the first "connect" is still in the list; a count of 1 would be
    // met at once.
    QVERIFY(f.waitEvents("connect", ref, 2));
}

// Payloads up to 1000 bytes go out as they are; from 1001 bytes on they are sent as "z" followed
// by gzip data. The client subscribes to its own topic, so the same two messages also test the
// unpacking.
void tst_MqttClient::largePayloadGoesPacked()
{
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    Subscriber sub;
    QVERIFY(sub.start(broker.port, "big/#"));
    const int ref = f.createClient(f.options(broker.port));
    f.call("subscribe", {ref, "big/#", 0}); // not connected: nothing happens
    f.call("connect", {ref});
    QVERIFY(f.waitEvents("connect", ref));
    f.call("subscribe", {ref, "big/#", 0});
    f.settle();

    // One payload on each side of the limit. Both are runs of one letter, so the packed form of
    // the larger is far below the 100 bytes checked later.
    QByteArray small(1000, 'a');
    QByteArray large(1001, 'a');
    large[0] = 'z'; // a leading "z" of the payload itself changes nothing
    f.call("publish", {ref, "big/small", small, 0, false});
    f.call("publish", {ref, "big/large", large, 0, false});
    const QList<Received> got = sub.messages(2);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).payload, small);
    const QByteArray packed = got.at(1).payload;
    QVERIFY(packed.size() < 100);
    QCOMPARE(packed.left(3), QByteArray("z\x1f\x8b")); // "z" then a gzip member
    char *out = nullptr;
    // Skips the "z", which is not part of the gzip data. The output buffer belongs to the caller
    // and is released with wexa_free(). n is negative on failure, and qMax turns that into an
    // empty array, as QByteArray would take a negative length as a request to look for the
    // terminating zero.
    const int n = ungzipData(packed.constData() + 1, packed.size() - 1, &out);
    QCOMPARE(QByteArray(out, qMax(n, 0)), large);
    wexa_free(out);

    // Our own client unpacks both on the way in.
    QVERIFY(f.waitEvents("message", ref, 2));
    const QList<QVariantMap> messages = f.events("message", ref);
    QCOMPARE(messages.at(0).value("message").toMap().value("data").toByteArray(), small);
    QCOMPARE(messages.at(1).value("message").toMap().value("data").toByteArray(), large);
    // A payload that fails to unpack is logged at level 2, as unpackingStopsAtTheCap() shows, so
    // zero lines here mean that the small message was not even tried.
    QCOMPARE(WexaTestKit::logCount(2, "mqttcli"), 0);
}

// The client inflates a payload up to 16 MiB (16777216 bytes). Beyond that, or when the data is
// not gzip at all, it logs an error and hands on the bytes as received instead of dropping the
// message.
void tst_MqttClient::unpackingStopsAtTheCap()
{
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    const int ref = f.connectedClient(broker.port);
    QVERIFY(ref > 0);
    f.call("subscribe", {ref, "cap/#", 0});
    f.settle();

    // 16 MiB inflate; one byte more does not, and a short text that
    // happens to start with "z" is no packed payload: both arrive as sent.
    const QList<int> sizes{16 * 1024 * 1024, 16 * 1024 * 1024 + 1};
    QList<QByteArray> packed;
    for (int size : sizes) {
        char *out = nullptr;
        // Zero bytes pack so well that the messages stay small while their unpacked sizes lie
        // exactly at the limit and one byte above it. The "z" argument puts the marker in front.
        const int n = gzipData(QByteArray(size, '\0').constData(), size, "z", &out);
        QVERIFY(n > 0);
        packed << QByteArray(out, n);
        wexa_free(out);
        QVERIFY(publish(broker.port, "cap/t", packed.last(), 0));
    }
    QVERIFY(publish(broker.port, "cap/t", "zebra", 0));
    QVERIFY(f.waitEvents("message", ref, 3, 60000));
    const QList<QVariantMap> messages = f.events("message", ref);
    QCOMPARE(messages.at(0).value("message").toMap().value("data").toByteArray().size(), sizes.at(0));
    // The 16777217-byte payload must arrive still packed, its "z" included.
    QCOMPARE(messages.at(1).value("message").toMap().value("data").toByteArray(), packed.at(1));
    QCOMPARE(messages.at(2).value("message").toMap().value("data").toByteArray(), QByteArray("zebra"));
    // The logged size is that of the whole payload with its marker, which is why "zebra" is
    // reported as 5.
    QCOMPARE(WexaTestKit::logCount(2, "mqttcli", QStringLiteral("ungzipData error: %1: -1").arg(packed.at(1).size())), 1);
    QCOMPARE(WexaTestKit::logCount(2, "mqttcli", "ungzipData error: 5: -1"), 1);
}

// A refused login must give one error and one "closed", in that order. Events are read after a
// further settling time, so that a surplus one would have arrived and broken the count.
void tst_MqttClient::badPassword()
{
    Broker broker;
    QVERIFY(broker.start(Broker::Password));
    MqttFixture f;
    QVERIFY(f.ok);
    QVariantMap options = f.options(broker.port);
    options.insert("auth", true);
    options.insert("user", "alice");
    options.insert("pass", "wrong");
    const int ref = f.createClient(options);
    f.call("connect", {ref});
    QVERIFY(f.waitEvents("closed", ref));
    f.settle();
    QList<QVariantMap> all = f.events(QString(), ref);
    QCOMPARE(all.size(), 2); // one error, no second one for the broker's close
    QCOMPARE(all.at(0).value("event"), QVariant("error"));
    QCOMPARE(all.at(0).value("message"), QVariant(QVariantMap{{"error", 5}, {"desc", "CONNACK error"}}));
    QCOMPARE(all.at(1).value("message"), QVariant("closed"));

    // The right password on a new client; a later network error is reported again.
    options.insert("pass", "s3cret-pw");
    // The options are given when a client is created, so the corrected password needs a new
    // client.
    const int good = f.createClient(options);
    QCOMPARE(good, 11);
    f.call("connect", {good});
    QVERIFY(f.waitEvents("connect", good));
    // Stopping the broker cuts an established connection. This must be reported as a network error
    // (-8), unlike the broker's own refusal above, which carries its code 5.
    broker.stop();
    QVERIFY(f.waitEvents("closed", good));
    QCOMPARE(f.events("error", good).size(), 1);
    QCOMPARE(f.events("error", good).first().value("message").toMap().value("error"), QVariant(-8));
}

// Runs connect, subscribe, publish and removal with debug logging on, once with the right password
// and once with a wrong one. Both begin with "s3cret", so one search over the whole log covers the
// two.
void tst_MqttClient::passwordNeverLogged()
{
    Broker broker;
    QVERIFY(broker.start(Broker::Password));
    MqttFixture f;
    QVERIFY(f.ok);
    // The switch is global to the process, so its old value is kept and put back after the loop.
    const int debug = wexa_enable_debug;
    wexa_enable_debug = 1;
    for (const char *pass : {"s3cret-pw", "s3cret-bad"}) {
        QVariantMap options = f.options(broker.port);
        options.insert("auth", true);
        options.insert("user", "alice");
        options.insert("pass", pass);
        const int ref = f.createClient(options);
        f.call("connect", {ref});
        // The wrong password ends in "closed", the right one in "connect"; either means that the
        // login is over.
        QVERIFY(f.waitEvents("closed", ref) || f.waitEvents("connect", ref));
        f.call("subscribe", {ref, "a", 1});
        f.call("publish", {ref, "a", "x", 1, false});
        f.settle();
        f.call("removeClient", {ref});
    }
    wexa_enable_debug = debug;
    // Without this check the search below would also pass on a log that had no debug lines to
    // search.
    QVERIFY(WexaTestKit::logCount(4, "mqttcli") > 0); // the debug lines were on
    for (const WexaLogLine &line : WexaTestKit::logs())
        QVERIFY2(!line.text.contains("s3cret"), qPrintable(line.text));
}

// Nothing listens on the port, so the connection is refused: an error must come and no "connect".
// The wait after the error gives a wrong "connect" time to show up.
void tst_MqttClient::refusedPort()
{
    MqttFixture f;
    QVERIFY(f.ok);
    const int ref = f.createClient(f.options(freePort()));
    f.call("connect", {ref});
    QVERIFY(f.waitEvents("error", ref));
    f.settle();
    QCOMPARE(f.events("error", ref).first().value("message"),
             QVariant(QVariantMap{{"error", -8}, {"desc", "Network error"}}));
    QCOMPARE(f.events("connect", ref).size(), 0);
}

void tst_MqttClient::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("CA trusted") << true;
    QTest::newRow("untrusted certificate") << false;
}

void tst_MqttClient::tls()
{
    QFETCH(bool, trusted);
    Broker broker;
    QVERIFY(broker.start(Broker::Tls));
    // The default TLS configuration is shared by the whole process, so it is saved here to be put
    // back.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        // The client options used here carry no CA, so trust is granted through Qt's default
        // configuration. That has to happen before the client connects.
        QSslConfiguration withCa = saved;
        withCa.setCaCertificates(saved.caCertificates() + QSslCertificate::fromPath(broker.caFile()));
        QSslConfiguration::setDefaultConfiguration(withCa);
    }
    MqttFixture f;
    QVERIFY(f.ok);
    const int ref = f.createClient({{"host", "localhost"}, {"port", broker.tlsPort}, {"tls", true}});
    f.call("connect", {ref});
    const bool settled = f.waitEvents(trusted ? "connect" : "error", ref);
    // Restored before the outcome is checked, because a failing QVERIFY returns at once and would
    // leave the broker's CA trusted in the tests that follow.
    QSslConfiguration::setDefaultConfiguration(saved);
    QVERIFY(settled);
    if (trusted) {
        // The subscriber uses the broker's plain port: what the client sent over TLS must come out
        // there.
        Subscriber sub;
        QVERIFY(sub.start(broker.port, "tls"));
        f.call("publish", {ref, "tls", "over tls", 1, false});
        // value(0) yields an empty message when none came, so the comparison fails where at(0)
        // would stop the program.
        QCOMPARE(sub.messages(1).value(0).payload, QByteArray("over tls"));
        QCOMPARE(f.events("error", ref).size(), 0);
    } else {
        QCOMPARE(f.events("error", ref).first().value("message").toMap().value("error"), QVariant(-8));
        QCOMPARE(f.events("connect", ref).size(), 0);
    }
}

void tst_MqttClient::willOnCutConnection()
{
    Broker broker;
    QVERIFY(broker.start());
    // The client reaches the broker through this relay, so cutting it ends the connection without
    // an MQTT DISCONNECT. That is the case in which a broker publishes the will. The subscriber is
    // connected directly and outlives the cut.
    Relay relay;
    QVERIFY(relay.start(broker.port));
    MqttFixture f;
    QVERIFY(f.ok);
    Subscriber sub;
    QVERIFY(sub.start(broker.port, "will/#"));
    QVariantMap options = f.options(relay.port);
    options.insert("will", true);
    options.insert("willtopic", "will/t");
    options.insert("willMsg", "gone");
    options.insert("willQos", 1);
    const int ref = f.createClient(options);
    f.call("connect", {ref});
    QVERIFY(f.waitEvents("connect", ref));
    relay.cut();
    const QList<Received> got = sub.messages(1);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().topic, QStringLiteral("will/t"));
    QCOMPARE(got.first().payload, QByteArray("gone"));
    QCOMPARE(got.first().qos, 1);
    QVERIFY(f.waitEvents("closed", ref));
    QCOMPARE(f.events("error", ref).first().value("message").toMap().value("error"), QVariant(-8));

    // A client that says goodbye leaves no will.
    const int polite = f.createClient(options);
    f.call("connect", {polite});
    QVERIFY(f.waitEvents("connect", polite));
    f.call("disconnect", {polite});
    QVERIFY(f.waitEvents("closed", polite));
    f.settle(500);
    // Still the one will of the cut client: a broker discards the will of a client that sends
    // DISCONNECT.
    QCOMPARE(sub.messages().size(), 1);
}

void tst_MqttClient::deletedClientSendsNothing()
{
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    const int ref = f.connectedClient(broker.port);
    QVERIFY(ref > 0);
    f.call("removeClient", {ref});
    f.settle(500);
    // The one event is the "connect" that connectedClient() waited for; removing the client must
    // not add a "closed" or an error.
    QCOMPARE(f.events(QString(), ref).size(), 1);
    // The client and the store it owns must both be destroyed by now, not merely disconnected.
    QCOMPARE(WEXAObject::liveCount("MqttClient"), 0);
    QCOMPARE(WEXAObject::liveCount("MqttDatabase"), 0);
}

QTEST_MAIN(tst_MqttClient)
#include "tst_mqttclient.moc"
