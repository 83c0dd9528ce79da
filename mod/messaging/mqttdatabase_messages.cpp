// Filing received chat messages and the scripts' queries and changes of the
// message store.

#include "messaging/mqttdatabase.h"
#include "messaging/mqttdatabase_p.h"

#include <wexatext.h>
#include <wexautils.h>

#include <QtCore/QDebug>
#include <QtCore/QStringList>
#include <QtSql/QSqlQuery>

#include <cmath>
#include <limits>

namespace {

const int MaxTopicLength = 256;
// Messages of one burst committed together at most.
const int MaxBurst = 1000;
const int MaxFieldLength = 100;

// Topics on which every sender keeps only the latest message.
bool isGroupTopic(const QString &topic)
{
    return topic == QLatin1String("/im/sys/group");
}

// The value as a whole number: Qt's JSON reader gives an integer that fits
// as a qlonglong, any other number as a double. A double is whole only
// without a fraction and within the range; a text, a boolean or anything
// else is no number at all. ok false when it is none.
qint64 wholeNumber(const QVariant &value, bool *ok)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        *ok = true;
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        *ok = d >= -9.2e18 && d <= 9.2e18 && std::trunc(d) == d;
        return *ok ? qint64(d) : 0;
    }
    default:
        *ok = false;
        return 0;
    }
}

// A text of 1 to MaxFieldLength characters; a number is no text.
bool checkText(const QVariantMap &message, const char *key, const char *missing, const char *invalid)
{
    const auto it = message.constFind(QLatin1String(key));
    if (it == message.constEnd()) {
        qWarning() << missing;
        return false;
    }
    if (it->userType() != QMetaType::QString) {
        qWarning() << invalid << *it;
        return false;
    }
    const QString text = it->toString();
    if (text.isEmpty() || text.size() > MaxFieldLength) {
        qWarning() << invalid << text;
        return false;
    }
    return true;
}

bool checkOptionalString(const QVariantMap &message, const char *key, const char *invalid)
{
    const auto it = message.constFind(QLatin1String(key));
    if (it == message.constEnd() || it->userType() == QMetaType::QString)
        return true;
    qWarning() << invalid << *it;
    return false;
}

// The checks that come before anything is filed, each with its warning.
bool checkMessage(const QVariantMap &message)
{
    if (!checkText(message, "uid", "no message uid", "invalid message uid:"))
        return false;
    if (!checkText(message, "type", "no message type", "invalid message type:"))
        return false;

    bool ok = false;
    if (!message.contains(QStringLiteral("ts"))) {
        qWarning() << "no message timestamp";
        return false;
    }
    const qint64 ts = wholeNumber(message.value(QStringLiteral("ts")), &ok);
    if (!ok || ts == 0) {
        qWarning() << "invalid message ts:" << (ok ? ts : 0);
        return false;
    }

    if (!message.contains(QStringLiteral("snduid"))) {
        qWarning() << "no message snduid";
        return false;
    }
    const qint64 snduid = wholeNumber(message.value(QStringLiteral("snduid")), &ok);
    if (!ok || snduid < std::numeric_limits<int>::min() || snduid > std::numeric_limits<int>::max()) {
        qWarning() << "invalid message snduid:" << (ok ? snduid : 0);
        return false;
    }

    return checkOptionalString(message, "title", "invalid message title:")
        && checkOptionalString(message, "content", "invalid message content:")
        && checkOptionalString(message, "extra", "invalid message extra:");
}

QVariantList typeTexts(const QVariantList &types)
{
    QVariantList texts;
    texts.reserve(types.size());
    for (const QVariant &type : types)
        texts << type.toString();
    return texts;
}

// "CAST(? AS TEXT), ..." for count text parameters.
QString placeholders(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += i ? QLatin1String(", CAST(? AS TEXT)") : QLatin1String("CAST(? AS TEXT)");
    return text;
}

} // namespace

namespace {

void setOutcome(MqttDatabase::Outcome *outcome, MqttDatabase::Outcome value)
{
    if (outcome)
        *outcome = value;
}

} // namespace

