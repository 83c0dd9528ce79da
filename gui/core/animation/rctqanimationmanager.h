#ifndef RCTQANIMATIONMANAGER_H
#define RCTQANIMATIONMANAGER_H

#include "voguiglobal.h"
#include <wexamodule.h>

// The animation module.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQAnimationManager : public EventEmitter
{
    Q_OBJECT
public:
    RCTQAnimationManager();
    ~RCTQAnimationManager() override;
};

#endif // RCTQANIMATIONMANAGER_H
