#ifndef RCTQSOUNDMANAGER_H
#define RCTQSOUNDMANAGER_H

#include "voguiglobal.h"
#include <wexamodule.h>

// The sound module.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSoundManager : public EventEmitter
{
    Q_OBJECT
public:
    RCTQSoundManager();
    ~RCTQSoundManager() override;
};

#endif // RCTQSOUNDMANAGER_H
