// The statements of the SQLite module: the scripts' own SQL, run with its
// parameters bound by position on the connection's sqlite3 handle, and the
// rows and counts it gives.

#include "services/sqlite.h"

#include "common/rnmodulecommon.h"

#include <QtCore/QDateTime>
#include <QtCore/QVarLengthArray>

#include <sqlite3.h>

namespace {

SQLiteResult statementFailure(const QVariant &value)
{
    return SQLiteResult{SQLiteResult::Error, value};
}

// Errors as scripts have always seen them (Qt's SQLite driver made them):
// {"code": 5 for a statement that could not be prepared or bound, 0 for a
// step that failed; "message": SQLite's text, then what failed}.
QVariantMap errorMap(bool statementError, const QString &sqliteText, const char *what)
{
    QString message = sqliteText;
    if (!message.isEmpty() && *what)
        message += QLatin1Char(' ');
    message += QLatin1String(what);
    return QVariantMap{
        {QStringLiteral("code"), statementError ? 5 : 0},
        {QStringLiteral("message"), message},
    };
}

QVariantMap errorMap(sqlite3 *handle, bool statementError, const char *what)
{
    return errorMap(statementError,
                    QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(handle))), what);
}

// A parameter (1-based) that bindValue() refused, as a statement that
// cannot be bound: {"code": 5, "message": "Parameter 2 has no SQL value: an
// object"}.
QVariantMap noSqlValue(int index, const char *refused)
{
    const QString text = QStringLiteral("Parameter %1 has no SQL value: %2").arg(index).arg(QLatin1String(refused));
    return errorMap(true, text, "");
}

// The texts of one statement's values in UTF-8, the form SQLite keeps them
// in: a text bound in UTF-16 costs it a conversion into memory of its own
// at every step. Alive until the statement's values are cleared.
class Utf8Texts
{
public:
    // Room for all texts of params at once, so that a text bound never
    // moves: at most three bytes for each UTF-16 unit.
    explicit Utf8Texts(const QVariantList &params)
    {
        int room = 0;
        for (const QVariant &value : params) {
            if (value.userType() == QMetaType::QString)
                room += static_cast<const QString *>(value.constData())->size() * 3;
        }
        m_bytes.reserve(room);
    }

    // text in UTF-8 (a lone surrogate as U+FFFD); its length in *size.
    const char *add(const QString &text, int *size);

private:
    QVarLengthArray<char, 1024> m_bytes;
};

