#ifndef SQLITE_H
#define SQLITE_H

#include "vomodglobal.h"

#include <wexamodule.h>
#include <wexaobject.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtSql/QSqlDatabase>

struct sqlite3;
struct sqlite3_stmt;

// One open database: the file path its connection opened and the handle of
// that Qt connection. The scripts' statements run on the driver's own
// sqlite3 handle: Qt's query objects cost more per statement than SQLite
// itself. Destroying it closes the connection and unregisters it.
// Used on the script thread; destroyed there, or by the module's destructor
// once the script thread has ended.
class DBInfo : public WEXAObject
{
public:
    DBInfo(const QString &path, const QSqlDatabase &database);
    ~DBInfo() override;

    // The driver's own connection handle; null when the driver has none.
    sqlite3 *handle() const { return m_handle; }
    // A prepared statement and what its text begins with.
    struct Statement
    {
        sqlite3_stmt *stmt = nullptr;
        enum Kind { Other, Inserting, With } kind = Other;
    };
    // A statement prepared for sql, kept (reset, its values cleared) for the
    // next statement of the same text: a batch of one INSERT repeated is
    // prepared once. stmt is null when preparing failed (*error tells why)
    // and when sql holds no statement at all (*error stays empty). The very
    // text of the last call (one shared string, as a script's repeated text
    // is) is found without hashing it.
    Statement statement(const QString &sql, QVariant *error);

    // The rows a statement inserts while it runs, watched through the
    // connection's update hook (set for the connection's life): whether one
    // of them got the rowid that was the connection's last insert id before
    // the statement (a REPLACE of that very row). A trigger's insert of that
    // rowid into another table counts as well: rare enough to be left.
    void watchInserts(qint64 idBefore)
    {
        m_idBefore = idBefore;
        m_insertedIdBefore = false;
    }
    bool insertedIdBefore() const { return m_insertedIdBefore; }
    void rowInserted(qint64 rowid)
    {
        if (rowid == m_idBefore)
            m_insertedIdBefore = true;
    }

    QString path;
    QSqlDatabase database;

private:
    Q_DISABLE_COPY(DBInfo)

    void finalizeStatements();

    QHash<QString, Statement> m_statements;
    // The last text found and its statement; the text is held, so that its
    // data cannot become another text's while compared.
    QString m_lastSql;
    Statement m_last;
    sqlite3 *m_handle = nullptr;
    qint64 m_idBefore = 0;
    bool m_insertedIdBefore = false;
};

// The outcome of one operation: what the success or error callback receives.
struct SQLiteResult
{
    enum Status { NotSet = 0, Success = 1, Error = 2 };
    int status = NotSet;
    QVariant value;
};

// SQLite database files for the scripts: open by name, run the scripts' own
// statements with bound parameters, close and delete. One Qt connection per
// open database. Every method takes (options, success, error) and answers
// exactly one of the two ids once, with a one-element list.
//
// Created by wexa_load_module on the GUI thread and owned by the runtime,
// which deletes it after the script thread has ended. Every method runs on
// the script thread, so the connections are opened, used and closed there
// and the map of open databases needs no lock.
class SQLite : public WEXAModule
{
    Q_OBJECT
public:
    SQLite();
    ~SQLite() override;

    QVariant getConstants() override;

    Q_INVOKABLE WEXA_METHOD_JS void open(const QVariant &options, const QVariant &success, const QVariant &error);
    Q_INVOKABLE WEXA_METHOD_JS void close(const QVariant &options, const QVariant &success, const QVariant &error);
    Q_INVOKABLE WEXA_METHOD_JS void wexa_delete(const QVariant &options, const QVariant &success,
                                                const QVariant &error);
    Q_INVOKABLE WEXA_METHOD_JS void attach(const QVariant &options, const QVariant &success, const QVariant &error);
    Q_INVOKABLE WEXA_METHOD_JS void echoStringValue(const QVariant &options, const QVariant &success,
                                                    const QVariant &error);

    Q_INVOKABLE WEXA_METHOD_JS void executeSqlBatch(const QVariant &options, const QVariant &success,
                                                    const QVariant &error);
    Q_INVOKABLE WEXA_METHOD_JS void backgroundExecuteSqlBatch(const QVariant &options, const QVariant &success,
                                                              const QVariant &error);
    Q_INVOKABLE WEXA_METHOD_JS void executeSql(const QVariant &options, const QVariant &success,
                                               const QVariant &error);
    Q_INVOKABLE WEXA_METHOD_JS void backgroundExecuteSql(const QVariant &options, const QVariant &success,
                                                         const QVariant &error);

    // The open database of that name, or null.
    DBInfo *findOpenDBs(const QString &name) const;
    // Runs one statement {"qid", "sql", "params"} on the database that
    // dbargs {"dbname"} names.
    SQLiteResult executeSqlWithDict(const QVariantMap &statement, const QVariantMap &dbargs);
    // The same on the open database info (null when dbargs named none; error
    // then tells why, as executeSqlWithDict answers).
    SQLiteResult executeSqlOn(DBInfo *info, const QVariantMap &statement, const SQLiteResult &noDatabase);

    // The file of a database name at a location: "docs" the application data
    // folder, "libs" the executable's folder, anything else the name as it
    // is. A relative name is resolved against the folder ("../x.db" is the
    // folder's sibling) and an absolute one is used as it is: the scripts
    // name their own files, anywhere the user may write.
    static QString getDBPath(const QString &location, const QString &name);
    // The name of the Qt connection of a database name.
    static QString connectionName(const QString &name);

private:
    void answer(const SQLiteResult &result, const QVariant &success, const QVariant &error);

    QMap<QString, DBInfo *> m_openDBs;
};

#endif // SQLITE_H
