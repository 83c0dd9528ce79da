#include "wexahoststart.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

} // namespace

// A thread's stack is by default as large as the stack limit, however small
// the user sets it. The script engine bounds a script's nested calls by their
// number (1234), not by the stack they take: under `ulimit -s 192` a script
// deep in recursion ran the script thread out of its stack (SIGSEGV) where
// it gets a RangeError (the 1234 calls take more than 512 KiB in a
// sanitizer build). The host's own threads end the run when the others are
// stuck. Each gets what it has under the usual limit: 8 MiB of address
// space, taken as it is touched. The programs the host starts keep the
// user's limit.
void WEXAHostStart::raiseThreadStacks()
{
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0)
        return;
    size_t size = 0;
    if (::pthread_attr_getstacksize(&attributes, &size) == 0 && size < ThreadStack
        && ::pthread_attr_setstacksize(&attributes, ThreadStack) == 0)
        ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
}

void WEXAHostStart::checkStack()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= GuiStack)
        return;
    char line[128];
    const int size = snprintf(line, sizeof line, "wexa-host: the stack limit is too low (ulimit -s %llu; a run needs %llu)\n",
                              (unsigned long long)(limit.rlim_cur / 1024), (unsigned long long)(GuiStack / 1024));
    if (size > 0)
        (void)!::write(STDERR_FILENO, line, size_t(size) < sizeof line ? size_t(size) : sizeof line - 1);
    ::_exit(1);
}

QString WEXAHostStart::descriptorShortage()
{
    int taken[StartDescriptors];
    int count = 0;
    int error = 0;
    for (; count < StartDescriptors; ++count) {
        taken[count] = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (taken[count] < 0) {
            error = errno;
            break;
        }
    }
    for (int i = 0; i < count; ++i)
        ::close(taken[i]);
    if (error == 0)
        return QString();
    struct rlimit limit = {};
    if (error != EMFILE || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return QStringLiteral("cannot open its descriptors: %1").arg(systemText(error));
    // Every number under the limit was open: count of them here, the others
    // before.
    const qulonglong needed = qulonglong(limit.rlim_cur) - qulonglong(count) + StartDescriptors;
    return QStringLiteral("the descriptor limit is too low: %1 (ulimit -n %2; a run needs %3)")
        .arg(systemText(error))
        .arg(qulonglong(limit.rlim_cur))
        .arg(needed);
}
