/*
 * Lists the one whiteboard module in a static table, whose entries outlive the call.
 */
#include "whiteboard/bridge/voguiwhiteboardmodules.h"

#include "whiteboard/bridge/rctqwhiteboardmanager.h"

VoGuiModuleList voguiWhiteboardModules()
{
    static const VoGuiModule modules[] = {
        VOGUI_MODULE(RCTQWhiteBoardManager),
    };
    return voModuleList(modules);
}
