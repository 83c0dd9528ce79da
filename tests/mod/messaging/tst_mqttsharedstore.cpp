// Two programs of one user on one message store, both hearing the same
// messages from a real broker: each runs wexa-host with
// mqttstoreprogram.js, connected through a relay of the test's own that
// watches what the program acknowledges.

#include "messaging/mqttdatabase.h"

#include "mqttearlierstore.h"
#include "mqtttestbroker.h"
#include "mqttwritelock.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtSql/QSqlError>
#include <QtSql/QSqlRecord>

#include <signal.h>

#include <memory>

using namespace MqttTest;

namespace {

const int UserId = 42;
const QStringList Conversations{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
// How long a round may take to come to its end on a loaded machine with
// the sanitizers.
const int RoundWait = 120000;

QByteArray chat(const QString &uid, qint64 ts)
{
    return QJsonDocument(QJsonObject{{"uid", uid}, {"type", "text"}, {"ts", ts}, {"snduid", 7},
                                     {"content", QStringLiteral("content of ") + uid}})
        .toJson(QJsonDocument::Compact);
}

// The MQTT packets in a stream of bytes, whole ones as they complete.
class PacketReader
{
public:
    void add(const QByteArray &data) { m_buffer += data; }
    bool next(quint8 *header, QByteArray *body)
    {
        int length = 0;
        int shift = 0;
        int pos = 1;
        for (;; ++pos) {
            if (pos >= m_buffer.size() || pos > 4)
                return false;
            const quint8 byte = quint8(m_buffer.at(pos));
            length |= (byte & 0x7f) << shift;
            shift += 7;
            if (!(byte & 0x80))
                break;
        }
        if (m_buffer.size() < pos + 1 + length)
            return false;
        *header = quint8(m_buffer.at(0));
        *body = m_buffer.mid(pos + 1, length);
        m_buffer.remove(0, pos + 1 + length);
        return true;
    }

private:
    QByteArray m_buffer;
};

quint16 idAt(const QByteArray &body, int pos)
{
    return quint16((quint8(body.at(pos)) << 8) | quint8(body.at(pos + 1)));
}

// Reads the store file through a connection of the test's own.
class StoreReader
{
public:
    explicit StoreReader(const QString &path) : m_path(path) {}
    ~StoreReader()
    {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name());
    }
    // Whether the chat message uid of conversation target is stored (false
    // when the store cannot tell).
    bool holds(const QString &target, const QString &uid)
    {
        // A read may meet the recovery of the log after a killed writer:
        // asked again a little later.
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            bool ok = false;
            const QList<QVariantList> rows =
                all(QStringLiteral("SELECT count(*) FROM tbmsg_user_%1 WHERE cuid = ?").arg(target), {uid}, &ok);
            if (ok || clock.elapsed() > 10000)
                return rows.value(0).value(0).toInt() == 1;
            QThread::msleep(10);
        }
    }
    // The uids of the chat messages stored, each as often as it is stored.
    QStringList uids()
    {
        QStringList out;
        for (const QString &target : Conversations) {
            for (const QVariantList &row : all(QStringLiteral("SELECT cuid FROM tbmsg_user_%1").arg(target)))
                out << row.value(0).toString();
        }
        return out;
    }
    // The rows of a query; ok, when given, is false when the store was busy
    // and may answer otherwise later.
    QList<QVariantList> all(const QString &sql, const QVariantList &values = QVariantList(), bool *ok = nullptr)
    {
        QList<QVariantList> rows;
        if (ok)
            *ok = true;
        if (!m_db.isOpen()) {
            if (!QFile::exists(m_path))
                return rows;
            m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
            m_db.setDatabaseName(m_path);
            if (!m_db.open())
                return rows;
        }
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec()) {
            // Only a busy store (SQLite's 5 and 6) may answer otherwise later.
            const int code = query.lastError().nativeErrorCode().toInt();
            if (ok)
                *ok = code != 5 && code != 6;
            return rows;
        }
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            rows << row;
        }
        return rows;
    }
    QVariantList one(const QString &sql, const QVariantList &values = QVariantList())
    {
        return all(sql, values).value(0);
    }

private:
    static QString name() { return QStringLiteral("reader"); }
    QString m_path;
    QSqlDatabase m_db;
};

