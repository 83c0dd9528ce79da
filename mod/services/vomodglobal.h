/*
 * Exports marked symbols when VOMOD_LIBRARY is defined, and imports them otherwise.
 */
#ifndef VOMODGLOBAL_H
#define VOMODGLOBAL_H

#include <QtCore/qglobal.h>

#if defined(VOMOD_LIBRARY)
#  define VOMOD_EXPORT Q_DECL_EXPORT
#else
#  define VOMOD_EXPORT Q_DECL_IMPORT
#endif

#endif // VOMODGLOBAL_H
