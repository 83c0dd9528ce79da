#ifndef VOMODMODULES_H
#define VOMODMODULES_H

#include "vomodglobal.h"

class WEXAModule;

// One module an area of the library hands to the library's entry: its class
// name and how to make it. Each area lists its own modules, in the order the
// runtime sees them; the entry (mod/vomodentry.cpp) takes the areas in turn.
struct VoModModule
{
    const char *name;
    WEXAModule *(*create)();
};

struct VoModModuleList
{
    const VoModModule *modules;
    int count;
};

template<class T>
WEXAModule *voCreateModModule()
{
    return new T;
}

#define VOMOD_MODULE(T) { #T, &voCreateModModule<T> }

template<int N>
constexpr VoModModuleList voModModuleList(const VoModModule (&modules)[N])
{
    return VoModModuleList{modules, N};
}

#endif // VOMODMODULES_H
