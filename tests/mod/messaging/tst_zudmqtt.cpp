/*
 * Runs the MQTT module through its script calls, which MqttFixture makes and whose events it
 * collects by client reference: 1 is the shared client, created ones count up from 10. The usual
 * path is sharedConnect, subscribe, then a login command published on "/", which opens the user's
 * msg.db; chat messages published after that are filed there, reported as events and read back
 * through the query calls. Order matters: subscriptions have to stand before anything is
 * published, and the store exists only after a login. The last tests leave the fixture and run
 * whole programs, one of them killed on purpose while it writes.
 */
#include "mqttstorefiller.h"
#include "mqtttestbroker.h"
#include "mqtttestkit.h"

#include <wexalog.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

using namespace MqttTest;

namespace {

// Going through QJsonDocument escapes the text, so a uid that contains quotes still gives valid
// JSON. Equal arguments give equal bytes, which lets a test publish an exact repeat.
QByteArray chat(const QString &uid, int snduid, const QString &content, qint64 ts = 1000)
{
    return QJsonDocument(QJsonObject{{"uid", uid}, {"type", "text"}, {"ts", ts}, {"snduid", snduid},
                                     {"content", content}})
        .toJson(QJsonDocument::Compact);
}

// An event without a body gives an empty map, so a later comparison fails with a message instead
// of crashing.
QVariantMap bodyOf(const QVariantMap &event) { return event.value("message").toMap(); }

// The "message" events of a client but those on "/": a client subscribed
// there also hears its own fetch requests.
QList<QVariantMap> chatEvents(const MqttFixture &f, int ref)
{
    QList<QVariantMap> out;
    const QList<QVariantMap> all = f.events("message", ref);
    for (const QVariantMap &e : all) {
        if (bodyOf(e).value("topic") != QLatin1String("/"))
            out << e;
    }
    return out;
}

// Returns as soon as count events are there and says nothing about further ones. A test that needs
// an exact number settles first and then counts.
bool waitChat(const MqttFixture &f, int ref, int count)
{
    return WexaTestKit::waitFor([&] { return chatEvents(f, ref).size() >= count; }, 10000);
}

// The shared client connected to the broker at port, subscribed to the
// server's topics and logged in as userId. False when a step fails.
bool sharedLoggedIn(MqttFixture &f, quint16 port, int userId)
{
    // The shared client answers to reference 1, which the calls and waits below use.
    f.call("sharedConnect", {f.options(port), QString()});
    if (!f.waitEvents("connect", 1))
        return false;
    f.call("subscribe", {1, "/", 1});
    f.call("subscribe", {1, "/im/#", 1});
    // A login published before the broker knows the subscription could miss the client, so the
    // subscriptions get time to take effect.
    f.settle();
    const QByteArray login =
        "{\"cmd\":\"login\",\"session\":\"s\",\"userid\":" + QByteArray::number(userId) + '}';
    return publish(port, "/", login, 1) && f.waitEvents("logined", 1);
}

// Rows of a query on a store file, read through a connection of our own.
QList<QVariantList> rows(const QString &path, const QString &sql)
{
    QList<QVariantList> out;
    {
        // A named connection leaves the default one alone. The inner block matters: the database
        // and query objects must be gone before removeDatabase(), or Qt warns that the connection
        // is still in use. If opening or querying fails the result is an empty list, so the
        // caller's comparison fails.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    QVariantList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i);
                    out << row;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return out;
}

} // namespace

// The MQTT module as the scripts use it: references, the shared client's
// login on "/", filing and the store queries, against a real mosquitto.
class tst_ZUDMqtt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void references();
    void invalidReferences();
    void storeQueriesWithoutStore();
    void loginFilingAndQueries();
    void loginOnCreatedClientIsAMessage();
    void conversationsApart();
    void leadingMarkKept_data();
    void leadingMarkKept();
    void sharedState();
    void brokerRestart();
    void killedWhileFiling();
    void chatExample();
    void classroomExample();
};

void tst_ZUDMqtt::init()
{
    // QtTest calls init() before each test function and again for each data row, so the id is set
    // before any fixture is built.
    ZUDSetClientUniqueId(QStringLiteral("tst"));
}

