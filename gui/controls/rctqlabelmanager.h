#ifndef RCTQLABELMANAGER_H
#define RCTQLABELMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of labels.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class VOGUI_EXPORT RCTQLabelManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQLabelManager();
    ~RCTQLabelManager() override;
};

#endif // RCTQLABELMANAGER_H