// One program: wexa-host running mqttstoreprogram.js, connected to the
// broker through a relay that checks each of its acknowledgements: the chat
// message it acknowledges must be in the store by then.
class Program
{
public:
    Program(int number, quint16 brokerPort, const QString &dataDir, StoreReader *store)
        : m_number(number), m_store(store)
    {
        m_relay.start(brokerPort);
        m_relay.tap = [this](QTcpSocket *, bool fromClient, const QByteArray &data) { watch(fromClient, data); };
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WEXA_DATA_DIR"), dataDir);
        m_host.setProcessEnvironment(env);
        // MQTT_STORE_HOST runs them with another build's host (and its libraries).
        m_host.start(qEnvironmentVariable("MQTT_STORE_HOST", QStringLiteral(WEXA_HOST_PROGRAM)),
                     {"--load", "vomod", "--timeout", "300", QStringLiteral(MQTT_STORE_PROGRAM),
                      QString::number(m_relay.port), QStringLiteral("store-program-%1").arg(number)});
    }
    ~Program()
    {
        if (m_host.state() != QProcess::NotRunning) {
            m_host.kill();
            m_host.waitForFinished(Wait);
        }
    }

    // Lines the program printed so far that begin with prefix.
    QStringList lines(const QString &prefix)
    {
        read();
        QStringList out;
        for (const QString &line : qAsConst(m_lines)) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }
    // The uids of the chat messages it reported.
    QStringList reported()
    {
        QStringList out;
        for (const QString &line : lines(QStringLiteral("message ")))
            out << line.section(QLatin1Char(' '), 3, 3);
        return out;
    }
    QString errors()
    {
        read();
        return QString::fromUtf8(m_errors);
    }
    void kill()
    {
        ::kill(pid_t(m_host.processId()), SIGKILL);
        m_host.waitForFinished(Wait);
        m_killed = true;
    }
    bool killed() const { return m_killed; }
    // The relay lives on the test's thread: its events go on meanwhile.
    bool ended()
    {
        (void)QTest::qWaitFor([this] { return m_host.state() == QProcess::NotRunning; }, Wait);
        return m_host.state() == QProcess::NotRunning && m_host.exitStatus() == QProcess::NormalExit;
    }
    int exitCode() const { return m_host.exitCode(); }
    QString name() const { return QStringLiteral("program %1").arg(m_number); }

    // Chat uids sent to the program, acknowledged by it, and acknowledged
    // while not stored.
    QSet<QString> delivered;
    QSet<QString> acked;
    QStringList ackedUnstored;

private:
    void read()
    {
        m_output += m_host.readAllStandardOutput();
        m_errors += m_host.readAllStandardError();
        int end;
        while ((end = m_output.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_output.left(end));
            m_output.remove(0, end + 1);
        }
    }
    void watch(bool fromClient, const QByteArray &data)
    {
        PacketReader &reader = fromClient ? m_fromClient : m_toClient;
        reader.add(data);
        quint8 header = 0;
        QByteArray body;
        while (reader.next(&header, &body)) {
            const int type = header >> 4;
            const int qos = (header >> 1) & 3;
            if (!fromClient && type == 3 && qos > 0) {
                const int topicLength = idAt(body, 0);
                const QString topic = QString::fromUtf8(body.mid(2, topicLength));
                const quint16 id = idAt(body, 2 + topicLength);
                const QJsonObject payload = QJsonDocument::fromJson(body.mid(4 + topicLength)).object();
                m_inflight.insert(id, {topic, payload.value("uid").toString()});
                delivered.insert(payload.value("uid").toString());
            } else if (fromClient && type == 4) {
                const QStringList message = m_inflight.take(idAt(body, 0));
                if (message.size() != 2 || !message.at(0).startsWith(QLatin1String("/im/user/")))
                    continue;
                acked.insert(message.at(1));
                if (!m_store->holds(message.at(0).section(QLatin1Char('/'), 3, 3), message.at(1)))
                    ackedUnstored << message.at(1);
            }
        }
    }

    int m_number;
    StoreReader *m_store;
    Relay m_relay;
    QProcess m_host;
    QByteArray m_output;
    QByteArray m_errors;
    QStringList m_lines;
    bool m_killed = false;
    PacketReader m_fromClient;
    PacketReader m_toClient;
    QHash<quint16, QStringList> m_inflight;
};

// Publishes lines, one message each, with QoS 1 on topic through
// mosquitto_pub; running until finish() says it is done.
class Publisher
{
public:
    void start(quint16 port, const QString &topic, const QByteArrayList &payloads)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("mosquitto_pub"), {"-V", "mqttv31", "-h", "127.0.0.1", "-p",
                                                           QString::number(port), "-t", topic, "-q", "1", "-l"});
        m_process.waitForStarted(Wait);
        m_process.write(payloads.join('\n') + '\n');
        m_process.closeWriteChannel();
    }
    bool finish()
    {
        (void)QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, Wait);
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