qint64 MqttDatabase::addMessage(const QString &topic, const QByteArray &payload, Outcome *outcome)
{
    Q_D(MqttDatabase);
    setOutcome(outcome, Outcome::Refused);
    if (!d->db.isOpen())
        return 0;
    if (topic.size() > MaxTopicLength) {
        qWarning() << "too long topic:" << topic;
        return 0;
    }
    const QStringList pieces = topic.split(QLatin1Char('/'));
    if (pieces.size() < 4 || pieces.at(1) != QLatin1String("im"))
        return 0;
    // A field that begins with U+FEFF keeps it (Qt's parser would drop it).
    const QVariantMap message = wexa_json_to_variant(wexa_json_escape_leading_marks(payload)).toMap();
    if (message.isEmpty()) {
        qWarning() << "invalid message data:" << payload;
        return 0;
    }
    return addMsgToConvers(message, topic, pieces.at(2), pieces.at(3), outcome);
}

// One message is filed as one unit: a failure on the way leaves neither a
// half-updated conversation nor a sender's deleted rows behind. Alone it is
// one transaction; with deferred commits it is a savepoint inside the
// burst's transaction. Either holds the store's write lock from its start.
qint64 MqttDatabase::addMsgToConvers(const QVariantMap &message, const QString &topic, const QString &type,
                                     const QString &target, Outcome *outcome)
{
    Q_D(MqttDatabase);
    setOutcome(outcome, Outcome::Refused);
    if (!d->db.isOpen() || !checkMessage(message))
        return 0;
    Outcome result = Outcome::Filed;
    qint64 msgid = 0;
    if (d->deferCommits) {
        msgid = d->fileInBurst(message, topic, type, target, &result);
    } else {
        QSqlError failure;
        if (!d->beginWrite(&failure)) {
            setOutcome(outcome, Outcome::Failed);
            return 0;
        }
        msgid = d->fileMessage(message, topic, type, target, &result);
        d->finishStatements();
        if (msgid == 0) {
            d->db.rollback();
        } else if (!d->db.commit()) {
            mqttWarnSql("commit error:", d->db.lastError());
            d->db.rollback();
            msgid = 0;
            result = Outcome::Failed;
        }
    }
    setOutcome(outcome, result);
    return msgid;
}

qint64 MqttDatabasePrivate::fileInBurst(const QVariantMap &message, const QString &topic, const QString &type,
                                        const QString &target, MqttDatabase::Outcome *outcome)
{
    Q_Q(MqttDatabase);
    if (!burstOpen) {
        QSqlError failure;
        if (!beginWrite(&failure)) {
            *outcome = MqttDatabase::Outcome::Failed;
            return 0;
        }
        burstOpen = true;
        burstCount = 0;
        // The burst ends when the thread's event loop comes round again.
        QMetaObject::invokeMethod(q, [this] { commitBurst(); }, Qt::QueuedConnection);
    }
    QSqlQuery query;
    QSqlError error = run(query, QStringLiteral("SAVEPOINT msg"));
    if (error.isValid()) {
        mqttWarnSql("savepoint error:", error);
        *outcome = MqttDatabase::Outcome::Failed;
        return 0;
    }
    const qint64 msgid = fileMessage(message, topic, type, target, outcome);
    error = run(query, msgid == 0 ? QStringLiteral("ROLLBACK TO msg") : QStringLiteral("RELEASE msg"));
    if (msgid == 0 && !error.isValid())
        error = run(query, QStringLiteral("RELEASE msg"));
    query.finish();
    if (error.isValid()) {
        // A failure that made SQLite roll the transaction back (a full
        // disk, say) took the burst with it.
        mqttWarnSql("savepoint error:", error);
        abandonBurst();
        *outcome = MqttDatabase::Outcome::Failed;
        return 0;
    }
    if (msgid != 0 && ++burstCount >= MaxBurst && !commitBurst()) {
        *outcome = MqttDatabase::Outcome::Failed;
        return 0;
    }
    return msgid;
}

bool MqttDatabasePrivate::commitBurst()
{
    Q_Q(MqttDatabase);
    if (!burstOpen)
        return true;
    burstOpen = false;
    finishStatements();
    const bool committed = db.commit();
    if (!committed) {
        mqttWarnSql("commit error:", db.lastError());
        db.rollback();
    }
    emit q->burstEnded(committed);
    return committed;
}

void MqttDatabasePrivate::abandonBurst()
{
    Q_Q(MqttDatabase);
    if (!burstOpen)
        return;
    burstOpen = false;
    finishStatements();
    db.rollback();
    emit q->burstEnded(false);
}

