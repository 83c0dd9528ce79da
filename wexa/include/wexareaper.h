#ifndef WEXAREAPER_H
#define WEXAREAPER_H

#include "wexaglobal.h"

// Reaps the processes this process adopts, as they end.
//
// A subreaper (WEXADescendants::becomeSubreaper()) becomes the parent of
// every orphan below it: what a program leaves, a detached program once its
// middle process has gone, a daemon that double-forked. When those end they
// stay zombies until their parent reaps them, each holding a process-table
// slot (RLIMIT_NPROC counts them). The kernel tells the parent of each end
// with SIGCHLD: the reaper's handler only writes to a pipe, and the thread
// that started the reaper then reaps every ended child that is adopted
// (WEXADescendants::isAdopted()), leaving Qt's own children to Qt.
//
// The cost is that of the ends, not of the processes still running: one
// waitid() tells the next ended child without reaping it, and a process
// group look decides whose it is. Should a child that is not adopted stay
// ended before the others (Qt reaps its own in the same turn of the event
// loop; a fork of a library in this process's group may never be reaped),
// the reaper looks again a little later and then, at most four times a
// second while such a child is first, goes through this process's children
// one by one. It holds two descriptors, whatever is left running.
//
// Another library may set its own SIGCHLD handler later: the reaper checks
// once a second that its handler is in place, puts it back (calling the
// other one from it) and looks.
class WEXA_EXPORT WEXAReaper
{
public:
    // Starts reaping on the calling thread, which must run an event loop (the
    // GUI thread) while the application object lives; later calls do
    // nothing. False when the pipe or the handler could not be had.
    static bool start();
    // Whether it reaps.
    static bool isRunning();
    // Reaps, on the calling thread, the ended children that are adopted, as a
    // SIGCHLD does; answers how many.
    static int reapNow();
};

#endif // WEXAREAPER_H
