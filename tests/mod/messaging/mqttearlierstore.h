/*
 * Builds a SQLite store through plain SQL, so that its layout stays fixed whatever the store's own
 * code does. One function opens a connection of its own, creates the common tables and then files
 * the messages in order, adding a conversation's table and row when its topic first appears. The
 * first statement to fail clears a shared flag, which turns the later ones into no-ops and becomes
 * the result.
 */
#ifndef MQTTEARLIERSTORE_H
#define MQTTEARLIERSTORE_H

// A message store file as the earlier layout wrote it, made at test time.

#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

// Files messages into a store file as the earlier layout did: each
// conversation's messages in "tbmsg_TYPE_TARGET", whatever other
// conversation's name meets it there (SQLite takes "tbmsg_USER_8" for
// "tbmsg_user_8"), its conversation row and the tables' versions.
// Each message is {topic, uid, content}; its sender is 7, its time 1000
// and one more for each message.
inline bool writeEarlierStore(const QString &path, const QList<QStringList> &messages)
{
    bool ok = true;
    const QString name = QStringLiteral("earlier");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        // As the earlier layout's store ran.
        ok = ok && query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // Values are bound by position. All statements share one query, so a result or an insert
        // id must be read before the next call.
        const auto exec = [&](const QString &sql, const QVariantList &values = QVariantList()) {
            ok = ok && query.prepare(sql);
            for (int i = 0; ok && i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            ok = ok && query.exec();
            return ok;
        };
        exec(QStringLiteral("CREATE TABLE tbmeta (nseq INTEGER PRIMARY KEY NOT NULL, ckey VARCHAR(64) NOT NULL "
                            "UNIQUE, nver INTEGER NOT NULL)"));
        exec(QStringLiteral("CREATE TABLE tbglobal (nseq INTEGER PRIMARY KEY NOT NULL, ckey VARCHAR(64) NOT NULL "
                            "UNIQUE, cval TEXT DEFAULT NULL, nval INTEGER NOT NULL DEFAULT 0, fval REAL NOT NULL "
                            "DEFAULT 0, nver INTEGER NOT NULL DEFAULT 0)"));
        exec(QStringLiteral("INSERT INTO tbmeta (ckey, nver) VALUES ('tbconvers', 1)"));
        exec(QStringLiteral(
            "CREATE TABLE tbconvers (nseq INTEGER PRIMARY KEY NOT NULL, ctopic VARCHAR(128) NOT NULL UNIQUE, "
            "ctype VARCHAR(64) NOT NULL, ctarget VARCHAR(64) NOT NULL, cdraft TEXT, cmsgtype VARCHAR(64), "
            "clastttl VARCHAR(256), clastmsg TEXT, nlastmsgid INTEGER NOT NULL DEFAULT 0, nlastflags INTEGER NOT "
            "NULL DEFAULT 0, nntfstatus INTEGER NOT NULL DEFAULT 0, nmentioned INTEGER NOT NULL DEFAULT 0, "
            "nrecvstatus INTEGER NOT NULL DEFAULT 0, nrecvtime timestamp, nsenduserid INTEGER NOT NULL DEFAULT 0, "
            "nsentstatus INTEGER NOT NULL DEFAULT 0, nsenttime timestamp, ntop INTEGER NOT NULL DEFAULT 0, nremove "
            "INTEGER NOT NULL DEFAULT 0, nunread INTEGER NOT NULL DEFAULT 0)"));
        qint64 ts = 1000;
        for (const QStringList &m : messages) {
            // "/im/user/8" splits into "", "im", "user" and "8", giving "tbmsg_user_8". A topic
            // with fewer than four pieces breaks the at() calls.
            const QStringList pieces = m.at(0).split(QLatin1Char('/'));
            const QString table = QStringLiteral("tbmsg_%1_%2").arg(pieces.at(2), pieces.at(3));
            exec(QStringLiteral("SELECT 1 FROM tbconvers WHERE ctopic = ?"), {m.at(0)});
            if (ok && !query.next()) {
                // The table may exist although the topic is new, as when "/im/USER/8" follows
                // "/im/user/8"; both then share it.
                exec(QStringLiteral(
                         "CREATE TABLE IF NOT EXISTS %1 (nseq INTEGER PRIMARY KEY NOT NULL, cuid VARCHAR(64) NOT NULL "
                         "UNIQUE, ctype VARCHAR(64) NOT NULL, ctitle TEXT, ccontent TEXT, cextra TEXT, nflags INTEGER "
                         "NOT NULL DEFAULT 0, ndirection INTEGER NOT NULL DEFAULT 0, nrecvstatus INTEGER NOT NULL "
                         "DEFAULT 0, nrecvtime timestamp, nsenduserid INTEGER NOT NULL DEFAULT 0, nsentstatus "
                         "INTEGER NOT NULL DEFAULT 0, nsenttime timestamp)")
                         .arg(table));
                // Keys compare by case, unlike table names, so "tbmsg_USER_8" gets a version row
                // of its own.
                exec(QStringLiteral("INSERT OR IGNORE INTO tbmeta (ckey, nver) VALUES (?, 1)"), {table});
                exec(QStringLiteral("INSERT INTO tbconvers (ctopic, ctype, ctarget) VALUES (?, ?, ?)"),
                     {m.at(0), pieces.at(2), pieces.at(3)});
            }
            // Raised before use, so the first message carries 1001.
            ++ts;
            // A table name cannot be bound, hence arg(). A uid repeated within one table breaks
            // UNIQUE and makes the function return false.
            exec(QStringLiteral("INSERT INTO %1 (cuid, ctype, ccontent, nsenduserid, nsenttime) "
                                "VALUES (?, 'text', ?, 7, ?)").arg(table),
                 {m.at(1), m.at(2), ts});
            // This is the new row's nseq. Conversations sharing a table also share its numbering.
            const qint64 msgid = query.lastInsertId().toLongLong();
            exec(QStringLiteral("UPDATE tbconvers SET cmsgtype = 'text', clastmsg = ?, nsenduserid = 7, "
                                "nsenttime = ?, nlastmsgid = ?, nunread = nunread + 1, nremove = 0 "
                                "WHERE ctopic = ?"),
                 {m.at(2), ts, msgid, m.at(0)});
            // ckey is unique, so one row remains, holding the last message's uid.
            exec(QStringLiteral("INSERT OR REPLACE INTO tbglobal (ckey, cval) VALUES ('msguid', ?)"), {m.at(1)});
        }
    }
    // The block above has ended db and query by now; Qt warns when a connection is removed while
    // still in use.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

#endif // MQTTEARLIERSTORE_H
