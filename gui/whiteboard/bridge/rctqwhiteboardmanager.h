#ifndef RCTQWHITEBOARDMANAGER_H
#define RCTQWHITEBOARDMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of the whiteboard.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQWhiteBoardManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQWhiteBoardManager();
    ~RCTQWhiteBoardManager() override;
};

#endif // RCTQWHITEBOARDMANAGER_H