void tst_ZUDMqtt::references()
{
    MqttFixture f;
    QVERIFY(f.ok);
    QCOMPARE(f.createClient({}), 10);
    QCOMPARE(f.createClient({}), 11);
    // A removed reference is not given out again: the next client gets 12 although 11 is free, so
    // a script that holds a stale number cannot reach somebody else's client.
    f.call("removeClient", {11});
    QCOMPARE(f.createClient({}), 12);
    QCOMPARE(WEXAObject::liveCount("MqttClient"), 2);
    // Two clients are alive, 10 and 12; 29 more make 31. Reaching that number logs one line but
    // refuses nothing, as the live count below shows.
    for (int i = 0; i < 29; ++i)
        f.createClient({});
    QCOMPARE(WexaTestKit::logCount(2, "mqtt", "too many open client: 31"), 1);
    QCOMPARE(WEXAObject::liveCount("MqttClient"), 31);
    f.settle(100);
    QVERIFY(f.events().isEmpty()); // nothing connects by itself
}

void tst_ZUDMqtt::invalidReferences()
{
    MqttFixture f;
    QVERIFY(f.ok);
    // No shared client exists yet, so reference 1 is as invalid as 7. Each call must come back
    // normally and leave one log line that names the call and the reference.
    f.call("connect", {1});
    f.call("subscribe", {1, "t", 0});
    f.call("publish", {1, "t", "x", 0, false});
    f.call("disconnect", {7});
    f.call("puback", {1, 3});
    f.call("removeClient", {1});
    // Takes no reference, so its line differs from the others.
    f.call("sharedDisconnect");
    f.call("clearPassword", {1});
    for (const char *line : {"connect invalid client: 1", "subscribe invalid client: 1", "publish invalid client: 1",
                             "disconnect invalid client: 7", "puback invalid client: 1",
                             "removeClient invalid client: 1", "sharedDisconnect no client!!!"})
        QVERIFY2(WexaTestKit::logCount(2, "mqtt", line) == 1, line);
    // Even without a shared client the script gets a definite false, not an empty result.
    QCOMPARE(f.call("sharedAutoLogin"), QVariantList{false});
}

void tst_ZUDMqtt::storeQueriesWithoutStore()
{
    MqttFixture f;
    QVERIFY(f.ok);
    // A created client exists but has no store, while 99 is no client at all. The queries must
    // treat both alike.
    const int created = f.createClient({});
    for (int ref : {99, created}) {
        // Scripts can use the results unchecked: a count is 0, a list is an empty list, and the
        // calls that change something return no value.
        QCOMPARE(f.call("getUnreadCount", {ref, QVariantList{"user"}}), QVariantList{0});
        QCOMPARE(f.call("getConversations", {ref, QVariantList{"user"}}), QVariantList{QVariantList()});
        QCOMPARE(f.call("getMessages", {ref, "user", "7", 0, 20}), QVariantList{QVariantList()});
        QCOMPARE(f.call("clearUnread", {ref, "user", "7"}), QVariantList());
        QCOMPARE(f.call("removeConversation", {ref, "user", "7"}), QVariantList());
        QCOMPARE(f.call("updateMessage", {ref, "user", "7", 1, QVariantMap{{"content", "c"}}}), QVariantList());
        QCOMPARE(f.call("removeMessage", {ref, "user", "7", 1}), QVariantList());
        QCOMPARE(f.call("clearMessages", {ref, "user", "7"}), QVariantList());
    }
    // Unlike the connection calls in invalidReferences(), store calls without a store log nothing
    // at this level.
    QCOMPARE(WexaTestKit::logCount(2, "mqtt"), 0);
}

