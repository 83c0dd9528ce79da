#ifndef RNAPPUTILS_P_H
#define RNAPPUTILS_P_H

#include "services/rnapputils.h"

#include <wexaapplication.h>

#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSet>

class RNAppUtilsPrivate
{
public:
    explicit RNAppUtilsPrivate(RNAppUtils *q) : q_ptr(q) {}

    RNAppUtils *q_ptr;
    // The process-wide profile; set at the first setBridge.
    QPointer<WEXAProfileClient> profileClient;
    // Guards requested and vars. Not recursive: nothing under it calls back
    // into getVar, updateVars or requestVars (the app event is queued).
    mutable QMutex mutex;
    bool requested = false;
    QVariantMap vars;
    // Blocks handed out by allocMemory and not yet freed (GUI thread only).
    QSet<void *> liveBlocks;
};

#endif // RNAPPUTILS_P_H
