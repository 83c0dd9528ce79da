#ifndef RNPROCESSMANAGER_H
#define RNPROCESSMANAGER_H

#include "vomodglobal.h"

#include <wexamodule.h>

// Child processes for the scripts.
// Created by wexa_load_module on the GUI thread; owned by the runtime.
class VOMOD_EXPORT RNProcessManager : public EventEmitter
{
    Q_OBJECT
public:
    RNProcessManager();
    ~RNProcessManager() override;
};

#endif // RNPROCESSMANAGER_H
