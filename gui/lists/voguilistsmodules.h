#ifndef VOGUILISTSMODULES_H
#define VOGUILISTSMODULES_H

#include "core/voguimodules.h"

// gui/lists: the user, courseware and page list views.
VoGuiModuleList voguiListsModules();

#endif // VOGUILISTSMODULES_H
