#ifndef RCTQLINEEDITMANAGER_H
#define RCTQLINEEDITMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of line edits.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class VOGUI_EXPORT RCTQLineEditManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQLineEditManager();
    ~RCTQLineEditManager() override;
};

#endif // RCTQLINEEDITMANAGER_H