qint64 MqttDatabasePrivate::fileMessage(const QVariantMap &message, const QString &topic, const QString &type,
                                        const QString &target, MqttDatabase::Outcome *outcome)
{
    using Outcome = MqttDatabase::Outcome;
    // Each failure below says whether the message may be stored later.
    const auto failed = [outcome](const QSqlError &error) {
        *outcome = mqttOutcomeOf(error);
        return qint64(0);
    };
    const MqttMessageTable table(type, target);
    const QVariant uid = message.value(QStringLiteral("uid"));
    const QVariant msgType = message.value(QStringLiteral("type"));
    const QVariant title = message.value(QStringLiteral("title"));
    const QVariant content = message.value(QStringLiteral("content"));
    const QVariant extra = message.value(QStringLiteral("extra"));
    bool ok = false;
    const qint64 ts = wholeNumber(message.value(QStringLiteral("ts")), &ok);
    const int snduid = int(wholeNumber(message.value(QStringLiteral("snduid")), &ok));

    qint64 conversation = 0;
    int unread = 0;
    {
        QSqlQuery query;
        const QSqlError error = run(
            query, QStringLiteral("SELECT nseq, nunread FROM tbconvers WHERE ctopic = CAST(? AS TEXT)"), {topic});
        if (error.isValid()) {
            mqttWarnSql("select tbconvers error:", error);
            return failed(error);
        }
        if (query.next()) {
            conversation = query.value(0).toLongLong();
            unread = query.value(1).toInt();
        }
    }

    if (conversation == 0) {
        QSqlQuery query;
        const QSqlError error = runOnTable(query, table, MqttCreateMessageTable);
        if (error.isValid()) {
            mqttWarnSql("create table error:", table.name, error);
            return failed(error);
        }
        QSqlError failure;
        if (!ensureVersion(table.name, &failure))
            return failed(failure);
    }

    int increment = 1;
    if (isGroupTopic(topic)) {
        // The sender's rows go before the insert, so a message of this
        // sender that arrives again (a QoS 1 redelivery) would replace
        // itself instead of failing on its uid: it is refused here.
        if (conversation != 0) {
            QSqlQuery query;
            const QSqlError error = runOnTable(
                query, table, "SELECT 1 FROM %1 WHERE cuid = CAST(? AS TEXT) AND nsenduserid = ?", {uid, snduid});
            if (error.isValid()) {
                mqttWarnSql("select table error:", error);
                return failed(error);
            }
            if (query.next()) {
                qWarning() << "duplicate message uid:" << uid.toString();
                *outcome = Outcome::Duplicate;
                return 0;
            }
        }
        QSqlQuery query;
        const QSqlError error = runOnTable(query, table, "DELETE FROM %1 WHERE nsenduserid = ?", {snduid});
        if (error.isValid()) {
            mqttWarnSql("delete table error:", table.name, error);
            return failed(error);
        }
        // The sender's earlier message is replaced: it was counted already.
        if (query.numRowsAffected() > 0 && unread != 0)
            increment = 0;
    }

    qint64 msgid = 0;
    {
        QSqlQuery query;
        const QSqlError error = runOnTable(query, table,
                                           "INSERT INTO %1 (cuid, ctype, ctitle, ccontent, cextra, nsenduserid, "
                                           "nsenttime) VALUES (CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), "
                                           "CAST(? AS TEXT), CAST(? AS TEXT), ?, ?)",
                                           {uid, msgType, title, content, extra, snduid, ts});
        if (error.isValid()) {
            mqttWarnSql("insert table error:", table.name, error);
            // Every column but the uid is given and not null: a constraint
            // that fails is the uid's, stored already.
            const int constraint = 19;
            if ((error.nativeErrorCode().toInt() & 0xff) == constraint) {
                *outcome = Outcome::Duplicate;
                return 0;
            }
            return failed(error);
        }
        msgid = query.lastInsertId().toLongLong();
    }

    {
        QSqlQuery query;
        if (conversation != 0) {
            const QSqlError error = run(query,
                                        QStringLiteral("UPDATE tbconvers SET cmsgtype = CAST(? AS TEXT), "
                                                       "clastttl = CAST(? AS TEXT), clastmsg = CAST(? AS TEXT), "
                                                       "nsenduserid = ?, nsenttime = ?, nlastmsgid = ?, "
                                                       "nunread = nunread + ?, nremove = 0 WHERE nseq = ?"),
                                        {msgType, title, content, snduid, ts, msgid, increment, conversation});
            if (error.isValid()) {
                mqttWarnSql("update tbconvers error:", error);
                return failed(error);
            }
        } else {
            const QSqlError error = run(query,
                                        QStringLiteral("INSERT INTO tbconvers (ctopic, ctype, ctarget, cmsgtype, "
                                                       "clastttl, clastmsg, nsenduserid, nsenttime, nlastmsgid, "
                                                       "nunread) VALUES (CAST(? AS TEXT), CAST(? AS TEXT), "
                                                       "CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), "
                                                       "CAST(? AS TEXT), ?, ?, ?, 1)"),
                                        {topic, type, target, msgType, title, content, snduid, ts, msgid});
            if (error.isValid()) {
                mqttWarnSql("insert tbconvers error:", error);
                return failed(error);
            }
        }
    }

    const QSqlError error = recordLastUid(uid.toString());
    if (error.isValid())
        return failed(error);
    *outcome = Outcome::Filed;
    return msgid;
}

