/*
 * Formats printf-style messages and passes those whose level does not exceed wexa_log_level to an
 * installed function, or to stderr when none is set. The public level functions share one macro
 * body that opens the argument list for vlog, which does the filtering, formatting and delivery.
 */
#include "wexalog.h"

#include <QtCore/QAtomicPointer>
#include <QtCore/QByteArray>
#include <cstdarg>
#include <cstdio>

int wexa_log_level = 4;
int wexa_log_webrtc = 0;

namespace {

QAtomicPointer<void> g_logFunc;

void vlog(int level, const char *tag, const char *fmt, va_list ap)
{
    if (level > wexa_log_level)
        return;
    char stackBuf[1024];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and ap stays intact for
    // a second pass.
    va_copy(copy, ap);
    const int n = vsnprintf(stackBuf, sizeof stackBuf, fmt, copy);
    va_end(copy);
    QByteArray heapBuf;
    const char *text = stackBuf;
    // n leaves out the terminating zero: 1023 characters fit on the stack, 1024 need a heap buffer
    // of 1025 bytes.
    if (n >= int(sizeof stackBuf)) {
        heapBuf.resize(n + 1);
        vsnprintf(heapBuf.data(), size_t(n) + 1, fmt, ap);
        text = heapBuf.constData();
    } else if (n < 0) {
        text = fmt;
    }
    if (auto func = reinterpret_cast<wexa_log_func>(g_logFunc.loadAcquire())) {
        func(level, tag ? tag : "", text);
        return;
    }
    static const char letters[] = "?EWID";
    fprintf(stderr, "%c/%s: %s\n", letters[qBound(0, level, 4)], tag ? tag : "", text);
}

} // namespace

#define WEXA_LOG_BODY(level)                                                                       \
    va_list ap;                                                                                    \
    va_start(ap, fmt);                                                                             \
    vlog(level, tag, fmt, ap);                                                                     \
    va_end(ap)

void wexa_error(const char *tag, const char *fmt, ...) { WEXA_LOG_BODY(1); }
void wexa_warning(const char *tag, const char *fmt, ...) { WEXA_LOG_BODY(2); }
void wexa_info(const char *tag, const char *fmt, ...) { WEXA_LOG_BODY(3); }
void wexa_debug(const char *tag, const char *fmt, ...) { WEXA_LOG_BODY(4); }

wexa_log_func wexa_setlogfunc(wexa_log_func func)
{
    // Swaps atomically and returns the previous function; null brings stderr output back.
    return reinterpret_cast<wexa_log_func>(g_logFunc.fetchAndStoreOrdered(reinterpret_cast<void *>(func)));
}
