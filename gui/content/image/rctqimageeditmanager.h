#ifndef RCTQIMAGEEDITMANAGER_H
#define RCTQIMAGEEDITMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of image crop views.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQImageEditManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQImageEditManager();
    ~RCTQImageEditManager() override;
};

#endif // RCTQIMAGEEDITMANAGER_H
