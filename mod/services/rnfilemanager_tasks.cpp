// The file manager's transfers and extractions: its script methods, its
// task maps and their teardown.

#include "services/rn7zarchive.h"
#include "services/rnfilemanager.h"
#include "services/rnfilemanager_p.h"
#include "common/rnmodulecommon.h"
#include "services/rntranstask.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtCore/QThread>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

EventDispatcher *dispatcherOf(const RNFileManager *manager)
{
    return manager->bridge() ? manager->bridge()->eventDispatcher() : nullptr;
}

} // namespace

// -- transfers

void RNFileManagerPrivate::addTrans(int taskId, const QString &url, const QString &path, bool download)
{
    RNFileManager *q = q_ptr;
    if (transfers.contains(taskId)) {
        wexa_warning(RNTag::FileMgr, "task id already exists: %d", taskId);
        return;
    }
    auto *task = new RNTransTask(q, taskId, url, path, download);
    // Two downloads into one file would write one temporary file and each
    // replace the target with what the other wrote: a file that a running
    // download writes is refused, before anything is opened, as a file that
    // does not open is. (Removed tasks write nothing any more.)
    const RNTransTask *writer = nullptr;
    for (const RNTransTask *running : qAsConst(transfers)) {
        if (running->writesInto(*task)) {
            writer = running;
            break;
        }
    }
    if (writer) {
        wexa_warning(RNTag::FileMgr, "download into a file that task %d writes: %d: %s", writer->taskId(), taskId,
                     path.toUtf8().constData());
    } else if (task->start()) {
        transfers.insert(taskId, task);
        return;
    }
    task->detach();
    delete task;
    QVariantMap body = rnEventBody("error", RNOwnerKey::TaskId, taskId);
    body.insert(QStringLiteral("error"), -1);
    rnSendDeviceEvent(dispatcherOf(q), RNChannel::Trans, body);
}

void RNFileManagerPrivate::releaseTransfers()
{
    // Only a transfer cut off here is pending: a task that sent "finished"
    // and was never removed has ended, whatever its id still holds.
    const int running = int(std::count_if(transfers.cbegin(), transfers.cend(),
                                          [](const RNTransTask *task) { return task->isRunning(); }));
    rnWarnPending(RNTag::FileMgr, "%d pending trans task!!!", running);
    const QMap<int, RNTransTask *> left = std::exchange(transfers, {});
    for (RNTransTask *task : left) {
        task->detach();
        delete task;
    }
}

void RNFileManager::upload(const QVariant &taskId, const QVariant &url, const QVariant &path)
{
    Q_D(RNFileManager);
    d->addTrans(rnObjectId(taskId), url.toString(), path.toString(), false);
}

void RNFileManager::download(const QVariant &taskId, const QVariant &url, const QVariant &path)
{
    Q_D(RNFileManager);
    d->addTrans(rnObjectId(taskId), url.toString(), path.toString(), true);
}

void RNFileManager::stopTrans(const QVariant &taskId)
{
    Q_D(RNFileManager);
    if (RNTransTask *task = d->transfers.value(rnObjectId(taskId)))
        task->stop();
}

void RNFileManager::removeTrans(const QVariant &taskId)
{
    Q_D(RNFileManager);
    // The task stops writing at once: a new download may take its target in
    // the same turn.
    if (RNTransTask *task = d->transfers.take(rnObjectId(taskId))) {
        task->abandon();
        task->deleteLater();
    }
}

void RNFileManager::eraseTrans(int taskId, RNTransTask *task)
{
    Q_D(RNFileManager);
    const auto it = d->transfers.find(taskId);
    if (it != d->transfers.end() && it.value() == task)
        d->transfers.erase(it);
}

// -- extractions

QString RNFileManagerPrivate::startWorker()
{
    if (workerThread)
        return QString();
    auto *worker = new QThread;
    worker->setObjectName(QStringLiteral("filemgr-extract"));
    worker->start();
    if (!worker->isRunning()) {
        // QThread::start logs pthread_create's code and keeps it to itself.
        // For a thread that asks for no scheduling and no stack size of its
        // own the code is EAGAIN: a process or thread limit (`ulimit -u`,
        // TasksMax), or no memory for its stack. A thread that never ran
        // may be deleted.
        delete worker;
        return QStringLiteral("cannot start a thread: ") + qt_error_string(EAGAIN);
    }
    workerThread = worker;
    return QString();
}

void RNFileManagerPrivate::releaseExtractions()
{
    QThread *worker = nullptr;
    {
        QMutexLocker lock(&mutex);
        rnWarnPending(RNTag::FileMgr, "%d pending extract archives!!!", archives.size());
        for (RN7zArchive *task : qAsConst(archives)) {
            task->detach();
            task->stopExtract();
        }
        worker = std::exchange(workerThread, nullptr);
    }
    // A running item loop ends before its next item; queued extractions
    // never start. Finished tasks awaiting their deletion are deleted as the
    // thread ends; they left the map already.
    if (worker) {
        worker->quit();
        worker->wait();
    }
    QMap<int, RN7zArchive *> left;
    {
        QMutexLocker lock(&mutex);
        left = std::exchange(archives, {});
    }
    qDeleteAll(left);
    delete worker;
}

void RNFileManager::extractFormats(const QVariant &callback)
{
    rnAnswer(bridge(), callback, {QVariant(RCTQ7zArchive::supportedExts())});
}

void RNFileManager::extract(const QVariant &taskId, const QVariant &path, const QVariant &outdir,
                            const QVariant &overwrite)
{
    Q_D(RNFileManager);
    const int id = rnObjectId(taskId);
    QMutexLocker lock(&d->mutex);
    if (d->archives.contains(id)) {
        wexa_warning(RNTag::FileMgr, "extract already exists: %d", id);
        return;
    }
    auto *task = new RN7zArchive(this, id, path.toString());
    // The archive opens here; only an open one goes to the worker, so a
    // refused task is deleted on the thread that made it. A worker the
    // system refuses (a process limit) fails the extraction at once; the
    // next extraction asks for one again.
    QString refused;
    if (!task->open()) {
        task->sendOpenError();
    } else if (!(refused = d->startWorker()).isEmpty()) {
        wexa_warning(RNTag::FileMgr, "extract %d: %s", id, refused.toUtf8().constData());
        task->sendFailure(refused);
    } else {
        task->moveToThread(d->workerThread);
        d->archives.insert(id, task);
        task->extractAsync(outdir.toString(), overwrite.toBool());
        return;
    }
    task->detach();
    delete task;
}

void RNFileManager::stopExtract(const QVariant &taskId)
{
    Q_D(RNFileManager);
    QMutexLocker lock(&d->mutex);
    if (RN7zArchive *task = d->archives.value(rnObjectId(taskId)))
        task->stopExtract();
}

void RNFileManager::eraseArchive(int taskId, RN7zArchive *task)
{
    Q_D(RNFileManager);
    QMutexLocker lock(&d->mutex);
    const auto it = d->archives.find(taskId);
    if (it != d->archives.end() && it.value() == task)
        d->archives.erase(it);
}
