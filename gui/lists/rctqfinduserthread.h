#ifndef RCTQFINDUSERTHREAD_H
#define RCTQFINDUSERTHREAD_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QAtomicInt>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QVector>

class RCTQUserListData;

// Searches a user list away from the GUI thread: each request is a snapshot
// of the list with a text; the users whose name or decimal uid contains the
// text (case-sensitive) are published and announced by usersFound. A newer
// request replaces a waiting one and stops a running pass, so only the
// newest text's results are published.
//
// Made, fed, read and deleted on the GUI thread (the view is its parent);
// run() is the search thread. The pass works on copies of uid and name made
// on the GUI thread, never on the records, which the GUI thread may rewrite
// meanwhile. Records are referenced and released on the GUI thread only, so
// their pictures are never freed on the search thread.
class RCTQFindUserThread : public QThread, public WEXAObject
{
    Q_OBJECT
public:
    explicit RCTQFindUserThread(QObject *parent = nullptr);
    // Stops the thread and waits for it; returns at once while it is idle.
    ~RCTQFindUserThread() override;

    // Posts a search of users (each referenced until its request is spent)
    // for key.
    void find(const QList<RCTQUserListData *> &users, const QString &key);
    // The latest published results, one reference each for the caller. With
    // published, tells whether a publication was waiting at all: a notice
    // whose results an earlier call took answers false and an empty list,
    // which the caller must not take for "no match".
    QList<RCTQUserListData *> takeFoundUsers(bool *published = nullptr);

    // Test seam: how many passes ran to their end and how many were stopped
    // by a newer request.
    int finishedPasses() const { return m_finishedPasses.loadAcquire(); }
    int stoppedPasses() const { return m_stoppedPasses.loadAcquire(); }

Q_SIGNALS:
    void usersFound(const QString &key);

protected:
    void run() override;

private:
    // One user as the search pass sees it.
    struct Entry
    {
        RCTQUserListData *record;
        int uid;
        QString name;
    };
    using Request = QVector<Entry>;

    // GUI thread, outside the mutex.
    static void releaseRequest(const Request &request);
    void releaseSpent();

    Request requestUsers;       // the waiting request
    Request foundRequest;       // the request the published results come from
    QVector<int> foundIndexes;  // the matches, as positions in foundRequest
    bool foundPublished = false; // results are waiting to be taken
    QList<Request> spent;        // requests whose records the GUI thread releases
    QString key;
    QMutex mutex;
    QSemaphore semaphore;
    QAtomicInt pending{0};
    QAtomicInt quit{0};
    QAtomicInt m_finishedPasses{0};
    QAtomicInt m_stoppedPasses{0};
};

#endif // RCTQFINDUSERTHREAD_H
