// The names of the message store's conversation tables, and the one-time
// upgrade of a store whose conversations shared tables.

#include "messaging/mqttdatabase.h"
#include "messaging/mqttdatabase_p.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtSql/QSqlQuery>

const char MqttCreateMessageTable[] =
    "CREATE TABLE IF NOT EXISTS %1 ("
    "nseq INTEGER PRIMARY KEY NOT NULL, "
    "cuid VARCHAR(64) NOT NULL UNIQUE, "
    "ctype VARCHAR(64) NOT NULL, "
    "ctitle TEXT, "
    "ccontent TEXT, "
    "cextra TEXT, "
    "nflags INTEGER NOT NULL DEFAULT 0, "
    "ndirection INTEGER NOT NULL DEFAULT 0, "
    "nrecvstatus INTEGER NOT NULL DEFAULT 0, "
    "nrecvtime timestamp, "
    "nsenduserid INTEGER NOT NULL DEFAULT 0, "
    "nsentstatus INTEGER NOT NULL DEFAULT 0, "
    "nsenttime timestamp)";

namespace {

// The store's user_version once every conversation has a table of its own;
// a store of the earlier layout has 0.
const int StoreLayout = 1;

const char MessageColumns[] = "nseq, cuid, ctype, ctitle, ccontent, cextra, nflags, ndirection, nrecvstatus, "
                              "nrecvtime, nsenduserid, nsentstatus, nsenttime";

bool isLowerOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isNameCharacter(QChar c)
{
    return isLowerOrDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

template<typename Test>
bool allOf(const QString &text, Test test)
{
    for (const QChar c : text) {
        if (!test(c))
            return false;
    }
    return true;
}

// Each character but a lower-case letter or digit as "_" and its two hex
// digits: the result has no capitals, and no "__".
QString escaped(const QString &part)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(part.size() * 3);
    for (const QChar c : part) {
        if (isLowerOrDigit(c)) {
            out += c;
        } else {
            out += QLatin1Char('_');
            out += QLatin1Char(hex[(c.unicode() >> 4) & 0xf]);
            out += QLatin1Char(hex[c.unicode() & 0xf]);
        }
    }
    return out;
}

// A table name as SQLite compares names: ASCII letters in lower case.
QString foldedName(const QString &name)
{
    QString folded = name;
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

} // namespace

MqttMessageTable::MqttMessageTable(const QString &type, const QString &target)
    : valid(allOf(type, isNameCharacter) && allOf(target, isNameCharacter))
    , keepsEarlierName(valid && allOf(type, isLowerOrDigit)
                       && allOf(target, [](QChar c) { return isLowerOrDigit(c) || c == QLatin1Char('_'); }))
{
    // The earlier name of such a pair is told apart by the first "_" after
    // the prefix; an escaped pair by its "__", which no escaped part holds.
    if (!valid || keepsEarlierName)
        name = earlierName(type, target);
    else
        name = QStringLiteral("tbmsgx_") + escaped(type) + QStringLiteral("__") + escaped(target);
}

QString MqttMessageTable::earlierName(const QString &type, const QString &target)
{
    return QStringLiteral("tbmsg_%1_%2").arg(type, target);
}

QString mqttQuotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool MqttDatabasePrivate::upgradeLayout()
{
    QSqlQuery query;
    int layout = 0;
    if (!readLayout(&layout))
        return false;
    if (layout >= StoreLayout)
        return true;
    // Another program (the same user's second one) may be upgrading this
    // store right now. Its write lock is waited for before anything is read:
    // a transaction that read first could not write once that upgrade is
    // committed. The wait blocks the owning (script) thread, so it is
    // bounded; past it the open fails as a failed upgrade does.
    // The other statements keep the wait they had (Qt's).
    QSqlError error = run(query, QStringLiteral("PRAGMA busy_timeout"));
    const int statementWait = error.isValid() || !query.next() ? -1 : query.value(0).toInt();
    finishStatements();
    error = run(query, QStringLiteral("PRAGMA busy_timeout = %1").arg(MqttDatabase::UpgradeWaitMs));
    if (!error.isValid())
        error = run(query, QStringLiteral("BEGIN IMMEDIATE"));
    const QSqlError begun = error;
    if (statementWait >= 0) {
        error = run(query, QStringLiteral("PRAGMA busy_timeout = %1").arg(statementWait));
        if (error.isValid())
            mqttWarnSql("set busy timeout error:", error);
    }
    finishStatements();
    if (begun.isValid()) {
        mqttWarnSql("begin transaction error:", begun);
        return false;
    }
    // The program waited for has done it.
    bool done = readLayout(&layout);
    if (done && layout < StoreLayout) {
        done = separateTables();
        if (done) {
            error = run(query, QStringLiteral("PRAGMA user_version = %1").arg(StoreLayout));
            if (error.isValid()) {
                mqttWarnSql("write store layout error:", error);
                done = false;
            }
        }
    }
    finishStatements();
    if (done && !db.commit()) {
        mqttWarnSql("commit error:", db.lastError());
        done = false;
    }
    if (!done)
        db.rollback();
    return done;
}

bool MqttDatabasePrivate::readLayout(int *layout)
{
    QSqlQuery query;
    const QSqlError error = run(query, QStringLiteral("PRAGMA user_version"));
    if (error.isValid()) {
        mqttWarnSql("read store layout error:", error);
        return false;
    }
    *layout = query.next() ? query.value(0).toInt() : 0;
    finishStatements();
    return true;
}

// The earlier layout named a conversation's table "tbmsg_<type>_<target>",
// so conversations whose names met there shared one table, and nothing in
// its rows tells whose each message is. A conversation whose name is still
// that one keeps the table; every other gets a table of its own holding
// what the shared one holds (the one left last takes the shared table
// itself), with the same msgids: each conversation lists what it listed
// before, and from now on only its own messages.
bool MqttDatabasePrivate::separateTables()
{
    QSqlQuery query;
    QSqlError error = run(query, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    if (error.isValid()) {
        mqttWarnSql("select tables error:", error);
        return false;
    }
    QHash<QString, QString> tables;
    while (query.next()) {
        const QString name = query.value(0).toString();
        tables.insert(foldedName(name), name);
    }

    // The conversations' type and target, oldest first, by the table the
    // earlier layout gave them.
    error = run(query, QStringLiteral("SELECT ctype, ctarget FROM tbconvers GROUP BY ctype, ctarget "
                                      "ORDER BY min(nseq)"));
    if (error.isValid()) {
        mqttWarnSql("select tbconvers error:", error);
        return false;
    }
    QStringList shared;
    QHash<QString, QVector<MqttMessageTable>> users;
    while (query.next()) {
        const QString type = query.value(0).toString();
        const QString target = query.value(1).toString();
        const MqttMessageTable table(type, target);
        const QString key = foldedName(MqttMessageTable::earlierName(type, target));
        if (!table.valid || !tables.contains(key))
            continue;
        if (!users.contains(key))
            shared << key;
        users[key] << table;
    }
    finishStatements();

    for (const QString &key : qAsConst(shared)) {
        const QString earlier = mqttQuotedName(tables.value(key));
        const QVector<MqttMessageTable> &group = users[key];
        bool kept = false;
        int moving = 0;
        for (const MqttMessageTable &table : group) {
            if (table.keepsEarlierName)
                kept = true;
            else
                ++moving;
        }
        for (const MqttMessageTable &table : group) {
            if (table.keepsEarlierName)
                continue;
            const QString name = mqttQuotedName(table.name);
            if (!kept && --moving == 0) {
                error = run(query, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(earlier, name));
                if (error.isValid()) {
                    mqttWarnSql("rename table error:", table.name, error);
                    return false;
                }
            } else {
                error = run(query, QString::fromLatin1(MqttCreateMessageTable).arg(name));
                if (!error.isValid()) {
                    error = run(query, QStringLiteral("INSERT INTO %1 (%3) SELECT %3 FROM %2")
                                           .arg(name, earlier, QLatin1String(MessageColumns)));
                }
                if (error.isValid()) {
                    mqttWarnSql("copy table error:", table.name, error);
                    return false;
                }
            }
            if (!ensureVersion(table.name))
                return false;
        }
    }
    return true;
}