QString storePath(const QTemporaryDir &data)
{
    return data.filePath(QStringLiteral("users/%1/msg.db").arg(UserId));
}

// Publishes "ctl/ping" until every program still running answers it.
bool answered(QList<Program *> programs, quint16 port, const QString &text)
{
    return QTest::qWaitFor([&] {
        if (!publish(port, QStringLiteral("ctl/ping"), text.toUtf8(), 0))
            return false;
        return QTest::qWaitFor([&] {
            for (Program *p : programs) {
                if (!p->killed() && !p->lines("pong " + text).size())
                    return false;
            }
            return true;
        }, 1000);
    }, RoundWait);
}

} // namespace

// Two programs logged in to one store.
struct ProgramPair
{
    QTemporaryDir data;
    std::unique_ptr<StoreReader> store;
    std::unique_ptr<Program> first;
    std::unique_ptr<Program> second;
    // The store's write lock as the test holds it, let go before the
    // programs go.
    std::unique_ptr<WriteLockHolder> holder;
    QList<Program *> both() const { return {first.get(), second.get()}; }
    // Their reports together.
    QStringList reported() const { return first->reported() + second->reported(); }
    // Whether both acknowledged the chat message uid.
    bool ackedByBoth(const QString &uid) const { return first->acked.contains(uid) && second->acked.contains(uid); }
};

class tst_MqttSharedStore : public QObject
{
    Q_OBJECT
public:
    enum Layout { NewStore, CurrentLayout, EarlierLayout };
    Q_ENUM(Layout)

private Q_SLOTS:
    void initTestCase();
    void bothHearEveryMessage_data();
    void bothHearEveryMessage();
    void storeHeldBriefly();
    void storeHeldPastTheWait();

private:
    bool prepare(const QTemporaryDir &data, Layout layout);
    bool loggedIn(ProgramPair &pair);
    bool sentWhileHeld(ProgramPair &pair, const QString &uid);
    Broker m_broker;
};

void tst_MqttSharedStore::initTestCase()
{
    QVERIFY(m_broker.start());
}

bool tst_MqttSharedStore::prepare(const QTemporaryDir &data, Layout layout)
{
    if (!data.isValid() || !QDir(data.path()).mkpath(QStringLiteral("users/%1").arg(UserId)))
        return false;
    const QString path = storePath(data);
    if (layout == EarlierLayout) {
        // Conversations that shared a table, and a crowded one: its upgrade
        // takes a while, as the messages come.
        QList<QStringList> messages{{"/im/a_b/c", "x1", "of a_b"}, {"/im/a/b_c", "y1", "of a"},
                                    {"/im/user/1", "old1", "before"}};
        for (int i = 0; i < 2000; ++i)
            messages.append({"/im/a_b/c", QStringLiteral("bulk%1").arg(i), QStringLiteral("bulk %1").arg(i)});
        return writeEarlierStore(path, messages);
    }
    if (layout == CurrentLayout) {
        MqttDatabase store;
        return store.open(path) && store.addMessage("/im/user/1", chat("old1", 1)) > 0;
    }
    return true;
}

void tst_MqttSharedStore::bothHearEveryMessage_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<bool>("killOne");
    QTest::newRow("new store") << NewStore << false;
    QTest::newRow("current layout") << CurrentLayout << false;
    QTest::newRow("earlier layout") << EarlierLayout << false;
    QTest::newRow("current layout, one killed mid-write") << CurrentLayout << true;
    QTest::newRow("earlier layout, one killed mid-write") << EarlierLayout << true;
}

