/*
 * Makes VO7Z_EXPORT export symbols when VO7Z_LIBRARY is defined, otherwise import them.
 */
#ifndef RCTQ7ZGLOBAL_H
#define RCTQ7ZGLOBAL_H

#include <QtCore/qglobal.h>

#if defined(VO7Z_LIBRARY)
#  define VO7Z_EXPORT Q_DECL_EXPORT
#else
#  define VO7Z_EXPORT Q_DECL_IMPORT
#endif

#endif // RCTQ7ZGLOBAL_H
