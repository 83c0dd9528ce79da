/*
 * Lists this area's modules, each with its name and creating function, for the library's entry.
 */
#include "core/voguimodules.h"

#include "core/animation/rctqanimationmanager.h"
#include "core/popups/rctqmenumanager.h"
#include "core/popups/rctqmessagebox.h"
#include "core/popups/rctqpopovermanager.h"
#include "core/services/rctquimanager.h"
#include "core/windows/rctqwinmanager.h"

VoGuiModuleList voguiCoreModules()
{
    // Static because the returned list only points at this array; its length comes from the
    // array's type.
    static const VoGuiModule modules[] = {
        VOGUI_MODULE(RCTQMenuManager),
        VOGUI_MODULE(RCTQPopoverManager),
        VOGUI_MODULE(RCTQWinManager),
        VOGUI_MODULE(RCTQUIManager),
        VOGUI_MODULE(RCTQMessageBox),
        VOGUI_MODULE(RCTQAnimationManager),
    };
    return voModuleList(modules);
}
