#ifndef RNLOCALSERVERMANAGER_H
#define RNLOCALSERVERMANAGER_H

#include "vomodglobal.h"

#include <wexamodule.h>

// Local servers for the scripts.
// Created by wexa_load_module on the GUI thread; owned by the runtime.
class VOMOD_EXPORT RNLocalServerManager : public WEXAModule
{
    Q_OBJECT
public:
    RNLocalServerManager();
    ~RNLocalServerManager() override;
};

#endif // RNLOCALSERVERMANAGER_H
