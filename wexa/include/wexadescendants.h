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
// reap them (WEXAReaper does as they end), and it must never reap a child
// that Qt waits for itself. Qt 5.15's QProcess waits for a plain QProcess
// through a pidfd where the kernel has them, but forks a subclass that may
// run code in the child (the process module's programs) and reaps it in a
// SIGCHLD handler of its own (forkfd's, set at the first such start: wait4()
// on each of its children that ended), which the reaper's handler calls
// (WEXAReaper). A child is Qt's when it is in this process's own process group (a fork that
// kept its group: any QProcess, a helper of a library) or when it is kept
// (keep()): the process module's programs, which lead groups of their own.
// Every other child came to this process as an orphan, whatever its group or
// session: isAdopted().
//
// Every function is thread-safe, allocates nothing and takes no lock: the
// forced end of wexa-host calls stop() on a thread of its own while the
// other threads may be stuck anywhere. None takes more than a few KiB of the
// calling thread's stack, which may be as small as `ulimit -s` makes it:
// stop() works in one of two areas of static storage (about 200 KiB each),
// so that two calls may run at once; a third call meanwhile works on its own
// stack, taking the tree 32 processes at a time.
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
    // The most children kept at once.
    static constexpr int KeptCapacity = 32768;

    // Makes this process the subreaper of what descends from it (Linux 3.4 and
    // later); answers whether it is.
    static bool becomeSubreaper();
    // Records the descriptors above 2 that are open and not close-on-exec
    // now, each with the file it is (64 at most): called at a program's
    // first moment, before anything of its own is open (wexa-host's
    // preinit), those it was started with (a shell's `3> FILE`). Before any
    // other thread runs.
    static void keepGivenDescriptors();
    // Marks every descriptor above 2 close-on-exec but those recorded by
    // keepGivenDescriptors() (each while it is still the file it was): a
    // program this process starts gets its standard three, the descriptors
    // the process was given and what the start itself sets up, none of the
    // process's own (the sockets libcurl makes without the mark among
    // them). One system call (close_range, Linux 5.11 and later), one more
    // for each given descriptor; on older kernels one per open descriptor,
    // or, without /proc, one per number below the descriptor limit (65536
    // at most). In a child between fork and exec (prepareExec()), or in a
    // process about to start a program that keeps no descriptor of its own
    // for one. Async-signal-safe.
    static void closeOnExec();
    // In a child between fork and exec: the signal state a new program
    // expects, whatever the starting process's is, and none of the
    // starting process's own descriptors (closeOnExec()), whatever the
    // start sets up after it. No signal is blocked
    // (wexa-host blocks the signals that end a run in every thread), and
    // SIGPIPE and SIGXFSZ have their default actions (the host ignores them;
    // an ignored signal stays ignored through exec, as a blocked one stays
    // blocked). SIGHUP, SIGINT, SIGTERM and SIGXCPU get their default
    // actions before they are unblocked, so that one sent before the exec
    // runs none of the parent's handlers. A signal the process was itself
    // started with ignored, such as SIGHUP under nohup, stays so.
    // Async-signal-safe.
    static void prepareExec();
    // Whether the kernel lists each thread's children.
    static bool hasChildrenLists();

    // Lists up to capacity descendants into out, a parent before its
    // children, and answers how many it listed (capacity when the tree may
    // hold more). Only what descends through processes of this session.
    static int list(Process *out, int capacity, Source source = Source::Automatic);
    // Whether process, a child of this process in a list, came to it as an
    // orphan: it is neither in this process's group nor kept.
    static bool isAdopted(const Process &process);
    // Marks pid, a child that leads a group of its own and that Qt reaps
    // (QProcess), as not adopted, until release(pid) once Qt has reaped it.
    // At most KeptCapacity at once; false when that many are kept. One thread
    // marks and releases (the GUI thread); any thread may ask.
    static bool keep(pid_t pid);
    static void release(pid_t pid);
    static bool isKept(pid_t pid);
    // Reaps process when it is an adopted child that has ended; answers
    // whether it did.
    static bool reapAdopted(const Process &process);
    // Goes through this process's children (not further down) and reaps
    // each adopted one that has ended; answers how many. Two system calls
    // a child.
    static int reapEndedChildren();

    enum class Scope {
        // The orderly end: every child outside this process's group (the
        // kept programs and the adopted processes, group and session
        // leaders included) and what descends from them.
        OutsideOwnGroup,
        // The forced end: every descendant.
        Everything,
    };
    // Stops the descendants of scope. Only processes of this session: what
    // left it stays. Sends SIGTERM, gives them up to grace to end, sends
    // SIGKILL to those left and waits up to StopGrace for them to go,
    // looking again and again, so that what they start meanwhile is stopped
    // too. Reaps the adopted ones that end; the others are their parents'
    // (Qt's) to reap. Blocks the calling thread while chosen processes are
    // left; answers how many it signalled.
    static int stop(Scope scope, std::chrono::milliseconds grace = StopGrace);
};

#endif // WEXADESCENDANTS_H
