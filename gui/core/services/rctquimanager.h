#ifndef RCTQUIMANAGER_H
#define RCTQUIMANAGER_H

#include "voguiglobal.h"
#include <wexamodule.h>

// The UI services module.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQUIManager : public EventEmitter
{
    Q_OBJECT
public:
    RCTQUIManager();
    ~RCTQUIManager() override;
};

#endif // RCTQUIMANAGER_H
