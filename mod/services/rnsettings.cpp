#include "rnsettings.h"

RNSettings::RNSettings()
    : WEXAModule("RNSettings")
{
}

RNSettings::~RNSettings() = default;
