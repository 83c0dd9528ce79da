// The statements of the SQLite module: the scripts' own SQL, run with its
// parameters bound by position, and the rows and counts it gives.

#include "services/sqlite.h"

#include "services/rnmodulecommon.h"

#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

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

// The connection's count of rows changed since it was opened, or -1.
qint64 totalChanges(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT total_changes()")) && query.next())
        return query.value(0).toLongLong();
    return -1;
}

QVariantMap rowOf(const QSqlRecord &record)
{
    QVariantMap row;
    for (int i = 0; i < record.count(); ++i) {
        const QVariant value = record.value(i);
        if (value.isValid())
            row.insert(record.fieldName(i), value);
    }
    return row;
}

} // namespace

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

    QVariantMap result;
    {
        QSqlQuery query(info->database);
        if (!query.prepare(sql))
            return statementFailure(errorMap(query.lastError()));
        for (int i = 0; i < params.size(); ++i)
            query.bindValue(i, params.at(i), QSql::In);
        const bool ran = query.exec();
        if (!ran) {
            const QVariantMap error = errorMap(query.lastError());
            query.finish();
            info->totalChanges = totalChanges(info->database);
            return statementFailure(error);
        }

        QVariantList rows;
        while (query.next())
            rows.append(rowOf(query.record()));
        // The driver reports the counts of the connection's last change,
        // which a SELECT or a schema statement leaves as they were: a
        // statement counts as changing rows only when the connection's total
        // moved.
        int rowsAffected = query.numRowsAffected();
        const QVariant insertId = query.lastInsertId();
        query.finish();
        const qint64 before = info->totalChanges;
        const qint64 after = totalChanges(info->database);
        info->totalChanges = after;
        if (after >= 0 && before >= 0 && after == before)
            rowsAffected = 0;
        result.insert(QStringLiteral("rows"), rows);
        result.insert(QStringLiteral("rowsAffected"), rowsAffected);
        if (rowsAffected >= 1 && insertId.isValid())
            result.insert(QStringLiteral("insertId"), insertId);
    }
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
