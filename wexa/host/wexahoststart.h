#ifndef WEXAHOSTSTART_H
#define WEXAHOSTSTART_H

#include <QtCore/QString>

#include <cstddef>

// What a run of wexa-host needs of the system before it starts, for limits
// the user may have set low: the stack limit (`ulimit -s`) and the
// descriptor limit (`ulimit -n`). Short of either, Qt or a library would end
// the process in the middle of the run (SIGSEGV, an abort) or a step would
// fail for a reason that names no limit, and what the script started would
// be left running: the host runs nothing then, says which limit is too low,
// and ends with 1.
class WEXAHostStart
{
public:
    // The least stack every thread the host starts gets (raiseThreadStacks()).
    static constexpr size_t ThreadStack = 8 * 1024 * 1024;
    // The least stack limit: the GUI thread's stack is the limit itself, and
    // Qt's font set-up alone (fontconfig reading its configuration, at the
    // first text drawn or as the application goes) takes close to 100 KiB of
    // it, more than 110 KiB in a sanitizer build.
    static constexpr size_t GuiStack = 192 * 1024;
    // The descriptors a run takes at once as it starts, beyond those open
    // before it (the standard three, the signals' descriptor): the platform
    // plugin and the fonts' files, the event loops of the GUI and the script
    // thread, the reaper's and the signals' pipes, the libraries and what
    // they open as they load, the script's file; a first program started
    // takes its pipes. About 20 at most; short of them Qt ends the process
    // with an abort ("no Qt platform plugin could be initialized", an event
    // loop without its descriptor).
    static constexpr int StartDescriptors = 32;

    // From the process's first moment, before any thread starts.
    static void raiseThreadStacks();
    // From the process's first moment: under a stack limit below GuiStack,
    // prints "wexa-host: the stack limit is too low (ulimit -s N; a run needs
    // 192)" and ends the process with 1. Before any library's constructor:
    // the lower the limit, the less would run before it failed.
    static void checkStack();
    // Empty when StartDescriptors more descriptors can be open at once; else
    // the host's line: "the descriptor limit is too low: Too many open files
    // (ulimit -n N; a run needs M)", or the system's other reason.
    static QString descriptorShortage();
};

#endif // WEXAHOSTSTART_H
