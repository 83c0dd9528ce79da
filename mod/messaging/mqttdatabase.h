#ifndef MQTTDATABASE_H
#define MQTTDATABASE_H

#include "vomodglobal.h"

#include <wexaobject.h>

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

class MqttDatabasePrivate;

// The local message store of one logged-in user: an SQLite file ("msg.db")
// with the chat conversations, one message table per conversation type and
// target and the uid of the last message stored.
//
// Owned by its MQTT client, which creates it on the script thread; every
// call must come from that thread (a Qt SQL connection belongs to the thread
// that uses it). No lock is taken. Failures are logged as Qt warnings.
class MqttDatabase : public QObject, public WEXAObject
{
    Q_OBJECT
public:
    // How long open() waits for another program that is writing an
    // earlier-layout store (upgrading it too, say) before it gives up.
    static constexpr int UpgradeWaitMs = 10000;
    // How long a write waits, unless set otherwise, for another program
    // (the same user's second one) that is writing the store: each write
    // takes the store's write lock as it begins, waiting this long at most
    // on the calling thread, and fails past it ("database is locked").
    static constexpr int WriteWaitMs = 5000;

    // What became of a message given to addMessage().
    enum class Outcome {
        Filed,     // stored now: its msgid is answered
        Duplicate, // a message with its uid is stored already
        Refused,   // never to be stored: the store is not open, or the topic or payload is at fault
        Failed     // not stored, but may be later: the store was busy past the wait, a write failed
    };

    MqttDatabase();
    ~MqttDatabase() override;

    // Opens or creates the store at path and makes sure its fixed tables
    // exist; a store of the earlier layout, where conversations could share
    // a message table, gets a table for each first. True when every step
    // succeeded; once the file itself opened the store counts as open even
    // when a later step failed, but for that upgrade: a store it failed on
    // is left as it was, and closed. A store that another program is
    // upgrading is waited for (UpgradeWaitMs at most, on the calling
    // thread) and then opened as that program left it; past the wait the
    // upgrade fails ("begin transaction error: ... database is locked").
    bool open(const QString &path);
    // Closes the store and unregisters its connection; nothing happens when
    // the store is not open.
    void close();
    bool isOpen() const;

    // With deferred commits, messages filed one after another are committed
    // together when the thread's event loop comes round again (or after
    // 1000 of them), each still whole or absent. The burst holds the
    // store's write lock from its first message to its commit. Queries on
    // this store see them at once; other connections after the commit. A
    // crash loses at most the open burst, with the last uid that goes with
    // it, so the next login fetches those messages again; burstEnded() says
    // when a burst is committed (or not). Off by default.
    void setDeferredCommits(bool on);
    // Commits what a burst holds now; false when that failed (the burst's
    // messages are then not stored).
    bool commitPending();
    // Whether messages filed wait for the commit of a burst.
    bool hasPendingCommit() const;
    // The longest wait for another program's write lock (WriteWaitMs unless
    // set), for this store from now on.
    int writeWait() const;
    void setWriteWait(int ms);
    // How many statements this store has prepared since it was made: the
    // measure of how well its kept statements serve (benchmarks, tests).
    int statementsPrepared() const;

    // The uid of the last message stored, kept in the store itself.
    void updateLastMessageUid(const QString &uid);
    // The recorded uid; a null string when none is recorded or on failure.
    QString queryLastMessageUid() const;

    // Files one received chat message: topic "/im/<type>/<target>", payload a
    // JSON object. Answers the message's msgid, or 0 when nothing was stored;
    // outcome, when given, says why.
    qint64 addMessage(const QString &topic, const QByteArray &payload, Outcome *outcome = nullptr);
    qint64 addMsgToConvers(const QVariantMap &message, const QString &topic, const QString &type,
                           const QString &target, Outcome *outcome = nullptr);

    // Queries and changes of the scripts. On a store that is not open they
    // run nothing and answer 0, nothing or an empty list.
    int getUnreadCount(const QVariantList &types) const;
    void clearUnread(const QString &type, const QString &target);
    QVariantList getConversations(const QVariantList &types) const;
    void removeConversation(const QString &type, const QString &target);
    QVariantList getMessages(const QString &type, const QString &target, int offset, int count) const;
    void updateMessage(const QString &type, const QString &target, qint64 msgid, const QVariantMap &fields);
    void removeMessage(const QString &type, const QString &target, qint64 msgid);
    void clearMessages(const QString &type, const QString &target);

Q_SIGNALS:
    // A burst of deferred commits ended: committed, or not (its messages
    // are then not stored). Emitted on the store's thread, from whatever
    // call ended it (commitPending(), close(), the event loop's turn).
    void burstEnded(bool committed);

private:
    Q_DISABLE_COPY(MqttDatabase)
    Q_DECLARE_PRIVATE(MqttDatabase)
    QScopedPointer<MqttDatabasePrivate> d_ptr;
};

#endif // MQTTDATABASE_H
