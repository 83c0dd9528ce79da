#ifndef RCTQSPINBOXMANAGER_H
#define RCTQSPINBOXMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of spin boxes.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSpinBoxManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSpinBoxManager();
    ~RCTQSpinBoxManager() override;
};

#endif // RCTQSPINBOXMANAGER_H
