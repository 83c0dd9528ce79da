#ifndef RCTQVIDEOVIEWMANAGER_H
#define RCTQVIDEOVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of video views.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQVideoViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQVideoViewManager();
    ~RCTQVideoViewManager() override;
};

#endif // RCTQVIDEOVIEWMANAGER_H
