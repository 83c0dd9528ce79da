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
// loadCourseWare() and clearNorefCourseWare() are called from the GUI
// thread. The mutex guards the cache only and is never held while a file
// loads or a signal is emitted. A cached courseware belongs to the GUI thread
// (its consumers' thread), so its last release may come from either side.
//
// Consumer protocol: query; on null mark the path waiting and loadCourseWare;
// on loadFinish with an empty text query again; when done, release() and then
// clearNorefCourseWare().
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
    // Queues the load of path on the worker thread; returns at once.
    void loadCourseWare(const QString &path);
    // Drops every cached courseware that only the cache holds, except fresh
    // ones still awaited by a consumer's query (within the grace time).
    void clearNorefCourseWare();

    // How long a freshly announced courseware waits for its consumer's query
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
    void pinFresh(const QString &path);

    // A consumer was told that the path is loaded and has not queried it yet.
    struct FreshPin
    {
        int count = 0;
        QDeadlineTimer deadline;
    };

    QThread *m_thread = nullptr;
    QThread *m_homeThread;
    MlDocFactory *m_factory = nullptr;
    QMap<QString, QCourseWare *> m_cache;
    QHash<QString, FreshPin> m_fresh;
    int m_freshGraceMs = 30000;
    mutable QMutex m_mutex;
};

#endif // QCWAREMANAGER_H
