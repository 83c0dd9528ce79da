#include "mlrenderpool_p.h"
#include "mldocglobal.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <cstdio>
#include <stdlib.h>
#include <unistd.h>

namespace {

void endApplication()
{
    MlRenderPool::instance()->end();
}

// Called when an application is made (or at once, when the library loads
// into one): its destructor stops the renders, through a post routine,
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

MlRenderPool::DirectCall::DirectCall()
{
    MlRenderPool *pool = instance();
    QMutexLocker lock(&pool->m_mutex);
    ++pool->m_directCalls;
}

MlRenderPool::DirectCall::~DirectCall()
{
    MlRenderPool *pool = instance();
    QMutexLocker lock(&pool->m_mutex);
    --pool->m_directCalls;
    pool->m_idle.wakeAll();
}

void MlRenderPool::begin()
{
    QMutexLocker lock(&m_mutex);
    m_open = true;
}

bool MlRenderPool::busyLocked() const
{
    return m_directCalls > 0
           || std::any_of(m_running.cbegin(), m_running.cend(),
                          [](const std::shared_ptr<MlRenderTask> &task) { return !task->orphaned; });
}

void MlRenderPool::end()
{
    QMutexLocker lock(&m_mutex);
    m_open = false;
    // Registered now, after poppler's globals (loaded with the first
    // document), so that it runs before their destructors at the exit.
    if (!m_exitHandler)
        m_exitHandler = on_exit(&MlRenderPool::atExit, this) == 0;
    for (const std::shared_ptr<MlRenderTask> &task : m_running)
        task->abort.storeRelease(1);
    QDeadlineTimer deadline(EndWaitMs);
    while (busyLocked() && m_idle.wait(&m_mutex, deadline)) {
    }
    // What still draws is left to the exit handler.
    for (const std::shared_ptr<MlRenderTask> &task : m_running)
        task->orphaned = true;
}

// exit() calls it after main() has returned, before the destructors of the
// libraries' globals. A thread still inside poppler would meet them going:
// the process ends here instead, with the code exit() was given. The lock
// is kept, so that no render lets go of its document meanwhile.
void MlRenderPool::atExit(int status, void *pool)
{
    auto *self = static_cast<MlRenderPool *>(pool);
    self->m_mutex.lock();
    const int renders = int(self->m_running.size());
    const int calls = self->m_directCalls;
    if (renders == 0 && calls == 0) {
        self->m_mutex.unlock();
        return;
    }
    qCWarning(mldocLog(),
              "%d page renders and %d other document calls still running at the process's end; "
              "it ends without the libraries' destructors",
              renders, calls);
    fflush(nullptr);
    _exit(status);
}
