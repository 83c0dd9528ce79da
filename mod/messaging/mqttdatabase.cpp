#include "messaging/mqttdatabase.h"
#include "messaging/mqttdatabase_p.h"

#include <QtCore/QDebug>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlQuery>

namespace {

// Connections live in Qt's one process-wide registry; the prefix keeps a
// store from taking over a connection that other code opened on the same
// file under its own name.
QString connectionNameFor(const QString &path)
{
    return QStringLiteral("msgstore:") + path;
}

const char CreateMeta[] =
    "CREATE TABLE IF NOT EXISTS tbmeta ("
    "nseq INTEGER PRIMARY KEY NOT NULL, "
    "ckey VARCHAR(64) NOT NULL UNIQUE, "
    "nver INTEGER NOT NULL)";

const char CreateGlobal[] =
    "CREATE TABLE IF NOT EXISTS tbglobal ("
    "nseq INTEGER PRIMARY KEY NOT NULL, "
    "ckey VARCHAR(64) NOT NULL UNIQUE, "
    "cval TEXT DEFAULT NULL, "
    "nval INTEGER NOT NULL DEFAULT 0, "
    "fval REAL NOT NULL DEFAULT 0, "
    "nver INTEGER NOT NULL DEFAULT 0)";

const char CreateConvers[] =
    "CREATE TABLE IF NOT EXISTS tbconvers ("
    "nseq INTEGER PRIMARY KEY NOT NULL, "
    "ctopic VARCHAR(128) NOT NULL UNIQUE, "
    "ctype VARCHAR(64) NOT NULL, "
    "ctarget VARCHAR(64) NOT NULL, "
    "cdraft TEXT, "
    "cmsgtype VARCHAR(64), "
    "clastttl VARCHAR(256), "
    "clastmsg TEXT, "
    "nlastmsgid INTEGER NOT NULL DEFAULT 0, "
    "nlastflags INTEGER NOT NULL DEFAULT 0, "
    "nntfstatus INTEGER NOT NULL DEFAULT 0, "
    "nmentioned INTEGER NOT NULL DEFAULT 0, "
    "nrecvstatus INTEGER NOT NULL DEFAULT 0, "
    "nrecvtime timestamp, "
    "nsenduserid INTEGER NOT NULL DEFAULT 0, "
    "nsentstatus INTEGER NOT NULL DEFAULT 0, "
    "nsenttime timestamp, "
    "ntop INTEGER NOT NULL DEFAULT 0, "
    "nremove INTEGER NOT NULL DEFAULT 0, "
    "nunread INTEGER NOT NULL DEFAULT 0)";

const char ConversKey[] = "tbconvers";
// The version written for every table in tbmeta; never read back.
const int TableVersion = 1;
const char LastUidKey[] = "msguid";
// Prepared statements kept per connection at most (one per statement text;
// statements on message tables count once per table); the least recently
// used goes first. A conversation's filing needs one or two of its own, so
// about a hundred busy conversations keep theirs.
const int MaxStatements = 256;

} // namespace

QString mqttTopic(const QString &type, const QString &target)
{
    return QStringLiteral("/im/%1/%2").arg(type, target);
}

MqttDatabase::Outcome mqttOutcomeOf(const QSqlError &error)
{
    // SQLite's primary result codes (Qt gives the connection's code).
    enum { Busy = 5, Locked = 6, NoMemory = 7, IoError = 10, Full = 13 };
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (ok && (code == Busy || code == Locked || code == NoMemory || code == IoError || code == Full))
        return MqttDatabase::Outcome::Failed;
    return MqttDatabase::Outcome::Refused;
}

// The text goes as it is; values, table names and errors in their debug form
// (texts quoted).
void mqttWarnSql(const char *text, const QSqlError &error)
{
    qWarning() << text << error;
}

void mqttWarnSql(const char *text, const QString &table, const QSqlError &error)
{
    qWarning() << text << table << error;
}

void MqttDatabasePrivate::release()
{
    runSinceFinish.clear();
    statements.clear();
    const QString name = db.connectionName();
    const QSqlDriver *driver = db.driver();
    db.close();
    db = QSqlDatabase();
    if (name.isEmpty() || !QSqlDatabase::contains(name))
        return;
    // No handle of the registered connection may be alive here, or the
    // removal below would warn that it is still in use.
    const bool ours = QSqlDatabase::database(name, false).driver() == driver;
    if (ours)
        QSqlDatabase::removeDatabase(name);
}

namespace {

// Qt refuses a statement on a connection that is not open without setting
// an error.
QSqlError failureOf(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    if (error.isValid())
        return error;
    return QSqlError(QStringLiteral("database not open"), QString(), QSqlError::ConnectionError);
}

} // namespace

