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
// with SIGCHLD: the reaper's handler calls the handlers it chains (below)
// and writes to a pipe, and the thread that started the reaper then reaps
// every ended child that is adopted (WEXADescendants::isAdopted()), leaving
// Qt's own children to Qt.
//
// The cost is that of the ends, not of the processes still running: one
// waitid() tells the next ended child without reaping it, and a process
// group look decides whose it is. Should a child that is not adopted stay
// ended before the others (Qt reaps a plain QProcess once its event loop
// has read the child's pidfd; what Qt forked is reaped in Qt's handler
// before the pipe is written, but may end while the reaper looks; a fork of
// a library in this process's group may never be reaped), the reaper looks
// again a little later and then, at most four times a second while such a
// child is first, goes through this process's children one by one. It
// holds two descriptors, whatever is left running.
//
// Qt 5.15's QProcess reaps what it forks in a SIGCHLD handler of its own:
// every subclass that may run code in the child (the process module's
// programs), and any QProcess where the kernel has no pidfds (forkfd's
// handler, set at the first such start; it calls the handler it replaced,
// then wait4()s each of its children that ended). Every exit code the
// process module reports depends on that handler being called. Another
// library may set a handler later too, most often calling only the one it
// replaced. The reaper checks once a second that its handler is in place
// and puts it back over another one; its handler then calls every handler
// it was ever put over, in the order they came, for the life of the
// process (up to 32), so that none is cut out whatever the order. A handler
// that calls back into the reaper's finds it returning at once: each runs
// once a signal. While another handler is in place, the reaper's runs only
// when that one calls it.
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
