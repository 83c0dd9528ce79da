#ifndef MQTTDATABASE_P_H
#define MQTTDATABASE_P_H

#include "messaging/mqttdatabase.h"

#include <QtCore/QHash>
#include <QtCore/QVariantList>
#include <QtCore/QVector>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>

#include <functional>


// The message table of one conversation: no two conversations share one.
// SQLite compares table names without regard to ASCII case, and the name an
// earlier layout gave every conversation, "tbmsg_<type>_<target>", stood for
// "/im/a_b/c" and "/im/a/b_c" alike, and for "user" and "USER". A type of
// lower-case letters and digits with a target of those and underscores
// keeps that name; any other pair is named "tbmsgx_" and both parts escaped
// (each character but a lower-case letter or digit as "_" and its two hex
// digits), joined by "__". Only parts made of ASCII letters, digits and
// underscores name a table at all; the name is written into statement text
// quoted, everything else is bound.
struct MqttMessageTable
{
    MqttMessageTable(const QString &type, const QString &target);

    // "tbmsg_<type>_<target>": what the earlier layout named the table.
    static QString earlierName(const QString &type, const QString &target);

    // The table's name; for parts outside the name set, the earlier name
    // (for warnings only: such a table is never used).
    QString name;
    bool valid;
    // The name is the one the earlier layout gave it.
    bool keepsEarlierName;
};

// name as an SQL identifier: in double quotes, each one inside doubled.
QString mqttQuotedName(const QString &name);

// The message table's layout, "%1" standing for its quoted name.
extern const char MqttCreateMessageTable[];

class MqttDatabasePrivate
{
    Q_DECLARE_PUBLIC(MqttDatabase)
public:
    explicit MqttDatabasePrivate(MqttDatabase *q) : q_ptr(q) {}

    // Closes the connection held, open or not, and removes its registration
    // unless another store has replaced it under the same name since.
    void release();

    // Prepares sql on the store's connection, binds values in order and runs
    // it. Answers the failure, or an error of type NoError. A QString value
    // goes in as its UTF-8 bytes, which sql takes as CAST(? AS TEXT): Qt's
    // driver binds a QString as UTF-16, and SQLite reads a first U+FEFF of
    // such text as a byte order mark and drops it (a first U+FFFE as the
    // other byte order's, swapping the bytes of the rest); text from a peer
    // keeps every character.
    QSqlError run(QSqlQuery &query, const QString &sql, const QVariantList &values = QVariantList()) const;
    // Ends what kept statements still hold: called before a statement runs
    // and before a transaction begins.
    void finishStatements() const;
    // As run(), for a statement on a message table: "%1" in sql stands for
    // the table's name. A table outside the name set fails without running.
    QSqlError runOnTable(QSqlQuery &query, const MqttMessageTable &table, const char *sql,
                         const QVariantList &values = QVariantList()) const;

    // Writes the layout version of table into tbmeta unless a row is there;
    // false, with a warning, when that failed (why in failure, when given).
    bool ensureVersion(const QString &table, QSqlError *failure = nullptr);
    // Records uid as the last message's.
    QSqlError recordLastUid(const QString &uid);
    // Begins a transaction that holds the store's write lock from its start,
    // waiting writeWait at most for another program's; false, with a
    // warning, when it could not (why in failure).
    bool beginWrite(QSqlError *failure);

    // Gives each conversation of a store in the earlier layout a table of
    // its own, once (the store's user_version records it), in one
    // transaction; false, with a warning, when that failed and nothing
    // changed. Waits up to MqttDatabase::UpgradeWaitMs for another program
    // that holds the store's write lock (upgrading it too, say).
    bool upgradeLayout();
    // The store's user_version; false, with a warning, when unreadable.
    bool readLayout(int *layout);
    // The steps of upgradeLayout() inside its transaction.
    bool separateTables();

    // Steps of filing one checked message, inside its transaction; 0 when it
    // failed and has to be rolled back, with the outcome.
    qint64 fileMessage(const QVariantMap &message, const QString &topic, const QString &type,
                       const QString &target, MqttDatabase::Outcome *outcome);

    // Files one message inside the open burst (opening it when needed),
    // under a savepoint of its own.
    qint64 fileInBurst(const QVariantMap &message, const QString &topic, const QString &type,
                       const QString &target, MqttDatabase::Outcome *outcome);
    // Commits the open burst, if any; false when that failed.
    bool commitBurst();
    // Ends the open burst without its messages: what it held is gone.
    void abandonBurst();

    // Runs body, a change of several statements, as one: inside the open
    // burst, or in a write transaction of its own; nothing runs when the
    // store's write lock cannot be had (beginWrite() warns).
    void change(const std::function<void()> &body);

    // Runs sql, an update with the topic of type and target as its one
    // parameter, on an open store.
    void updateConversation(const char *sql, const QString &type, const QString &target);

    MqttDatabase *q_ptr;
    // The store's connection; the invalid default handle while closed.
    QSqlDatabase db;
    // A prepared statement and when it was last used (a count of uses).
    struct KeptStatement
    {
        QSqlQuery query;
        quint64 lastUse = 0;
    };
    // Prepared statements by their text; cleared with the connection. When
    // full, the least recently used one goes.
    mutable QHash<QString, KeptStatement> statements;
    mutable quint64 statementUses = 0;
    // The kept statements run since finishStatements() last ran: the only
    // ones that may still be active (a copy shares its statement's result).
    mutable QVector<QSqlQuery> runSinceFinish;
    mutable int statementsPrepared = 0;
    int writeWait = MqttDatabase::WriteWaitMs;
    bool deferCommits = false;
    bool burstOpen = false;
    int burstCount = 0;
};

// The conversation topic "/im/<type>/<target>".
QString mqttTopic(const QString &type, const QString &target);

// What a failed statement means for the message it was filing: Failed for
// a failure that may pass (the store busy or locked, out of memory, a disk
// error or a full disk), Refused for any other.
MqttDatabase::Outcome mqttOutcomeOf(const QSqlError &error);

// Warnings: the text, then the value or the SQL error in its debug form.
void mqttWarnSql(const char *text, const QSqlError &error);
void mqttWarnSql(const char *text, const QString &table, const QSqlError &error);

#endif // MQTTDATABASE_P_H
