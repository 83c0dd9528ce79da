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

// The threads that renders with an abort flag run on, the count of the
// library's other calls that read or draw documents (made on their callers'
// threads), and the one place where a pool thread lets go of a render: under
// the pool's lock, so that the end knows whether a document closes on a
// pool thread.
//
// poppler's document destructor deletes poppler's globals with the last
// document, and the process's exit destroys them too: a thread still inside
// poppler while the process exits may find them gone. So the end of the
// application (its post routine, called from the QCoreApplication
// destructor, before any static destructor) tells the running renders to
// stop and waits for them a moment, EndWaitMs, for a render stops at the
// next drawing operation. It does not wait for a render still inside one
// long operation (an image of 100000 x 100000 pixels draws for half a
// minute, and any page may declare one): that render is orphaned, and when
// it returns it keeps its task, and with it the document, for the rest of
// the process. Then, when the process exits (after main() has returned, so
// after everything of the program's own is closed) while a render or
// another of those calls still runs, the exit handler flushes the
// standard streams and ends the process with _exit() and the exit code,
// without running the libraries' destructors under that thread.
//
// The pool and its threads are never destroyed: QThreadPool's destructor
// would wait for renders that poppler cannot stop. Thread-safe.
class MlRenderPool
{
public:
    static MlRenderPool *instance();

    // How long the application's end waits for renders to stop at their
    // abort flag (a render notices it within milliseconds) and for the
    // other calls to end.
    static const int EndWaitMs = 200;

    // Runs task->run() on a pool thread. False, and nothing runs, once the
    // application has ended or before it is made.
    bool start(const std::shared_ptr<MlRenderTask> &task);
    // A caller that gives up on its render lends the pool one more thread
    // while the render runs on; the render gives it back when it returns.
    void lendThread();
    void giveBackThread();

    // A call on its caller's thread that reads or draws a document (a PDF
    // document's load or close, a render without an abort flag, a picture's
    // decode), from construction to destruction: nothing stops it, so the
    // application's end waits a moment for it and the process's exit asks
    // whether one runs.
    class DirectCall
    {
    public:
        DirectCall();
        ~DirectCall();
        DirectCall(const DirectCall &) = delete;
        DirectCall &operator=(const DirectCall &) = delete;
    };

    // The application's start and end: its pre and post routines, on the
    // thread that makes and destroys the application.
    void begin();
    void end();

private:
    MlRenderPool();
    void finish(std::shared_ptr<MlRenderTask> task);
    // Guarded by m_mutex: a render not orphaned yet, or a direct call, runs.
    bool busyLocked() const;
    // The process's exit (on_exit), on the thread that exits.
    static void atExit(int status, void *pool);

    QThreadPool *const m_threads;
    QMutex m_mutex;
    QWaitCondition m_idle;
    bool m_open = false;                                // guarded by m_mutex
    bool m_exitHandler = false;                         // guarded by m_mutex
    int m_directCalls = 0;                              // guarded by m_mutex
    std::vector<std::shared_ptr<MlRenderTask>> m_running; // guarded by m_mutex
    // The tasks of the renders orphaned at an application's end, kept for
    // good (reachable, so no leak checker reports them).
    std::vector<std::shared_ptr<MlRenderTask>> m_orphans; // guarded by m_mutex
};

#endif // MLRENDERPOOL_P_H
