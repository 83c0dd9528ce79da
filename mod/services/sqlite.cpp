/*
 * Opens, closes and deletes SQLite files for the scripts, keeping one DBInfo in m_openDBs for each
 * open name. A call unpacks its options map, looks up or changes that map, and reports through
 * answer(), which picks the callback id from the result's status. The name given to open is the
 * key for later calls, which pass it as the option "path". A DBInfo holds the Qt connection and
 * borrows the driver's raw handle; its destructor takes the connection down, so an entry leaving
 * the map has to be deleted too.
 */
#include "services/sqlite.h"

#include "common/rnmodulecommon.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>

#include <sqlite3.h>

namespace {

// The returned pointer refers to buffer's data: it holds until buffer is changed or destroyed, so
// two texts in one log call need two buffers.
const char *utf8(const QString &text, QByteArray &buffer)
{
    buffer = text.toUtf8();
    return buffer.constData();
}

// A missing key and a value with no text form both give an empty string, so callers cannot tell
// them from an empty option.
QString optionText(const QVariantMap &options, const char *key)
{
    return options.value(QString::fromLatin1(key)).toString();
}

// The fallback "nosync" matches neither folder keyword of getDBPath, so without a location the
// name itself is the path, and a relative one depends on the working directory.
QString locationOf(const QVariantMap &options)
{
    const QString location = optionText(options, "dblocation");
    return location.isEmpty() ? QStringLiteral("nosync") : location;
}

SQLiteResult success(const QString &text)
{
    return SQLiteResult{SQLiteResult::Success, text};
}

SQLiteResult failure(const QString &text)
{
    return SQLiteResult{SQLiteResult::Error, text};
}

} // namespace

DBInfo::DBInfo(const QString &path, const QSqlDatabase &database)
    : WEXAObject("WEXAObject"), path(path), database(database)
{
    // QSQLITE hands its handle over as a "sqlite3*" value.
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    // The variant gives only an untyped pointer to its content, so the type name is checked before
    // the cast. On a mismatch m_handle stays null and no hook is set.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(handle.constData());
    // Nobody subscribes to Qt's change notifications on the module's
    // connections, so the hook is free for the watch.
    if (m_handle) {
        // SQLite keeps this object's address as the hook's context, so the object must stay in
        // place until the destructor clears the hook.
        sqlite3_update_hook(
            m_handle,
            [](void *info, int op, const char *, const char *, sqlite3_int64 rowid) {
                // Updates and deletes reach the hook as well. A REPLACE arrives as an insert: with
                // m_idBefore at 7, replacing row 7 reports rowid 7 and sets the flag.
                if (op == SQLITE_INSERT)
                    static_cast<DBInfo *>(info)->rowInserted(rowid);
            },
            this);
    }
}