const char *Utf8Texts::add(const QString &text, int *size)
{
    const int start = m_bytes.size();
    m_bytes.resize(start + text.size() * 3);
    uchar *const begin = reinterpret_cast<uchar *>(m_bytes.data()) + start;
    uchar *out = begin;
    const ushort *in = text.utf16();
    const ushort *const end = in + text.size();
    while (in < end) {
        uint c = *in++;
        if (c < 0x80) {
            *out++ = uchar(c);
        } else if (c < 0x800) {
            *out++ = uchar(0xc0 | (c >> 6));
            *out++ = uchar(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && in < end && QChar::isLowSurrogate(*in)) {
            c = QChar::surrogateToUcs4(ushort(c), *in++);
            *out++ = uchar(0xf0 | (c >> 18));
            *out++ = uchar(0x80 | ((c >> 12) & 0x3f));
            *out++ = uchar(0x80 | ((c >> 6) & 0x3f));
            *out++ = uchar(0x80 | (c & 0x3f));
        } else {
            if (QChar::isSurrogate(c))
                c = QChar::ReplacementCharacter;
            *out++ = uchar(0xe0 | (c >> 12));
            *out++ = uchar(0x80 | ((c >> 6) & 0x3f));
            *out++ = uchar(0x80 | (c & 0x3f));
        }
    }
    *size = int(out - begin);
    m_bytes.resize(start + *size);
    return reinterpret_cast<const char *>(begin);
}

// What bindValue() answers for a value that is no SQL value.
const int NoSqlValue = -1;

// Binds one parameter (1-based). Texts and blobs are bound without a copy:
// the value (and texts) outlive the step, and the statement's values are
// cleared before it is kept.
//
// A parameter is one SQL value: an object or a list has none, nor has a
// Date without a text (an invalid one, or one outside the years 1 to 9999),
// a RegExp or another native value that has no text. QVariant would make ""
// or NULL of them and the value would be lost without a word: they answer
// NoSqlValue, with what they are in *refused. A script's plain object
// reaches the module as a map, and so does any other object (an Error, a
// Map, a class's instance: the map of its members): "an object" is true of
// all of them. A String, Number or Boolean object has come as its value.
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, Utf8Texts *texts, const char **refused)
{
    switch (value.userType()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        *refused = "an object";
        return NoSqlValue;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList:
        *refused = "a list";
        return NoSqlValue;
    case QMetaType::QRegularExpression:
    case QMetaType::QRegExp:
        *refused = "a RegExp";
        return NoSqlValue;
    case QMetaType::QDateTime: {
        // A script's Date arrives in local time: its text is that local
        // time without an offset.
        const QDateTime date = value.toDateTime();
        const QString text = date.toString(Qt::ISODateWithMs);
        if (text.isEmpty()) {
            *refused = date.isValid() ? "a Date outside the years 1 to 9999" : "an invalid Date";
            return NoSqlValue;
        }
        return sqlite3_bind_text16(stmt, index, text.utf16(), text.size() * int(sizeof(QChar)), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    if (value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.userType()) {
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(stmt, index, bytes.constData(), bytes.size(), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::QString: {
        int size = 0;
        const char *text = texts->add(*static_cast<const QString *>(value.constData()), &size);
        return sqlite3_bind_text(stmt, index, text, size, SQLITE_STATIC);
    }
    default: {
        QVariant converted = value;
        if (!converted.convert(QMetaType::QString)) {
            *refused = "a value without a text";
            return NoSqlValue;
        }
        const QString text = converted.toString();
        return sqlite3_bind_text16(stmt, index, text.utf16(), text.size() * int(sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

// The value of one column of the current row; SQL NULL reaches the scripts
// as null, not as an empty text.
QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return QVariant::fromValue(nullptr);
    case SQLITE_BLOB: {
        const char *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    default: {
        const QChar *text = static_cast<const QChar *>(sqlite3_column_text16(stmt, column));
        // An empty text stays a text: never a null string.
        return QVariant(text ? QString(text, sqlite3_column_bytes16(stmt, column) / int(sizeof(QChar)))
                             : QString(QLatin1String("")));
    }
    }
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

// What a statement's first word says of the rows it changes: an INSERT or
// REPLACE inserts them; a WITH clause may lead to anything.
DBInfo::Statement::Kind kindOf(const QString &sql)
{
    const QStringRef word = firstWord(sql);
    if (word.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0
        || word.compare(QLatin1String("REPLACE"), Qt::CaseInsensitive) == 0)
        return DBInfo::Statement::Inserting;
    if (word.compare(QLatin1String("WITH"), Qt::CaseInsensitive) == 0)
        return DBInfo::Statement::With;
    return DBInfo::Statement::Other;
}

// Whether a statement that changed rows inserted one of its own, so that
// the connection's last insert id is its own. Only an INSERT, a REPLACE or a
// WITH clause may; it did when the id moved, or when it inserted the row of
// the same id again. An INSERT into a table WITHOUT ROWID, or an upsert that
// only updated, leaves the id (the connection's last insert id belongs to
// rowid tables, and an insert made by a trigger is undone when it ends).
bool insertedRows(DBInfo::Statement::Kind kind, qint64 idBefore, bool insertedIdBefore, qint64 idAfter)
{
    if (kind == DBInfo::Statement::Other)
        return false;
    return idAfter != idBefore || insertedIdBefore;
}

} // namespace

DBInfo::Statement DBInfo::statement(const QString &sql, QVariant *error)
{
    if (m_last.stmt && sql.isSharedWith(m_lastSql))
        return m_last;
    const auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd()) {
        m_lastSql = sql;
        m_last = *it;
        return m_last;
    }
    sqlite3_stmt *stmt = nullptr;
    const void *tail = nullptr;
    const int bytes = sql.size() * int(sizeof(QChar));
    const int rc = sqlite3_prepare16_v3(m_handle, sql.utf16(), bytes, SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
        *error = errorMap(m_handle, true, "Unable to execute statement");
        sqlite3_finalize(stmt);
        return Statement();
    }
    // One statement per call: what follows the first may only be blank.
    const int used = tail ? int(static_cast<const QChar *>(tail) - sql.constData()) : sql.size();
    if (!sql.midRef(used).trimmed().isEmpty()) {
        *error = errorMap(m_handle, true, "Unable to execute multiple statements at a time");
        sqlite3_finalize(stmt);
        return Statement();
    }
    if (!stmt)
        return Statement(); // blanks or a comment: no statement
    if (m_statements.size() >= MaxKeptStatements)
        finalizeStatements();
    m_lastSql = sql;
    m_last = *m_statements.insert(sql, Statement{stmt, kindOf(sql)});
    return m_last;
}

void DBInfo::finalizeStatements()
{
    m_lastSql = QString();
    m_last = Statement();
    for (const Statement &kept : qAsConst(m_statements))
        sqlite3_finalize(kept.stmt);
    m_statements.clear();
}

namespace {

// The open database that dbargs names, or null with *failure telling why.
DBInfo *databaseOf(const SQLite &module, const QVariantMap &dbargs, SQLiteResult *failure)
{
    const QString dbname = dbargs.value(QStringLiteral("dbname")).toString();
    if (dbname.isEmpty()) {
        *failure = statementFailure(QStringLiteral("You must specify database path"));
        return nullptr;
    }
    DBInfo *info = module.findOpenDBs(dbname);
    if (!info)
        *failure = statementFailure(QStringLiteral("No such database, you must open it first"));
    return info;
}

// A map of these keys (given in their order) for filled().
QVariantMap keysOf(std::initializer_list<QString> keys)
{
    QVariantMap map;
    for (const QString &key : keys)
        map.insert(key, QVariant());
    Q_ASSERT(map.keys() == QStringList(keys));
    return map;
}

// A copy of a map of fixed keys with values given in the keys' order: the
// answers of a batch, thousands of maps of the same few keys, are made
// without comparing keys or balancing a tree for each. Every copy shares
// the texts of the keys.
QVariantMap filled(const QVariantMap &keys, std::initializer_list<QVariant> values)
{
    Q_ASSERT(keys.size() == int(values.size()));
    QVariantMap map = keys;
    auto it = map.begin(); // a copy of its own from here
    for (const QVariant &value : values)
        (it++).value() = value;
    return map;
}

// A value of a statement as the kind it is used as, read where it is when
// it is of that kind already (a script's statement), else converted into
// *converted: a batch of thousands of statements makes no copies of them.
template <typename T>
const T &valueAs(const QVariantMap &map, const QString &key, T *converted)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return *converted;
    if (it->userType() == qMetaTypeId<T>())
        return *static_cast<const T *>(it->constData());
    *converted = it->value<T>();
    return *converted;
}

} // namespace

SQLiteResult SQLite::executeSqlWithDict(const QVariantMap &statement, const QVariantMap &dbargs)
{
    SQLiteResult noDatabase;
    DBInfo *info = databaseOf(*this, dbargs, &noDatabase);
    return executeSqlOn(info, statement, noDatabase);
}

SQLiteResult SQLite::executeSqlOn(DBInfo *info, const QVariantMap &statement, const SQLiteResult &noDatabase)
{
    if (!info)
        return noDatabase;
    QString sqlText;
    const QString &sql = valueAs(statement, QStringLiteral("sql"), &sqlText);
    if (sql.isEmpty())
        return statementFailure(QStringLiteral("You must specify a sql query to execute"));
    sqlite3 *handle = info->handle();
    if (!handle)
        return statementFailure(errorMap(false, QString(), "No query Unable to fetch row"));

    QVariant prepareError;
    const DBInfo::Statement prepared = info->statement(sql, &prepareError);
    sqlite3_stmt *stmt = prepared.stmt;
    if (!stmt) {
        return statementFailure(prepareError.isValid() ? prepareError
                                                       : errorMap(false, QStringLiteral("No query"),
                                                                  "Unable to fetch row"));
    }
    QVariantList paramList;
    const QVariantList &params = valueAs(statement, QStringLiteral("params"), &paramList);
    if (params.size() != sqlite3_bind_parameter_count(stmt))
        return statementFailure(errorMap(true, QString(), "Parameter count mismatch"));
    Utf8Texts texts(params);
    for (int i = 0; i < params.size(); ++i) {
        const char *refused = nullptr;
        const int rc = bindValue(stmt, i + 1, params.at(i), &texts, &refused);
        if (rc != SQLITE_OK) {
            // Refused as a wrong count is: nothing runs, nothing is stored.
            const QVariantMap error = rc == NoSqlValue ? noSqlValue(i + 1, refused)
                                                       : errorMap(handle, true, "Unable to bind parameters");
            sqlite3_clear_bindings(stmt);
            return statementFailure(error);
        }
    }

    // The connection's counts would repeat those of the last change for a
    // SELECT or a schema statement: the total moved when this one changed
    // rows.
    const int totalBefore = sqlite3_total_changes(handle);
    const sqlite3_int64 idBefore = sqlite3_last_insert_rowid(handle);
    info->watchInserts(idBefore);
    const int columns = sqlite3_column_count(stmt);
    QVariantList rows;
    QVector<QString> names;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (names.isEmpty()) {
            // The names once per statement; a quoted name reads unquoted.
            names.resize(columns);
            for (int i = 0; i < columns; ++i) {
                names[i] = QString(static_cast<const QChar *>(sqlite3_column_name16(stmt, i)))
                               .remove(QLatin1Char('"'));
            }
        }
        QVariantMap row;
        for (int i = 0; i < columns; ++i)
            row.insert(names.at(i), columnValue(stmt, i));
        rows.append(QVariant(row));
    }
    // A failed step, on the first row or a later one, fails the statement.
    const QVariant stepError = rc == SQLITE_DONE ? QVariant() : QVariant(errorMap(handle, false, "Unable to fetch row"));
    // Ends the statement (a kept one must not hold its read lock) and drops
    // its values, which refer to the scripts' data.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (stepError.isValid())
        return statementFailure(stepError);

    int rowsAffected = 0;
    if (sqlite3_total_changes(handle) != totalBefore)
        rowsAffected = sqlite3_changes(handle);
    const sqlite3_int64 insertId = sqlite3_last_insert_rowid(handle);
    if (rowsAffected >= 1 && insertedRows(prepared.kind, idBefore, info->insertedIdBefore(), insertId)) {
        static const QVariantMap keys =
            keysOf({QStringLiteral("insertId"), QStringLiteral("rows"), QStringLiteral("rowsAffected")});
        return SQLiteResult{SQLiteResult::Success, filled(keys, {qlonglong(insertId), rows, rowsAffected})};
    }
    static const QVariantMap keys = keysOf({QStringLiteral("rows"), QStringLiteral("rowsAffected")});
    return SQLiteResult{SQLiteResult::Success, filled(keys, {rows, rowsAffected})};
}

void SQLite::executeSqlBatch(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    Q_UNUSED(errorId)
    const QVariantMap map = options.toMap();
    const QVariantMap dbargs = map.value(QStringLiteral("dbargs")).toMap();
    const QVariantList executes = map.value(QStringLiteral("executes")).toList();
    // One database for the whole batch: its statements share dbargs.
    SQLiteResult noDatabase;
    DBInfo *info = databaseOf(*this, dbargs, &noDatabase);
    QVariantList entries;
    entries.reserve(executes.size());
    for (const QVariant &element : executes) {
        QVariantMap converted;
        const QVariantMap &statement = element.userType() == QMetaType::QVariantMap
                                           ? *static_cast<const QVariantMap *>(element.constData())
                                           : (converted = element.toMap());
        const SQLiteResult result = executeSqlOn(info, statement, noDatabase);
        const auto found = statement.constFind(QStringLiteral("qid"));
        const QVariant qid = found == statement.constEnd() ? QVariant() : *found;
        if (result.status == SQLiteResult::Error) {
            static const QVariantMap keys = keysOf(
                {QStringLiteral("error"), QStringLiteral("qid"), QStringLiteral("result"), QStringLiteral("type")});
            entries.append(filled(keys, {result.value, qid, result.value, QStringLiteral("error")}));
        } else {
            static const QVariantMap keys =
                keysOf({QStringLiteral("qid"), QStringLiteral("result"), QStringLiteral("type")});
            entries.append(filled(keys, {qid, result.value, QStringLiteral("success")}));
        }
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
