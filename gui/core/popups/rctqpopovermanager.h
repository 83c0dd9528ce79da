#ifndef RCTQPOPOVERMANAGER_H
#define RCTQPOPOVERMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of popovers.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQPopoverManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQPopoverManager();
    ~RCTQPopoverManager() override;
};

#endif // RCTQPOPOVERMANAGER_H
