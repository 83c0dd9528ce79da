#ifndef RCTQTOOLBARMANAGER_H
#define RCTQTOOLBARMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of tool bars.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQToolBarManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQToolBarManager();
    ~RCTQToolBarManager() override;
};

#endif // RCTQTOOLBARMANAGER_H