void tst_ZUDMqtt::loginFilingAndQueries()
{
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    // Stands in for the server: an independent subscriber on "/" that sees both the login and what
    // the client sends in answer.
    Subscriber server;
    QVERIFY(server.start(broker.port, "/"));

    f.call("sharedConnect", {f.options(broker.port), "unused"});
    QVERIFY(f.waitEvents("connect", 1));
    f.call("subscribe", {1, "/", 1});
    f.call("subscribe", {1, "/im/#", 1});
    f.settle();

    // The server's login, sent as a retained QoS 1 message.
    const QString dbPath = ZUDGetUserDir(42).absoluteFilePath("msg.db");
    // The file must not exist beforehand, otherwise its presence after the login would prove
    // nothing.
    QVERIFY(!QFile::exists(dbPath));
    QVERIFY(publish(broker.port, "/", "{\"cmd\":\"login\",\"session\":\"sess-1\",\"userid\":42}", 1));
    QVERIFY(f.waitEvents("logined", 1));
    QCOMPARE(f.events("logined", 1).first().value("message"), QVariant("Logined"));
    QVERIFY(QFile::exists(dbPath));
    // The login also hands session and user id to the application's variables, the id as a string
    // although the JSON holds a number.
    RNAppUtils *utils = f.kit.module<RNAppUtils>();
    QCOMPARE(utils->getVar("session"), QVariant("sess-1"));
    QCOMPARE(utils->getVar("userid"), QVariant("42"));
    QList<Received> fetches = server.messages(2); // the login itself, then the fetch request
    QCOMPARE(fetches.size(), 2);
    // The store is new, so there is no last uid and the request carries an empty one.
    QCOMPARE(fetches.at(1).payload, QByteArray("{\"cmd\":\"fetch\",\"uid\":\"\"}"));
    QCOMPARE(fetches.at(1).qos, 0);
    // The state after a login; sharedState() walks through the earlier ones.
    QCOMPARE(f.call("getSharedState"), QVariantList{4});

    // A chat message is filed and reported; sent again (a redelivery) it is
    // filed once and reported once.
    const QByteArray first = chat("q\"1", 7, "hello");
    QVERIFY(publish(broker.port, "/im/user/7", first, 1));
    QVERIFY(publish(broker.port, "/im/user/7", first, 1));
    QVERIFY(waitChat(f, 1, 1));
    // waitChat() was content with the first event. The pause gives a wrong second report the time
    // to arrive before the exact count.
    f.settle(500);
    QList<QVariantMap> messages = chatEvents(f, 1);
    QCOMPARE(messages.size(), 1);
    QVariantMap m = bodyOf(messages.first());
    QCOMPARE(m.value("topic"), QVariant("/im/user/7"));
    // Message ids count from 1 within each conversation, so several first messages in this test
    // carry id 1.
    QCOMPARE(m.value("msgid"), QVariant(qint64(1)));
    // The script gets the payload bytes as published, not a JSON text written anew.
    QCOMPARE(m.value("data").toByteArray(), first);
    QCOMPARE(m.value("qos"), QVariant(1));
    QCOMPARE(m.value("uid"), QVariant(42));
    QVERIFY(m.value("mid").toInt() > 0);

    // A follow notice is filed twice; a group message repeated by its
    // sender is filed once.
    QVERIFY(publish(broker.port, "/im/follow/9", chat("f1", 9, "follows you"), 1));
    // Three events in all: one from before and two for this single notice, under its own topic and
    // under "/im/sys/mysub".
    QVERIFY(waitChat(f, 1, 3));
    messages = chatEvents(f, 1);
    QCOMPARE(bodyOf(messages.at(1)).value("topic"), QVariant("/im/follow/9"));
    QCOMPARE(bodyOf(messages.at(2)).value("topic"), QVariant("/im/sys/mysub"));
    QCOMPARE(bodyOf(messages.at(2)).value("msgid"), QVariant(qint64(1)));
    const QByteArray group = chat("g1", 5, "to the group");
    QVERIFY(publish(broker.port, "/im/sys/group", group, 1));
    QVERIFY(publish(broker.port, "/im/sys/group", group, 1));
    QVERIFY(waitChat(f, 1, 4));
    f.settle(500);
    QCOMPARE(chatEvents(f, 1).size(), 4);
    // Reads the file directly to show that the repeat left no second row. The table name comes
    // from the last two parts of the topic.
    QCOMPARE(rows(dbPath, "SELECT cuid FROM tbmsg_sys_group"), QList<QVariantList>{{"g1"}});

    // Queries and changes from the scripts.
    QCOMPARE(f.call("getUnreadCount", {1, QVariantList{"user", "sys"}}), QVariantList{3});
    QVariantList conversations = f.call("getConversations", {1, QVariantList{"user"}}).value(0).toList();
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(conversations.first().toMap().value("lastmsg"), QVariant("hello"));
    QVariantList page = f.call("getMessages", {1, "user", "7", 0, 20}).value(0).toList();
    QCOMPARE(page.size(), 1);
    QCOMPARE(page.first().toMap().value("uid"), QVariant("q\"1"));
    // The 1 is the message id within user/7, not a row number across the whole store.
    f.call("updateMessage", {1, "user", "7", 1, QVariantMap{{"content", "edited"}}});
    page = f.call("getMessages", {1, "user", "7", 0, 20}).value(0).toList();
    QCOMPARE(page.first().toMap().value("content"), QVariant("edited"));
    f.call("clearUnread", {1, "user", "7"});
    QCOMPARE(f.call("getUnreadCount", {1, QVariantList{"user"}}), QVariantList{0});
    // Both sys conversations were listed until now; removing one must leave mysub in place.
    f.call("removeConversation", {1, "sys", "group"});
    QCOMPARE(f.call("getConversations", {1, QVariantList{"sys"}}).value(0).toList().size(), 1); // mysub
    f.call("removeMessage", {1, "sys", "mysub", 1});
    QCOMPARE(f.call("getMessages", {1, "sys", "mysub", 0, 20}).value(0).toList().size(), 0);
    f.call("clearMessages", {1, "user", "7"});
    QCOMPARE(f.call("getMessages", {1, "user", "7", 0, 20}).value(0).toList().size(), 0);

    // A second login asks for what came after the last uid; the uid that a
    // peer chose cannot change the request.
    QVERIFY(publish(broker.port, "/im/user/8", chat("x\",\"cmd\":\"drop", 8, "evil"), 1));
    // Has to be filed before the second login, since its uid is the one the next request must
    // carry.
    QVERIFY(waitChat(f, 1, 5));
    // This time the user id is a string, where the first login had a number; both forms name user
    // 42.
    QVERIFY(publish(broker.port, "/", "{\"cmd\":\"login\",\"session\":\"sess-2\",\"userid\":\"42\"}", 1));
    QVERIFY(f.waitEvents("logined", 1, 2));
    // The subscriber has now seen login, fetch, login, fetch, so the new request is at index 3.
    fetches = server.messages(4);
    QCOMPARE(fetches.size(), 4);
    // The quotes inside the uid arrive escaped. Pasted in raw, they would end the string and add a
    // second "cmd" to the object; the parsed values below confirm that it still holds one command
    // and one uid.
    QCOMPARE(fetches.at(3).payload, QByteArray("{\"cmd\":\"fetch\",\"uid\":\"x\\\",\\\"cmd\\\":\\\"drop\"}"));
    const QJsonObject fetch = QJsonDocument::fromJson(fetches.at(3).payload).object();
    QCOMPARE(fetch.value("cmd").toString(), QStringLiteral("fetch"));
    QCOMPARE(fetch.value("uid").toString(), QStringLiteral("x\",\"cmd\":\"drop"));
    QCOMPARE(utils->getVar("session"), QVariant("sess-2"));

    // Another command on "/" is an ordinary message there.
    QVERIFY(publish(broker.port, "/", "{\"cmd\":\"kick\"}", 0));
    // The client also hears its own fetch requests on "/", so the test looks for the content and
    // not for a number of events.
    QVERIFY(WexaTestKit::waitFor([&] {
        const QList<QVariantMap> all = f.events("message", 1);
        return !all.isEmpty() && bodyOf(all.last()).value("data").toByteArray().contains("kick");
    }));
    QCOMPARE(bodyOf(f.events("message", 1).last()).value("topic"), QVariant("/"));
    // Id 0 marks a message that was reported without being filed.
    QCOMPARE(bodyOf(f.events("message", 1).last()).value("msgid"), QVariant(qint64(0)));

    // The file is a plain SQLite file that the sqlite3 tool reads.
    f.call("sharedConnect", {f.options(broker.port), QString()}); // closes the old store
    QProcess sqlite;
    sqlite.start("sqlite3", {dbPath, "PRAGMA integrity_check; SELECT count(*) FROM tbconvers;"});
    QVERIFY(sqlite.waitForFinished(Wait));
    // Five conversations: user/7, user/8, follow/9, sys/mysub and sys/group. The removed group
    // still has its row, so removing hides a conversation and does not delete its entry.
    QCOMPARE(sqlite.readAllStandardOutput(), QByteArray("ok\n5\n"));
}