void MqttDatabasePrivate::change(const std::function<void()> &body)
{
    const bool own = !burstOpen;
    QSqlError failure;
    if (own && !beginWrite(&failure))
        return;
    body();
    if (!own)
        return;
    finishStatements();
    if (!db.commit()) {
        mqttWarnSql("commit error:", db.lastError());
        db.rollback();
    }
}

void MqttDatabasePrivate::updateConversation(const char *sql, const QString &type, const QString &target)
{
    if (!db.isOpen())
        return;
    QSqlQuery query;
    const QSqlError error = run(query, QString::fromLatin1(sql), {mqttTopic(type, target)});
    if (error.isValid())
        mqttWarnSql("update tbconvers error:", error);
}

int MqttDatabase::getUnreadCount(const QVariantList &types) const
{
    Q_D(const MqttDatabase);
    if (!d->db.isOpen() || types.isEmpty())
        return 0;
    QSqlQuery query;
    const QSqlError error = d->run(query,
                                   QStringLiteral("SELECT SUM(nunread) FROM tbconvers WHERE nremove = 0 AND ctype IN (%1)")
                                       .arg(placeholders(types.size())),
                                   typeTexts(types));
    if (error.isValid()) {
        mqttWarnSql("select tbconvers error:", error);
        return 0;
    }
    return query.next() ? query.value(0).toInt() : 0;
}

void MqttDatabase::clearUnread(const QString &type, const QString &target)
{
    Q_D(MqttDatabase);
    d->updateConversation("UPDATE tbconvers SET nunread = 0 WHERE ctopic = CAST(? AS TEXT)", type, target);
}

QVariantList MqttDatabase::getConversations(const QVariantList &types) const
{
    Q_D(const MqttDatabase);
    QVariantList conversations;
    if (!d->db.isOpen() || types.isEmpty())
        return conversations;
    QSqlQuery query;
    const QSqlError error = d->run(query,
                                   QStringLiteral("SELECT ctype, ctarget, nsenduserid, cmsgtype, clastttl, clastmsg, "
                                                  "nsenttime, nunread FROM tbconvers "
                                                  "WHERE nremove = 0 AND ctype IN (%1) ORDER BY nsenttime DESC")
                                       .arg(placeholders(types.size())),
                                   typeTexts(types));
    if (error.isValid()) {
        mqttWarnSql("select tbconvers error:", error);
        return conversations;
    }
    while (query.next()) {
        QVariantMap entry;
        entry.insert(QStringLiteral("type"), query.value(0).toString());
        entry.insert(QStringLiteral("target"), query.value(1).toString());
        entry.insert(QStringLiteral("title"), QStringLiteral(""));
        entry.insert(QStringLiteral("lastuid"), query.value(2).toInt());
        entry.insert(QStringLiteral("msgtype"), query.value(3).toString());
        entry.insert(QStringLiteral("lastttl"), query.value(4).toString());
        entry.insert(QStringLiteral("lastmsg"), query.value(5).toString());
        entry.insert(QStringLiteral("senttime"), query.value(6).toLongLong());
        entry.insert(QStringLiteral("unread"), query.value(7).toInt());
        conversations << entry;
    }
    return conversations;
}

