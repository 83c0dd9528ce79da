#ifndef RNVECTORICONSMANAGER_H
#define RNVECTORICONSMANAGER_H

#include "voguiglobal.h"
#include <wexamodule.h>

// The vector icons module.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RNVectorIconsManager : public WEXAModule
{
    Q_OBJECT
public:
    RNVectorIconsManager();
    ~RNVectorIconsManager() override;
};

#endif // RNVECTORICONSMANAGER_H
