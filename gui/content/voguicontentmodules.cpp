/*
 * Gathers the content area's managers into one static table and returns it as a VoGuiModuleList. A
 * new module needs its header included here and an entry in the table.
 */
#include "content/voguicontentmodules.h"

#include "content/chart/rctqchartviewmanager.h"
#include "content/image/rctqimageeditmanager.h"
#include "content/image/rctqimageviewmanager.h"
#include "content/lottie/rctqlottieviewmanager.h"
#include "content/media/rctqsoundmanager.h"
#include "content/image/rctqsvgimagemanager.h"
#include "content/media/rctqvideoviewmanager.h"
#include "content/web/rctqwebviewmanager.h"
#include "content/image/rnvectoriconsmanager.h"

VoGuiModuleList voguiContentModules()
{
    // Static, so the entries stay in place after the function returns.
    static const VoGuiModule modules[] = {
        VOGUI_MODULE(RCTQVideoViewManager),
        VOGUI_MODULE(RCTQWebViewManager),
        VOGUI_MODULE(RCTQChartViewManager),
        VOGUI_MODULE(RCTQSoundManager),
        VOGUI_MODULE(RCTQImageEditManager),
        VOGUI_MODULE(RCTQImageViewManager),
        VOGUI_MODULE(RCTQSvgImageManager),
        VOGUI_MODULE(RCTQLottieViewManager),
        VOGUI_MODULE(RNVectorIconsManager),
    };
    return voModuleList(modules);
}
