#ifndef RNPROCESSGROUPS_H
#define RNPROCESSGROUPS_H

#include <wexadescendants.h>

#include <QtCore/QHash>

#include <chrono>
#include <sys/types.h>

class QSocketNotifier;

// What the programs RNProcessManager starts leave behind. Each program leads
// a process group of its own, and whatever it starts stays in that group
// unless it leaves on purpose (a daemon's setsid). This process is the
// programs' subreaper: what a program leaves when it ends becomes this
// process's child rather than init's, so that it stays in reach. The end of
// the run stops the members of the groups, also of groups whose leader has
// already ended, the adopted children (what a program left in a group of
// another) and what descends from them, found among the descendants of this
// process (WEXADescendants), never through the rest of the machine.
//
// Adopted children end as this process's zombies: they are reaped as they
// end (each is watched through a pidfd), and whenever this process's tree is
// looked at (a program's end). Only those that cannot be one of this
// process's own forks are reaped (WEXADescendants::isAdopted()): QProcess
// waits for the programs itself.
//
// A group is followed from its program's start, without a look at the
// system; once its leader has ended, it is forgotten at the first look that
// finds no member of it. Its id cannot be another group's before that: a
// group id is not given to a new process while the group has members.
//
// GUI thread only: a member of the manager's private part.
class RNProcessGroups
{
public:
    // How long the end of the run gives the programs between SIGTERM and
    // SIGKILL: well inside the host's 5 seconds for the whole end.
    static constexpr std::chrono::milliseconds StopGrace = WEXADescendants::StopGrace;

    // Called in the child between fork and exec: async-signal-safe only.
    static void enterOwnGroup();

    RNProcessGroups() = default;
    ~RNProcessGroups();
    RNProcessGroups(const RNProcessGroups &) = delete;
    RNProcessGroups &operator=(const RNProcessGroups &) = delete;

    // A program just started as pid (0 or less: none). Its group is made
    // from this side as well (whichever side comes first makes it) and
    // followed from now on.
    void add(qint64 pid);
    // The leader of group pid has ended and been reaped (or killed so): a
    // look at this process's tree finds what it left.
    void leaderGone(qint64 pid);
    // Stops the members of every group followed, the adopted children and
    // what descends from them (WEXADescendants::stop()) and forgets the
    // groups. Blocks the calling thread while members are left, up to grace
    // and then up to StopGrace for SIGKILL.
    void stopAll(std::chrono::milliseconds grace = StopGrace);

private:
    // One look at this process's tree: reaps the adopted children that have
    // ended, watches (when watch) those that run, and forgets the groups
    // whose leader has ended and that have no member left.
    void look(bool watch);
    void watchAdopted(const WEXADescendants::Process &process);
    void unwatch(pid_t pid);

    struct Watch
    {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
    };
    QHash<pid_t, bool> m_groups;   // by group id: whether its leader still runs
    QHash<pid_t, Watch> m_watched; // adopted children that run, by process id
};

#endif // RNPROCESSGROUPS_H
