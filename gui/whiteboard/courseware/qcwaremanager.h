#ifndef QCWAREMANAGER_H
#define QCWAREMANAGER_H

#include <wexaobject.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>

class MlDocFactory;
class QCourseWare;
class QThread;

// Loads courseware files on a worker thread, keeps the loaded ones by path
// and hands out references to the views that show them.
//
// Threads: created on the GUI thread, then lives on its worker thread, where
// startLoad() runs every load one after the other. queryCourseWare(),
// loadCourseWare(), cancelLoadCourseWare() and clearNorefCourseWare() are
// called from the GUI thread. The mutex guards the cache and the waiters and
// is never held while a file loads or a signal is emitted. A cached courseware belongs to the GUI thread
// (its consumers' thread), so its last release may come from either side.
//
// Consumer protocol: query; on null mark the path waiting and loadCourseWare;
// on loadFinish with an empty text query again; when done, release() and then
// clearNorefCourseWare(). A consumer that stops waiting before its query
// (another path, out of view, its end) calls cancelLoadCourseWare(), so that
// a load nobody waits for any more is not kept.
class QCWareManager : public QObject, public WEXAObject
{
    Q_OBJECT
public:
    explicit QCWareManager(QObject *parent = nullptr);
    // Destroy it on the GUI thread after its worker thread has ended; a
    // worker still running is stopped here first. Coursewares still held by
    // consumers stay valid and lose their manager.
    ~QCWareManager() override;

    void setWorkThread(QThread *thread);
    QThread *workThread() const { return m_thread; }
    void setDocFactory(MlDocFactory *factory);
    MlDocFactory *docFactory() const { return m_factory; }

    // The cached courseware of path with one reference for the caller, or null.
    QCourseWare *queryCourseWare(const QString &path);
    // Queues the load of path on the worker thread and counts the caller as
    // waiting for it until its query; returns at once.
    void loadCourseWare(const QString &path);
    // The caller no longer waits for the load it asked for: one waiter of
    // path less. A load that nobody waits for any more is skipped, or its
    // courseware dropped when it ends, without a loadFinish; one that has
    // ended already is dropped now unless someone holds it.
    void cancelLoadCourseWare(const QString &path);
    // Drops every cached courseware that only the cache holds, except those
    // a consumer still waits for (announced ones only within the grace time).
    void clearNorefCourseWare();

    // How long an announced courseware waits for its consumer's query
    // before clearNorefCourseWare() may drop it (30 s by default).
    void setFreshGrace(int msecs);
    int cachedCount() const;

Q_SIGNALS:
    // A load request has ended (worker thread); an empty errorString means
    // the courseware is cached.
    void loadFinish(const QString &path, const QString &errorString);

private Q_SLOTS:
    void startLoad(const QString &path);

private:
    static void clearCacheHook(void *context);
    bool takeWaiter(const QString &path);
    bool announce(const QString &path);

    // Consumers asked for the path and have not queried it yet. Until the
    // load is announced they wait without limit; from then on for the grace
    // time (a waiter that never queries must not keep it forever).
    struct Waiters
    {
        int count = 0;
        QDeadlineTimer deadline{QDeadlineTimer::Forever};
    };

    QThread *m_thread = nullptr;
    QThread *m_homeThread;
    MlDocFactory *m_factory = nullptr;
    QMap<QString, QCourseWare *> m_cache;
    QHash<QString, Waiters> m_waiting;
    int m_freshGraceMs = 30000;
    mutable QMutex m_mutex;
};

#endif // QCWAREMANAGER_H