// Through the shared client and the broker: conversations whose names
// differ in letter case or in where "_" falls keep their own messages, a
// removed conversation takes its messages along, and a payload with a
// value of another kind is neither filed nor reported.
void tst_ZUDMqtt::conversationsApart()
{
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    QVERIFY(sharedLoggedIn(f, broker.port, 43));

    // Chosen to collide: SQLite ignores letter case in table names, so "user" and "USER" would
    // share a table, and joining the parts with "_" turns both a_b/c and a/b_c into a_b_c.
    const QStringList topics{"/im/user/42", "/im/USER/42", "/im/a_b/c", "/im/a/b_c"};
    // All four carry the uid "m1". A repeat is recognised within one conversation, so each of them
    // must be filed.
    for (const QString &topic : topics)
        QVERIFY(publish(broker.port, topic, chat("m1", 42, "on " + topic), 1));
    // Each payload has one field of the wrong kind: a fractional sender, a time as string and as
    // boolean, a sender as string, a number as uid and a number as type.
    for (const char *bad : {R"({"uid":"k1","type":"text","ts":1000,"snduid":7.5})",
                            R"({"uid":"k2","type":"text","ts":"1000","snduid":7})",
                            R"({"uid":"k3","type":"text","ts":true,"snduid":7})",
                            R"({"uid":"k4","type":"text","ts":1000,"snduid":"7"})",
                            R"({"uid":5,"type":"text","ts":1000,"snduid":7})",
                            R"({"uid":"k6","type":6,"ts":1000,"snduid":7})"})
        QVERIFY(publish(broker.port, "/im/user/42", bad, 1));
    // The last one comes after all the others: the client has had them all.
    QVERIFY(publish(broker.port, "/im/user/42", chat("m2", 42, "last"), 1));
    // Waits for the closing message and not for a number of events; a bad payload reported by
    // mistake then shows up in the list below.
    QVERIFY(WexaTestKit::waitFor([&] {
        const QList<QVariantMap> all = chatEvents(f, 1);
        return !all.isEmpty() && bodyOf(all.last()).value("data").toByteArray().contains("last");
    }));
    QStringList reported;
    for (const QVariantMap &e : chatEvents(f, 1))
        reported << bodyOf(e).value("topic").toString() + " " + bodyOf(e).value("msgid").toString();
    // The last message in user/42 gets id 2, so the six refused payloads did not use up any
    // numbers either.
    QCOMPARE(reported, QStringList({"/im/user/42 1", "/im/USER/42 1", "/im/a_b/c 1", "/im/a/b_c 1", "/im/user/42 2"}));

    // Gives "uid content" for each message in the order of the query, which is newest first.
    const auto listed = [&](const QString &type, const QString &target) {
        QStringList out;
        for (const QVariant &m : f.call("getMessages", {1, type, target, 0, 20}).value(0).toList())
            out << m.toMap().value("uid").toString() + " " + m.toMap().value("content").toString();
        return out;
    };
    QCOMPARE(listed("user", "42"), QStringList({"m2 last", "m1 on /im/user/42"}));
    QCOMPARE(listed("USER", "42"), QStringList({"m1 on /im/USER/42"}));
    QCOMPARE(listed("a_b", "c"), QStringList({"m1 on /im/a_b/c"}));
    QCOMPARE(listed("a", "b_c"), QStringList({"m1 on /im/a/b_c"}));
    // Two in user/42 and one in each of the other three.
    QCOMPARE(f.call("getUnreadCount", {1, QVariantList{"user", "USER", "a_b", "a"}}), QVariantList{5});

    // Clears one conversation of each colliding pair. With a shared table its partner would be
    // emptied too, which the four checks below would show.
    f.call("clearMessages", {1, "USER", "42"});
    f.call("clearMessages", {1, "a", "b_c"});
    QCOMPARE(listed("USER", "42"), QStringList());
    QCOMPARE(listed("a", "b_c"), QStringList());
    QCOMPARE(listed("user", "42"), QStringList({"m2 last", "m1 on /im/user/42"}));
    QCOMPARE(listed("a_b", "c"), QStringList({"m1 on /im/a_b/c"}));

    // A removed conversation goes with its messages; the others stay.
    f.call("removeConversation", {1, "user", "42"});
    QCOMPARE(listed("user", "42"), QStringList());
    QCOMPARE(f.call("getConversations", {1, QVariantList{"user"}}).value(0).toList(), QVariantList());
    QCOMPARE(f.call("getConversations", {1, QVariantList{"USER"}}).value(0).toList().size(), 1);
    // Only a_b/c still has an unread message: user/42 was removed and the other two were cleared.
    QCOMPARE(f.call("getUnreadCount", {1, QVariantList{"user", "USER", "a_b", "a"}}), QVariantList{1});
    const QString dbPath = ZUDGetUserDir(43).absoluteFilePath("msg.db");
    // The removal empties the table but keeps it, so all four message tables are still counted in
    // the next query.
    QCOMPARE(rows(dbPath, "SELECT count(*) FROM tbmsg_user_42"), QList<QVariantList>{{0}});
    QCOMPARE(rows(dbPath, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'tbmsg%'"),
             QList<QVariantList>{{4}});
    // The refused payloads are passed over without a log line at this level.
    QCOMPARE(WexaTestKit::logCount(2, "mqtt"), 0);
}

void tst_ZUDMqtt::loginOnCreatedClientIsAMessage()
{
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    // A created client with a number of its own, not the shared one; only the shared client treats
    // a login as a command.
    const int ref = f.connectedClient(broker.port);
    QVERIFY(ref > 0);
    f.call("subscribe", {ref, "/", 1});
    f.settle();
    const QByteArray login = "{\"cmd\":\"login\",\"session\":\"s\",\"userid\":5}";
    QVERIFY(publish(broker.port, "/", login, 1)); // a created client has no store: dropped
    QVERIFY(publish(broker.port, "/", login, 0));
    QVERIFY(f.waitEvents("message", ref));
    f.settle(300);
    // Two logins were published and one event came: the QoS 1 copy needs filing and is dropped,
    // the QoS 0 copy is passed on as plain data.
    QCOMPARE(f.events("message", ref).size(), 1);
    QCOMPARE(bodyOf(f.events("message", ref).first()).value("data").toByteArray(), login);
    QCOMPARE(f.events("logined").size(), 0);
    // The session variable stays unset, so a login sent to a created client does not log the
    // application in.
    QVERIFY(!f.kit.module<RNAppUtils>()->getVar("session").isValid());
}

// A topic and a payload that begin with U+FEFF (EF BB BF) reach the script
// as they were published: MQTT has a receiver keep the mark of a topic, and
// a payload is bytes.
void tst_ZUDMqtt::leadingMarkKept_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    const QChar mark(0xfeff);
    QTest::newRow("mark before a topic and a payload")
        << mark + QStringLiteral("in/mark") << QByteArray("\xef\xbb\xbfx");
    // Code that strips one leading mark would leave the second here, and would turn the lone mark
    // of the next row into an empty topic.
    QTest::newRow("two marks") << QString(mark) + mark + QStringLiteral("in") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf");
    QTest::newRow("a mark alone") << QString(mark) << QByteArray("\xef\xbb\xbf");
}

