/*
 * Exports marked symbols while the library is built, imports them elsewhere.
 */
#ifndef VOGUIGLOBAL_H
#define VOGUIGLOBAL_H

#include <QtCore/qglobal.h>

#if defined(VOGUI_LIBRARY)
#  define VOGUI_EXPORT Q_DECL_EXPORT
#else
#  define VOGUI_EXPORT Q_DECL_IMPORT
#endif

#endif // VOGUIGLOBAL_H
