#include "mlrenderpool_p.h"
#include "mldocglobal.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThreadPool>

#include <algorithm>

namespace {

void endApplication()
{
    MlRenderPool::instance()->end();
}

// Called when an application is made (or at once, when the library loads
// into one): its destructor waits for the renders, through a post routine,
// which Qt calls once per application.
void beginApplication()
{
    MlRenderPool::instance()->begin();
    qAddPostRoutine(endApplication);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(beginApplication)

MlRenderPool *MlRenderPool::instance()
{
    static MlRenderPool *const pool = new MlRenderPool;
    return pool;
}

MlRenderPool::MlRenderPool()
    : m_threads(new QThreadPool)
{
}

bool MlRenderPool::start(const std::shared_ptr<MlRenderTask> &task)
{
    QMutexLocker lock(&m_mutex);
    if (!m_open)
        return false;
    m_running.push_back(task);
    // A copy of its own (not const like the parameter), moved out so that
    // the lambda holds nothing when the pool thread destroys it.
    m_threads->start([this, own = task]() mutable {
        own->run();
        finish(std::move(own));
    });
    return true;
}

void MlRenderPool::lendThread()
{
    m_threads->releaseThread();
}

void MlRenderPool::giveBackThread()
{
    m_threads->reserveThread();
}

// Pool thread, once run() has returned. The lambda that called it holds
// nothing more: what its thread does afterwards touches no document.
void MlRenderPool::finish(std::shared_ptr<MlRenderTask> task)
{
    QMutexLocker lock(&m_mutex);
    m_running.erase(std::find(m_running.begin(), m_running.end(), task));
    if (task->orphaned) {
        // main() may have returned: poppler's globals may be going.
        m_orphans.push_back(std::move(task));
    } else {
        // Maybe the document's last reference: it closes here, under the
        // lock, so end() sees the pool idle only once it has closed.
        task.reset();
    }
    m_idle.wakeAll();
}

void MlRenderPool::begin()
{
    QMutexLocker lock(&m_mutex);
    m_open = true;
}

void MlRenderPool::end()
{
    QMutexLocker lock(&m_mutex);
    m_open = false;
    const auto drawing = [this] {
        return int(std::count_if(m_running.cbegin(), m_running.cend(),
                                 [](const std::shared_ptr<MlRenderTask> &task) { return !task->orphaned; }));
    };
    for (const std::shared_ptr<MlRenderTask> &task : m_running)
        task->abort.storeRelease(1);
    QDeadlineTimer deadline(EndWaitMs);
    while (drawing() > 0 && m_idle.wait(&m_mutex, deadline)) {
    }
    const int left = drawing();
    if (left == 0)
        return;
    for (const std::shared_ptr<MlRenderTask> &task : m_running)
        task->orphaned = true;
    qCWarning(mldocLog(), "%d page renders still drawing at the application's end; their documents stay open",
              left);
}
