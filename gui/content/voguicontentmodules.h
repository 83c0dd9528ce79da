#ifndef VOGUICONTENTMODULES_H
#define VOGUICONTENTMODULES_H

#include "core/voguimodules.h"

// gui/content: video, web, chart, sound, image, SVG, Lottie and icon views.
VoGuiModuleList voguiContentModules();

#endif // VOGUICONTENTMODULES_H
