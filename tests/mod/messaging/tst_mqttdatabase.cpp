/*
 * Tests the message store twice over: through its own calls, and through plain SQL on the file it
 * writes. init() gives each test a new folder, a log capture and a store that is not yet open; the
 * test opens it, files JSON payloads under topics and compares answers, table rows and logged
 * warnings. rows() reads over a separate connection, so it sees what is committed and nothing
 * else. Other programs are played by a second connection, a thread or real processes that hold the
 * write lock. cleanup() then checks that no store and no connection of one is left.
 */
#include "messaging/mqttdatabase.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest/QtTest>

#include "mqttearlierstore.h"
#include "mqttwritelock.h"
#include "votestlog.h"
#include "votestsmalldisk.h"


namespace {

// The usual message of these tests: the four required fields uid, type, ts and snduid, plus a
// content. Read back from its table it gives "m1|text|<null>|hi|<null>|7|1000", the title and
// extra being absent.
const QByteArray PlainMessage = R"({"uid":"m1","type":"text","ts":1000,"snduid":7,"content":"hi"})";

// Builds a message like PlainMessage with other values. ts goes in as a double, which holds whole
// numbers exactly up to 2^53, far above the times used here.
QByteArray payload(const QString &uid, int snduid, qint64 ts = 1000, const QString &content = QStringLiteral("hi"))
{
    QJsonObject o;
    o.insert(QStringLiteral("uid"), uid);
    o.insert(QStringLiteral("type"), QStringLiteral("text"));
    o.insert(QStringLiteral("ts"), double(ts));
    o.insert(QStringLiteral("snduid"), snduid);
    o.insert(QStringLiteral("content"), content);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Keeps SQL NULL apart from an empty text, which would both turn into an empty string: a missing
// title reads "<null>".
QString cell(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Runs sql on a connection of its own to the store file; each row comes
// back as its cells joined by "|".
QStringList rows(const QString &path, const QString &sql)
{
    QStringList result;
    // One fixed connection name is enough because each call removes the connection again before it
    // returns.
    const QString name = QStringLiteral("inspect");
    {
        // The inner block ends the life of the query and the database handle before
        // removeDatabase(). Qt warns that the connection is still in use when a handle outlives
        // it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            // A statement that fails comes back as an "ERROR ..." row. Comparing the result of a
            // CREATE, DROP or INSERT with an empty list therefore checks that it succeeded.
            if (!query.exec(sql))
                result << QStringLiteral("ERROR ") + query.lastError().text();
            while (query.next()) {
                QStringList cells;
                for (int i = 0; i < query.record().count(); ++i)
                    cells << cell(query.value(i));
                result << cells.join(QLatin1Char('|'));
            }
        } else {
            result << QStringLiteral("ERROR open");
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// One line for each column as name|type|not null|default|primary key, so "nunread|INTEGER|1|0|0"
// is a required integer with the default 0. "notnull" is quoted because it is also an SQLite
// keyword.
QStringList tableInfo(const QString &path, const QString &table)
{
    return rows(path, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('%1')").arg(table));
}

// The pattern finds both kinds of message table, "tbmsg_..." and "tbmsgx_...". The order is by
// byte value: capitals come before small letters, and "tbmsg_" before "tbmsgx".
QStringList messageTables(const QString &path)
{
    return rows(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'tbmsg%' ORDER BY name"));
}

// Counts just the connections a store registers, known by their "msgstore:" prefix; those of the
// helpers, such as "inspect" and "holder", are left out.
QStringList msgStoreConnections()
{
    QStringList names;
    const QStringList all = QSqlDatabase::connectionNames();
    for (const QString &n : all)
        if (n.startsWith(QLatin1String("msgstore:")))
            names << n;
    return names;
}

// Reduces a result of getMessages() to its row numbers, in the order given.
QList<qint64> msgids(const QVariantList &messages)
{
    QList<qint64> ids;
    for (const QVariant &m : messages)
        ids << m.toMap().value(QStringLiteral("msgid")).toLongLong();
    return ids;
}

// Counts downwards with both ends included, as getMessages() lists the newest first: range(25, 23)
// is 25, 24, 23.
QList<qint64> range(qint64 from, qint64 downTo)
{
    QList<qint64> ids;
    for (qint64 i = from; i >= downTo; --i)
        ids << i;
    return ids;
}

// One line for each message, as "msgid uid content", for example "2 m2 two".
QStringList contents(const QVariantList &messages)
{
    QStringList out;
    for (const QVariant &m : messages) {
        const QVariantMap map = m.toMap();
        out << QStringLiteral("%1 %2 %3").arg(map.value(QStringLiteral("msgid")).toString(),
                                              map.value(QStringLiteral("uid")).toString(),
                                              map.value(QStringLiteral("content")).toString());
    }
    return out;
}

// Adds count messages to the table the earlier layout gave a conversation,
// in one statement: a store large enough that its upgrade takes a while.
bool addEarlierMessages(const QString &path, const QString &table, int count)
{
    // The recursive part yields the numbers 1 to count. The row numbers are left out, so SQLite
    // continues after the highest one there. The first arg() fills %1 with the table and the
    // second %2 with the count; "%d" belongs to SQLite's printf and is no place marker to
    // QString::arg().
    const QStringList result = rows(path, QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
        "INSERT INTO %1 (cuid, ctype, ccontent, nsenduserid, nsenttime) "
        "SELECT 'bulk' || i, 'text', printf('message %d of a crowded conversation', i), 7, 2000 + i FROM n")
                                        .arg(table).arg(count));
    // A successful INSERT returns no rows, so anything in the list is an error text.
    return result.isEmpty();
}

// Another program's write as a thread of the test: it takes the store's
// write lock (isHeld() once it has), and gives it up a while after go().
class WriteLockThread : public QThread
{
public:
    // keepMs is how long the lock is kept after go(), not after it was taken.
    WriteLockThread(const QString &path, int keepMs) : m_path(path), m_keepMs(keepMs) {}
    // go() has to come before wait(), since run() loops until it is told to go. A test that fails
    // early therefore still ends its thread here instead of hanging.
    ~WriteLockThread() override
    {
        go();
        wait();
    }
    // Set by the thread and read by the test. The acquire here pairs with the release in run(), so
    // a true answer means that the lock really is taken.
    bool isHeld() const { return m_held.loadAcquire(); }
    void go() { m_go.storeRelease(1); }

protected:
    // Opens, uses and removes its connection inside the thread, because a Qt SQL connection may be
    // used only by the thread that created it.
    void run() override
    {
        const QString name = QStringLiteral("thread holder");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_path);
            QSqlQuery query(db);
            // BEGIN IMMEDIATE takes the write lock at once without changing anything. If it fails,
            // isHeld() stays false and the test that waits for it fails.
            if (db.open() && query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                m_held.storeRelease(1);
                while (!m_go.loadAcquire())
                    msleep(5);
                // Keeps the lock for a while after go(), so that a writer started right after it
                // still finds the store locked.
                msleep(m_keepMs);
                query.exec(QStringLiteral("ROLLBACK"));
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    QString m_path;
    int m_keepMs;
    // The two flags go in opposite directions: the thread sets m_held for the test, the test sets
    // m_go for the thread.
    QAtomicInt m_held;
    QAtomicInt m_go;
};

} // namespace

class tst_MqttDatabase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void schema();
    void keptStatementsOfBusyConversationsStay();
    void openKeepsExistingStore_data();
    void openKeepsExistingStore();
    void openMissingFolder();
    void closedStoreLeavesOtherConnectionsAlone();
    void openStepFailures_data();
    void openStepFailures();
    void closeAndReopen();
    void lastMessageUid();
    void firstMessageAndDuplicate();
    void outcomes_data();
    void outcomes();
    void writerWaitsForAnother_data();
    void writerWaitsForAnother();
    void writeWaitIsBounded_data();
    void writeWaitIsBounded();
    void fullDiskFailsForNow();
    void burstEndedSaysCommitted();
    void refusedMessages_data();
    void refusedMessages();
    void acceptedMessages_data();
    void acceptedMessages();
    void topicVariantsShareTable();
    void groupTopic();
    void textsKeepTheirFirstCharacter_data();
    void textsKeepTheirFirstCharacter();
    void failedFilingRollsBack_data();
    void failedFilingRollsBack();
    void conversationQueries();
    void conversationsKeptApart_data();
    void conversationsKeptApart();
    void earlierLayoutSeparated();
    void failedUpgradeLeavesStore();
    void upgradeOnFullDisk();
    void secondProgramWaitsForUpgrade();
    void upgradeWaitIsBounded();
    void removeConversation();
    void getMessages_data();
    void getMessages();
    void getMessagesFailures();
    void updateMessage();
    void removeMessage();
    void clearMessages();

private:
    // Files a message where the outcome does not matter to the test. It returns the row number in
    // the conversation's table, or 0 when nothing was stored.
    qint64 file(const QString &topic, const QByteArray &data) { return m_store->addMessage(topic, data); }

    // Declared before the store so that it is destroyed after it, should cleanup() not get that
    // far: the store's file lies in this folder.
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<VoTestLog> m_warnings;
    QScopedPointer<MqttDatabase> m_store;
    QString m_path;
};

// The log capture exists before the store, so nothing the store logs is missed. The store is left
// closed, since several tests prepare its file first or test the closed state.
void tst_MqttDatabase::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("msg.db"));
    m_warnings.reset(new VoTestLog);
    m_store.reset(new MqttDatabase);
}

// The store goes first: it has to let go of its connection before the two checks can hold and
// before the folder with its file is removed. Both checks look at the whole process, so a store
// that a test created itself and leaked is caught here as well.
void tst_MqttDatabase::cleanup()
{
    m_store.reset();
    QCOMPARE(WEXAObject::liveCount("MqttDatabase"), 0);
    QCOMPARE(msgStoreConnections(), QStringList());
    m_warnings.reset();
    m_dir.reset();
}

// Filing into more conversations than the store keeps statements for: the
// statements a busy conversation uses all the time stay prepared while those
// of the others come and go. Filing into one conversation between each of
// 200 new ones costs no prepare more than the 200 new ones alone.
void tst_MqttDatabase::keptStatementsOfBusyConversationsStay()
{
    // Runs the same filings on a store and a file of its own and returns how many statements were
    // prepared for them, or -1 when a filing failed. Both runs start from the same state, so their
    // counts can be compared.
    const auto prepares = [this](const QString &file, bool busy) {
        MqttDatabase store;
        if (!store.open(m_dir->filePath(file)))
            return -1;
        // Its first message makes the conversation, the next one updates it.
        if (store.addMessage(QStringLiteral("/im/user/busy"), payload(QStringLiteral("a0"), 1)) <= 0
            || store.addMessage(QStringLiteral("/im/user/busy"), payload(QStringLiteral("b0"), 1)) <= 0)
            return -1;
        // Taken after the two messages of the busy conversation, so that the statements for making
        // and for updating it are already counted before the measured part begins.
        const int before = store.statementsPrepared();
        for (int i = 0; i < 200; ++i) {
            // One filing between each two new conversations keeps the busy one in use throughout.
            // A store that dropped its statements all the same would have to prepare them again,
            // and the count would rise above that of the quiet run.
            if (busy && store.addMessage(QStringLiteral("/im/user/busy"), payload(QStringLiteral("b%1").arg(i + 1), 1)) <= 0)
                return -1;
            if (store.addMessage(QStringLiteral("/im/user/c%1").arg(i), payload(QStringLiteral("c%1").arg(i), 2)) <= 0)
                return -1;
        }
        return store.statementsPrepared() - before;
    };
    const int quiet = prepares(QStringLiteral("quiet.db"), false);
    // At least one prepare for each new conversation. This also rules out -1, which would
    // otherwise pass as equal if both runs failed.
    QVERIFY(quiet >= 200);
    QCOMPARE(prepares(QStringLiteral("busy.db"), true), quiet);
}

// Pins the exact tables, columns, defaults and version rows. A change to any of them shows here,
// and with it the question of what becomes of the files that already exist.
void tst_MqttDatabase::schema()
{
    QVERIFY(m_store->open(m_path));
    QVERIFY(m_store->isOpen());
    QVERIFY(QFileInfo::exists(m_path));

    QCOMPARE(tableInfo(m_path, QStringLiteral("tbmeta")),
             QStringList({"nseq|INTEGER|1|<null>|1", "ckey|VARCHAR(64)|1|<null>|0", "nver|INTEGER|1|<null>|0"}));
    // cval shows the word NULL, not "<null>": its default is written out in the CREATE statement,
    // and SQLite reports such a default as text. Columns without a default report none.
    QCOMPARE(tableInfo(m_path, QStringLiteral("tbglobal")),
             QStringList({"nseq|INTEGER|1|<null>|1", "ckey|VARCHAR(64)|1|<null>|0", "cval|TEXT|0|NULL|0",
                          "nval|INTEGER|1|0|0", "fval|REAL|1|0|0", "nver|INTEGER|1|0|0"}));
    QCOMPARE(tableInfo(m_path, QStringLiteral("tbconvers")),
             QStringList({"nseq|INTEGER|1|<null>|1", "ctopic|VARCHAR(128)|1|<null>|0", "ctype|VARCHAR(64)|1|<null>|0",
                          "ctarget|VARCHAR(64)|1|<null>|0", "cdraft|TEXT|0|<null>|0", "cmsgtype|VARCHAR(64)|0|<null>|0",
                          "clastttl|VARCHAR(256)|0|<null>|0", "clastmsg|TEXT|0|<null>|0", "nlastmsgid|INTEGER|1|0|0",
                          "nlastflags|INTEGER|1|0|0", "nntfstatus|INTEGER|1|0|0", "nmentioned|INTEGER|1|0|0",
                          "nrecvstatus|INTEGER|1|0|0", "nrecvtime|timestamp|0|<null>|0", "nsenduserid|INTEGER|1|0|0",
                          "nsentstatus|INTEGER|1|0|0", "nsenttime|timestamp|0|<null>|0", "ntop|INTEGER|1|0|0",
                          "nremove|INTEGER|1|0|0", "nunread|INTEGER|1|0|0"}));
    // Opening records the version of tbconvers alone. The row for a message table is added when
    // that table is made.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT ckey, nver FROM tbmeta")), QStringList({"tbconvers|1"}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbglobal")), QStringList({"0"}));

    // A conversation's table is made by its first message, so there is no layout to look at before
    // this.
    QCOMPARE(file(QStringLiteral("/im/user/7"), PlainMessage), 1);
    QCOMPARE(tableInfo(m_path, QStringLiteral("tbmsg_user_7")),
             QStringList({"nseq|INTEGER|1|<null>|1", "cuid|VARCHAR(64)|1|<null>|0", "ctype|VARCHAR(64)|1|<null>|0",
                          "ctitle|TEXT|0|<null>|0", "ccontent|TEXT|0|<null>|0", "cextra|TEXT|0|<null>|0",
                          "nflags|INTEGER|1|0|0", "ndirection|INTEGER|1|0|0", "nrecvstatus|INTEGER|1|0|0",
                          "nrecvtime|timestamp|0|<null>|0", "nsenduserid|INTEGER|1|0|0", "nsentstatus|INTEGER|1|0|0",
                          "nsenttime|timestamp|0|<null>|0"}));
    // Only the unique constraints' own indexes exist.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY tbl_name")),
             QStringList({"tbconvers", "tbglobal", "tbmeta", "tbmsg_user_7"}));
    // SQLite gives the indexes it makes for UNIQUE constraints no SQL text, so a row that has one
    // would be an index created explicitly.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")),
             QStringList({"0"}));
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// The numbers are written into the version row of tbconvers: the one the store writes itself, a
// higher and a lower one.
void tst_MqttDatabase::openKeepsExistingStore_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2") << 2;
    QTest::newRow("version 0") << 0;
}

// Whatever version the file carries, opening it must neither rewrite the version row nor touch the
// messages, and filing goes on where it stopped.
void tst_MqttDatabase::openKeepsExistingStore()
{
    QFETCH(int, version);
    QVERIFY(m_store->open(m_path));
    QCOMPARE(file(QStringLiteral("/im/user/7"), PlainMessage), 1);
    m_store->close();
    rows(m_path, QStringLiteral("UPDATE tbmeta SET nver = %1 WHERE ckey = 'tbconvers'").arg(version));
    // The snapshot includes nseq, so a row that was deleted and written again would show even with
    // the same content.
    const QStringList before = rows(m_path, QStringLiteral("SELECT * FROM tbmeta ORDER BY nseq"));

    QVERIFY(m_store->open(m_path));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT * FROM tbmeta ORDER BY nseq")), before);
    QCOMPARE(m_store->getMessages(QStringLiteral("user"), QStringLiteral("7"), 0, 10).size(), 1);
    // The number 2 shows that the new message went into the existing table, behind the one filed
    // before the reopening.
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m2"), 7)), 2);
    // One unread message from before the close and one from after it: the count is kept in the
    // file.
    QCOMPARE(m_store->getUnreadCount({QStringLiteral("user")}), 2);
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// SQLite creates a missing file but not a missing folder, so this open fails at its first step and
// leaves nothing on the disk.
void tst_MqttDatabase::openMissingFolder()
{
    const QString path = m_dir->filePath(QStringLiteral("missing/msg.db"));
    QVERIFY(!m_store->open(path));
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("open image database error:")), 1);
    QVERIFY(!m_store->isOpen());
    QVERIFY(!QFileInfo::exists(path));

