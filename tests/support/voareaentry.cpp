// A stand-in for a module library's entry in the tests of some of its areas:
// wexa_load_module makes the modules of the areas the test links (the
// VO_TEST_AREAS lists, in that order), so that a test of the controls links
// the controls and the core, not the whole library. Built once per set of
// areas (tests/support/CMakeLists.txt), as objects linked before the areas.
#include <wexamodule.h>

#include <QtCore/QList>

#if defined(VO_TEST_GUI)
#  include "core/voguimodules.h"
using VoAreaModules = VoGuiModuleList;
VoGuiModuleList voguiCoreModules();
VoGuiModuleList voguiControlsModules();
VoGuiModuleList voguiContentModules();
VoGuiModuleList voguiWhiteboardModules();
VoGuiModuleList voguiListsModules();
#else
#  include "common/vomodmodules.h"
using VoAreaModules = VoModModuleList;
VoModModuleList vomodServicesModules();
VoModModuleList vomodMessagingModules();
#endif

extern "C" void wexa_load_module(QList<WEXAModule *> *modules)
{
    if (!modules)
        return;
    const VoAreaModules areas[] = {VO_TEST_AREAS};
    for (const VoAreaModules &area : areas) {
        for (int i = 0; i < area.count; ++i)
            modules->append(area.modules[i].create());
    }
}
