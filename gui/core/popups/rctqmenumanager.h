#ifndef RCTQMENUMANAGER_H
#define RCTQMENUMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of menus.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQMenuManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQMenuManager();
    ~RCTQMenuManager() override;
};

#endif // RCTQMENUMANAGER_H