void MqttDatabasePrivate::finishStatements() const
{
    // A kept statement that is still active holds a read snapshot open, and
    // a write after another connection's commit would then fail as busy.
    // Statements are read to the end (or left) before the next one runs or
    // a transaction begins, so every active one is done with.
    for (QSqlQuery &query : runSinceFinish) {
        if (query.isActive())
            query.finish();
    }
    runSinceFinish.clear();
}

QSqlError MqttDatabasePrivate::run(QSqlQuery &query, const QString &sql, const QVariantList &values) const
{
    // A store that is not open has no connection of its own; a query made
    // on its invalid handle would run on Qt's default connection, whoever
    // opened that.
    if (!db.isOpen()) {
        return QSqlError(QStringLiteral("database not open"), QString(), QSqlError::ConnectionError);
    }
    // Each statement is prepared once per connection and kept: filing a
    // message runs the same few statements again and again. The caller's
    // query shares the kept one's result until it goes. With many
    // conversations, the statements of their tables come and go while the
    // shared ones stay.
    auto it = statements.find(sql);
    if (it == statements.end()) {
        if (statements.size() >= MaxStatements) {
            auto oldest = statements.begin();
            for (auto kept = statements.begin(); kept != statements.end(); ++kept) {
                if (kept->lastUse < oldest->lastUse)
                    oldest = kept;
            }
            statements.erase(oldest);
        }
        QSqlQuery prepared(db);
        ++statementsPrepared;
        if (!prepared.prepare(sql)) {
            query = prepared;
            return failureOf(query);
        }
        it = statements.insert(sql, KeptStatement{prepared, 0});
    }
    it->lastUse = ++statementUses;
    finishStatements();
    query = it->query;
    runSinceFinish.append(it->query);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        query.bindValue(i, value.userType() == QMetaType::QString ? QVariant(value.toString().toUtf8()) : value);
    }
    if (!query.exec())
        return failureOf(query);
    return QSqlError();
}

QSqlError MqttDatabasePrivate::runOnTable(QSqlQuery &query, const MqttMessageTable &table, const char *sql,
                                          const QVariantList &values) const
{
    if (!table.valid) {
        return QSqlError(QStringLiteral("invalid table name"), QString(), QSqlError::StatementError);
    }
    return run(query, QString::fromLatin1(sql).arg(mqttQuotedName(table.name)), values);
}

bool MqttDatabasePrivate::ensureVersion(const QString &table, QSqlError *failure)
{
    QSqlQuery query;
    QSqlError error = run(query, QStringLiteral("SELECT nver FROM tbmeta WHERE ckey = CAST(? AS TEXT)"), {table});
    if (error.isValid()) {
        mqttWarnSql("select tbmeta error:", error);
        if (failure)
            *failure = error;
        return false;
    }
    // The version is written once and never compared: no table is migrated.
    const bool hasVersion = query.next();
    query.finish();
    if (hasVersion)
        return true;
    // Another program opening the store may write it first, between the
    // look and this write: the write looks again, under the write lock.
    error = run(query, QStringLiteral("INSERT INTO tbmeta (ckey, nver) SELECT CAST(? AS TEXT), ? WHERE NOT EXISTS "
                                      "(SELECT 1 FROM tbmeta WHERE ckey = CAST(? AS TEXT))"),
                {table, TableVersion, table});
    if (error.isValid()) {
        mqttWarnSql("insert tbmeta error:", error);
        if (failure)
            *failure = error;
        return false;
    }
    return true;
}

bool MqttDatabasePrivate::beginWrite(QSqlError *failure)
{
    // A transaction that began by reading would take the write lock only at
    // its first write, and could not wait for it then: another program's
    // commit in between leaves it a snapshot it may not write on, and SQLite
    // fails it at once as "database is locked". Taken at the start, the
    // lock is waited for (writeWait at most) and the reads come after.
    finishStatements();
    QSqlQuery query;
    const QSqlError error = run(query, QStringLiteral("BEGIN IMMEDIATE"));
    finishStatements();
    if (!error.isValid())
        return true;
    mqttWarnSql("begin transaction error:", error);
    *failure = error;
    return false;
}

MqttDatabase::MqttDatabase()
    : QObject(nullptr)
    , WEXAObject("MqttDatabase")
    , d_ptr(new MqttDatabasePrivate(this))
{
}

MqttDatabase::~MqttDatabase()
{
    Q_D(MqttDatabase);
    close();
    // A connection that never opened is still registered.
    d->release();
}

