#ifndef RCTQWBPAGELISTVIEWMANAGER_H
#define RCTQWBPAGELISTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of whiteboard page lists.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQWBPageListViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQWBPageListViewManager();
    ~RCTQWBPageListViewManager() override;
};

#endif // RCTQWBPAGELISTVIEWMANAGER_H
