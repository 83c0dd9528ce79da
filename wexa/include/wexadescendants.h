#ifndef WEXADESCENDANTS_H
#define WEXADESCENDANTS_H

#include "wexaglobal.h"

#include <chrono>
#include <sys/types.h>

// The processes that descend from this one, for the ends of a run: what the
// programs a module started have started in turn must not outlive it.
//
// This process becomes the subreaper of its descendants (becomeSubreaper()):
// a process whose parent ends is then adopted by it instead of by init, so
// that everything a program leaves stays in reach, also once the program
// has ended. The tree is read from the kernel's lists of each thread's
// children (/proc/PID/task/TID/children), from this process down: the cost
// is that of the tree, never that of the rest of the machine. A kernel built
// without those lists (CONFIG_PROC_CHILDREN) is read through the process
// table instead (/proc/PID/stat of every process, once per level of the
// tree): correct, and as slow as the machine is full.
//
// A process that left this process's session (setsid(), as startDetached
// and daemons do) has left on purpose: it is listed when it is a child, so
// that it can be reaped once it ends, but what it started is not looked at,
// and stop() never signals it.
//
// Adopted processes end as this process's zombies. Only this process may
// reap them, and it must never reap a child that Qt (QProcess waits for its
// children through pidfds) or another library forked and waits for itself:
// isAdopted() tells the ones that cannot be such a fork.
//
// Every function is thread-safe, allocates nothing and takes no lock: the
// forced end of wexa-host calls stop() on a thread of its own while the
// other threads may be stuck anywhere. They use the calling thread's stack
// (about 200 KiB for stop()).
class WEXA_EXPORT WEXADescendants
{
public:
    struct Process
    {
        pid_t pid;
        pid_t group;
        pid_t session;
        // The index of its parent in the list; -1 for a child of this process.
        int parent;
        // Clock ticks after boot: with pid, the identity of the process.
        unsigned long long start;
        // Neither a zombie nor dead.
        bool live;
    };
    enum class Source {
        Automatic,     // the children lists where the kernel has them
        ChildrenLists, // /proc/PID/task/TID/children only
        ProcessTable,  // /proc/PID/stat of every process
    };

    // The most processes one look lists; a larger tree is taken in parts.
    static constexpr int Capacity = 4096;
    // What stop() gives between SIGTERM and SIGKILL, and the longest it then
    // waits for SIGKILL to take effect.
    static constexpr std::chrono::milliseconds StopGrace{2000};

    // Makes this process the subreaper of what descends from it (Linux 3.4 and
    // later); answers whether it is.
    static bool becomeSubreaper();
    // Whether the kernel lists each thread's children.
    static bool hasChildrenLists();

    // Lists up to capacity descendants into out, a parent before its
    // children, and answers how many it listed (capacity when the tree may
    // hold more). Only what descends through processes of this session.
    static int list(Process *out, int capacity, Source source = Source::Automatic);
    // Whether process, a child of this process in a list, certainly came to
    // it as an orphan: it is in another session without leading it, or in
    // another process group of this session without leading that group. A
    // fork of this process starts in its group and session and leaves them
    // only to lead a group or session of its own (QProcess's children that
    // the process module starts lead their groups) - unless it joins another
    // group of the session with setpgid(), which nothing here does.
    static bool isAdopted(const Process &process);
    // Reaps process when it is an adopted child that has ended; answers
    // whether it did.
    static bool reapAdopted(const Process &process);

    // Stops descendants: with groups (count of them), the members of those
    // process groups, the adopted children (what a program left in a group
    // of another) and what descends from them; with null, every descendant.
    // Only processes of this session: what left it stays. Sends SIGTERM,
    // gives them up to grace to end, sends SIGKILL to those left and waits
    // up to StopGrace for them to go, looking again and again, so that what
    // they start meanwhile is stopped too. Reaps the adopted ones that end;
    // the others are their parents' (Qt's) to reap. Blocks the calling
    // thread while chosen processes are left; answers how many it signalled.
    static int stop(const pid_t *groups, int count, std::chrono::milliseconds grace = StopGrace);
};

#endif // WEXADESCENDANTS_H
