#ifndef VOMODENTRY_H
#define VOMODENTRY_H

#include "vomodglobal.h"

#include <QtCore/QList>

class WEXAModule;

// The library's entry: appends one new instance of each of its 8 modules, in
// a fixed order, to the runtime's list. Call it on the GUI thread: every
// module takes the calling thread as its own.
extern "C" VOMOD_EXPORT void wexa_load_module(QList<WEXAModule *> *modules);

#endif // VOMODENTRY_H
