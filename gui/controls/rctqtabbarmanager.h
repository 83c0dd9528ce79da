#ifndef RCTQTABBARMANAGER_H
#define RCTQTABBARMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of tab bars.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQTabBarManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQTabBarManager();
    ~RCTQTabBarManager() override;
};

#endif // RCTQTABBARMANAGER_H
