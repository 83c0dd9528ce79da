#ifndef RNPROCESSMANAGER_H
#define RNPROCESSMANAGER_H

#include "vomodglobal.h"

#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class RNProcess;
class RNProcessManagerPrivate;

// Child processes for the scripts: tracked children under ids that the
// scripts choose, with "procStarted", "procError" and "procFinished" module
// events while listeners exist, and detached programs that are started and
// forgotten. Programs get their arguments as a list; no shell is involved.
// A tracked child's program leads a process group of its own: the end of
// the run (invalidate(), or the destructor) stops each group whole with
// what descends from it, also what a program left running after it ended
// (this process is the programs' subreaper: RNProcessGroups); killProcess
// ends the program alone. What left the session on purpose (setsid, the
// detached programs) runs on.
//
// Created by wexa_load_module on the GUI thread and owned by the runtime.
// Every script method runs on the GUI thread; the processes are children of
// the module, live on the GUI thread and handle their signals there. The map
// is used on the GUI thread only.
class RNProcessManager : public EventEmitter
{
    Q_OBJECT
public:
    RNProcessManager();
    ~RNProcessManager() override;

    QVariant getConstants() override;
    void invalidate() override;
    QStringList supportedEvents() override;

    Q_INVOKABLE WEXA_METHOD_UI void startProcess(const QVariant &procId, const QVariant &program,
                                                 const QVariant &arguments, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void killProcess(const QVariant &procId);
    Q_INVOKABLE WEXA_METHOD_UI void startDetached(const QVariant &program, const QVariant &arguments,
                                                  const QVariant &callback);
    // Runs the program with the user's ordinary rights, like startDetached.
    Q_INVOKABLE WEXA_METHOD_UI void startElevated(const QVariant &program, const QVariant &arguments,
                                                  const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void showWindow(const QVariant &procId, const QVariant &show);

    // The tracked child under procId, or null.
    RNProcess *findProcess(int procId) const;

    // For a child that has failed or ended: it is deleted later, and its map
    // entry is dropped when the entry still names it (the id may already
    // belong to a newer child).
    void removeProcess(int procId, RNProcess *process);

private:
    Q_DECLARE_PRIVATE(RNProcessManager)
    QScopedPointer<RNProcessManagerPrivate> d_ptr;
};

#endif // RNPROCESSMANAGER_H