// A removed conversation takes its messages along (all of its table, as
// clearMessages()), and its unread count: a new message begins it again
// with that message alone. The messages go first, so a failure leaves it
// listed with what it still holds.
void MqttDatabase::removeConversation(const QString &type, const QString &target)
{
    Q_D(MqttDatabase);
    if (!d->db.isOpen())
        return;
    // As one change: another program's message comes before or after it,
    // not between its steps.
    d->change([&] {
        QSqlQuery query;
        QSqlError error = d->run(query, QStringLiteral("SELECT 1 FROM tbconvers WHERE ctopic = CAST(? AS TEXT)"),
                                 {mqttTopic(type, target)});
        if (error.isValid()) {
            mqttWarnSql("select tbconvers error:", error);
            return;
        }
        if (!query.next())
            return;
        const MqttMessageTable table(type, target);
        error = d->runOnTable(query, table, "DELETE FROM %1");
        if (error.isValid()) {
            mqttWarnSql("delete table error:", table.name, error);
            return;
        }
        d->updateConversation("UPDATE tbconvers SET nremove = 1, nunread = 0 WHERE ctopic = CAST(? AS TEXT)", type,
                              target);
    });
}

QVariantList MqttDatabase::getMessages(const QString &type, const QString &target, int offset, int count) const
{
    Q_D(const MqttDatabase);
    QVariantList messages;
    if (!d->db.isOpen())
        return messages;
    QSqlQuery query;
    const QSqlError error = d->runOnTable(query, MqttMessageTable(type, target),
                                          "SELECT nseq, cuid, ctype, ctitle, ccontent, cextra, nsenduserid, "
                                          "nsenttime FROM %1 ORDER BY nseq DESC LIMIT ? OFFSET ?",
                                          {count, offset});
    if (error.isValid()) {
        mqttWarnSql("select table error:", error);
        return messages;
    }
    while (query.next()) {
        QVariantMap entry;
        entry.insert(QStringLiteral("msgid"), query.value(0).toLongLong());
        entry.insert(QStringLiteral("uid"), query.value(1).toString());
        entry.insert(QStringLiteral("type"), query.value(2).toString());
        entry.insert(QStringLiteral("title"), query.value(3).toString());
        entry.insert(QStringLiteral("content"), query.value(4).toString());
        entry.insert(QStringLiteral("extra"), query.value(5).toString());
        entry.insert(QStringLiteral("senduserid"), query.value(6).toInt());
        entry.insert(QStringLiteral("senttime"), query.value(7).toLongLong());
        messages << entry;
    }
    return messages;
}

void MqttDatabase::updateMessage(const QString &type, const QString &target, qint64 msgid,
                                 const QVariantMap &fields)
{
    Q_D(MqttDatabase);
    if (!d->db.isOpen())
        return;
    static const struct {
        const char *key;
        const char *sql;
    } columns[] = {
        {"title", "UPDATE %1 SET ctitle = CAST(? AS TEXT) WHERE nseq = ?"},
        {"content", "UPDATE %1 SET ccontent = CAST(? AS TEXT) WHERE nseq = ?"},
        {"extra", "UPDATE %1 SET cextra = CAST(? AS TEXT) WHERE nseq = ?"},
    };
    const MqttMessageTable table(type, target);
    for (const auto &column : columns) {
        const auto it = fields.constFind(QLatin1String(column.key));
        if (it == fields.constEnd())
            continue;
        QSqlQuery query;
        const QSqlError error = d->runOnTable(query, table, column.sql, {it->toString(), msgid});
        if (error.isValid())
            mqttWarnSql("update table error:", table.name, error);
    }
}

void MqttDatabase::removeMessage(const QString &type, const QString &target, qint64 msgid)
{
    Q_D(MqttDatabase);
    if (!d->db.isOpen())
        return;
    const MqttMessageTable table(type, target);
    QSqlQuery query;
    const QSqlError error = d->runOnTable(query, table, "DELETE FROM %1 WHERE nseq = ?", {msgid});
    if (error.isValid())
        mqttWarnSql("delete table error:", table.name, error);
}

void MqttDatabase::clearMessages(const QString &type, const QString &target)
{
    Q_D(MqttDatabase);
    if (!d->db.isOpen())
        return;
    d->change([&] {
        const MqttMessageTable table(type, target);
        QSqlQuery query;
        const QSqlError error = d->runOnTable(query, table, "DELETE FROM %1");
        if (error.isValid())
            mqttWarnSql("delete table error:", table.name, error);
        clearUnread(type, target);
    });
}