void tst_ZUDMqtt::leadingMarkKept()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    // Retained: the broker hands it over at the subscription, whenever that
    // comes. QoS 0: a created client files nothing, and drops what it
    // cannot file.
    QVERIFY(publish(broker.port, topic, payload, 0, true));
    const int ref = f.connectedClient(broker.port);
    QVERIFY(ref > 0);
    // The wildcard matches the topic whatever it begins with, so the mark is tested in the
    // delivery alone and not in the subscription as well.
    f.call("subscribe", {ref, "#", 0});
    QVERIFY(f.waitEvents("message", ref));
    const QVariantMap m = bodyOf(f.events("message", ref).first());
    QCOMPARE(m.value("retain"), QVariant(true));
    QCOMPARE(m.value("topic").toString(), topic);
    // A mark is invisible in printed text; the lengths make its loss readable in a failure.
    QCOMPARE(m.value("topic").toString().size(), topic.size());
    QCOMPARE(m.value("data").toByteArray(), payload);
}

// Follows the state number through a session: 0 without a shared client, 2 once connected and 4
// after a login.
void tst_ZUDMqtt::sharedState()
{
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    QCOMPARE(f.call("getSharedState"), QVariantList{0});
    f.call("sharedConnect", {f.options(broker.port), QString()});
    QVERIFY(f.waitEvents("connect", 1));
    QCOMPARE(f.call("getSharedState"), QVariantList{2});
    // With QoS 0 instead of the 1 used elsewhere, the login is still recognised.
    f.call("subscribe", {1, "/", 0});
    f.settle();
    QVERIFY(publish(broker.port, "/", "{\"cmd\":\"login\",\"session\":\"s\",\"userid\":3}", 0));
    QVERIFY(f.waitEvents("logined", 1));
    QCOMPARE(f.call("getSharedState"), QVariantList{4});
    f.call("sharedDisconnect");
    QVERIFY(f.waitEvents("closed", 1));
    // Closing the connection does not undo the login, so the state stays at 4 and the same client
    // can connect again.
    QCOMPARE(f.call("getSharedState"), QVariantList{4});
    f.call("connect", {1});
    // The last argument is the total number of events since the fixture began, so this waits for
    // the second "connect".
    QVERIFY(f.waitEvents("connect", 1, 2));

    // A new shared client: the old one goes without "closed".
    const int closedBefore = f.events("closed", 1).size();
    f.call("sharedConnect", {f.options(broker.port), QString()});
    QVERIFY(f.waitEvents("connect", 1, 3));
    // The replacement starts without a login, so the state falls back from 4 to 2.
    QCOMPARE(f.call("getSharedState"), QVariantList{2});
    // Leaves time for a late "closed" of the old client; without it the unchanged count would
    // prove little.
    f.settle(300);
    QCOMPARE(f.events("closed", 1).size(), closedBefore);
    // The old client object is gone and not merely disconnected.
    QCOMPARE(WEXAObject::liveCount("MqttClient"), 1);
}