    // A closed store answers empty and logs nothing...
    VoTestLog::clear();
    QCOMPARE(file(QStringLiteral("/im/user/7"), PlainMessage), 0);
    QCOMPARE(m_store->getUnreadCount({QStringLiteral("user")}), 0);
    QCOMPARE(m_store->getConversations({QStringLiteral("user")}), QVariantList());
    QCOMPARE(m_store->getMessages(QStringLiteral("user"), QStringLiteral("7"), 0, 10), QVariantList());
    m_store->clearUnread(QStringLiteral("user"), QStringLiteral("7"));
    m_store->removeConversation(QStringLiteral("user"), QStringLiteral("7"));
    m_store->updateMessage(QStringLiteral("user"), QStringLiteral("7"), 1, {{QStringLiteral("content"), QStringLiteral("x")}});
    m_store->removeMessage(QStringLiteral("user"), QStringLiteral("7"), 1);
    m_store->clearMessages(QStringLiteral("user"), QStringLiteral("7"));
    m_store->close();
    QCOMPARE(VoTestLog::qtMessages(), QStringList());

    // ...except the last uid, which does not ask.
    const QString uid = m_store->queryLastMessageUid();
    // A null string means that there is no last uid. An empty one would not pass this check.
    QVERIFY(uid.isNull());
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("select tbglobal error:")), 1);
    // A store that was never opened has not even a failed connection behind it. It has to answer
    // in the same way and log once more.
    MqttDatabase neverOpened;
    QVERIFY(neverOpened.queryLastMessageUid().isNull());
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("select tbglobal error:")), 2);
}

void tst_MqttDatabase::closedStoreLeavesOtherConnectionsAlone()
{
    // Qt's default connection, opened by other code on a file of the same
    // layout: a closed store must neither read nor write it.
    const QString otherPath = m_dir->filePath(QStringLiteral("other.db"));
    {
        // addDatabase() without a name registers Qt's default connection. A QSqlQuery given an
        // invalid database falls back to it, and that is how a closed store could reach a
        // stranger's file.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        other.setDatabaseName(otherPath);
        QVERIFY(other.open());
        QSqlQuery query(other);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE tbglobal (ckey TEXT UNIQUE, cval TEXT)")));
        // The row uses the key under which the store keeps its last uid, so a store that did read
        // this file would answer "foreign".
        QVERIFY(query.exec(QStringLiteral("INSERT INTO tbglobal VALUES ('msguid', 'foreign')")));
    }
    MqttDatabase closed;
    QVERIFY(closed.queryLastMessageUid().isNull());
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("select tbglobal error:")), 1);
    // Logged as an error and not carried out: the file is checked at the end and must still say
    // "foreign".
    closed.updateLastMessageUid(QStringLiteral("mine"));
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("update tbglobal error:")), 1);
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    QCOMPARE(rows(otherPath, QStringLiteral("SELECT cval FROM tbglobal")), QStringList({"foreign"}));
}

// Each row prepares a file that lets open() get as far as one certain step, and names the warning
// of that step.
void tst_MqttDatabase::openStepFailures_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("warning");
    const QString other = QStringLiteral("CREATE TABLE other (a INTEGER)");
    // Tables and indexes share their names in SQLite, so an index called tbmeta keeps a table of
    // that name from being made. The same trick serves for tbglobal and tbconvers.
    QTest::newRow("tbmeta taken") << QStringList({other, "CREATE INDEX tbmeta ON other (a)"})
                                  << "create tbmeta table error:";
    QTest::newRow("tbglobal taken") << QStringList({other, "CREATE INDEX tbglobal ON other (a)"})
                                    << "create tbglobal table error:";
    // The table is there, so creating it is no trouble, but reading its version fails for want of
    // the nver column.
    QTest::newRow("tbmeta without nver") << QStringList({"CREATE TABLE tbmeta (nseq INTEGER PRIMARY KEY, ckey TEXT)"})
                                         << "select tbmeta error:";
    // Reading works here. The additional required column without a default makes the insert of the
    // version row fail.
    QTest::newRow("tbmeta refuses the row")
        << QStringList({"CREATE TABLE tbmeta (nseq INTEGER PRIMARY KEY NOT NULL, ckey VARCHAR(64) NOT NULL UNIQUE, "
                        "nver INTEGER NOT NULL, more INTEGER NOT NULL)"})
        << "insert tbmeta error:";
    QTest::newRow("tbconvers taken") << QStringList({other, "CREATE INDEX tbconvers ON other (a)"})
                                     << "create tbconvers table error:";
}

// rows() creates the file when it is not there yet, so the setup statements run before the store
// has ever opened it. The empty result confirms each of them.
void tst_MqttDatabase::openStepFailures()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, warning);
    for (const QString &sql : qAsConst(setup))
        QCOMPARE(rows(m_path, sql), QStringList());

    QVERIFY(!m_store->open(m_path));
    QCOMPARE(VoTestLog::qtCount(warning), 1);
    // One message in all: open() stops at the step that failed and does not try the later ones.
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    // The file opened, so the store counts as open.
    QVERIFY(m_store->isOpen());
    // The connection stays registered after such a failure; cleanup() checks that destroying the
    // store removes it.
    QCOMPARE(msgStoreConnections().size(), 1);
}

void tst_MqttDatabase::closeAndReopen()
{
    // A connection that other code registered under the file's own path
    // must survive the store.
    {
        // The name of this connection is the path itself. A store that named its own connection so
        // would replace this one on opening and remove it on closing.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_path);
        other.setDatabaseName(m_path);
        QVERIFY(other.open());
    }
    // Closing a store that is not open must do nothing, both here before the first open and again
    // below after a close.
    m_store->close();
    QVERIFY(m_store->open(m_path));
    QCOMPARE(msgStoreConnections().size(), 1);
    m_store->close();
    QVERIFY(!m_store->isOpen());
    QCOMPARE(msgStoreConnections(), QStringList());
    m_store->close();

    QVERIFY(m_store->open(m_path));
    QCOMPARE(msgStoreConnections().size(), 1);
    // Opening again without closing first replaces the store's connection.
    QVERIFY(m_store->open(m_path));
    QCOMPARE(msgStoreConnections().size(), 1);
    QCOMPARE(file(QStringLiteral("/im/user/7"), PlainMessage), 1);

    // A failed open leaves a registration that the store still removes.
    MqttDatabase failed;
    // m_store has its connection open, so the registration left by this failed open is the second
    // one counted.
    QVERIFY(!failed.open(m_dir->filePath(QStringLiteral("missing/msg.db"))));
    QCOMPARE(msgStoreConnections().size(), 2);
    failed.close();
    // close() leaves that registration alone since the store is not open. The next open() takes
    // its place, so the count stays at 2, and closing after a successful open brings it back to 1.
    QCOMPARE(msgStoreConnections().size(), 2);
    QVERIFY(failed.open(m_dir->filePath(QStringLiteral("other.db"))));
    QCOMPARE(msgStoreConnections().size(), 2);
    failed.close();
    QCOMPARE(msgStoreConnections().size(), 1);

    {
        // The false keeps Qt from opening the connection on its own, so isOpen() tells whether it
        // stayed open all along. The query then shows that it still reads the store's file.
        QSqlDatabase other = QSqlDatabase::database(m_path, false);
        QVERIFY(other.isOpen());
        QSqlQuery query(other);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM tbmsg_user_7")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase(m_path);
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("open image database error:")), 1);
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
}

