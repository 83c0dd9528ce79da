#ifndef WEXAGLOBAL_H
#define WEXAGLOBAL_H

#include <QtCore/qglobal.h>

#if defined(WEXA_LIBRARY)
#  define WEXA_EXPORT Q_DECL_EXPORT
#else
#  define WEXA_EXPORT Q_DECL_IMPORT
#endif

// Method tags. moc stores them as the tag of a Q_INVOKABLE method; the
// runtime reads QMetaMethod::tag() to choose the thread and the answer form.
//   *_UI run on the GUI thread, *_JS on the script thread.
//   METHOD: trailing callback ids; SYNC: returns a QVariant;
//   PROMISE: the last two arguments are a resolver and a rejecter id.
#ifndef Q_MOC_RUN
#  define WEXA_METHOD_UI
#  define WEXA_METHOD_JS
#  define WEXA_SYNC_UI
#  define WEXA_SYNC_JS
#  define WEXA_PROMISE_UI
#  define WEXA_PROMISE_JS
#endif

#define WEXA_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))

#endif // WEXAGLOBAL_H