bool MqttDatabase::open(const QString &path)
{
    Q_D(MqttDatabase);
    // A store holds one connection: whatever it held before goes.
    d->commitBurst();
    d->release();
    d->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionNameFor(path));
    d->db.setDatabaseName(path);
    if (!d->db.open()) {
        mqttWarnSql("open image database error:", d->db.lastError());
        return false;
    }

    QSqlQuery query;
    // Another program of the user may be writing the store: every write
    // waits for it, within a bound.
    QSqlError error = d->run(query, QStringLiteral("PRAGMA busy_timeout = %1").arg(d->writeWait));
    if (error.isValid())
        mqttWarnSql("set busy timeout error:", error);
    query.finish();
    // Write-ahead logging with normal syncing: a commit costs no sync of its
    // own, a crash of the process loses nothing committed, and a power cut
    // may lose the last messages but never damages the file (they are
    // fetched again from the last uid at the next login). A store that
    // cannot switch keeps its journal; filing works the same.
    error = d->run(query, QStringLiteral("PRAGMA journal_mode=WAL"));
    if (error.isValid())
        mqttWarnSql("set journal mode error:", error);
    query.finish();
    error = d->run(query, QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (error.isValid())
        mqttWarnSql("set synchronous error:", error);

    error = d->run(query, QString::fromLatin1(CreateMeta));
    if (error.isValid()) {
        mqttWarnSql("create tbmeta table error:", error);
        return false;
    }
    error = d->run(query, QString::fromLatin1(CreateGlobal));
    if (error.isValid()) {
        mqttWarnSql("create tbglobal table error:", error);
        return false;
    }
    if (!d->ensureVersion(QString::fromLatin1(ConversKey)))
        return false;
    error = d->run(query, QString::fromLatin1(CreateConvers));
    if (error.isValid()) {
        mqttWarnSql("create tbconvers table error:", error);
        return false;
    }
    // Read in the earlier layout, conversations would list each other's
    // messages, and filed into, they could not be told apart any more.
    if (!d->upgradeLayout()) {
        d->release();
        return false;
    }
    return true;
}

void MqttDatabase::close()
{
    Q_D(MqttDatabase);
    if (!d->db.isOpen())
        return;
    d->commitBurst();
    d->release();
}

void MqttDatabase::setDeferredCommits(bool on)
{
    Q_D(MqttDatabase);
    if (!on)
        d->commitBurst();
    d->deferCommits = on;
}

bool MqttDatabase::commitPending() { return d_func()->commitBurst(); }

bool MqttDatabase::hasPendingCommit() const { return d_func()->burstOpen; }

int MqttDatabase::writeWait() const { return d_func()->writeWait; }

void MqttDatabase::setWriteWait(int ms)
{
    Q_D(MqttDatabase);
    d->writeWait = qMax(0, ms);
    if (!d->db.isOpen())
        return;
    QSqlQuery query;
    const QSqlError error = d->run(query, QStringLiteral("PRAGMA busy_timeout = %1").arg(d->writeWait));
    if (error.isValid())
        mqttWarnSql("set busy timeout error:", error);
}

int MqttDatabase::statementsPrepared() const { return d_func()->statementsPrepared; }

bool MqttDatabase::isOpen() const
{
    Q_D(const MqttDatabase);
    return d->db.isOpen();
}

void MqttDatabase::updateLastMessageUid(const QString &uid) { d_func()->recordLastUid(uid); }

QSqlError MqttDatabasePrivate::recordLastUid(const QString &uid)
{
    QSqlQuery query;
    QSqlError error = run(query,
                          QStringLiteral("UPDATE tbglobal SET cval = CAST(? AS TEXT) WHERE ckey = CAST(? AS TEXT)"),
                          {uid, QString::fromLatin1(LastUidKey)});
    if (error.isValid()) {
        mqttWarnSql("update tbglobal error:", error);
        return error;
    }
    if (query.numRowsAffected() > 0)
        return QSqlError();
    error = run(query, QStringLiteral("INSERT INTO tbglobal (ckey, cval) VALUES (CAST(? AS TEXT), CAST(? AS TEXT))"),
                {QString::fromLatin1(LastUidKey), uid});
    if (error.isValid())
        mqttWarnSql("insert tbglobal error:", error);
    return error;
}

QString MqttDatabase::queryLastMessageUid() const
{
    Q_D(const MqttDatabase);
    QSqlQuery query;
    const QSqlError error = d->run(query, QStringLiteral("SELECT cval FROM tbglobal WHERE ckey = CAST(? AS TEXT)"),
                                   {QString::fromLatin1(LastUidKey)});
    if (error.isValid()) {
        mqttWarnSql("select tbglobal error:", error);
        return QString();
    }
    if (!query.next())
        return QString();
    return query.value(0).toString();
}
