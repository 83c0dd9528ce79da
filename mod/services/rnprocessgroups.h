#ifndef RNPROCESSGROUPS_H
#define RNPROCESSGROUPS_H

#include <wexadescendants.h>

#include <QtCore/QtGlobal>

#include <chrono>
#include <sys/types.h>

// What the programs RNProcessManager starts leave behind. Each program leads
// a process group of its own, and whatever it starts stays in that group
// unless it leaves on purpose (a daemon's setsid). This process is the
// programs' subreaper: what a program leaves when it ends becomes this
// process's child rather than init's, so that it stays in reach, and is
// reaped as it ends (WEXAReaper). The programs themselves are QProcess's to
// reap: they are kept (WEXADescendants::keep()) while their process objects
// live. The end of the run stops every child of this process outside its
// own process group (the programs, what they left, group and session leaders
// of this session included) and what descends from them.
//
// Nothing here looks at the processes while the run goes on: a program's
// start and end cost the same however many processes are left running.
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
    ~RNProcessGroups() = default;
    RNProcessGroups(const RNProcessGroups &) = delete;
    RNProcessGroups &operator=(const RNProcessGroups &) = delete;

    // A program just started as pid (0 or less: none). Its group is made
    // from this side as well (whichever side comes first makes it); it is
    // kept for QProcess until leaderGone(pid). False when it cannot be kept
    // (WEXADescendants::KeptCapacity programs at once).
    bool add(qint64 pid);
    // The program pid has ended and QProcess has reaped it (or killed it so).
    void leaderGone(qint64 pid);
    // Once a program has been started: stops every child outside this
    // process's group and what descends from them (WEXADescendants::stop()).
    // Blocks the calling thread while such
    // processes are left, up to grace and then up to StopGrace for SIGKILL.
    void stopAll(std::chrono::milliseconds grace = StopGrace);

private:
    bool m_started = false;
};

#endif // RNPROCESSGROUPS_H
