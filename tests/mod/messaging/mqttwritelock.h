#ifndef MQTTWRITELOCK_H
#define MQTTWRITELOCK_H

// The message store's write lock, held by the test as another program's
// write holds it.

#include <QtCore/QString>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

// A connection of the test's own that holds the store's write lock, as
// another program in the middle of a write does, until release().
class WriteLockHolder
{
public:
    explicit WriteLockHolder(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(path);
        QSqlQuery query(db);
        m_held = db.open() && query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteLockHolder()
    {
        release();
        QSqlDatabase::removeDatabase(name());
    }
    bool isHeld() const { return m_held; }
    void release()
    {
        QSqlDatabase db = QSqlDatabase::database(name(), false);
        if (m_held)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        m_held = false;
        db.close();
    }

private:
    static QString name() { return QStringLiteral("holder"); }
    bool m_held = false;
};

#endif // MQTTWRITELOCK_H
