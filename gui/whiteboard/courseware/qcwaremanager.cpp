#include "whiteboard/courseware/qcwaremanager.h"
#include "whiteboard/courseware/qcourseware.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QThread>

namespace {
const char kTag[] = "qcwaremgr";
}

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
        wexa_warning(kTag, "worker thread still running, stopping it");
        m_thread->quit();
        m_thread->wait();
    }
    if (!m_cache.isEmpty())
        wexa_warning(kTag, "%d pending course ware!!!", int(m_cache.size()));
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
    auto pin = m_fresh.find(path);
    if (pin != m_fresh.end() && --pin->count <= 0)
        m_fresh.erase(pin);
    return cw;
}

void QCWareManager::loadCourseWare(const QString &path)
{
    QMetaObject::invokeMethod(this, "startLoad", Qt::AutoConnection, Q_ARG(QString, path));
}

void QCWareManager::clearNorefCourseWare()
{
    QList<QCourseWare *> dropped;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            const auto pin = m_fresh.constFind(it.key());
            const bool awaited = pin != m_fresh.cend() && !pin->deadline.hasExpired();
            if (!awaited && it.value()->refCount() < 2) {
                dropped.append(it.value());
                m_fresh.remove(it.key());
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

// Under the mutex: one more consumer is told the path is loaded; keep the
// courseware until it queries (a release by another consumer in between
// would otherwise drop it and the waiting consumer would find nothing).
void QCWareManager::pinFresh(const QString &path)
{
    FreshPin &pin = m_fresh[path];
    ++pin.count;
    pin.deadline = QDeadlineTimer(m_freshGraceMs);
}

// Worker thread.
void QCWareManager::startLoad(const QString &path)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_cache.contains(path)) {
            pinFresh(path);
            lock.unlock();
            emit loadFinish(path, QString());
            return;
        }
    }
    auto *cw = new QCourseWare(this);
    if (!cw->load(path)) {
        const QString error = cw->errorString();
        cw->release();
        emit loadFinish(path, error);
        return;
    }
    // From now on the consumers on the GUI thread own it: its last release
    // may come after this worker has ended.
    if (m_homeThread != QThread::currentThread())
        cw->moveToThread(m_homeThread);
    QCourseWare *duplicate = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_cache.contains(path))
            m_cache.insert(path, cw);
        else
            duplicate = cw;
        pinFresh(path);
    }
    if (duplicate) {
        wexa_warning(kTag, "course ware load duplicate: %s", path.toUtf8().constData());
        duplicate->release();
    }
    emit loadFinish(path, QString());
}