// "Last" goes by the order of filing, not by the time sent: "a" has the later time, 2000, but "b"
// with 1000 was filed after it and is the answer.
void tst_MqttDatabase::lastMessageUid()
{
    QVERIFY(m_store->open(m_path));
    const QString none = m_store->queryLastMessageUid();
    QVERIFY(none.isNull());
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a"), 7, 2000)), 1);
    QCOMPARE(file(QStringLiteral("/im/user/8"), payload(QStringLiteral("b"), 8, 1000)), 1);
    QCOMPARE(m_store->queryLastMessageUid(), QStringLiteral("b"));
    m_store->updateLastMessageUid(QStringLiteral("c"));
    m_store->close();
    QVERIFY(m_store->open(m_path));
    QCOMPARE(m_store->queryLastMessageUid(), QStringLiteral("c"));
    // One row in all: each new uid replaces the value under "msguid" instead of adding a row.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT ckey, cval FROM tbglobal")), QStringList({"msguid|c"}));
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// Follows the first message through each table it touches, then sends it again and checks that
// none of them changes.
void tst_MqttDatabase::firstMessageAndDuplicate()
{
    QVERIFY(m_store->open(m_path));
    QCOMPARE(file(QStringLiteral("/im/user/7"), PlainMessage), 1);
    QCOMPARE(messageTables(m_path), QStringList({"tbmsg_user_7"}));
    // A new conversation also gets a version row for its table, next to the one for tbconvers.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT ckey, nver FROM tbmeta ORDER BY nseq")),
             QStringList({"tbconvers|1", "tbmsg_user_7|1"}));
    // The conversation's row repeats what a list needs from its newest message: type, title, text,
    // number, sender and time. clastttl is null because the message has no title.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT ctopic, ctype, ctarget, cmsgtype, clastttl, clastmsg, nlastmsgid, "
                                         "nsenduserid, nsenttime, nremove, nunread FROM tbconvers")),
             QStringList({"/im/user/7|user|7|text|<null>|hi|1|7|1000|0|1"}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT nseq, cuid, ctype, ctitle, ccontent, cextra, nsenduserid, nsenttime "
                                         "FROM tbmsg_user_7")),
             QStringList({"1|m1|text|<null>|hi|<null>|7|1000"}));
    QCOMPARE(m_store->queryLastMessageUid(), QStringLiteral("m1"));

    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m2"), 7)), 2);
    // A snapshot of every column, to be compared once the duplicate has been refused.
    const QStringList conversation = rows(m_path, QStringLiteral("SELECT * FROM tbconvers"));
    QCOMPARE(VoTestLog::qtMessages(), QStringList());

    // The same message again is stored once.
    QCOMPARE(file(QStringLiteral("/im/user/7"), PlainMessage), 0);
    // The unique cuid column turns the second "m1" away, so the duplicate is noticed by a failing
    // insert.
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("insert table error: \"tbmsg_user_7\"")), 1);
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    QCOMPARE(rows(m_path, QStringLiteral("SELECT * FROM tbconvers")), conversation);
    QCOMPARE(m_store->getUnreadCount({QStringLiteral("user")}), 2);
    // Still "m2": a refused duplicate must not become the last uid, although it was the last
    // message to arrive.
    QCOMPARE(m_store->queryLastMessageUid(), QStringLiteral("m2"));
}

// What became of each message given to the store: filed, stored already,
// or never to be stored.
void tst_MqttDatabase::outcomes_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("outcome");
    // The outcomes are passed as int because an enum would first have to be made known to QtTest's
    // data tables.
    const int filed = int(MqttDatabase::Outcome::Filed);
    const int duplicate = int(MqttDatabase::Outcome::Duplicate);
    const int refused = int(MqttDatabase::Outcome::Refused);
    QTest::newRow("new") << "/im/user/7" << payload(QStringLiteral("n1"), 7) << filed;
    // "a1" and, in the next row, "g1" count as stored already because outcomes() files both before
    // it tries the row's message.
    QTest::newRow("stored already") << "/im/user/7" << payload(QStringLiteral("a1"), 7) << duplicate;
    QTest::newRow("stored already, group") << "/im/sys/group" << payload(QStringLiteral("g1"), 5) << duplicate;
    QTest::newRow("not a chat topic") << "/other/user/7" << payload(QStringLiteral("n2"), 7) << refused;
    // Valid JSON, but a list where a message has to be an object.
    QTest::newRow("no JSON map") << "/im/user/7" << QByteArray("[1]") << refused;
    QTest::newRow("no timestamp") << "/im/user/7" << QByteArray(R"({"uid":"n3","type":"t","snduid":1})") << refused;
    QTest::newRow("name outside the set") << "/im/us-er/7" << payload(QStringLiteral("n4"), 7) << refused;
}

void tst_MqttDatabase::outcomes()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, data);
    QFETCH(int, outcome);
    // Starts as Failed, which neither the closed store nor a row of the table is expected to give,
    // so a call that left it unset would be noticed.
    MqttDatabase::Outcome got = MqttDatabase::Outcome::Failed;
    QCOMPARE(m_store->addMessage(topic, data, &got), 0);
    // A closed store says Refused, not Failed, so a caller is not told to try the message again
    // later.
    QCOMPARE(int(got), int(MqttDatabase::Outcome::Refused)); // not open

    QVERIFY(m_store->open(m_path));
    QVERIFY(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a1"), 7)) > 0);
    QVERIFY(file(QStringLiteral("/im/sys/group"), payload(QStringLiteral("g1"), 5)) > 0);
    VoTestLog::clear();
    const qint64 msgid = m_store->addMessage(topic, data, &got);
    QCOMPARE(int(got), outcome);
    // A positive row number and Filed must go together: each of the other outcomes returns 0.
    QCOMPARE(msgid > 0, outcome == int(MqttDatabase::Outcome::Filed));
}

// Another program writing the store is waited for: the write lock is
// taken as a write begins, so the wait covers the whole write. A write
// that took it only at its first change, after reading, failed at once.
void tst_MqttDatabase::writerWaitsForAnother_data()
{
    // The two columns give four ways into a write. A new conversation needs its table and rows
    // made first, a known one just an insert and an update; in a burst the transaction stays open
    // after the message.
    QTest::addColumn<bool>("deferred");
    QTest::addColumn<bool>("conversationExists");
    QTest::newRow("alone, new conversation") << false << false;
    QTest::newRow("alone, known conversation") << false << true;
    QTest::newRow("in a burst, new conversation") << true << false;
    QTest::newRow("in a burst, known conversation") << true << true;
}

void tst_MqttDatabase::writerWaitsForAnother()
{
    QFETCH(bool, deferred);
    QFETCH(bool, conversationExists);
    QVERIFY(m_store->open(m_path));
    // Long enough for any load: the other program ends its write soon.
    m_store->setWriteWait(60000);
    m_store->setDeferredCommits(deferred);
    if (conversationExists) {
        QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a0"), 7)), 1);
        // In a burst the store's own transaction would still be open and hold the write lock, so
        // the thread below could not get it. With nothing pending, commitPending() is expected to
        // return true as well.
        QVERIFY(m_store->commitPending());
    }
    // The thread keeps the lock for 300 ms after go(), which is well within the wait of 60 s set
    // above.
    WriteLockThread other(m_path, 300);
    other.start();
    // The message must not be filed before the thread has the lock, or there would be nothing to
    // wait for.
    QVERIFY(QTest::qWaitFor([&] { return other.isHeld(); }, 60000));
    // Called before addMessage(), since that call blocks this thread until the lock is free and
    // nobody else would call go().
    other.go();
    MqttDatabase::Outcome outcome = MqttDatabase::Outcome::Failed;
    QCOMPARE(m_store->addMessage(QStringLiteral("/im/user/7"), payload(QStringLiteral("a1"), 7), &outcome),
             conversationExists ? 2 : 1);
    QCOMPARE(int(outcome), int(MqttDatabase::Outcome::Filed));
    // Commits the burst so that the count read over another connection below can see the message.
    QVERIFY(m_store->commitPending());
    QVERIFY(other.wait(60000));
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmsg_user_7 WHERE cuid = 'a1'")), QStringList({"1"}));
}

// A program that keeps the store's write lock past the wait: the message
// is not stored, and may be later (Failed, not Refused); once the lock
// goes it is filed.
void tst_MqttDatabase::writeWaitIsBounded_data()
{
    QTest::addColumn<bool>("deferred");
    QTest::newRow("alone") << false;
    QTest::newRow("in a burst") << true;
}

void tst_MqttDatabase::writeWaitIsBounded()
{
    QFETCH(bool, deferred);
    QVERIFY(m_store->open(m_path));
    // The wait a store begins with must be the published constant; the test then shortens it for
    // itself.
    QCOMPARE(m_store->writeWait(), int(MqttDatabase::WriteWaitMs));
    m_store->setWriteWait(300);
    m_store->setDeferredCommits(deferred);
    // This holder runs in the test's own thread and lets go at release(), so the store has no
    // chance of getting the lock in the meantime.
    WriteLockHolder holder(m_path);
    QVERIFY(holder.isHeld());
    QElapsedTimer clock;
    clock.start();
    // Starts as Filed, the opposite of what is expected, so that Failed must have been set by the
    // call.
    MqttDatabase::Outcome outcome = MqttDatabase::Outcome::Filed;
    QCOMPARE(m_store->addMessage(QStringLiteral("/im/user/7"), PlainMessage, &outcome), 0);
    // The store has to use up its wait of 300 ms before it gives up; 10 ms are allowed for the
    // grain of the timers.
    QVERIFY2(clock.elapsed() >= 290, QByteArray::number(clock.elapsed()));
    QCOMPARE(int(outcome), int(MqttDatabase::Outcome::Failed));
    // The transaction could not even begin, so no burst may be left open that a later commit would
    // try to end.
    QVERIFY(!m_store->hasPendingCommit());
    // One warning for the whole attempt: the filing stops at the transaction that did not begin.
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    QVERIFY2(VoTestLog::qtMessages().first().startsWith(QLatin1String("begin transaction error:"))
                 && VoTestLog::qtMessages().first().contains(QLatin1String("database is locked")),
             qPrintable(VoTestLog::qtMessages().first()));

    holder.release();
    // The very same message is accepted now and gets number 1, so the failed attempt left nothing
    // behind.
    QCOMPARE(m_store->addMessage(QStringLiteral("/im/user/7"), PlainMessage, &outcome), 1);
    QCOMPARE(int(outcome), int(MqttDatabase::Outcome::Filed));
    QVERIFY(m_store->commitPending());
    QCOMPARE(rows(m_path, QStringLiteral("SELECT cuid FROM tbmsg_user_7")), QStringList({"m1"}));
}

