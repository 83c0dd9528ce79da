/*
 * A request moves through storage guarded by one mutex: find() leaves it in requestUsers, run()
 * swaps it out and scans it without the lock, and it then becomes foundRequest if the scan reached
 * the end, or goes to spent if it was stopped. takeFoundUsers() empties foundRequest along with
 * the match positions that index into it. The search thread does not release records but parks
 * used requests in spent, which later calls on the GUI side and the destructor empty. The
 * semaphore wakes the thread; the pending and quit flags tell it why.
 */
#include "lists/rctqfinduserthread.h"
#include "lists/rctquserlistdata.h"

#include <QtCore/QMutexLocker>

RCTQFindUserThread::RCTQFindUserThread(QObject *parent)
    : QThread(parent),
      WEXAObject("RCTQFindUserThread")
{
}

RCTQFindUserThread::~RCTQFindUserThread()
{
    // The flag must be set before the semaphore is released, or the woken thread could find
    // nothing to do and go back to sleep, leaving wait() blocked. After wait() the members have
    // one user left and need no lock.
    quit.storeRelease(1);
    semaphore.release();
    wait();
    releaseRequest(requestUsers);
    releaseRequest(foundRequest);
    requestUsers.clear();
    foundRequest.clear();
    releaseSpent();
}

void RCTQFindUserThread::releaseRequest(const Request &request)
{
    for (const Entry &entry : request)
        entry.record->release();
}

void RCTQFindUserThread::releaseSpent()
{
    // Swapped out under the lock and released after it, so freeing records does not hold up the
    // search thread.
    QList<Request> done;
    {
        QMutexLocker locker(&mutex);
        done.swap(spent);
    }
    for (const Request &request : qAsConst(done))
        releaseRequest(request);
}

void RCTQFindUserThread::find(const QList<RCTQUserListData *> &users, const QString &key)
{
    Request request;
    request.reserve(users.size());
    for (RCTQUserListData *user : users) {
        if (!user)
            continue;
        user->addRef();
        request.append(Entry{user, user->uid, user->name});
    }
    // After the two swaps this holds the previous request if the thread had not taken it yet,
    // otherwise nothing.
    Request replaced;
    {
        QMutexLocker locker(&mutex);
        replaced.swap(requestUsers);
        requestUsers.swap(request);
        this->key = key;
        pending.storeRelease(1);
    }
    semaphore.release();
    releaseRequest(replaced);
    releaseSpent();
}

QList<RCTQUserListData *> RCTQFindUserThread::takeFoundUsers(bool *published)
{
    Request source;
    QVector<int> matches;
    bool fresh;
    {
        QMutexLocker locker(&mutex);
        fresh = foundPublished;
        foundPublished = false;
        source.swap(foundRequest);
        matches.swap(foundIndexes);
    }
    QList<RCTQUserListData *> found;
    found.reserve(matches.size());
    // Matches 0 and 2 hand out the first and third user of source. Their extra reference must be
    // taken before source is released below.
    for (int at : qAsConst(matches)) {
        RCTQUserListData *record = source.at(at).record;
        record->addRef();
        found.append(record);
    }
    releaseRequest(source);
    releaseSpent();
    if (published)
        *published = fresh;
    return found;
}

void RCTQFindUserThread::run()
{
    while (!quit.loadAcquire()) {
        semaphore.acquire();
        if (quit.loadAcquire())
            return;
        Request users;
        QString text;
        {
            QMutexLocker locker(&mutex);
            // A request posted while the thread was still busy released the
            // semaphore once more than there are requests to take: that spare
            // wake-up finds nothing waiting and must not publish.
            if (!pending.loadAcquire())
                continue;
            users.swap(requestUsers);
            text = key;
            pending.storeRelease(0);
        }
        QVector<int> matches;
        bool stopped = false;
        for (int at = 0; at < users.size(); ++at) {
            // Tested for each user, so a new text interrupts a long scan at the next entry.
            if (pending.loadAcquire() || quit.loadAcquire()) {
                stopped = true;
                break;
            }
            const Entry &entry = users.at(at);
            // An empty text matches everybody; "02" matches uid 1024.
            if (entry.name.indexOf(text, 0, Qt::CaseSensitive) != -1
                || QString::number(entry.uid).indexOf(text, 0, Qt::CaseSensitive) != -1)
                matches.append(at);
        }
        bool publish = false;
        {
            QMutexLocker locker(&mutex);
            // Tested again under the mutex, under which find() sets the flag, so no newer request
            // can slip in between this test and the publication.
            if (!stopped && !pending.loadAcquire()) {
                spent.append(foundRequest);
                foundRequest.swap(users);
                foundIndexes.swap(matches);
                foundPublished = true;
                publish = true;
            } else {
                spent.append(users);
            }
        }
        if (publish) {
            m_finishedPasses.fetchAndAddRelease(1);
            Q_EMIT usersFound(text);
        } else {
            m_stoppedPasses.fetchAndAddRelease(1);
        }
    }
}
