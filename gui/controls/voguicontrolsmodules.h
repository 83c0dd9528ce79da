#ifndef VOGUICONTROLSMODULES_H
#define VOGUICONTROLSMODULES_H

#include "core/voguimodules.h"

// gui/controls: the native controls and containers.
VoGuiModuleList voguiControlsModules();

#endif // VOGUICONTROLSMODULES_H
