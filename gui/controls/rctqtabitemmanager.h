#ifndef RCTQTABITEMMANAGER_H
#define RCTQTABITEMMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of the items of a tab widget.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQTabItemManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQTabItemManager();
    ~RCTQTabItemManager() override;
};

#endif // RCTQTABITEMMANAGER_H