// A full disk is no fault of the message: it may be stored once there is
// room again.
void tst_MqttDatabase::fullDiskFailsForNow()
{
    const QString folder = m_dir->filePath(QStringLiteral("small"));
    // A file system of 1 MiB in memory, mounted on the folder, so that a disk can be filled
    // without touching the real one.
    const VoTest::SmallDisk disk(folder, "size=1m");
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    const QString path = folder + QStringLiteral("/msg.db");
    QVERIFY(m_store->open(path));
    // Makes the tables and the conversation while there is room. What fails later is then the
    // storing of a message, not the setting up.
    QVERIFY(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a0"), 7)) > 0);
    // What is left of the disk goes to another file.
    QFile filler(folder + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    // flush() is part of the condition because QFile buffers what is written: a full disk may show
    // up only when the buffer goes out.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    VoTestLog::clear();
    // 200000 characters need about 49 blocks of 4096 bytes, more than could fit into space the
    // store's file already has.
    const QByteArray large = payload(QStringLiteral("a1"), 7, 1000, QString(200000, QLatin1Char('x')));
    MqttDatabase::Outcome outcome = MqttDatabase::Outcome::Filed;
    QCOMPARE(m_store->addMessage(QStringLiteral("/im/user/7"), large, &outcome), 0);
    QCOMPARE(int(outcome), int(MqttDatabase::Outcome::Failed));
    QVERIFY(!VoTestLog::qtMessages().isEmpty());

    // Removing the filler gives the room back. The same message must then be stored as number 2,
    // directly after the one filed at the start.
    QVERIFY(filler.remove());
    QCOMPARE(m_store->addMessage(QStringLiteral("/im/user/7"), large, &outcome), 2);
    QCOMPARE(int(outcome), int(MqttDatabase::Outcome::Filed));
}

// With deferred commits the burst says when it is committed: then, and
// not before, another program sees its messages.
void tst_MqttDatabase::burstEndedSaysCommitted()
{
    QVERIFY(m_store->open(m_path));
    m_store->setDeferredCommits(true);
    // Watches the signal from before the first message, so that one sent too early is counted as
    // well.
    QSignalSpy ended(m_store.data(), &MqttDatabase::burstEnded);
    QVERIFY(!m_store->hasPendingCommit());
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a1"), 7)), 1);
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a2"), 7)), 2);
    QVERIFY(m_store->hasPendingCommit());
    // The other connection does not see even the table: creating it belongs to the same
    // uncommitted transaction as the two messages.
    QCOMPARE(messageTables(m_path), QStringList());
    QVERIFY(ended.isEmpty());
    // The burst ends once the event loop runs, and QTRY_COMPARE keeps it running while it waits.
    // Two messages filed one after the other share one commit and one signal.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first(), QVariant(true));
    QVERIFY(!m_store->hasPendingCommit());
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmsg_user_7")), QStringList({"2"}));
    // close() ends an open burst too.
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a3"), 7)), 3);
    m_store->close();
    // close() commits what is pending and reports it in the same way, so the count goes from 1 to
    // 2.
    QCOMPARE(ended.size(), 2);
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmsg_user_7")), QStringList({"3"}));
}

// An empty warning means that the message is passed over without a word, since its topic is not
// one of a chat. With a warning, exactly that one line is expected.
void tst_MqttDatabase::refusedMessages_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("warning");

    const QString topic = QStringLiteral("/im/user/7");
    // "/im/user/" has 9 characters, so 248 more make 257, one above the limit.
    // acceptedMessages_data() has the topic of 256.
    QTest::newRow("topic of 257") << QStringLiteral("/im/user/") + QString(248, QLatin1Char('7')) << PlainMessage
                                  << "too long topic:";
    // The topic splits into an empty piece, "im" and "user": there is no fourth piece for the
    // target.
    QTest::newRow("three pieces") << QStringLiteral("/im/user") << PlainMessage << QString();
    QTest::newRow("IM in capitals") << QStringLiteral("/IM/user/7") << PlainMessage << QString();
    // Type and target become part of a table name, so characters outside the accepted set are
    // refused, and the warning names the table that was not made.
    QTest::newRow("space in type") << QStringLiteral("/im/us er/7") << PlainMessage << "create table error: \"tbmsg_us er_7\"";
    QTest::newRow("quote in target") << QStringLiteral("/im/user/7'x") << PlainMessage << "create table error:";
    QTest::newRow("hyphen in target") << QStringLiteral("/im/user/a-b") << PlainMessage << "create table error:";
    // A target that would end the table name and start a statement of its own if it were put into
    // the SQL. It must be refused like any other name outside the set.
    QTest::newRow("injection") << QStringLiteral("/im/user/7 (a); DROP TABLE tbconvers; --") << PlainMessage
                               << "create table error:";
    QTest::newRow("not json") << topic << QByteArray("hello") << "invalid message data: \"hello\"";
    QTest::newRow("empty object") << topic << QByteArray("{}") << "invalid message data:";
    QTest::newRow("array") << topic << QByteArray("[1,2]") << "invalid message data:";

    // Shortens the rows that share the normal topic and differ in the JSON. It copies the text, so
    // a pointer into a temporary QByteArray is good enough as an argument.
    auto row = [&](const char *name, const char *json, const char *warning) {
        QTest::newRow(name) << topic << QByteArray(json) << QString::fromLatin1(warning);
    };
    row("no uid", R"({"type":"text","ts":1000,"snduid":7})", "no message uid");
    row("empty uid", R"({"uid":"","type":"text","ts":1000,"snduid":7})", "invalid message uid: \"\"");
    // 101 bytes are one too many for a uid; the uid of exactly 100 is among the accepted messages.
    row("uid of 101",
        QByteArray(R"({"type":"text","ts":1000,"snduid":7,"uid":")" + QByteArray(101, 'u') + "\"}").constData(),
        "invalid message uid:");
    row("no type", R"({"uid":"m1","ts":1000,"snduid":7})", "no message type");
    row("empty type", R"({"uid":"m1","type":"","ts":1000,"snduid":7})", "invalid message type:");
    row("type of 101",
        QByteArray(R"({"uid":"m1","ts":1000,"snduid":7,"type":")" + QByteArray(101, 't') + "\"}").constData(),
        "invalid message type:");
    row("no ts", R"({"uid":"m1","type":"text","snduid":7})", "no message timestamp");
    // 0 is refused as a time, while a negative one such as -42 is accepted. 0 is also what the
    // warning shows for each time below that is not a whole number.
    row("ts 0", R"({"uid":"m1","type":"text","ts":0,"snduid":7})", "invalid message ts: 0");
    row("ts text", R"({"uid":"m1","type":"text","ts":"soon","snduid":7})", "invalid message ts: 0");
    row("ts out of range", R"({"uid":"m1","type":"text","ts":1e30,"snduid":7})", "invalid message ts: 0");
    // A number written as text is not converted: the JSON value itself has to be a number.
    row("ts numeric text", R"({"uid":"m1","type":"text","ts":"1000","snduid":7})", "invalid message ts: 0");
    row("ts true", R"({"uid":"m1","type":"text","ts":true,"snduid":7})", "invalid message ts: 0");
    row("ts null", R"({"uid":"m1","type":"text","ts":null,"snduid":7})", "invalid message ts: 0");
    row("ts with a fraction", R"({"uid":"m1","type":"text","ts":1000.5,"snduid":7})", "invalid message ts: 0");
    // Cutting off the fraction would turn 0.4 into 0 and 1000.5 into 1000; both are refused for
    // having a fraction.
    row("ts a fraction of 1", R"({"uid":"m1","type":"text","ts":0.4,"snduid":7})", "invalid message ts: 0");
    // The sender follows the same rules as the time, except that 0 is allowed and the range is
    // that of a 32-bit number.
    row("no snduid", R"({"uid":"m1","type":"text","ts":1000})", "no message snduid");
    row("snduid numeric text", R"({"uid":"m1","type":"text","ts":1000,"snduid":"7"})", "invalid message snduid:");
    row("snduid true", R"({"uid":"m1","type":"text","ts":1000,"snduid":true})", "invalid message snduid:");
    row("snduid with a fraction", R"({"uid":"m1","type":"text","ts":1000,"snduid":7.5})", "invalid message snduid:");
    row("snduid a list", R"({"uid":"m1","type":"text","ts":1000,"snduid":[7]})", "invalid message snduid:");
    // A uid has to be text. The warning shows the value with its type, which tells the number
    // 12345 from the text "12345", a valid uid.
    row("uid number", R"({"uid":12345,"type":"text","ts":1000,"snduid":7})",
        "invalid message uid: QVariant(qlonglong, 12345)");
    row("uid true", R"({"uid":true,"type":"text","ts":1000,"snduid":7})", "invalid message uid:");
    row("type number", R"({"uid":"m1","type":5,"ts":1000,"snduid":7})", "invalid message type:");
    row("type object", R"({"uid":"m1","type":{"a":"text"},"ts":1000,"snduid":7})", "invalid message type:");
    row("snduid text", R"({"uid":"m1","type":"text","ts":1000,"snduid":"me"})", "invalid message snduid:");
    // 3000000000 is above 2147483647, the highest signed 32-bit number, and must not wrap round to
    // a negative sender.
    row("snduid above 32 bits", R"({"uid":"m1","type":"text","ts":1000,"snduid":3000000000})",
        "invalid message snduid:");
    // Title, content and extra may be left out, but when they are there they must be text. A null
    // counts as being there.
    row("title number", R"({"uid":"m1","type":"text","ts":1000,"snduid":7,"title":5})", "invalid message title:");
    row("content object", R"({"uid":"m1","type":"text","ts":1000,"snduid":7,"content":{}})",
        "invalid message content:");
    row("extra null", R"({"uid":"m1","type":"text","ts":1000,"snduid":7,"extra":null})", "invalid message extra:");
}

// A refused message must leave no trace: no table, no conversation, no version row and no last
// uid.
void tst_MqttDatabase::refusedMessages()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, data);
    QFETCH(QString, warning);
    QVERIFY(m_store->open(m_path));

    QCOMPARE(file(topic, data), 0);
    if (warning.isEmpty()) {
        QCOMPARE(VoTestLog::qtMessages(), QStringList());
    } else {
        // Checked together with the text: one warning in all, so a message with a fault is not
        // reported twice.
        QCOMPARE(VoTestLog::qtMessages().size(), 1);
        QCOMPARE(VoTestLog::qtCount(warning), 1);
    }
    QCOMPARE(messageTables(m_path), QStringList());
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbconvers")), QStringList({"0"}));
    // The one row is that of tbconvers, written when the store was opened.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmeta")), QStringList({"1"}));
    QVERIFY(m_store->queryLastMessageUid().isNull());
}

// The counterpart of the refused messages: values right at the limits, and unusual ones that still
// count as valid. "stored" lists uid, type, title, content, extra, sender and time as read from
// the table.
void tst_MqttDatabase::acceptedMessages_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("lastUid");

    const QString topic = QStringLiteral("/im/user/7");
    // With the 9 characters of "/im/user/" this makes a topic of 256, the longest that is
    // accepted.
    const QString longTarget(247, QLatin1Char('7'));
    QTest::newRow("topic of 256") << QStringLiteral("/im/user/") + longTarget << PlainMessage
                                  << QStringLiteral("tbmsg_user_") + longTarget << "m1|text|<null>|hi|<null>|7|1000"
                                  << "m1";
    // The topic splits into four pieces of which the last two are empty. The table name is then
    // "tbmsg_", nothing, "_", nothing: "tbmsg__".
    QTest::newRow("empty type and target") << QStringLiteral("/im//") << PlainMessage << "tbmsg__"
                                           << "m1|text|<null>|hi|<null>|7|1000"
                                           << "m1";
    const QByteArray uid100 = QByteArray(100, 'u');
    QTest::newRow("uid of 100") << topic << QByteArray(R"({"type":"t","ts":5,"snduid":1,"uid":")" + uid100 + "\"}")
                                << "tbmsg_user_7" << QString::fromLatin1(uid100) + "|t|<null>|<null>|<null>|1|5"
                                << QString::fromLatin1(uid100);
    // Digits in quotes are text and stay text; the same uid without quotes is refused.
    QTest::newRow("uid of digits") << topic << QByteArray(R"({"uid":"12345","type":"text","ts":1000,"snduid":7})")
                                   << "tbmsg_user_7" << "12345|text|<null>|<null>|<null>|7|1000"
                                   << "12345";
    // What counts is the value, not how it is written: 1.7e12 is the whole number 1700000000000
    // and 7.0E0 is 7.
    QTest::newRow("whole numbers with exponents")
        << topic << QByteArray(R"({"uid":"m1","type":"text","ts":1.7e12,"snduid":7.0E0})")
        << "tbmsg_user_7" << "m1|text|<null>|<null>|<null>|7|1700000000000"
        << "m1";
    // Of all whole numbers just 0 is refused as a time, and it is allowed as a sender. The row
    // also shows title and extra stored without a content.
    QTest::newRow("negative ts, snduid 0")
        << topic << QByteArray(R"({"uid":"m1","type":"text","ts":-42,"snduid":0,"title":"t","extra":"e"})")
        << "tbmsg_user_7" << "m1|text|t|<null>|e|0|-42"
        << "m1";
    // A time in milliseconds needs more than 32 bits and has to come back with its last digit.
    // Negative senders are accepted.
    QTest::newRow("large ts") << topic << QByteArray(R"({"uid":"m1","type":"text","ts":1700000000123,"snduid":-3})")
                              << "tbmsg_user_7" << "m1|text|<null>|<null>|<null>|-3|1700000000123"
                              << "m1";
}

