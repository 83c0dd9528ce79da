#include "whiteboard/courseware/qcwaremanager.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QThread>

QCWareManager::QCWareManager(QObject *parent)
    : QObject(parent)
    , WEXAObject("QCWareManager")
    , m_homeThread(QThread::currentThread())
{
    wexa_register_clear_cache(&QCWareManager::clearCacheHook, this);
}

QCWareManager::~QCWareManager()
{
    wexa_unregister_clear_cache(&QCWareManager::clearCacheHook, this);
    // A load running on the worker uses this object: the worker must have
    // ended before the manager goes.
    if (m_thread && m_thread != QThread::currentThread() && m_thread->isRunning()) {
        wexa_warning(VoTag::CWareMgr, "worker thread still running, stopping it");
        m_thread->quit();
        m_thread->wait();
    }
    if (!m_cache.isEmpty())
        wexa_warning(VoTag::CWareMgr, "%d pending course ware!!!", int(m_cache.size()));
    for (QCourseWare *cw : qAsConst(m_cache)) {
        cw->m_manager = nullptr;
        cw->release();
    }
    m_cache.clear();
}

void QCWareManager::clearCacheHook(void *context)
{
    static_cast<QCWareManager *>(context)->clearNorefCourseWare();
}

void QCWareManager::setWorkThread(QThread *thread)
{
    m_thread = thread;
    if (thread)
        moveToThread(thread);
}

void QCWareManager::setDocFactory(MlDocFactory *factory)
{
    m_factory = factory;
}

void QCWareManager::setFreshGrace(int msecs)
{
    QMutexLocker lock(&m_mutex);
    m_freshGraceMs = qMax(0, msecs);
}

int QCWareManager::cachedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_cache.size();
}

QCourseWare *QCWareManager::queryCourseWare(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    QCourseWare *cw = m_cache.value(path);
    if (!cw)
        return nullptr;
    cw->addRef();
    takeWaiter(path);
    return cw;
}

// GUI thread. The waiter is counted before the request is queued, so that
// the load sees it.
void QCWareManager::loadCourseWare(const QString &path)
{
    {
        QMutexLocker lock(&m_mutex);
        Waiters &waiters = m_waiting[path];
        ++waiters.count;
        waiters.deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }
    // The load is a drawing in flight until its answer is posted, or until
    // the request is dropped unrun with the worker's end: the guard goes
    // with the call.
    class Drawing
    {
    public:
        Drawing() { wexa_drawing_begin(); }
        Drawing(Drawing &&other) noexcept : m_held(other.m_held) { other.m_held = false; }
        ~Drawing()
        {
            if (m_held)
                wexa_drawing_end();
        }
        Drawing(const Drawing &) = delete;
        Drawing &operator=(const Drawing &) = delete;
        Drawing &operator=(Drawing &&) = delete;

    private:
        bool m_held = true;
    };
    QMetaObject::invokeMethod(this, [this, path, drawing = Drawing()] { startLoad(path); }, Qt::AutoConnection);
}

void QCWareManager::cancelLoadCourseWare(const QString &path)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!takeWaiter(path))
            return;
    }
    clearNorefCourseWare();
}

void QCWareManager::clearNorefCourseWare()
{
    QList<QCourseWare *> dropped;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            const auto waiters = m_waiting.constFind(it.key());
            const bool awaited = waiters != m_waiting.cend() && !waiters->deadline.hasExpired();
            if (!awaited && it.value()->refCount() < 2) {
                dropped.append(it.value());
                m_waiting.remove(it.key());
                it = m_cache.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Released outside the lock: the last release deletes the courseware.
    for (QCourseWare *cw : qAsConst(dropped))
        cw->release();
}

// Under the mutex: one waiter of path less; true when it was the last.
bool QCWareManager::takeWaiter(const QString &path)
{
    auto waiters = m_waiting.find(path);
    if (waiters == m_waiting.end() || --waiters->count > 0)
        return false;
    m_waiting.erase(waiters);
    return true;
}

// Under the mutex: the waiters of path are told that it is loaded; the
// courseware is kept for them until they query it or the grace time ends (a
// release by another consumer in between would otherwise drop it and the
// waiting consumer would find nothing). False when nobody waits.
bool QCWareManager::announce(const QString &path)
{
    auto waiters = m_waiting.find(path);
    if (waiters == m_waiting.end())
        return false;
    waiters->deadline = QDeadlineTimer(m_freshGraceMs);
    return true;
}

// Worker thread.
void QCWareManager::startLoad(const QString &path)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_cache.contains(path)) {
            announce(path);
            lock.unlock();
            emit loadFinish(path, QString());
            return;
        }
        // Every waiter gave up before the load began (a row scrolled past).
        if (!m_waiting.contains(path))
            return;
    }
    auto *cw = new QCourseWare(this);
    if (!cw->load(path)) {
        const QString error = cw->errorString();
        cw->release();
        {
            // The failure answers one request; its waiter queries nothing.
            QMutexLocker lock(&m_mutex);
            takeWaiter(path);
        }
        emit loadFinish(path, error);
        return;
    }
    // From now on the consumers on the GUI thread own it: its last release
    // may come after this worker has ended.
    if (m_homeThread != QThread::currentThread())
        cw->moveToThread(m_homeThread);
    QCourseWare *duplicate = nullptr;
    QCourseWare *unwanted = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        const bool awaited = announce(path);
        if (m_cache.contains(path))
            duplicate = cw;
        else if (!awaited)
            unwanted = cw; // its waiters gave up while it loaded
        else
            m_cache.insert(path, cw);
    }
    if (duplicate) {
        wexa_warning(VoTag::CWareMgr, "course ware load duplicate: %s", path.toUtf8().constData());
        duplicate->release();
    }
    if (unwanted) {
        unwanted->release();
        return;
    }
    emit loadFinish(path, QString());
}