void tst_ZUDMqtt::brokerRestart()
{
    Broker broker;
    QVERIFY(broker.start());
    MqttFixture f;
    QVERIFY(f.ok);
    QVERIFY(sharedLoggedIn(f, broker.port, 9));
    QVERIFY(publish(broker.port, "/im/user/2", chat("before", 2, "one"), 1));
    QVERIFY(waitChat(f, 1, 1));

    QVERIFY(broker.restart());
    QVERIFY(f.waitEvents("closed", 1));
    // The loss of the broker gives one error in addition to "closed".
    QCOMPARE(f.events("error", 1).size(), 1);
    QCOMPARE(f.events("connect", 1).size(), 1); // no reconnection by itself

    // Reconnecting is left to the script, on the same reference and without a new login.
    f.call("connect", {1});
    QVERIFY(f.waitEvents("connect", 1, 2));
    // The subscription is made again on the new connection. "/" is left out, as no further login
    // is needed.
    f.call("subscribe", {1, "/im/#", 1});
    f.settle();
    QVERIFY(publish(broker.port, "/im/user/2", chat("after", 2, "two", 2000), 1));
    QVERIFY(waitChat(f, 1, 2));
    // The numbering goes on from the message filed before the restart, so the store outlived the
    // lost connection.
    QCOMPARE(bodyOf(chatEvents(f, 1).last()).value("msgid"), QVariant(qint64(2)));
    const QVariantList page = f.call("getMessages", {1, "user", "2", 0, 20}).value(0).toList();
    QCOMPARE(page.size(), 2);
    // Newest first, so the message from before the restart is the second entry.
    QCOMPARE(page.at(1).toMap().value("uid"), QVariant("before"));
    QCOMPARE(f.call("getSharedState"), QVariantList{4});
}