DBInfo::~DBInfo()
{
    // Kept statements refer to the connection: they go first.
    finalizeStatements();
    // The hook is cleared while the handle is still valid; close() below ends the handle's life.
    if (m_handle)
        sqlite3_update_hook(m_handle, nullptr, nullptr);
    // Read before the member is reset: the empty QSqlDatabase assigned below has no connection
    // name left to unregister.
    const QString name = database.connectionName();
    database.close();
    // No handle may refer to the connection when it is unregistered.
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

SQLite::SQLite()
    : WEXAModule("SQLite")
{
}

SQLite::~SQLite()
{
    rnWarnPending(RNTag::Sqlite, "%d pending open databases!!!", m_openDBs.size());
    // Each DBInfo destructor closes its own connection; the map holds dangling pointers until it
    // is cleared on the next line.
    qDeleteAll(m_openDBs);
    m_openDBs.clear();
}

QVariant SQLite::getConstants()
{
    return QVariant(QVariantMap());
}

DBInfo *SQLite::findOpenDBs(const QString &name) const
{
    return m_openDBs.value(name);
}

QString SQLite::getDBPath(const QString &location, const QString &name)
{
    // An empty name would otherwise resolve to the folder itself in the two cases below.
    if (name.isEmpty())
        return QString();
    if (location == QLatin1String("docs"))
        return ZUDGetAppDataDir().absoluteFilePath(name);
    if (location == QLatin1String("libs"))
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
    return name;
}

QString SQLite::connectionName(const QString &name)
{
    // A prefix of its own keeps these connections apart from every other
    // user of Qt's one connection registry.
    return QStringLiteral("sqlite:") + name;
}

void SQLite::answer(const SQLiteResult &result, const QVariant &success, const QVariant &error)
{
    // Anything but Success goes to the error id, a result left at NotSet included.
    rnAnswer(bridge(), result.status == SQLiteResult::Success ? success : error, QVariantList{result.value});
}

void SQLite::open(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    const QVariantMap map = options.toMap();
    const QString name = optionText(map, "name");
    QByteArray b1, b2;
    if (name.isEmpty()) {
        wexa_warning(RNTag::Sqlite, "No db name specified for open");
        answer(failure(QStringLiteral("You must specify database name")), successId, errorId);
        return;
    }
    // The name alone decides: if "a.db" is open from "docs", a request for "a.db" in "libs" gets
    // that same connection.
    if (findOpenDBs(name)) {
        wexa_debug(RNTag::Sqlite, "Reusing existing database connection for db name %s", utf8(name, b1));
        answer(success(QStringLiteral("Database opened")), successId, errorId);
        return;
    }
    // "assetFilename" and "readOnly" are accepted and change nothing: every
    // database is opened for reading and writing.
    const QString location = locationOf(map);
    wexa_debug(RNTag::Sqlite, "target database location: %s", utf8(location, b1));
    const QString path = getDBPath(location, name);
    wexa_debug(RNTag::Sqlite, "Opening db in mode %s, full path: %s", "READ_WRITE", utf8(path, b2));

    const QString connection = connectionName(name);
    bool opened = false;
    {
        // db lives only inside this block. On failure its reference is gone before removeDatabase
        // runs; on success the DBInfo keeps a copy that shares the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // A statement meeting another connection's lock waits up to 10000 ms before it fails as
        // busy. The option takes effect only when set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        opened = db.open();
        if (opened)
            m_openDBs.insert(name, new DBInfo(path, db));
    }
    if (!opened) {
        // The failed connection is not kept registered.
        QSqlDatabase::removeDatabase(connection);
        answer(failure(QStringLiteral("Unable to open DB")), successId, errorId);
        return;
    }
    answer(success(QStringLiteral("Database opened")), successId, errorId);
}

void SQLite::close(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    const QString name = optionText(options.toMap(), "path");
    QByteArray b;
    if (name.isEmpty()) {
        wexa_warning(RNTag::Sqlite, "No db name specified for close");
        answer(failure(QStringLiteral("You must specify database path")), successId, errorId);
        return;
    }
    DBInfo *info = findOpenDBs(name);
    if (!info) {
        wexa_warning(RNTag::Sqlite, "close: db name was not found in open databases: %s", utf8(name, b));
        answer(failure(QStringLiteral("Specified db was not open")), successId, errorId);
        return;
    }
    wexa_debug(RNTag::Sqlite, "close: closing db: %s", utf8(name, b));
    // Taken out of the map before the deletion, so no lookup can find a dead pointer.
    m_openDBs.remove(name);
    delete info;
    answer(success(QStringLiteral("DB closed")), successId, errorId);
}

void SQLite::wexa_delete(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    const QVariantMap map = options.toMap();
    const QString name = optionText(map, "path");
    QByteArray b;
    if (name.isEmpty()) {
        wexa_debug(RNTag::Sqlite, "No db name specified for delete");
        answer(failure(QStringLiteral("You must specify database path")), successId, errorId);
        return;
    }
    // The path comes from the location passed here, not from the one the database was opened with.
    const QString path = getDBPath(locationOf(map), name);
    // An open database of that name is closed first, whatever its location.
    delete m_openDBs.take(name);

    // By now the connection is closed, so even when this call fails the script has to open the
    // database again before using it.
    if (!QFileInfo::exists(path)) {
        wexa_warning(RNTag::Sqlite, "delete: db was not found: %s", utf8(path, b));
        answer(failure(QStringLiteral("The database does not exist on that path")), successId, errorId);
        return;
    }
    if (!QFile::remove(path)) {
        wexa_warning(RNTag::Sqlite, "delete db error: %s", utf8(path, b));
        answer(failure(QStringLiteral("Delete DB error")), successId, errorId);
        return;
    }
    wexa_debug(RNTag::Sqlite, "delete full db path: %s", utf8(path, b));
    answer(success(QStringLiteral("DB deleted")), successId, errorId);
}

void SQLite::attach(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    Q_UNUSED(options)
    answer(failure(QStringLiteral("Not implemented yet")), successId, errorId);
}

void SQLite::echoStringValue(const QVariant &options, const QVariant &successId, const QVariant &errorId)
{
    // The value comes back as text and no database is touched: the number 5 is answered as "5", a
    // missing value as an empty string.
    answer(success(optionText(options.toMap(), "value")), successId, errorId);
}
