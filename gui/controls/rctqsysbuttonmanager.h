#ifndef RCTQSYSBUTTONMANAGER_H
#define RCTQSYSBUTTONMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of the title-bar buttons.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSysButtonManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSysButtonManager();
    ~RCTQSysButtonManager() override;
};

#endif // RCTQSYSBUTTONMANAGER_H
