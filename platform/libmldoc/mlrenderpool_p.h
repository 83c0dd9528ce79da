#ifndef MLRENDERPOOL_P_H
#define MLRENDERPOOL_P_H

#include <QtCore/QAtomicInt>
#include <QtCore/QMutex>
#include <QtCore/QWaitCondition>

#include <memory>
#include <vector>

class QThreadPool;

// A render that runs on a thread of the render pool, holding what it draws
// with (its document's open file). Its caller may give up on it and go; the
// pool holds the task until run() has returned.
class MlRenderTask
{
public:
    virtual ~MlRenderTask() = default;
    // Pool thread.
    virtual void run() = 0;

    // Non-zero once the render is to stop: its caller gave up on it, or the
    // application ends. poppler polls it between drawing operations.
    QAtomicInt abort;

private:
    friend class MlRenderPool;
    // Guarded by the pool's mutex: the application ended while this render
    // still drew.
    bool orphaned = false;
};

// The threads that renders with an abort flag run on, and the one place
// where a pool thread lets go of a render: under the pool's lock, so that
// the application's end knows whether a document closes on a pool thread.
//
// poppler's document destructor deletes poppler's globals with the last
// document, and the process's exit destroys them too: a pool thread that
// closed the last document while main() returned would delete them under
// the exit. So the end of the application (its post routine, called from
// the QCoreApplication destructor, before any static destructor) tells the
// running renders to stop and waits for them, up to EndWaitMs. A render
// still inside one long drawing operation then is orphaned: when it returns
// it keeps its task, and with it the document, for the rest of the process
// rather than run poppler's destructors while the process ends.
//
// The pool and its threads are never destroyed: QThreadPool's destructor
// would wait for renders that poppler cannot stop. Thread-safe.
class MlRenderPool
{
public:
    static MlRenderPool *instance();

    // How long the application's end waits for the renders still running.
    static const int EndWaitMs = 5000;

    // Runs task->run() on a pool thread. False, and nothing runs, while no
    // application is there to wait for the render at its end.
    bool start(const std::shared_ptr<MlRenderTask> &task);
    // A caller that gives up on its render lends the pool one more thread
    // while the render runs on; the render gives it back when it returns.
    void lendThread();
    void giveBackThread();

    // The application's start and end: its pre and post routines, on the
    // thread that makes and destroys the application.
    void begin();
    void end();

private:
    MlRenderPool();
    void finish(std::shared_ptr<MlRenderTask> task);

    QThreadPool *const m_threads;
    QMutex m_mutex;
    QWaitCondition m_idle;
    bool m_open = false;                                // guarded by m_mutex
    std::vector<std::shared_ptr<MlRenderTask>> m_running; // guarded by m_mutex
    // The tasks of the renders orphaned at an application's end, kept for
    // good (reachable, so no leak checker reports them).
    std::vector<std::shared_ptr<MlRenderTask>> m_orphans; // guarded by m_mutex
};

#endif // MLRENDERPOOL_P_H
