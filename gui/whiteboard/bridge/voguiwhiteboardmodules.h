#ifndef VOGUIWHITEBOARDMODULES_H
#define VOGUIWHITEBOARDMODULES_H

#include "core/voguimodules.h"

// gui/whiteboard: the whiteboard view's manager.
VoGuiModuleList voguiWhiteboardModules();

#endif // VOGUIWHITEBOARDMODULES_H