void tst_MqttDatabase::acceptedMessages()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, data);
    QFETCH(QString, table);
    QFETCH(QString, stored);
    QFETCH(QString, lastUid);
    QVERIFY(m_store->open(m_path));

    QCOMPARE(file(topic, data), 1);
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
    QCOMPARE(messageTables(m_path), QStringList({table}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT cuid, ctype, ctitle, ccontent, cextra, nsenduserid, nsenttime FROM %1")
                              .arg(table)),
             QStringList({stored}));
    // The conversation keeps the topic as it was received, not one put together again from type
    // and target.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT ctopic, nunread FROM tbconvers")), QStringList({topic + "|1"}));
    QCOMPARE(m_store->queryLastMessageUid(), lastUid);
}

// The table is chosen by the third and fourth piece of the topic and the conversation by the whole
// topic. "x/im/user/7" and "/im/user/7/more" therefore share the messages of "/im/user/7" but have
// rows of their own.
void tst_MqttDatabase::topicVariantsShareTable()
{
    QVERIFY(m_store->open(m_path));
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m1"), 7)), 1);
    QCOMPARE(file(QStringLiteral("x/im/user/7"), payload(QStringLiteral("m2"), 7)), 2);
    QCOMPARE(file(QStringLiteral("/im/user/7/more"), payload(QStringLiteral("m3"), 7)), 3);
    QCOMPARE(messageTables(m_path), QStringList({"tbmsg_user_7"}));
    // The numbers run on through the shared table, 1, 2, 3, while each conversation has counted
    // just its own message as unread.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT ctopic, nlastmsgid, nunread FROM tbconvers ORDER BY nseq")),
             QStringList({"/im/user/7|1|1", "x/im/user/7|2|1", "/im/user/7/more|3|1"}));
    // The row of tbconvers and one for the shared table: the two later topics added none.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmeta")), QStringList({"2"}));

    // Each topic is listed as a conversation of its own, under the same type
    // and target; the messages are read together; the calls that take type
    // and target reach the conversation of "/im/TYPE/TARGET" only.
    const QString user = QStringLiteral("user");
    const QString seven = QStringLiteral("7");
    const QVariantList listed = m_store->getConversations({user});
    QCOMPARE(listed.size(), 3);
    for (const QVariant &entry : listed) {
        QCOMPARE(entry.toMap().value(QStringLiteral("type")).toString(), user);
        QCOMPARE(entry.toMap().value(QStringLiteral("target")).toString(), seven);
    }
    QCOMPARE(msgids(m_store->getMessages(user, seven, 0, 10)), range(3, 1));
    m_store->clearUnread(user, seven);
    m_store->removeConversation(user, seven);
    // Clearing and removing changed the first row alone. The two other topics stay listed with
    // their unread message.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT ctopic, nunread, nremove FROM tbconvers ORDER BY nseq")),
             QStringList({"/im/user/7|0|1", "x/im/user/7|1|0", "/im/user/7/more|1|0"}));
    QCOMPARE(m_store->getConversations({user}).size(), 2);
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// "/im/sys/group" keeps one message for each sender: a newer one from the same sender takes the
// place of the older. The table follows senders 5 and 6 through this and shows how the unread
// count goes with it.
void tst_MqttDatabase::groupTopic()
{
    QVERIFY(m_store->open(m_path));
    const QString group = QStringLiteral("/im/sys/group");
    const QString sys = QStringLiteral("sys");
    auto unread = [&] {
        return rows(m_path, QStringLiteral("SELECT nunread FROM tbconvers WHERE ctopic = '/im/sys/group'"));
    };

    QCOMPARE(file(group, payload(QStringLiteral("g1"), 5, 100)), 1);
    QCOMPARE(unread(), QStringList({"1"}));
    // The second message of sender 5 replaces "g1", so it gets number 1 again and the unread count
    // stays at 1 instead of rising to 2.
    QCOMPARE(file(group, payload(QStringLiteral("g2"), 5, 200)), 1);
    QCOMPARE(unread(), QStringList({"1"}));
    m_store->clearUnread(sys, QStringLiteral("group"));
    QCOMPARE(unread(), QStringList({"0"}));
    // The message replaced here had been read, so the new one counts as unread again: from 0 to 1.
    QCOMPARE(file(group, payload(QStringLiteral("g3"), 5, 300)), 1);
    QCOMPARE(unread(), QStringList({"1"}));
    // Another sender has nothing to be replaced, so this one is added: number 2, two unread.
    QCOMPARE(file(group, payload(QStringLiteral("g4"), 6, 400)), 2);
    QCOMPARE(unread(), QStringList({"2"}));

    const QVariantList messages = m_store->getMessages(sys, QStringLiteral("group"), 0, 20);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).toMap().value(QStringLiteral("uid")).toString(), QStringLiteral("g4"));
    QCOMPARE(messages.at(1).toMap().value(QStringLiteral("uid")).toString(), QStringLiteral("g3"));
    // Of the four messages sent, the latest of each sender is left, the newest first.
    QCOMPARE(msgids(messages), QList<qint64>({2, 1}));

    // Other topics keep every message of a sender.
    QCOMPARE(file(QStringLiteral("/im/sys/other"), payload(QStringLiteral("o1"), 5)), 1);
    // "sys" alone does not make a topic behave so. Under another target the second message of
    // sender 5 becomes number 2.
    QCOMPARE(file(QStringLiteral("/im/sys/other"), payload(QStringLiteral("o2"), 5)), 2);
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// A peer's text that begins with U+FEFF is filed and read back as it came:
// Qt's JSON parser drops such a first character of a string, and SQLite
// drops it from UTF-16 text (Qt's driver binds a QString so) as a byte order
// mark. A first U+FFFE, a mark of the other byte order to SQLite, swapped
// the bytes of the rest; it is no character, and SQLite reads it back as
// U+FFFD.
void tst_MqttDatabase::textsKeepTheirFirstCharacter_data()
{
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("readLead"); // as it is read back
    const QString mark(QChar(0xfeff));
    QTest::newRow("a byte order mark") << mark << mark;
    QTest::newRow("two marks") << mark + mark << mark + mark;
    // The NUL checks that the text is taken by its length: read as a C string it would end right
    // behind the mark.
    QTest::newRow("a mark and a NUL") << mark + QChar(0) << mark + QChar(0);
    QTest::newRow("a reversed mark") << QString(QChar(0xfffe)) << QString(QChar(0xfffd));
}

void tst_MqttDatabase::textsKeepTheirFirstCharacter()
{
    QFETCH(QString, lead);
    QFETCH(QString, readLead);
    QVERIFY(m_store->open(m_path));
    const QString group = QStringLiteral("/im/sys/group");
    const QString sys = QStringLiteral("sys");
    const QString target = QStringLiteral("group");
    // Each text field of the message begins with the row's lead, so each column that takes text
    // from outside is covered by one filing.
    const QString uid = lead + QStringLiteral("u1");
    const QVariantMap fields{{"uid", uid}, {"type", lead + QStringLiteral("text")}, {"ts", 1000}, {"snduid", 7},
                             {"title", lead + QStringLiteral("title")}, {"content", lead + QStringLiteral("hi")},
                             {"extra", lead + QStringLiteral("extra")}};
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact);
    QCOMPARE(file(group, json), 1);
    // Sent again by its sender, it is found by its uid and refused.
    QCOMPARE(file(group, json), 0);
    // On the group topic a duplicate is found by looking for its uid before anything is replaced,
    // hence a warning of its own. The uid has to be bound in the same way as it was stored, or it
    // would not be found.
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("duplicate message uid:")), 1);

    // What a field should read as: its lead exchanged for the one SQLite gives back. For the
    // reversed mark, U+FFFE followed by "hi" is expected as U+FFFD followed by "hi"; in the other
    // rows nothing changes.
    const auto read = [&](const char *key) {
        return readLead + fields.value(QLatin1String(key)).toString().mid(lead.size());
    };
    const QVariantList messages = m_store->getMessages(sys, target, 0, 20);
    QCOMPARE(messages.size(), 1);
    const QVariantMap m = messages.first().toMap();
    for (const char *key : {"uid", "type", "title", "content", "extra"})
        QCOMPARE(m.value(QLatin1String(key)).toString(), read(key));
    const QVariantList conversations = m_store->getConversations({sys});
    QCOMPARE(conversations.size(), 1);
    const QVariantMap c = conversations.first().toMap();
    // The conversation's row holds copies of the type, the title and the content, bound by another
    // statement, so they are checked separately.
    QCOMPARE(c.value(QStringLiteral("msgtype")).toString(), read("type"));
    QCOMPARE(c.value(QStringLiteral("lastttl")).toString(), read("title"));
    QCOMPARE(c.value(QStringLiteral("lastmsg")).toString(), read("content"));
    QCOMPARE(m_store->queryLastMessageUid(), read("uid"));

    // The script's own text, the same way.
    m_store->updateMessage(sys, target, 1, {{"content", lead + QStringLiteral("edited")}});
    QCOMPARE(m_store->getMessages(sys, target, 0, 20).value(0).toMap().value(QStringLiteral("content")).toString(),
             readLead + QStringLiteral("edited"));

    // Stored as text, each column, for any reader of the file.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT typeof(cuid), typeof(ctype), typeof(ctitle), typeof(ccontent), "
                                         "typeof(cextra) FROM tbmsg_sys_group")),
             QStringList({"text|text|text|text|text"}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT typeof(ctopic), typeof(ctype), typeof(ctarget), typeof(cmsgtype), "
                                         "typeof(clastttl), typeof(clastmsg) FROM tbconvers")),
             QStringList({"text|text|text|text|text|text"}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT typeof(ckey), typeof(cval) FROM tbglobal")), QStringList({"text|text"}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT DISTINCT typeof(ckey) FROM tbmeta")), QStringList({"text"}));

    // Conversations are still found by their type and topic.
    QCOMPARE(m_store->getUnreadCount({sys}), 1);
    m_store->clearUnread(sys, target);
    QCOMPARE(m_store->getUnreadCount({sys}), 0);
    // The refused duplicate is still the one warning there is: none of the reads and updates after
    // it logged anything.
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
}

// The triggers make SQLite refuse the conversation's row, which is written after the message
// itself. By then there is something to be undone.
void tst_MqttDatabase::failedFilingRollsBack_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("warning");
    QTest::newRow("conversation update refused")
        << "CREATE TRIGGER refuse BEFORE UPDATE ON tbconvers BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << "/im/user/7"
        << "update tbconvers error:";
    // A topic not used before, so that the new message table and its version row have to be undone
    // along with the message.
    QTest::newRow("conversation insert refused")
        << "CREATE TRIGGER refuse BEFORE INSERT ON tbconvers BEGIN SELECT RAISE(ABORT, 'refused'); END"
        << "/im/user/8"
        << "insert tbconvers error:";
}

