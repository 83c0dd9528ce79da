// The script engine's heap as plain anonymous memory.
//
// Qt's JavaScript engine (Qt 5.15) backs its heap, its stack and its code
// with memfd files named after their use ("JSGCHeap:QtQml"), mapped
// privately. Every page it first touches then costs twice: a page of the
// memfd's page cache, then its private copy on write. A script that makes
// many objects at once (a batch of SQL statements and their answers) spent
// a noticeable share of its time in those faults. When the memfd cannot be
// made, the engine maps anonymous memory instead: the host refuses the
// engine's memfds, and only those. Everything else reaches the kernel as
// it asked.
//
// Below: the count of native bytes handed to scripts (wexahostmemory.h).

#include "wexahostmemory.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/syscall.h>

namespace {

using SyscallFunction = long (*)(long, ...);

// Whether a memfd's name is one of the script engine's.
bool isEngineMemory(const char *name)
{
    static const char suffix[] = ":QtQml";
    if (!name)
        return false;
    const size_t length = strlen(name);
    return length >= sizeof suffix - 1 && strcmp(name + length - (sizeof suffix - 1), suffix) == 0;
}

} // namespace

// Found before the C library's by the libraries of this program, which call
// it by name. A system call takes at most six word-sized arguments: all six
// are passed on, as the C library's own does.
extern "C" __attribute__((visibility("default"))) long syscall(long number, ...)
{
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long &argument : a)
        argument = va_arg(ap, long);
    va_end(ap);
#ifdef SYS_memfd_create
    if (number == SYS_memfd_create && isEngineMemory(reinterpret_cast<const char *>(a[0]))) {
        errno = ENOSYS;
        return -1;
    }
#endif
    static const SyscallFunction next = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace WEXAHostMemory {

namespace {
// One script engine per thread: the count of its thread.
thread_local qint64 bufferBytes = 0;
} // namespace

void addBufferBytes(qint64 bytes)
{
    bufferBytes += bytes;
}

qint64 takeCollectionDue()
{
    if (bufferBytes <= CollectAfterBufferBytes)
        return 0;
    const qint64 bytes = bufferBytes;
    bufferBytes = 0;
    return bytes;
}

} // namespace WEXAHostMemory
