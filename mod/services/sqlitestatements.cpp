// The statements of the SQLite module: the scripts' own SQL, run with its
// parameters bound by position, and the rows and counts it gives.

#include "services/sqlite.h"

#include "services/rnmodulecommon.h"

#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include <sqlite3.h>

#include <limits>

namespace {

SQLiteResult statementFailure(const QVariant &value)
{
    return SQLiteResult{SQLiteResult::Error, value};
}

// {"code": 5 for a statement error, else 0; "message": the error's text}.
QVariantMap errorMap(const QSqlError &error)
{
    return QVariantMap{
        {QStringLiteral("code"), error.type() == QSqlError::StatementError ? 5 : 0},
        {QStringLiteral("message"), error.text()},
    };
}

// The value of one column: SQL NULL (which the driver hands over as a null
// text) reaches the scripts as null, not as an empty text.
QVariant columnValue(const QVariant &value)
{
    if (value.isNull() && value.userType() == QMetaType::QString)
        return QVariant::fromValue(nullptr);
    return value;
}

// Prepared statements kept per database at most; the oldest go together.
const int MaxKeptStatements = 32;

// What a statement's text begins with, after blanks and comments.
QStringRef firstWord(const QString &sql)
{
    int i = 0;
    const int n = sql.size();
    while (i < n) {
        if (sql.at(i).isSpace()) {
            ++i;
        } else if (sql.midRef(i, 2) == QLatin1String("--")) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (sql.midRef(i, 2) == QLatin1String("/*")) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int end = i;
    while (end < n && sql.at(end).isLetter())
        ++end;
    return sql.midRef(i, end - i);
}

// Whether a statement that changed rows inserted them, so that the
// connection's last insert id is its own. An INSERT or REPLACE says so by
// its first word, even when the id it got equals the one before; a WITH
// clause may lead to anything, and counts as inserting when the id moved.
bool insertedRows(const QString &sql, qint64 idBefore, qint64 idAfter)
{
    const QStringRef word = firstWord(sql);
    if (word.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0
        || word.compare(QLatin1String("REPLACE"), Qt::CaseInsensitive) == 0)
        return true;
    return word.compare(QLatin1String("WITH"), Qt::CaseInsensitive) == 0 && idAfter != idBefore;
}

} // namespace

QSqlQuery *DBInfo::statement(const QString &sql, int paramCount, QSqlError *error)
{
    auto it = m_statements.find(sql);
    // Values bound before stay bound: a statement with another number of
    // parameters gets a query of its own.
    if (it != m_statements.end() && it->paramCount != paramCount) {
        m_statements.erase(it);
        it = m_statements.end();
    }
    if (it == m_statements.end()) {
        QSqlQuery query(database);
        // Rows are read once, front to back.
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            *error = query.lastError();
            return nullptr;
        }
        if (m_statements.size() >= MaxKeptStatements)
            m_statements.clear();
        it = m_statements.insert(sql, Prepared{query, paramCount});
    }
    return &it->query;
}

SQLiteResult SQLite::executeSqlWithDict(const QVariantMap &statement, const QVariantMap &dbargs)
{
    const QString dbname = dbargs.value(QStringLiteral("dbname")).toString();
    if (dbname.isEmpty())
        return statementFailure(QStringLiteral("You must specify database path"));
    const QVariantList params = statement.value(QStringLiteral("params")).toList();
    DBInfo *info = findOpenDBs(dbname);
    if (!info)
        return statementFailure(QStringLiteral("No such database, you must open it first"));
    const QString sql = statement.value(QStringLiteral("sql")).toString();
    if (sql.isEmpty())
        return statementFailure(QStringLiteral("You must specify a sql query to execute"));

    QSqlError prepareError;
    QSqlQuery *query = info->statement(sql, params.size(), &prepareError);
    if (!query)
        return statementFailure(errorMap(prepareError));
    for (int i = 0; i < params.size(); ++i)
        query->bindValue(i, params.at(i), QSql::In);

    // The driver's counts are the connection's: a SELECT or a schema
    // statement would repeat those of the last change. The handle tells what
    // this statement did: the total moved when it changed rows.
    sqlite3 *handle = info->handle();
    int totalBefore = 0;
    sqlite3_int64 idBefore = 0;
    if (handle) {
        totalBefore = sqlite3_total_changes(handle);
        idBefore = sqlite3_last_insert_rowid(handle);
    }
    const bool ran = query->exec();
    QVariantMap result;
    if (ran) {
        QVariantList rows;
        if (query->isSelect()) {
            // The column names once, the values of each row straight from
            // the query.
            const QSqlRecord record = query->record();
            const int count = record.count();
            QVector<QString> names(count);
            for (int i = 0; i < count; ++i)
                names[i] = record.fieldName(i);
            while (query->next()) {
                QVariantMap row;
                for (int i = 0; i < count; ++i) {
                    const QVariant value = query->value(i);
                    if (value.isValid())
                        row.insert(names.at(i), columnValue(value));
                }
                rows.append(row);
            }
        }
        result.insert(QStringLiteral("rows"), rows);
    }
    // Ends the statement: a kept one must not hold its read lock.
    const QSqlError error = ran ? QSqlError() : query->lastError();
    query->finish();
    int rowsAffected = 0;
    bool inserted = false;
    sqlite3_int64 insertId = 0;
    if (handle) {
        if (sqlite3_total_changes(handle) != totalBefore)
            rowsAffected = sqlite3_changes(handle);
        insertId = sqlite3_last_insert_rowid(handle);
        inserted = rowsAffected >= 1 && insertedRows(sql, idBefore, insertId);
    } else if (ran) {
        rowsAffected = query->numRowsAffected();
    }
    if (!ran)
        return statementFailure(errorMap(error));
    result.insert(QStringLiteral("rowsAffected"), rowsAffected);
    if (inserted)
        result.insert(QStringLiteral("insertId"), qlonglong(insertId));
    return SQLiteResult{SQLiteResult::Success, result};
}

void SQLite::executeSqlBatch(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    Q_UNUSED(errorId)
    const QVariantMap map = options.toMap();
    const QVariantMap dbargs = map.value(QStringLiteral("dbargs")).toMap();
    const QVariantList executes = map.value(QStringLiteral("executes")).toList();
    QVariantList entries;
    entries.reserve(executes.size());
    for (const QVariant &element : executes) {
        const QVariantMap statement = element.toMap();
        const SQLiteResult result = executeSqlWithDict(statement, dbargs);
        QVariantMap entry;
        entry.insert(QStringLiteral("qid"), statement.value(QStringLiteral("qid")));
        entry.insert(QStringLiteral("result"), result.value);
        if (result.status == SQLiteResult::Error) {
            entry.insert(QStringLiteral("type"), QStringLiteral("error"));
            entry.insert(QStringLiteral("error"), result.value);
        } else {
            entry.insert(QStringLiteral("type"), QStringLiteral("success"));
        }
        entries.append(entry);
    }
    rnAnswer(bridge(), successId, QVariantList{QVariant(entries)});
}

void SQLite::backgroundExecuteSqlBatch(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    executeSqlBatch(options, successId, errorId);
}

void SQLite::executeSql(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    Q_UNUSED(errorId)
    const QVariantMap map = options.toMap();
    const SQLiteResult result = executeSqlWithDict(map.value(QStringLiteral("ex")).toMap(),
                                                   map.value(QStringLiteral("dbargs")).toMap());
    rnAnswer(bridge(), successId, QVariantList{result.value});
}

void SQLite::backgroundExecuteSql(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    executeSql(options, successId, errorId);
}
