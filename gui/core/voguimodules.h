#ifndef VOGUIMODULES_H
#define VOGUIMODULES_H

#include "voguiglobal.h"

class WEXAModule;

// One module an area of the library hands to the library's entry: its name
// (the class name scripts know it by) and how to make it. Each area lists
// its own modules (voguiCoreModules(), voguiControlsModules(), ...); the
// entry (gui/voguientry.cpp) puts them in the runtime's order.
struct VoGuiModule
{
    const char *name;
    WEXAModule *(*create)();
};

struct VoGuiModuleList
{
    const VoGuiModule *modules;
    int count;
};

template<class T>
WEXAModule *voCreateModule()
{
    return new T;
}

#define VOGUI_MODULE(T) { #T, &voCreateModule<T> }

template<int N>
constexpr VoGuiModuleList voModuleList(const VoGuiModule (&modules)[N])
{
    return VoGuiModuleList{modules, N};
}

// gui/core: menus, popovers, message boxes, windows, UI services, animation.
VoGuiModuleList voguiCoreModules();

#endif // VOGUIMODULES_H