// Lets another process fill a store, kills it in the middle of the work and checks that the file
// is intact and that its tables agree with each other. A separate process is needed because kill()
// allows it no closing or flushing.
void tst_ZUDMqtt::killedWhileFiling()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("msg.db");
    QProcess filler;
    filler.start(QStringLiteral(MQTT_STORE_FILLER), {path});
    QVERIFY(filler.waitForStarted(Wait));
    // Killed once it is well under way, at no particular statement.
    QVERIFY(QTest::qWaitFor([&] { return filler.readAllStandardOutput().contains("300\n"); }, 60000));
    // Between 50 and 249 ms more, so the kill lands at a different point on each run.
    QTest::qWait(QRandomGenerator::global()->bounded(50, 250));
    filler.kill();
    QVERIFY(filler.waitForFinished(Wait));

    QProcess sqlite;
    // The check is made by the sqlite3 tool, apart from the code that wrote the file.
    sqlite.start("sqlite3", {path, "PRAGMA integrity_check;"});
    QVERIFY(sqlite.waitForFinished(Wait));
    QCOMPARE(sqlite.readAllStandardOutput(), QByteArray("ok\n"));

    // Every message is whole and counted: its conversation's unread count
    // and last message match its table, and the last uid is a stored one.
    qint64 total = 0;
    qint64 newest = 0;
    for (int target = 0; target < 3; ++target) {
        const QString table = QStringLiteral("tbmsg_user_%1").arg(target);
        const QList<QVariantList> stored = rows(path, "SELECT nseq, cuid, ccontent FROM " + table + " ORDER BY nseq");
        QVERIFY(!stored.isEmpty());
        for (const QVariantList &row : stored) {
            // The uid is a letter and the message's running number: "u301" gives 301. The expected
            // content is computed from that number, so a half-written or mixed-up row is noticed.
            const qint64 n = row.at(1).toString().mid(1).toLongLong();
            QCOMPARE(row.at(2).toString(), mqttFillerContent(n));
            newest = qMax(newest, n);
        }
        const QList<QVariantList> conversation =
            rows(path, QStringLiteral("SELECT nunread, nlastmsgid, clastmsg FROM tbconvers WHERE ctopic = '/im/user/%1'")
                           .arg(target));
        QCOMPARE(conversation.size(), 1);
        // Nothing was marked as read, so the unread count must equal the number of rows. A
        // difference would mean that the message and its count were not written together.
        QCOMPARE(conversation.first().at(0).toLongLong(), qint64(stored.size()));
        // Rows are sorted by nseq, so the last one must be the message the conversation names as
        // its latest; the next line compares its text.
        QCOMPARE(conversation.first().at(1), stored.last().at(0));
        QCOMPARE(conversation.first().at(2), stored.last().at(2));
        total += stored.size();
    }
    QVERIFY(total >= 300);
    // The numbers run from 1 across the three conversations. With 140, 140 and 139 rows, for
    // example, the total is 419, and the highest number must be 419 as well; a lost message would
    // make the total smaller.
    QCOMPARE(total, newest); // no gap: nothing lost in the middle
    // The remembered uid must belong to the newest stored message. If it were ahead of the tables,
    // a fetch based on it would skip messages.
    QCOMPARE(rows(path, "SELECT cval FROM tbglobal WHERE ckey = 'msguid'"),
             QList<QVariantList>{{QStringLiteral("u%1").arg(newest)}});
}