// A failure half-way through filing leaves the store as it was.
void tst_MqttDatabase::failedFilingRollsBack()
{
    QFETCH(QString, trigger);
    QFETCH(QString, topic);
    QFETCH(QString, warning);
    QVERIFY(m_store->open(m_path));
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m1"), 7)), 1);
    // These snapshots are taken before the failing message and must match afterwards in every
    // column.
    const QStringList convers = rows(m_path, QStringLiteral("SELECT * FROM tbconvers"));
    const QStringList meta = rows(m_path, QStringLiteral("SELECT * FROM tbmeta"));
    // Put in place over the other connection while the store is open; SQLite notices the changed
    // schema, and the store's next write runs into the trigger.
    QCOMPARE(rows(m_path, trigger), QStringList());

    QCOMPARE(file(topic, payload(QStringLiteral("m2"), 7)), 0);
    QCOMPARE(VoTestLog::qtCount(warning), 1);
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    QCOMPARE(rows(m_path, QStringLiteral("SELECT * FROM tbconvers")), convers);
    QCOMPARE(rows(m_path, QStringLiteral("SELECT * FROM tbmeta")), meta);
    // For the new topic this shows that "tbmsg_user_8" was taken back too, as SQLite undoes a
    // CREATE TABLE together with its transaction.
    QCOMPARE(messageTables(m_path), QStringList({"tbmsg_user_7"}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT cuid FROM tbmsg_user_7")), QStringList({"m1"}));
    QCOMPARE(m_store->queryLastMessageUid(), QStringLiteral("m1"));

    // A sender's earlier group message survives when its replacement fails.
    QCOMPARE(rows(m_path, QStringLiteral("DROP TRIGGER refuse")), QStringList());
    const QString group = QStringLiteral("/im/sys/group");
    QCOMPARE(file(group, payload(QStringLiteral("a"), 5)), 1);
    // Sender 6 now owns the uid "x", which the next message of sender 5 will try to use as well.
    QCOMPARE(file(group, payload(QStringLiteral("x"), 6)), 2);
    VoTestLog::clear();
    // Replacing means deleting "a" and inserting "x", and the insert fails on the unique uid.
    // Unless both are undone together, sender 5 would be left with no message at all.
    QCOMPARE(file(group, payload(QStringLiteral("x"), 5)), 0);
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("insert table error: \"tbmsg_sys_group\"")), 1);
    QCOMPARE(rows(m_path, QStringLiteral("SELECT nseq, cuid, nsenduserid FROM tbmsg_sys_group ORDER BY nseq")),
             QStringList({"1|a|5", "2|x|6"}));
    QCOMPARE(m_store->getUnreadCount({QStringLiteral("sys")}), 2);
}

void tst_MqttDatabase::conversationQueries()
{
    QVERIFY(m_store->open(m_path));
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a1"), 7, 300, QStringLiteral("late"))), 1);
    QCOMPARE(file(QStringLiteral("/im/user/8"), payload(QStringLiteral("b1"), 8, 100)), 1);
    QCOMPARE(file(QStringLiteral("/im/user/8"), payload(QStringLiteral("b2"), 9, 500, QStringLiteral("latest"))), 2);
    // The type of this topic is the text "1", which is asked for with the number 1 below.
    QCOMPARE(file(QStringLiteral("/im/1/9"), payload(QStringLiteral("c1"), 4, 400)), 1);
    QCOMPARE(file(QStringLiteral("/im/class/3"), payload(QStringLiteral("d1"), 3, 200)), 1);

    QCOMPARE(m_store->getUnreadCount({}), 0);
    QCOMPARE(m_store->getUnreadCount({QStringLiteral("nobody")}), 0);
    // One unread message from target 7 and two from target 8.
    QCOMPARE(m_store->getUnreadCount({QStringLiteral("user")}), 3);
    // Entries of the type list count by their text form.
    QCOMPARE(m_store->getUnreadCount({QStringLiteral("user"), 1}), 4);
    QCOMPARE(m_store->getConversations({}), QVariantList());
    QCOMPARE(m_store->getConversations({QStringLiteral("nobody")}), QVariantList());

    const QVariantList list = m_store->getConversations({QStringLiteral("user"), QStringLiteral("class")});
    // The order is by the time of the newest message, latest first: target 8 with 500, target 7
    // with 300, class 3 with 200.
    QCOMPARE(list.size(), 3);
    const QVariantMap first = list.at(0).toMap();
    // Compared as a whole map, so a missing or an added key fails. lastuid is the sender of the
    // newest message, 9, and not the target 8.
    QCOMPARE(first, QVariantMap({{"type", QStringLiteral("user")},
                                 {"target", QStringLiteral("8")},
                                 {"title", QStringLiteral("")},
                                 {"lastuid", 9},
                                 {"msgtype", QStringLiteral("text")},
                                 {"lastttl", QString()},
                                 {"lastmsg", QStringLiteral("latest")},
                                 {"senttime", qint64(500)},
                                 {"unread", 2}}));
    QCOMPARE(list.at(1).toMap().value(QStringLiteral("target")).toString(), QStringLiteral("7"));
    QCOMPARE(list.at(2).toMap().value(QStringLiteral("target")).toString(), QStringLiteral("3"));
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// Conversations whose names met in the table name of the earlier layout
// (SQLite compares table names without regard to ASCII case) each keep
// their own messages: the same uid in both, a clearing of one.
void tst_MqttDatabase::conversationsKeptApart_data()
{
    // "tables" shows the naming rule. A name without capitals whose type has no underscore gives
    // "tbmsg_TYPE_TARGET". Any other gives "tbmsgx_TYPE__TARGET" with each underscore and capital
    // written as "_" and its hex code: a_b/c becomes "tbmsgx_a_5fb__c", since "_" is 5f, and
    // USER/42 becomes "tbmsgx__55_53_45_52__42".
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("underscores meet") << "/im/a_b/c" << "/im/a/b_c"
                                      << QStringList({"tbmsg_a_b_c", "tbmsgx_a_5fb__c"});
    QTest::newRow("a type ending in an underscore") << "/im/a_/b" << "/im/a/_b"
                                                   << QStringList({"tbmsg_a__b", "tbmsgx_a_5f__b"});
    QTest::newRow("letter case") << "/im/user/42" << "/im/USER/42"
                                 << QStringList({"tbmsg_user_42", "tbmsgx__55_53_45_52__42"});
    // The same pair in the other order: which conversation comes first has no influence on who
    // gets the plain name.
    QTest::newRow("capitals first") << "/im/USER/42" << "/im/user/42"
                                    << QStringList({"tbmsg_user_42", "tbmsgx__55_53_45_52__42"});
    // Joined plainly, both would be "a_b_c" but for the case of letters. Each has a capital, so
    // both are written in the escaped form.
    QTest::newRow("neither keeps the plain name") << "/im/A_b/c" << "/im/a/B_c"
                                                  << QStringList({"tbmsgx__41_5fb__c", "tbmsgx_a___42_5fc"});
    QTest::newRow("capital in the target") << "/im/sys/Group" << "/im/sys/group"
                                           << QStringList({"tbmsg_sys_group", "tbmsgx_sys___47roup"});
}

void tst_MqttDatabase::conversationsKeptApart()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, tables);
    // The topic begins with a slash, so the pieces are "", "im", the type at 2 and the target at
    // 3.
    const QStringList a = first.split(QLatin1Char('/'));
    const QStringList b = second.split(QLatin1Char('/'));
    QVERIFY(m_store->open(m_path));

    QCOMPARE(file(first, payload(QStringLiteral("m1"), 7, 1000, QStringLiteral("to a"))), 1);
    // The same uid as in the first conversation, and number 1 again. In a shared table this would
    // be refused as a duplicate.
    QCOMPARE(file(second, payload(QStringLiteral("m1"), 8, 1001, QStringLiteral("to b"))), 1);
    QCOMPARE(file(first, payload(QStringLiteral("m2"), 7, 1002, QStringLiteral("to a again"))), 2);
    QCOMPARE(messageTables(m_path), tables);
    QCOMPARE(contents(m_store->getMessages(a.at(2), a.at(3), 0, 10)), QStringList({"2 m2 to a again", "1 m1 to a"}));
    QCOMPARE(contents(m_store->getMessages(b.at(2), b.at(3), 0, 10)), QStringList({"1 m1 to b"}));
    // Two unread and one. In the row with "Group" both types are "sys", so the list names one type
    // twice and its messages must still be counted once.
    QCOMPARE(m_store->getUnreadCount({a.at(2), b.at(2)}), 3);

    m_store->updateMessage(b.at(2), b.at(3), 1, {{"content", QStringLiteral("edited b")}});
    m_store->removeMessage(a.at(2), a.at(3), 2);
    QCOMPARE(contents(m_store->getMessages(a.at(2), a.at(3), 0, 10)), QStringList({"1 m1 to a"}));
    QCOMPARE(contents(m_store->getMessages(b.at(2), b.at(3), 0, 10)), QStringList({"1 m1 edited b"}));

    m_store->clearMessages(b.at(2), b.at(3));
    QCOMPARE(contents(m_store->getMessages(a.at(2), a.at(3), 0, 10)), QStringList({"1 m1 to a"}));
    QCOMPARE(m_store->getMessages(b.at(2), b.at(3), 0, 10), QVariantList());
    m_store->removeConversation(a.at(2), a.at(3));
    QCOMPARE(m_store->getMessages(a.at(2), a.at(3), 0, 10), QVariantList());
    // The conversation that was not removed goes on filing, from number 1 because it was cleared
    // before, and its message must not turn up in the removed one.
    QCOMPARE(file(second, payload(QStringLiteral("m3"), 8, 1003, QStringLiteral("b lives"))), 1);
    QCOMPARE(m_store->getMessages(a.at(2), a.at(3), 0, 10), QVariantList());
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// A store the earlier layout wrote opens with every conversation listing
// what it listed there; conversations that shared a table keep its
// messages each (whose each one was, nothing tells), and from then on they
// are kept apart. Done once: the store records it.
void tst_MqttDatabase::earlierLayoutSeparated()
{
    // Nine conversations in the tables of the earlier layout, whose names were type and target
    // simply joined. Those that met there are in one table from the start.
    QVERIFY(writeEarlierStore(m_path, {
        {"/im/user/7", "m1", "one"}, {"x/im/user/7", "m2", "two"}, // one table, two topics
        {"/im/USER/8", "u1", "capital"},                            // its table alone
        {"/im/a_b/c", "x1", "of a_b"}, {"/im/a/b_c", "y1", "of a"}, // one table shared
        {"/im/Chat/1", "c1", "Chat"}, {"/im/chat/1", "c2", "chat"}, // shared, by letter case
        {"/im/P_q/r", "p1", "P_q"}, {"/im/p/Q_r", "p2", "p"},       // shared, no plain name
    }));
    const QStringList conversationsBefore = rows(m_path, QStringLiteral("SELECT * FROM tbconvers ORDER BY nseq"));
    // Five tables for the nine. SQLite keeps the spelling a table was created with, so "chat"
    // lives in "tbmsg_Chat_1".
    QCOMPARE(messageTables(m_path), QStringList({"tbmsg_Chat_1", "tbmsg_P_q_r", "tbmsg_USER_8", "tbmsg_a_b_c",
                                                 "tbmsg_user_7"}));
    // SQLite's own number for the use of applications, 0 until something sets it. The store marks
    // a finished upgrade with 1.
    QCOMPARE(rows(m_path, QStringLiteral("PRAGMA user_version")), QStringList({"0"}));

    // What each conversation must list, run after the upgrade and again after a reopening.
    // Conversations that shared a table list the messages of both, because no column tells them
    // apart.
    const auto check = [&] {
        QCOMPARE(contents(m_store->getMessages("user", "7", 0, 10)), QStringList({"2 m2 two", "1 m1 one"}));
        QCOMPARE(contents(m_store->getMessages("USER", "8", 0, 10)), QStringList({"1 u1 capital"}));
        // Each type goes with its own target: "a_b" with "c", and "a" with "b_c".
        for (const char *type : {"a_b", "a"}) {
            const QString target = QLatin1String(type) == QLatin1String("a") ? "b_c" : "c";
            QCOMPARE(contents(m_store->getMessages(type, target, 0, 10)), QStringList({"2 y1 of a", "1 x1 of a_b"}));
        }
        for (const char *type : {"Chat", "chat"})
            QCOMPARE(contents(m_store->getMessages(type, "1", 0, 10)), QStringList({"2 c2 chat", "1 c1 Chat"}));
        QCOMPARE(contents(m_store->getMessages("P_q", "r", 0, 10)), QStringList({"2 p2 p", "1 p1 P_q"}));
        QCOMPARE(contents(m_store->getMessages("p", "Q_r", 0, 10)), QStringList({"2 p2 p", "1 p1 P_q"}));
        // Nine topics with one unread message each. "/im/user/7" and "x/im/user/7" count as two,
        // although they have the same type and target.
        QCOMPARE(m_store->getConversations({"user", "USER", "a_b", "a", "Chat", "chat", "P_q", "p"}).size(), 9);
        QCOMPARE(m_store->getUnreadCount({"user", "USER", "a_b", "a", "Chat", "chat", "P_q", "p"}), 9);
    };
    QVERIFY(m_store->open(m_path));
    check();
    // A QCOMPARE that fails inside the lambda returns from the lambda alone, so the test has to
    // ask and stop by itself.
    if (QTest::currentTestFailed())
        return;
    // The upgrade moves messages; the conversation rows with their unread counts and last messages
    // stay as they were.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT * FROM tbconvers ORDER BY nseq")), conversationsBefore);
    // Eight tables, one for each pair of type and target. "tbmsg_Chat_1" now belongs to "chat", as
    // SQLite ignores case in table names, and "Chat" has an escaped one. "tbmsg_P_q_r" and
    // "tbmsg_USER_8" are gone, since none of their conversations has a right to the plain name.
    const QStringList separated{"tbmsg_Chat_1",      "tbmsg_a_b_c",            "tbmsg_user_7",
                                "tbmsgx__43hat__1",  "tbmsgx__50_5fq__r",      "tbmsgx__55_53_45_52__8",
                                "tbmsgx_a_5fb__c",   "tbmsgx_p___51_5fr"};
    QCOMPARE(messageTables(m_path), separated);
    QCOMPARE(rows(m_path, QStringLiteral("PRAGMA user_version")), QStringList({"1"}));
    QCOMPARE(m_store->queryLastMessageUid(), QStringLiteral("p2"));
    // SQLite checks the whole file for damage and answers with the single row "ok" when it finds
    // none.
    QCOMPARE(rows(m_path, QStringLiteral("PRAGMA integrity_check")), QStringList({"ok"}));

    // Opened again, nothing is copied twice.
    m_store->close();
    QVERIFY(m_store->open(m_path));
    check();
    if (QTest::currentTestFailed())
        return;
    // The same tables, and check() found each message once: the recorded version 1 keeps the
    // second open from separating again.
    QCOMPARE(messageTables(m_path), separated);

    // From now on each keeps its own.
    QCOMPARE(file(QStringLiteral("/im/a_b/c"), payload(QStringLiteral("y1"), 7, 2000, QStringLiteral("new"))), 0);
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("insert table error:")), 1);
    // The copies kept their numbers 1 and 2, so the next message is number 3.
    QCOMPARE(file(QStringLiteral("/im/a_b/c"), payload(QStringLiteral("x2"), 7, 2000, QStringLiteral("new"))), 3);
    QCOMPARE(contents(m_store->getMessages("a", "b_c", 0, 10)), QStringList({"2 y1 of a", "1 x1 of a_b"}));
    m_store->clearMessages(QStringLiteral("a"), QStringLiteral("b_c"));
    m_store->clearMessages(QStringLiteral("chat"), QStringLiteral("1"));
    m_store->removeConversation(QStringLiteral("p"), QStringLiteral("Q_r"));
    // Clearing or removing one of a former pair leaves the copy of the other complete.
    QCOMPARE(contents(m_store->getMessages("a_b", "c", 0, 10)), QStringList({"3 x2 new", "2 y1 of a", "1 x1 of a_b"}));
    QCOMPARE(contents(m_store->getMessages("Chat", "1", 0, 10)), QStringList({"2 c2 chat", "1 c1 Chat"}));
    QCOMPARE(contents(m_store->getMessages("P_q", "r", 0, 10)), QStringList({"2 p2 p", "1 p1 P_q"}));
    QCOMPARE(m_store->getMessages("p", "Q_r", 0, 10), QVariantList());
    QCOMPARE(m_store->getMessages("chat", "1", 0, 10), QVariantList());
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
}

