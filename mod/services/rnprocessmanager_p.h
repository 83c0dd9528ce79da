#ifndef RNPROCESSMANAGER_P_H
#define RNPROCESSMANAGER_P_H

#include "services/rnprocessmanager.h"
#include "common/rnmodulecommon.h"
#include "services/rnprocess.h"
#include "services/rnprocessgroups.h"

class RNProcessManagerPrivate
{
public:
    explicit RNProcessManagerPrivate(RNProcessManager *q) : q_ptr(q) {}

    RNProcess *findProcess(int procId) const { return processes.value(procId); }
    // A new child under procId, its signals connected to the module.
    RNProcess *addProcess(int procId);
    // The end of the run: every child of the module is silenced and its
    // program's group stopped with what descends from it
    // (RNProcessGroups::stopAll), also the groups left running by programs
    // that have ended. The process objects stay. Holds the GUI thread while
    // members are left, at most the grace between SIGTERM and SIGKILL and
    // then as long again for SIGKILL.
    void stopAll();

    // Logs that program could not be started for reason, the system's
    // refusal of a call the start made in this process or before the
    // program's exec. That a program cannot be run (missing, not
    // executable) the scripts hear alone, by the answer or procError.
    static void startError(const QString &program, const QString &reason);

    // Starts the program detached: in a session of its own, never tracked
    // nor stopped (its parent is then this process, when a subreaper, which
    // reaps it once it ends). True once it is past its exec; false when it
    // cannot be run (missing, not executable) or the system refuses a call
    // of the start (a descriptor, a process: startError()).
    static bool startDetached(const QString &program, const QStringList &arguments);

    // Process ids above 10^15 (read unsigned) are reported: scripts keep
    // numbers exactly only below 2^53.
    static bool processIdOutOfRange(qint64 pid) { return quint64(pid) > Q_UINT64_C(1000000000000000); }

    RNProcessManager *q_ptr;
    // GUI thread only.
    RNObjectTable<RNProcess> processes{RNTag::ProcMgr, "process"};
    // The groups of the programs started, until the run ends. GUI thread only.
    RNProcessGroups groups;
};

#endif // RNPROCESSMANAGER_P_H