// Runs the example script in the real host program, as a user would, and holds it to its printed
// output.
void tst_ZUDMqtt::chatExample()
{
    Broker broker;
    QVERIFY(broker.start());
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the program's data to a temporary directory, so the run touches no real user's files;
    // the last check finds the store there.
    env.insert("WEXA_DATA_DIR", data.path());
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(WEXA_HOST_PROGRAM),
               {"--load", "vomod", "--timeout", "60", QStringLiteral(MQTT_EXAMPLES "/chat.js"), "127.0.0.1",
                QString::number(broker.port)});
    // Longer than the 60 seconds given to the host, so a hanging script is ended by the host and
    // its output can still be shown.
    QVERIFY(host.waitForFinished(90000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitCode() == 0, qPrintable(out + err));
    const QStringList expected{
        "shared client connected",
        "logged in as user 42",
        "server got a fetch request",
        "received on /im/user/42: hello from chat.js",
        "conversation user/42: unread 1, last: hello from chat.js",
        "message 1 from 42: hello from chat.js",
    };
    // The whole output in order: an extra, missing or misplaced line fails the test.
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), expected);
    // A script can finish with the right lines and still have caused warnings, so the module's log
    // tag must not appear on stderr.
    QVERIFY2(!err.contains("W/mqtt"), qPrintable(err));
    QVERIFY(QFile::exists(data.filePath("users/42/msg.db")));
}

// The classroom example with the test's broker: its chat line logs in and
// shows the teacher's message as it comes back through the broker.
void tst_ZUDMqtt::classroomExample()
{
#ifndef MQTT_WITH_VOGUI
    // Marks the test as skipped in the report, so a build without this part does not look as if
    // the example had passed.
    QSKIP("libvogui is not part of this build");
#else
    Broker broker;
    QVERIFY(broker.start());
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WEXA_DATA_DIR", data.path());
    host.setProcessEnvironment(env);
    // Unlike the chat example, this one is started without a "--load" option.
    host.start(QStringLiteral(WEXA_HOST_PROGRAM), {"--timeout", "60", QStringLiteral(MQTT_EXAMPLES "/classroom.js"),
                                                   "127.0.0.1", QString::number(broker.port)});
    QVERIFY(host.waitForFinished(90000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitCode() == 0, qPrintable(out + err));
    // Only certain lines are required and their order is left open, except for the last one; that
    // must be "done", which shows that the script reached its end.
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("board: lesson loaded, 3 pages")), qPrintable(out));
    // The port in the line proves that the script used the broker passed on its command line.
    QVERIFY2(lines.contains(QStringLiteral("chat: logged in through 127.0.0.1:%1").arg(broker.port)), qPrintable(out));
    QVERIFY2(lines.contains(QStringLiteral("chat: received \"Good morning, class!\"")), qPrintable(out));
    QCOMPARE(lines.last(), QStringLiteral("done"));
    QVERIFY2(!err.contains("W/mqtt"), qPrintable(err));
#endif
}

QTEST_MAIN(tst_ZUDMqtt)
#include "tst_zudmqtt.moc"
