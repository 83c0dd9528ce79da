#include "services/rnprocessmanager.h"
#include "services/rnprocessmanager_p.h"
#include "common/rnmodulecommon.h"
#include "services/rnprocess.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QCoreApplication>

RNProcessManager::RNProcessManager()
    : EventEmitter("RNProcessManager")
    , d_ptr(new RNProcessManagerPrivate(this))
{
}

RNProcess *RNProcessManagerPrivate::addProcess(int procId)
{
    RNProcessManager *q = q_ptr;
    auto *process = new RNProcess(procId, q);
    QObject::connect(process, &RNProcess::processEvent, q, [q](const QString &name, const QVariantMap &body) {
        if (q->listenerCount() > 0)
            q->sendEventWithName(name, body);
    });
    QObject::connect(process, &RNProcess::done, q, &RNProcessManager::removeProcess);
    // A child already under the id stays a child of the module until it
    // ends or the module goes.
    processes.insert(procId, process);
    return process;
}

void RNProcessManagerPrivate::startError(const QString &program, const QString &reason)
{
    wexa_warning(RNTag::ProcMgr, "start error: %s: %s", qUtf8Printable(program), qUtf8Printable(reason));
}

void RNProcessManagerPrivate::stopAll()
{
    RNProcessManager *q = q_ptr;
    // Also those whose id a newer child took over.
    const QList<RNProcess *> children = q->findChildren<RNProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (RNProcess *process : children)
        process->silence();
    groups.stopAll();
}

// The programs left are stopped with their groups and their process objects
// deleted; so are those whose id a newer child took over.
RNProcessManager::~RNProcessManager()
{
    Q_D(RNProcessManager);
    d->stopAll();
    d->processes.release("%d pending process!!!");
    qDeleteAll(findChildren<RNProcess *>(QString(), Qt::FindDirectChildrenOnly));
}

QVariant RNProcessManager::getConstants()
{
    return QVariantMap{{QStringLiteral("APPLICATION_PID"), QCoreApplication::applicationPid()}};
}

void RNProcessManager::invalidate()
{
    Q_D(RNProcessManager);
    d->stopAll();
    d->processes.release();
}

QStringList RNProcessManager::supportedEvents()
{
    return {QStringLiteral("procError"), QStringLiteral("procFinished"), QStringLiteral("procStarted")};
}

void RNProcessManager::startProcess(const QVariant &procId, const QVariant &program, const QVariant &arguments,
                                    const QVariant &callback)
{
    Q_D(RNProcessManager);
    RNProcess *process = d->addProcess(rnObjectId(procId));
    const QString name = program.toString();
    // The arguments go to the program as they are; no shell reads them.
    process->start(name, arguments.toStringList(), QIODevice::ReadWrite);
    // A start that fails at once has already scheduled the deletion. With
    // a program named, that is the system refusing one of Qt's calls here
    // (its pipes, its fork): procError tells the script nothing of why, so
    // the log does, in Qt's words for the system's reason. A program the
    // child cannot run (missing, not executable) fails later, the script's
    // alone to hear of.
    if (!name.isEmpty() && process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart)
        RNProcessManagerPrivate::startError(name, process->errorString());
    const qint64 pid = process->processId();
    if (pid > 0) {
        if (!d->groups.add(pid))
            wexa_warning(RNTag::ProcMgr, "too many processes to follow: %lld", (long long)pid);
        // Whatever way the object goes (its program's end, killProcess),
        // its program has been reaped by then; what it left in its group
        // is stopped at the end of the run.
        RNProcessManagerPrivate *dp = d;
        connect(process, &QObject::destroyed, this, [dp, pid] { dp->groups.leaderGone(pid); });
    }
    if (RNProcessManagerPrivate::processIdOutOfRange(pid))
        wexa_warning(RNTag::ProcMgr, "processId out of range: %lld", (long long)pid);
    rnAnswer(bridge(), callback, QVariantList{QString::number(pid)});
}

void RNProcessManager::killProcess(const QVariant &procId)
{
    Q_D(RNProcessManager);
    RNProcess *process = d->processes.take(rnObjectId(procId));
    delete process;
}

void RNProcessManager::startDetached(const QVariant &program, const QVariant &arguments, const QVariant &callback)
{
    const bool started = RNProcessManagerPrivate::startDetached(program.toString(), arguments.toStringList());
    rnAnswer(bridge(), callback, QVariantList{started});
}

void RNProcessManager::startElevated(const QVariant &program, const QVariant &arguments, const QVariant &callback)
{
    startDetached(program, arguments, callback);
}

void RNProcessManager::showWindow(const QVariant &procId, const QVariant &show)
{
    Q_D(RNProcessManager);
    if (RNProcess *process = d->findProcess(rnObjectId(procId)))
        ZUDShowProcessWindow(process->processId(), show.toBool());
}

RNProcess *RNProcessManager::findProcess(int procId) const
{
    Q_D(const RNProcessManager);
    return d->findProcess(procId);
}

void RNProcessManager::removeProcess(int procId, RNProcess *process)
{
    Q_D(RNProcessManager);
    if (!process)
        return;
    if (d->processes.remove(procId, process))
        wexa_debug(RNTag::ProcMgr, "remove process: %d", procId);
    // A child whose id was taken over by a newer one is gone from the map
    // already; it is released all the same. A repeated request (a crash
    // reports an error and then the end) is harmless.
    process->deleteLater();
}
