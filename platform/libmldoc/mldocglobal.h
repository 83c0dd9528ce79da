#ifndef MLDOCGLOBAL_H
#define MLDOCGLOBAL_H

#include <QtCore/qglobal.h>
#include <QtCore/QLoggingCategory>

#if defined(MLDOC_LIBRARY)
#  define MLDOC_EXPORT Q_DECL_EXPORT
#else
#  define MLDOC_EXPORT Q_DECL_IMPORT
#endif

// The library logs under the category "mldoc"; its debug lines are off until
// MlObject::enableDebug(true).
MLDOC_EXPORT const QLoggingCategory &mldocLog();

#endif // MLDOCGLOBAL_H
