/*
 * Hands the three list view managers to the module entry, which finds them by name, so their order
 * here sets no creation order.
 */
#include "lists/voguilistsmodules.h"

#include "lists/rctqcwarelistviewmanager.h"
#include "lists/rctquserlistviewmanager.h"
#include "lists/rctqwbpagelistviewmanager.h"

VoGuiModuleList voguiListsModules()
{
    static const VoGuiModule modules[] = {
        VOGUI_MODULE(RCTQUserListViewManager),
        VOGUI_MODULE(RCTQCWareListViewManager),
        VOGUI_MODULE(RCTQWBPageListViewManager),
    };
    return voModuleList(modules);
}
