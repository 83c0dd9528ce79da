#ifndef RNSETTINGS_H
#define RNSETTINGS_H

#include "vomodglobal.h"

#include <wexamodule.h>

// Settings files for the scripts.
// Created by wexa_load_module on the GUI thread; owned by the runtime.
class VOMOD_EXPORT RNSettings : public WEXAModule
{
    Q_OBJECT
public:
    RNSettings();
    ~RNSettings() override;
};

#endif // RNSETTINGS_H