// Both programs log in to the store at once (the first open makes or
// upgrades it) and hear the same messages from three senders at once:
// every message ends in the store once, is reported by one of them, and
// is acknowledged by each only once it is in the store. One of them killed
// in the middle leaves the other to store the rest.
void tst_MqttSharedStore::bothHearEveryMessage()
{
    QFETCH(Layout, layout);
    QFETCH(bool, killOne);
    const int rounds = 3;
    const int perConversation = 100;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir data;
        QVERIFY(prepare(data, layout));
        StoreReader store(storePath(data));
        Program first(1, m_broker.port, data.path(), &store);
        Program second(2, m_broker.port, data.path(), &store);
        QList<Program *> programs{&first, &second};
        QVERIFY(answered(programs, m_broker.port, QStringLiteral("ready%1").arg(round)));

        QVERIFY(publish(m_broker.port, "/", "{\"cmd\":\"login\",\"session\":\"s\",\"userid\":42}", 1));
        QStringList sent;
        // In two halves from three senders at once; one program may be
        // killed as the first half is being filed, the second then comes to
        // the other alone.
        for (int half = 0; half < 2; ++half) {
            Publisher senders[3];
            for (int c = 0; c < Conversations.size(); ++c) {
                QByteArrayList payloads;
                for (int i = half * perConversation / 2; i < (half + 1) * perConversation / 2; ++i) {
                    const QString uid = QStringLiteral("r%1c%2m%3").arg(round).arg(c + 1).arg(i);
                    payloads << chat(uid, 1000 + i);
                    sent << uid;
                }
                senders[c].start(m_broker.port, "/im/user/" + Conversations.at(c), payloads);
            }
            if (killOne && half == 0) {
                // The one that files first, in the middle of its writes.
                QVERIFY(QTest::qWaitFor([&] { return !first.reported().isEmpty() || !second.reported().isEmpty(); },
                                        RoundWait));
                (first.reported().isEmpty() ? second : first).kill();
            }
            for (Publisher &sender : senders)
                QVERIFY(sender.finish());
        }

        // Done when each program still running has acknowledged every
        // message and the messages are all reported; the store then holds
        // them all.
        const QSet<QString> all(sent.begin(), sent.end());
        const bool done = QTest::qWaitFor([&] {
            for (Program *p : programs) {
                if (!p->killed() && p->acked != all)
                    return false;
            }
            const QStringList stored = store.uids();
            return QSet<QString>(stored.begin(), stored.end()).contains(all);
        }, RoundWait);
        // What a killed program stored and had not reported yet is reported
        // by neither: the other finds it stored.
        QStringList reported = first.reported() + second.reported();
        QVERIFY(QTest::qWaitFor([&] {
            reported = first.reported() + second.reported();
            return killOne || reported.size() >= sent.size();
        }, done ? RoundWait : 0));

        const QString context = QStringLiteral("round %1: ").arg(round);
        QStringList stored = store.uids();
        QStringList lost;
        for (const QString &uid : qAsConst(sent)) {
            if (!stored.contains(uid))
                lost << uid;
        }
        QVERIFY2(lost.isEmpty(), qPrintable(context + "lost " + lost.join(' ')));
        for (Program *p : programs) {
            QVERIFY2(p->ackedUnstored.isEmpty(), qPrintable(context + p->name() + " acknowledged before storing "
                                                            + p->ackedUnstored.join(' ')));
        }
        QVERIFY2(done, qPrintable(context + "not all acknowledged"));
        // Each stored once and reported once, by one of the two.
        stored.sort();
        reported.sort();
        sent.sort();
        if (layout != NewStore)
            sent.prepend(QStringLiteral("old1"));
        QCOMPARE(stored, sent);
        if (layout != NewStore)
            sent.removeFirst();
        if (killOne) {
            QCOMPARE(QSet<QString>(reported.begin(), reported.end()).size(), reported.size());
            QVERIFY(QSet<QString>(sent.begin(), sent.end()).contains(QSet<QString>(reported.begin(), reported.end())));
            // The second half came to the one left alone.
            for (Program *p : programs)
                QVERIFY(p->killed() || p->reported().size() > 0);
        } else {
            QCOMPARE(reported, sent);
        }

        // Each conversation's last message is the one filed last.
        for (const QString &target : Conversations) {
            const QVariantList last = store.one(
                QStringLiteral("SELECT nlastmsgid, (SELECT max(nseq) FROM tbmsg_user_%1) FROM tbconvers "
                               "WHERE ctopic = '/im/user/%1'").arg(target));
            QCOMPARE(last.value(0), last.value(1));
        }
        QCOMPARE(store.one(QStringLiteral("PRAGMA integrity_check")).value(0), QVariant("ok"));

        QVERIFY(answered(programs, m_broker.port, QStringLiteral("after%1").arg(round)));
        QVERIFY(publish(m_broker.port, "ctl/end", "end", 0));
        for (Program *p : programs) {
            if (p->killed())
                continue;
            QVERIFY(p->ended());
            QVERIFY2(p->exitCode() == 0, qPrintable(p->errors()));
        }
    }
}

