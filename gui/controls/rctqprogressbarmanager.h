#ifndef RCTQPROGRESSBARMANAGER_H
#define RCTQPROGRESSBARMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of progress bars.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQProgressBarManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQProgressBarManager();
    ~RCTQProgressBarManager() override;
};

#endif // RCTQPROGRESSBARMANAGER_H