// An upgrade that fails changes nothing: the store is closed, its file as
// it was, and the next open tries again.
void tst_MqttDatabase::failedUpgradeLeavesStore()
{
    QVERIFY(writeEarlierStore(m_path, {{"/im/a_b/c", "x1", "of a_b"}, {"/im/a/b_c", "y1", "of a"},
                                       {"/im/USER/8", "u1", "capital"}}));
    // The name of a_b/c's own table is taken.
    QCOMPARE(rows(m_path, QStringLiteral("CREATE INDEX tbmsgx_a_5fb__c ON tbconvers (ctype)")), QStringList());
    // Lists each table, index and trigger with its SQL, so that anything the failed upgrade left
    // behind would show.
    const QString everything = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    const QStringList before = rows(m_path, everything);

    QVERIFY(!m_store->open(m_path));
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("copy table error: \"tbmsgx_a_5fb__c\"")), 1);
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    // Unlike the failures in openStepFailures(), a failed upgrade closes the store: with the
    // tables still shared, it must not be written by the new rules.
    QVERIFY(!m_store->isOpen());
    QCOMPARE(msgStoreConnections(), QStringList());
    QCOMPARE(rows(m_path, everything), before);
    QCOMPARE(rows(m_path, QStringLiteral("PRAGMA user_version")), QStringList({"0"}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmsg_a_b_c")), QStringList({"2"}));
    // 0, because the store is closed, and the single warning counted at the end shows that it did
    // not log this.
    QCOMPARE(file(QStringLiteral("/im/a_b/c"), payload(QStringLiteral("x2"), 7)), 0);

    // With the name free again the same store object can simply be opened. The upgrade then also
    // moves "USER", which it had not been able to do before.
    QCOMPARE(rows(m_path, QStringLiteral("DROP INDEX tbmsgx_a_5fb__c")), QStringList());
    QVERIFY(m_store->open(m_path));
    QCOMPARE(contents(m_store->getMessages("a_b", "c", 0, 10)), QStringList({"2 y1 of a", "1 x1 of a_b"}));
    QCOMPARE(contents(m_store->getMessages("USER", "8", 0, 10)), QStringList({"1 u1 capital"}));
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
}

// A disk too full for the copies: the upgrade fails as a whole, the store
// is closed, and it is done once there is room.
void tst_MqttDatabase::upgradeOnFullDisk()
{
    const QString folder = m_dir->filePath(QStringLiteral("small"));
    // 4 MiB hold the store with its 600000 characters of text and, once the filler is gone, also
    // the copy.
    const VoTest::SmallDisk disk(folder, "size=4m");
    if (!disk.ok())
        QSKIP("a tmpfs cannot be mounted here (root on Linux mounts one)");
    const QString path = folder + QStringLiteral("/msg.db");
    QList<QStringList> messages;
    // Odd numbers go to a_b/c and even ones to a/b_c, 15 each, and in the earlier layout all 30
    // land in "tbmsg_a_b_c".
    for (int i = 0; i < 30; ++i) {
        const QString topic = i % 2 ? QStringLiteral("/im/a_b/c") : QStringLiteral("/im/a/b_c");
        messages << QStringList({topic, QStringLiteral("u%1").arg(i), QString(20000, QLatin1Char('a' + i % 26))});
    }
    QVERIFY(writeEarlierStore(path, messages));
    const QString everything = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    const QStringList before = rows(path, everything);
    // Count and total length in one row: 30 messages of 20000 characters are "30|600000".
    const QString sum = QStringLiteral("SELECT count(*), sum(length(ccontent)) FROM tbmsg_a_b_c");
    QCOMPARE(rows(path, sum), QStringList({"30|600000"}));

    // Room for the store to open, not for a copy of the table.
    QFile filler(folder + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const qint64 room = QStorageInfo(folder).bytesAvailable();
    // Checked first so that the size of the filler, room - 200000, stays well above zero.
    QVERIFY(room > 300000);
    QVERIFY(filler.resize(room - 200000));
    // Really written, because resize() alone may leave a file with holes that take up no room.
    // About 200000 bytes stay free: enough to open the store, too little for a copy of 600000
    // characters.
    QVERIFY(filler.write(QByteArray(int(room - 200000), 'f')) == room - 200000);
    filler.close();

    QVERIFY(!m_store->open(path));
    // The copy or the commit fails, whichever reaches the disk first.
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    QVERIFY2(VoTestLog::qtMessages().first().contains(QLatin1String("database or disk is full")),
             qPrintable(VoTestLog::qtMessages().first()));
    QVERIFY(!m_store->isOpen());
    // The three checks together say that the file is as it was: the same tables, the same messages
    // and a version that still asks for the upgrade.
    QCOMPARE(rows(path, everything), before);
    QCOMPARE(rows(path, sum), QStringList({"30|600000"}));
    QCOMPARE(rows(path, QStringLiteral("PRAGMA user_version")), QStringList({"0"}));

    QVERIFY(filler.remove());
    VoTestLog::clear();
    QVERIFY(m_store->open(path));
    // All 30 in both conversations, as each one takes over the whole shared table.
    QCOMPARE(m_store->getMessages(QStringLiteral("a_b"), QStringLiteral("c"), 0, 100).size(), 30);
    QCOMPARE(m_store->getMessages(QStringLiteral("a"), QStringLiteral("b_c"), 0, 100).size(), 30);
    QCOMPARE(rows(path, QStringLiteral("SELECT count(*), sum(length(ccontent)) FROM tbmsgx_a_5fb__c")),
             QStringList({"30|600000"}));
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
    m_store->close();
}

// Two programs log in to one store of the earlier layout at once: one
// upgrades it while the other waits for that, and both get the store with
// every conversation in a table of its own, the copy made once. The test
// holds the store's write lock until both are opening it, so that both
// meet the upgrade under way, whichever gets to make it.
void tst_MqttDatabase::secondProgramWaitsForUpgrade()
{
    QVERIFY(writeEarlierStore(m_path, {{"/im/a_b/c", "x1", "of a_b"}, {"/im/a/b_c", "y1", "of a"}}));
    // With the two messages written first this makes 20002, so the copying takes long enough for
    // the two programs to overlap.
    const int bulk = 20000;
    QVERIFY(addEarlierMessages(m_path, QStringLiteral("tbmsg_a_b_c"), bulk));
    // Neither program can begin the upgrade while this is held, however quickly it starts.
    WriteLockHolder holder(m_path);
    QVERIFY(holder.isHeld());

    // The path, then two pairs of type and target that each program reports on after opening.
    const QStringList args{m_path, QStringLiteral("a"), QStringLiteral("b_c"), QStringLiteral("a_b"),
                           QStringLiteral("c")};
    QProcess programs[2];
    for (QProcess &program : programs) {
        // The path of the helper program is compiled in through this macro.
        program.start(QStringLiteral(MQTT_STORE_OPENER), args);
        QVERIFY(program.waitForStarted());
    }
    // Goes on as soon as a program has printed a line or has ended. One that dies at its start
    // therefore fails the comparison below at once instead of using up the minute.
    for (QProcess &program : programs)
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine() || program.state() != QProcess::Running, 60000);
    // Each program prints this line before it opens the store, so both are known to be on their
    // way into the upgrade when the lock is released.
    for (QProcess &program : programs)
        QCOMPARE(program.readLine(), QByteArray("opening\n"));
    holder.release();

    // 20000 added rows and the two from the start: the newest message has the number 20002.
    const QByteArray newest = QByteArray::number(bulk + 2);
    for (QProcess &program : programs) {
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 120000);
        const QByteArray output = program.readAllStandardOutput();
        QVERIFY2(program.exitCode() == 0, output + program.readAllStandardError());
        // Both programs must report the same, whether they made the upgrade or waited for it: the
        // store opened, and each conversation lists up to message 20002.
        QCOMPARE(output, "opened\na/b_c " + newest + "\na_b/c " + newest + "\n");
    }
    QCOMPARE(messageTables(m_path), QStringList({"tbmsg_a_b_c", "tbmsgx_a_5fb__c"}));
    QCOMPARE(rows(m_path, QStringLiteral("PRAGMA user_version")), QStringList({"1"}));
    // A second copy on top of the first would show as a higher count here, or as a second version
    // row in the check that follows.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmsgx_a_5fb__c")), QStringList({newest}));
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmeta WHERE ckey = 'tbmsgx_a_5fb__c'")),
             QStringList({"1"}));
}