bool tst_MqttSharedStore::loggedIn(ProgramPair &pair)
{
    if (!prepare(pair.data, CurrentLayout))
        return false;
    pair.store.reset(new StoreReader(storePath(pair.data)));
    pair.first.reset(new Program(1, m_broker.port, pair.data.path(), pair.store.get()));
    pair.second.reset(new Program(2, m_broker.port, pair.data.path(), pair.store.get()));
    return answered(pair.both(), m_broker.port, QStringLiteral("ready"))
        && publish(m_broker.port, "/", "{\"cmd\":\"login\",\"session\":\"s\",\"userid\":42}", 1)
        && QTest::qWaitFor([&] {
               return !pair.first->lines("logined").isEmpty() && !pair.second->lines("logined").isEmpty();
           }, RoundWait);
}

// Two programs logged in to one store whose write lock the test then
// holds, as another program's write does, and the chat message uid sent
// to both meanwhile.
bool tst_MqttSharedStore::sentWhileHeld(ProgramPair &pair, const QString &uid)
{
    if (!loggedIn(pair))
        return false;
    pair.holder.reset(new WriteLockHolder(storePath(pair.data)));
    return pair.holder->isHeld() && publish(m_broker.port, "/im/user/2", chat(uid, 5000), 1);
}

// Another program writes for a second as a message comes, well within the
// wait: both programs wait for it, then one stores the message and the
// other finds it stored. Neither gives it up, neither keeps it for later.
void tst_MqttSharedStore::storeHeldBriefly()
{
    ProgramPair pair;
    QVERIFY(sentWhileHeld(pair, "brief"));
    QVERIFY(QTest::qWaitFor([&] {
        return pair.first->delivered.contains("brief") && pair.second->delivered.contains("brief");
    }, RoundWait));
    // The other program's write takes a second.
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, [&] { pair.holder->release(); });
    release.start(1000);

    QVERIFY(QTest::qWaitFor([&] { return pair.ackedByBoth("brief"); }, RoundWait));
    QVERIFY2(pair.store->holds("2", "brief"), "acknowledged by both, stored by neither");
    QVERIFY(QTest::qWaitFor([&] { return !pair.reported().isEmpty(); }, RoundWait));
    for (Program *p : pair.both()) {
        QVERIFY2(p->ackedUnstored.isEmpty(), qPrintable(p->name() + " acknowledged before storing"));
        QVERIFY2(!p->errors().contains("message store busy"), qPrintable(p->errors()));
    }
    QVERIFY(answered(pair.both(), m_broker.port, QStringLiteral("after")));
    QCOMPARE(pair.reported(), QStringList{"brief"});
}

// Another program keeps the store's write lock past the wait (the test
// here): the programs neither acknowledge nor report the message that came
// meanwhile, their script threads answer all along, and once the lock goes
// the message is stored once and acknowledged by both.
void tst_MqttSharedStore::storeHeldPastTheWait()
{
    ProgramPair pair;
    QVERIFY(sentWhileHeld(pair, "held"));
    // Each program either acknowledges (it must not: nothing could be
    // stored) or says that it keeps the message for a later try.
    const auto settled = [&](Program *p) {
        return p->acked.contains("held") || p->errors().contains("message store busy");
    };
    QVERIFY(QTest::qWaitFor([&] { return settled(pair.first.get()) && settled(pair.second.get()); }, RoundWait));
    for (Program *p : pair.both()) {
        QVERIFY2(!p->acked.contains("held"), qPrintable(p->name() + " acknowledged a message not stored"));
        QVERIFY(p->reported().isEmpty());
    }
    // The script threads are not held while the store is.
    QVERIFY(answered(pair.both(), m_broker.port, QStringLiteral("while held")));
    QVERIFY(!pair.store->holds("2", "held"));
    pair.holder->release();

    QVERIFY(QTest::qWaitFor([&] { return pair.ackedByBoth("held"); }, RoundWait));
    QVERIFY(pair.store->holds("2", "held"));
    QVERIFY(QTest::qWaitFor([&] { return !pair.reported().isEmpty(); }, RoundWait));
    for (Program *p : pair.both())
        QVERIFY2(p->ackedUnstored.isEmpty(), qPrintable(p->ackedUnstored.join(' ')));
    QVERIFY(publish(m_broker.port, "ctl/end", "end", 0));
    for (Program *p : pair.both()) {
        QVERIFY(p->ended());
        QCOMPARE(p->exitCode(), 0);
    }
    QCOMPARE(pair.reported(), QStringList{"held"});
}

QTEST_MAIN(tst_MqttSharedStore)
#include "tst_mqttsharedstore.moc"
