#ifndef RNLOCALSOCKETMANAGER_H
#define RNLOCALSOCKETMANAGER_H

#include "vomodglobal.h"

#include <wexamodule.h>

// Local-socket clients for the scripts.
// Created by wexa_load_module on the GUI thread; owned by the runtime.
class VOMOD_EXPORT RNLocalSocketManager : public WEXAModule
{
    Q_OBJECT
public:
    RNLocalSocketManager();
    ~RNLocalSocketManager() override;
};

#endif // RNLOCALSOCKETMANAGER_H
