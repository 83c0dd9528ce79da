#ifndef VOMODGLOBAL_H
#define VOMODGLOBAL_H

#include <QtCore/qglobal.h>

// libvomod is built with hidden visibility: its one export is the entry
// wexa_load_module. Nothing else carries VOMOD_EXPORT; the tests reach the
// rest through the vomod_static archive.

#if defined(VOMOD_LIBRARY)
#  define VOMOD_EXPORT Q_DECL_EXPORT
#else
#  define VOMOD_EXPORT Q_DECL_IMPORT
#endif

#endif // VOMODGLOBAL_H
