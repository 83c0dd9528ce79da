#ifndef RNPROCESSGROUPS_H
#define RNPROCESSGROUPS_H

#include <QtCore/QHash>
#include <QtCore/QVector>

#include <chrono>
#include <sys/types.h>

// The process groups of the programs RNProcessManager starts. Each program
// leads a group of its own, and whatever it starts stays in that group
// unless it leaves it on purpose (a daemon's setsid). The end of the run
// stops the groups, also those whose leader has already ended, so that no
// child of a program runs on as an orphan.
//
// A group outlives its leader only while one of its members lives; once it
// is empty its id may become another program's (process ids wrap around,
// at 32768 on many systems). A group is therefore only signalled while it
// still holds a process it was seen to hold: each look at the process
// table renews that list, and a group found without any of those processes
// (or without a live one) is forgotten. The ids cannot come round again in
// the moments between two looks of one end, nor between a leader's end and
// the look that follows it.
//
// GUI thread only: a member of the manager's private part.
class RNProcessGroups
{
public:
    // How long the end of the run gives the groups between SIGTERM and
    // SIGKILL: well inside the host's 5 seconds for the whole end.
    static constexpr std::chrono::milliseconds StopGrace{2000};

    // Called in the child between fork and exec: async-signal-safe only.
    static void enterOwnGroup();

    // A program just started as pid (0 or less: none). Its group is made
    // from this side as well (whichever side comes first makes it) and
    // followed from now on.
    void add(qint64 pid);
    // The leader of group pid has ended and been reaped (or killed so): the
    // group is followed on while members are left.
    void leaderGone(qint64 pid);
    // Sends SIGTERM to every group followed, waits up to grace for their
    // members to end, sends SIGKILL to the groups that still have some and
    // forgets them all. Blocks the calling thread for as long as members
    // are left, up to grace.
    void stopAll(std::chrono::milliseconds grace = StopGrace);

private:
    struct Process
    {
        pid_t pid;
        quint64 start; // clock ticks after boot: with pid, the process's identity
        bool operator==(const Process &other) const { return pid == other.pid && start == other.start; }
    };
    struct Group
    {
        QVector<Process> members; // as last seen
        quint64 leaderStart = 0;
        bool leaderFollowed = true; // its leader's end not handled yet
    };

    // One look at the process table: each group takes its members now as
    // its list, or is forgotten when none is left alive or it holds none of
    // those seen before. Answers whether groups are left.
    bool renew();
    void signalAll(int signal) const;

    QHash<pid_t, Group> m_groups; // by group id
};

#endif // RNPROCESSGROUPS_H