// A store whose write lock another program keeps is waited for 10 s at
// most: then the open fails as a failed upgrade does, the file as it was,
// and a later open (the lock gone) upgrades it.
void tst_MqttDatabase::upgradeWaitIsBounded()
{
    QVERIFY(writeEarlierStore(m_path, {{"/im/a_b/c", "x1", "of a_b"}, {"/im/a/b_c", "y1", "of a"}}));
    WriteLockHolder holder(m_path);
    QVERIFY(holder.isHeld());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_store->open(m_path));
    // The lower limit shows that the store really waited. It leaves half a second below the 10 s
    // for the grain of the timers.
    QVERIFY2(clock.elapsed() >= 9500, QByteArray::number(clock.elapsed()));
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    QVERIFY2(VoTestLog::qtMessages().first().startsWith(QLatin1String("begin transaction error:"))
                     && VoTestLog::qtMessages().first().contains(QLatin1String("database is locked")),
             qPrintable(VoTestLog::qtMessages().first()));
    QVERIFY(!m_store->isOpen());
    // Reading works although the lock is held: BEGIN IMMEDIATE keeps other writers out, not
    // readers. The one shared table shows that nothing was separated.
    QCOMPARE(messageTables(m_path), QStringList({"tbmsg_a_b_c"}));

    holder.release();
    VoTestLog::clear();
    QVERIFY(m_store->open(m_path));
    QCOMPARE(contents(m_store->getMessages("a", "b_c", 0, 10)), QStringList({"2 y1 of a", "1 x1 of a_b"}));
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// Removing empties the conversation's table, sets its unread count back and marks its row as
// removed, but deletes neither the table nor the row, so that a later message can bring the
// conversation back.
void tst_MqttDatabase::removeConversation()
{
    QVERIFY(m_store->open(m_path));
    const QString user = QStringLiteral("user");
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a1"), 7)), 1);
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a2"), 7)), 2);
    QCOMPARE(file(QStringLiteral("/im/user/8"), payload(QStringLiteral("b1"), 8)), 1);
    QCOMPARE(m_store->getUnreadCount({user}), 3);

    // The conversation goes with its messages and its unread count.
    m_store->removeConversation(user, QStringLiteral("7"));
    // A topic without a conversation changes nothing.
    m_store->removeConversation(user, QStringLiteral("99"));
    // A target that could never have had a table. It is passed over like an unknown one, without a
    // warning.
    m_store->removeConversation(user, QStringLiteral("9 9"));
    m_store->clearUnread(user, QStringLiteral("99"));
    QCOMPARE(m_store->getUnreadCount({user}), 1);
    QVariantList list = m_store->getConversations({user});
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toMap().value(QStringLiteral("target")).toString(), QStringLiteral("8"));
    QCOMPARE(m_store->getMessages(user, QStringLiteral("7"), 0, 10), QVariantList());
    // The table is still there and empty; a dropped one would give an error row instead of "0".
    QCOMPARE(rows(m_path, QStringLiteral("SELECT count(*) FROM tbmsg_user_7")), QStringList({"0"}));
    QCOMPARE(m_store->getMessages(user, QStringLiteral("8"), 0, 10).size(), 1);

    // A new message begins it again, with that message alone.
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a3"), 7)), 1);
    // The old row is in use again: the removed mark is gone, and the unread count and the last
    // number start anew at 1.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT nremove, nunread, nlastmsgid FROM tbconvers "
                                         "WHERE ctopic = '/im/user/7'")),
             QStringList({"0|1|1"}));
    QCOMPARE(m_store->getConversations({user}).size(), 2);
    QCOMPARE(m_store->getUnreadCount({user}), 2);
    QCOMPARE(msgids(m_store->getMessages(user, QStringLiteral("7"), 0, 10)), QList<qint64>({1}));
    // A message removed with its conversation may come again.
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("a1"), 7)), 2);
    QCOMPARE(VoTestLog::qtMessages(), QStringList());

    // Messages that cannot be removed leave the conversation listed.
    QCOMPARE(rows(m_path, QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON tbmsg_user_7 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")),
             QStringList());
    // The trigger refuses the deletion. The conversation must then keep its messages, its place in
    // the list and its unread count, not just some of them.
    m_store->removeConversation(user, QStringLiteral("7"));
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("delete table error: \"tbmsg_user_7\"")), 1);
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    QCOMPARE(m_store->getConversations({user}).size(), 2);
    QCOMPARE(m_store->getMessages(user, QStringLiteral("7"), 0, 10).size(), 2);
    // Two unread from target 7 and one from target 8. clearMessages() differs here: it sets the
    // count to 0 even when its deletion fails.
    QCOMPARE(m_store->getUnreadCount({user}), 3);
}

// The offset counts from the newest of the 25 messages. Offset 20 therefore leaves 5 to 1, and
// offset 25 nothing.
void tst_MqttDatabase::getMessages_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("first page") << 0 << 20 << range(25, 6);
    QTest::newRow("second page") << 20 << 20 << range(5, 1);
    QTest::newRow("count 0") << 0 << 0 << QList<qint64>();
    // A count of -1 means no limit: the three newest are skipped and the other 22 returned.
    QTest::newRow("no limit") << 3 << -1 << range(22, 1);
    // A negative offset is taken as 0, so this gives the three newest.
    QTest::newRow("negative offset") << -5 << 3 << range(25, 23);
    QTest::newRow("past the end") << 25 << 10 << QList<qint64>();
}

void tst_MqttDatabase::getMessages()
{
    QFETCH(int, offset);
    QFETCH(int, count);
    QFETCH(QList<qint64>, expected);
    QVERIFY(m_store->open(m_path));
    // Message i gets the number i and the time 1000 + i, so what a row should hold can be worked
    // out from its number.
    for (int i = 1; i <= 25; ++i)
        QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m%1").arg(i), 7, 1000 + i)), qint64(i));

    const QVariantList messages = m_store->getMessages(QStringLiteral("user"), QStringLiteral("7"), offset, count);
    QCOMPARE(msgids(messages), expected);
    if (!messages.isEmpty()) {
        const qint64 id = expected.first();
        // The whole map is compared for the newest message of the page: for number 25 the uid is
        // "m25" and the time 1025. Fields the message did not have come back as empty strings.
        QCOMPARE(messages.first().toMap(), QVariantMap({{"msgid", id},
                                                        {"uid", QStringLiteral("m%1").arg(id)},
                                                        {"type", QStringLiteral("text")},
                                                        {"title", QString()},
                                                        {"content", QStringLiteral("hi")},
                                                        {"extra", QString()},
                                                        {"senduserid", 7},
                                                        {"senttime", 1000 + id}}));
    }
    QCOMPARE(VoTestLog::qtMessages(), QStringList());
}

// Reading a conversation that has no table is not silent: it gives an empty list and one warning.
// A target outside the accepted characters is treated in the same way.
void tst_MqttDatabase::getMessagesFailures()
{
    QVERIFY(m_store->open(m_path));
    QCOMPARE(m_store->getMessages(QStringLiteral("user"), QStringLiteral("404"), 0, 20), QVariantList());
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("select table error:")), 1);
    QCOMPARE(m_store->getMessages(QStringLiteral("user"), QStringLiteral("7 x"), 0, 20), QVariantList());
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("select table error:")), 2);
    QCOMPARE(VoTestLog::qtMessages().size(), 2);
}

void tst_MqttDatabase::updateMessage()
{
    QVERIFY(m_store->open(m_path));
    const QString user = QStringLiteral("user");
    const QString seven = QStringLiteral("7");
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m1"), 7)), 1);
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m2"), 7)), 2);
    const QString select = QStringLiteral("SELECT nseq, ctitle, ccontent, cextra FROM tbmsg_user_7 ORDER BY nseq");

    // Just the content changes. "uid" is no field a script may edit, so it is ignored without a
    // warning.
    m_store->updateMessage(user, seven, 2, {{"content", QStringLiteral("edited")}, {"uid", QStringLiteral("zz")}});
    QCOMPARE(rows(m_path, select), QStringList({"1|<null>|hi|<null>", "2|<null>|edited|<null>"}));
    // The edited message is the newest one, yet the conversation keeps the text it was filed with:
    // editing does not reach the copy in tbconvers.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT clastmsg FROM tbconvers")), QStringList({"hi"}));

    // Two fields in one call. The number 5 is accepted for a text field and reads back as "5".
    m_store->updateMessage(user, seven, 1, {{"title", QStringLiteral("T")}, {"extra", 5}});
    QCOMPARE(rows(m_path, select), QStringList({"1|T|hi|5", "2|<null>|edited|<null>"}));
    // A number without a message changes no row and is no error.
    m_store->updateMessage(user, seven, 99, {{"content", QStringLiteral("nobody")}});
    QCOMPARE(rows(m_path, select), QStringList({"1|T|hi|5", "2|<null>|edited|<null>"}));
    QCOMPARE(VoTestLog::qtMessages(), QStringList());

    // Each key is a statement of its own.
    m_store->updateMessage(user, QStringLiteral("7\""), 1, {{"title", QStringLiteral("x")}, {"content", QStringLiteral("y")}});
    // The table name is logged with its quote escaped. There are two warnings because the call had
    // two keys.
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("update table error: \"tbmsg_user_7\\\"\"")), 2);
    m_store->updateMessage(user, QStringLiteral("404"), 1, {{"extra", QStringLiteral("x")}});
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("update table error: \"tbmsg_user_404\"")), 1);
    QCOMPARE(VoTestLog::qtMessages().size(), 3);
}

// Deletes one row and nothing more: the conversation's own figures are left as they were.
void tst_MqttDatabase::removeMessage()
{
    QVERIFY(m_store->open(m_path));
    const QString user = QStringLiteral("user");
    const QString seven = QStringLiteral("7");
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m1"), 7)), 1);
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m2"), 7)), 2);

    m_store->removeMessage(user, seven, 2);
    QCOMPARE(msgids(m_store->getMessages(user, seven, 0, 10)), QList<qint64>({1}));
    // Message 2 is gone, but the conversation still names it as its last one and still counts two
    // unread.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT nlastmsgid, nunread FROM tbconvers")), QStringList({"2|2"}));
    // The number of a deleted newest row is given again.
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m3"), 7)), 2);
    QCOMPARE(VoTestLog::qtMessages(), QStringList());

    // A semicolon in the target must end in a warning, and the messages of target 7 must stay as
    // they are.
    m_store->removeMessage(user, QStringLiteral("7;"), 1);
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("delete table error: \"tbmsg_user_7;\"")), 1);
    QCOMPARE(msgids(m_store->getMessages(user, seven, 0, 10)), QList<qint64>({2, 1}));
}

void tst_MqttDatabase::clearMessages()
{
    QVERIFY(m_store->open(m_path));
    const QString user = QStringLiteral("user");
    const QString seven = QStringLiteral("7");
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m%1").arg(i), 7)), qint64(i));
    // Removing first shows that a clearing does not bring a removed conversation back: nremove is
    // still 1 below.
    m_store->removeConversation(user, seven);

    m_store->clearMessages(user, seven);
    QCOMPARE(m_store->getMessages(user, seven, 0, 10), QVariantList());
    // The unread count is 0, while the last number 3 and the last text "hi" stay, although the
    // messages they came from are gone.
    QCOMPARE(rows(m_path, QStringLiteral("SELECT nunread, nremove, nlastmsgid, clastmsg FROM tbconvers")),
             QStringList({"0|1|3|hi"}));
    QCOMPARE(messageTables(m_path), QStringList({"tbmsg_user_7"}));
    // Numbering begins at 1 again in the emptied table, so a message number names a message only
    // as long as that message exists.
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m4"), 7)), 1);
    QCOMPARE(VoTestLog::qtMessages(), QStringList());

    // A failed delete still clears the unread count.
    QCOMPARE(file(QStringLiteral("/im/user/7"), payload(QStringLiteral("m5"), 7)), 2);
    QCOMPARE(m_store->getUnreadCount({user}), 2);
    QCOMPARE(rows(m_path, QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON tbmsg_user_7 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")),
             QStringList());
    // The deletion is refused by the trigger: both messages stay and one warning is logged, but
    // the unread count still goes from 2 to 0.
    m_store->clearMessages(user, seven);
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("delete table error: \"tbmsg_user_7\"")), 1);
    QCOMPARE(VoTestLog::qtMessages().size(), 1);
    QCOMPARE(m_store->getMessages(user, seven, 0, 10).size(), 2);
    QCOMPARE(m_store->getUnreadCount({user}), 0);

    m_store->clearMessages(user, QStringLiteral("a b"));
    QCOMPARE(VoTestLog::qtCount(QStringLiteral("delete table error: \"tbmsg_user_a b\"")), 1);
    QCOMPARE(VoTestLog::qtMessages().size(), 2);
}

// Runs with a QCoreApplication, so no display is needed. Its event loop is what the tests that
// wait for a burst to end depend on.
QTEST_GUILESS_MAIN(tst_MqttDatabase)

#include "tst_mqttdatabase.moc"
