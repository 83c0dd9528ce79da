#ifndef WEXALOG_H
#define WEXALOG_H

#include "wexaglobal.h"

// Runtime logging. Each line has a level, a short lower-case tag and a
// printf-style text. Without a log function the lines go to standard error
// as "D/tag: text", "W/tag: text", "E/tag: text".
//
// Levels of the log function: 1 critical (error), 2 warning, 3 info, 4 debug.
// wexa_log_level drops lines whose level is above it (default 4: all).

typedef int (*wexa_log_func)(int level, const char *tag, const char *msg);

extern "C" {
WEXA_EXPORT void wexa_debug(const char *tag, const char *fmt, ...) WEXA_PRINTF_FORMAT(2, 3);
WEXA_EXPORT void wexa_info(const char *tag, const char *fmt, ...) WEXA_PRINTF_FORMAT(2, 3);
WEXA_EXPORT void wexa_warning(const char *tag, const char *fmt, ...) WEXA_PRINTF_FORMAT(2, 3);
WEXA_EXPORT void wexa_error(const char *tag, const char *fmt, ...) WEXA_PRINTF_FORMAT(2, 3);
// Installs a log function (null restores standard error); returns the previous one.
WEXA_EXPORT wexa_log_func wexa_setlogfunc(wexa_log_func func);

WEXA_EXPORT extern int wexa_log_level;
WEXA_EXPORT extern int wexa_log_webrtc;
}

#endif // WEXALOG_H
